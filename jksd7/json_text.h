// A whole tree as JSON text (RFC 8259) and back, losslessly.
//   OP_NODE_TO_JSON writes the tree at the record's node into the calling thread's buffer and lends
//   it to the caller (protocol.h, JsonRecord). OP_NODE_FROM_JSON reads text into a new tree.
//
// The text form. Reading: an object is a list marked object (node_name.h) of its members in text
// order, each named by its key (duplicates kept, the key "" an unnamed item); an array a list; true
// and false 2-byte integers -1 and 0 marked boolean; null an empty node; a string wide text (lone
// surrogates kept as units); an integer without fraction or exponent an I4 when it fits 32 bits, an
// I8 when it fits 64, a U8 when it fits 64 unsigned bits; every other number an R8 (-0 is -0.0).
// Numbers are converted from their own text (json_input.h, number_text.h): integers exact to 64
// bits, every other number to the nearest real at any length, past the largest one refused.
// Writing: every node reading could have made is plain JSON (no id, no children, no name but an
// object member's key); every other node is a typed object under "#jk" (json_typed.h), which reading
// takes only in the writer's exact text: any other object, whatever its keys, is the plain object it
// is. So every text reads and writes back as the same JSON value, and every tree as the same tree.
// Values: integers exact at every width; reals as the shortest text that reads back to the same bits
// (4-byte reals as 4-byte reals), NaN and the infinities as "NaN", "Infinity", "-Infinity"; times as
// json_forms.h says; bytes as lower-case hex; narrow text through the ANSI code page. Wide text keeps
// a lone surrogate as its \uXXXX escape, so the text stays UTF-16; narrow text whose bytes the code
// page does not give back is an array of its code units; narrow text of no bytes at all is null.
// Nesting is read to kMaxJsonDepth levels of arrays and objects; the tree is put into the table only
// when the whole text has been read, so a refused text leaves no node behind.
//
// Why RapidJSON (Debian's rapidjson-dev): it is header-only, so it builds into jksd7.dll for both
// bitnesses with nothing to ship beside it; its SAX reader takes UTF-16 straight from the caller's
// text and hands each value to us as it goes, so values go into nodes with no document in between; and
// its iterative mode keeps the nesting on a heap stack, never the machine's. Its number conversions are
// not used: its full-precision reading fails on long and tiny numbers and refuses some valid ones, and
// its writing is not always the shortest; numbers go through fast_float and std::to_chars instead.
#pragma once

#include <cstddef>
#include <cstdint>

namespace jksd7 {

// Levels of arrays and objects a text may nest (a typed object with children takes two).
inline constexpr std::size_t kMaxJsonDepth = 1000000;

std::int32_t NodeToJson(void* record);
std::int32_t NodeFromJson(void* record);

}  // namespace jksd7
