// A whole tree as JSON text (RFC 8259) and back, losslessly.
//   OP_NODE_TO_JSON writes the tree at the record's node into the calling thread's buffer and lends
//   it to the caller (protocol.h, JsonRecord). OP_NODE_FROM_JSON reads text into a new tree.
//
// The text form. A node with id 0, no children and the natural type of a JSON value is written
// plainly: a 4-byte signed integer as an integer, a finite 8-byte real as a number that always has a
// fraction or an exponent ("1.0", "1e21"), well-formed wide text as a string, a list as an array of its
// items, an empty node as null. Every other node is an object with its keys in the order
// {"id":200,"type":"I2","value":7,"children":[...]}: "id" left out when 0, "children" when there are
// none, "value" for an empty node, and a list's items under "items" in place of "value". Values:
// integers exact at every width; reals as the shortest text that reads back to the same bits (4-byte
// reals as 4-byte reals), NaN and the infinities as "NaN", "Infinity", "-Infinity"; times as
// json_forms.h says; bytes as lower-case hex; narrow text through the ANSI code page. Wide text keeps
// a lone surrogate as its \uXXXX escape, so the text stays UTF-16; narrow text whose bytes the code
// page does not give back is an array of its code units; narrow text of no bytes at all is null.
//
// Reading. Numbers are converted from their own text (json_input.h, number_text.h): integers exact to
// 64 bits, every other number to the nearest real at any length, past the largest one refused. Plain
// values: an integer that fits 32 bits is an I4, one that fits 64 bits an I8, any other number an R8; true
// and false are 2-byte integers -1 and 0 (as a VT_BOOL put stores them); a string is wide text, an array a
// list, null an empty node. Node objects take their keys in any order; unknown and repeated keys, a type the
// value does not match, and values out of range are refused. Nesting is read to kMaxJsonDepth levels of
// arrays and objects; the tree is put into the table only when the whole text has been read, so a refused
// text leaves no node behind.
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

// Levels of arrays and objects a text may nest (a node object with children takes two).
inline constexpr std::size_t kMaxJsonDepth = 1000000;

std::int32_t NodeToJson(void* record);
std::int32_t NodeFromJson(void* record);

}  // namespace jksd7
