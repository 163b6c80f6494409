// The text form of a node's value, as a text read delivers it:
//   integers in decimal; reals in the shortest form that reads back exactly ("2.5", "0.1", "1e+20");
//   times as "YYYY-MM-DD hh:mm:ss", with ".ffffff" only when the microseconds are not zero, the date
//   alone when there is no time, the time alone when there is no date, and nothing for neither;
//   arrays and lists as "[a, b, c]" of their elements' text forms ("[]" when empty);
//   byte buffers as two lower-case hex digits a byte; narrow and wide text as themselves;
//   an empty node as empty text.
// Lists nest to any depth: the walk keeps its own stack, and stops as soon as the buffer is full.
#pragma once

#include <string>

#include "base/packed_time.h"
#include "jksd7/node_table.h"
#include "jksd7/shard_locks.h"
#include "jksd7/text_sink.h"

namespace jksd7 {

// With the node's shard held; takes the shards of the items it reads, and answers false when it
// cannot (the text is then to be made again with every shard held). Throws std::bad_alloc.
bool AppendTextForm(const NodeTable& table, ShardLocks& locks, NodeIndex node, TextSink& sink);

// The text form of one time, and of one real of 4 or 8 bytes.
std::string TimeText(jk::PackedTime t);
std::string RealText(double value, bool fourBytes);

}  // namespace jksd7
