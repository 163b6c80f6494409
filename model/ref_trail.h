// What the reference knows of the nodes that prefixes of its path name, so that a move resolves only
// what it changes of the path instead of the whole path from the root.
//
// For some lengths j of refPath (where a "/" stands, or its whole length), the node that refPath's
// first j characters name. The handles are borrowed: the tree holds such a node as long as the path
// names it, and a handle whose node has gone is refused by the library, never followed. Resolving
// "p/s" from the root is resolving "/s" from what "p" names (empty segments are skipped, and each
// segment is followed from the node before it), so a move to a path that begins with a known prefix
// may resolve only the rest, from that node.
//
// What is known was learnt at one value of the core library's reshape epoch (OP_PATH_EPOCH), read
// before the resolutions that found it. A move that resolves from what is known confirms afterwards
// that the epoch is still that value: then no change since has made any path name another node, and
// what the move found is what its whole path names; else it resolves the whole path from the root.
// A library that does not answer the epoch leaves nothing known, and every move resolves from the
// root.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/protocol.h"

namespace jk {

class RefTrail {
 public:
  // The node that the first `at` characters of the path name; at 0 the root.
  struct Cut {
    std::size_t at;
    NodeHandle node;
  };

  // Whether anything is known: an epoch to confirm against.
  bool Known() const { return epoch_.has_value(); }
  // The longest known prefix of at most `length` characters, or the root at 0.
  Cut Nearest(std::size_t length, NodeHandle root) const;

  // Only prefixes shorter than `length` stay known: the path changed from there on.
  void KeepBefore(std::size_t length);
  // The first `length` characters name `node`; longer prefixes are no longer known.
  void Learn(std::size_t length, NodeHandle node);

  // After resolving from what is known: reads the epoch, and answers whether it is still the one
  // what is known was learnt at. If not, nothing is known any more but that epoch, which the
  // resolution from the root that follows may learn at.
  bool Confirm();
  // Before resolving from the root with nothing known: nothing is known but the epoch, read now.
  void Restart();
  // Nothing is known, not even an epoch: the path was set from outside, or the root replaced.
  void Forget();

 private:
  std::optional<std::uint64_t> ReadEpoch();

  std::optional<std::uint64_t> epoch_;  // at which the known nodes were learnt
  bool refused_ = false;                // the library does not answer OP_PATH_EPOCH
  std::vector<Cut> known_;              // ascending by length
};

}  // namespace jk
