// What the reference knows of the nodes that the prefixes of its path name, so that a move resolves
// only what it changes of the path instead of the whole path from the root.
//
// For some of the "/" in refPath (at place j), the node that refPath's first j characters name: the
// handle is borrowed, since the tree holds that node for as long as the path names it. Resolving
// "p/s" from the root is resolving "/s" from what "p" names (empty segments are skipped, and each
// segment is followed from the node before it), so a move to a path that begins with such a prefix
// resolves only the rest from that node. What is known holds while the core library's reshape epoch
// (OP_PATH_EPOCH) stays at the value read before it was learnt; once the epoch has moved, or when the
// library does not answer it, a move resolves from the root as before and starts afresh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/protocol.h"

namespace jk {

class RefTrail {
 public:
  // The node that the path's first `at` characters name; at 0 the root, named by nothing.
  struct Cut {
    std::size_t at;
    NodeHandle node;
  };

  // Before a move resolves: reads the epoch (unless the library has refused it before) and answers
  // whether what is known still holds. The reading waits for the move's outcome.
  bool Begin();

  // While what is known holds: the node that the first `length` characters name, when known.
  std::optional<NodeHandle> Exactly(std::size_t length) const;
  // The longest known prefix shorter than `length`, or the root at 0.
  Cut Before(std::size_t length, NodeHandle root) const;

  // After a move that began with what is known holding: only prefixes shorter than `length` stay
  // known (the path is now that long, or changed from there on)...
  void KeepBefore(std::size_t length);
  // ...and the first `length` characters name `node` (the path goes on with "/" there).
  void Learn(std::size_t length, NodeHandle node);
  // After a move that resolved from the root: no prefix is known, at the epoch Begin read.
  void Restart();
  // Nothing is known, at no epoch: the root or the whole reference was replaced.
  void Forget();

 private:
  std::optional<std::uint64_t> epoch_;  // at which the known nodes were learnt
  std::optional<std::uint64_t> read_;   // by the last Begin
  bool refused_ = false;                // the library does not answer OP_PATH_EPOCH
  std::vector<Cut> known_;              // ascending by place
};

}  // namespace jk
