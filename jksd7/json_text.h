// A whole tree as JSON text (RFC 8259) and back, losslessly.
//   OP_NODE_TO_JSON writes the tree at the record's node into the calling thread's buffer and lends
//   it to the caller (protocol.h, JsonRecord). OP_NODE_FROM_JSON reads text into a new tree.
//
// The text form. Every node that reading plain JSON could have made is written as plain JSON: an
// empty node as null, a 4-byte signed integer, an 8-byte one beyond 32 bits and an 8-byte unsigned
// one beyond 63 as integers, a finite 8-byte real as a number that always has a fraction or an
// exponent ("1.0", "-0.0", "1e21"), wide text as a string (a lone surrogate as its \uXXXX escape), a
// 2-byte integer marked boolean that is -1 or 0 as true or false, a list as an array of its items,
// and a list marked object as an object of its items under their names (an unnamed one under "").
// Such a node has no id and no children, and no name unless it is an object's member. Every other
// node is a typed object (json_typed.h): {"#jk":"I2","id":7,"value":3,"children":[...]}. Values of
// typed objects: integers exact at every width; reals as the shortest text that reads back to the
// same bits (4-byte reals as 4-byte reals), NaN and the infinities as "NaN", "Infinity",
// "-Infinity"; times as json_forms.h says; bytes as lower-case hex; narrow text through the ANSI code
// page, or as an array of its units when the code page does not give its bytes back, and null when it
// has no bytes at all. Written compactly, or with `indent` spaces a level (at most 256 a line).
//
// Reading. Numbers are converted from their own text (number_text.h): integers exact to
// 64 bits, every other number to the nearest real at any length, past the largest one refused. An
// integer's text that fits 32 bits is an I4, 64 bits signed an I8, unsigned a U8; every other number
// is an R8, "-0" the real -0.0. true and false are 2-byte integers -1 and 0 (as a VT_BOOL put stores
// them) marked boolean; a string is wide text, an array a list, null an empty node, an object a list
// marked object whose items are its members, named by their keys, in the text's order, duplicates
// kept. An object is read as a typed one only when it is the very text the writer gives the node it
// describes; any other object, whatever its keys, is the plain object it is. So every text writes
// back as the same JSON value and every tree reads back as the same tree. Only syntax, depth
// (kMaxJsonDepth levels) and length refuse a text, and numbers past the largest real; a refused
// text leaves no node behind (the nodes made before the refusal are dropped).
//
// Why RapidJSON (Debian's rapidjson-dev): it is header-only, so it builds into jksd7.dll for both
// bitnesses with nothing to ship beside it; its SAX reader takes UTF-16 straight from the caller's
// text and hands each value to us as it goes, so values go into nodes with no document in between; and
// its iterative mode keeps the nesting on a heap stack, never the machine's. Its number conversions are
// not used: its full-precision reading fails on long and tiny numbers and refuses some valid ones, and
// its writing is not always the shortest; numbers go through fast_float and std::to_chars instead.
// Why a quick reader of our own before it (json_scan.h): RapidJSON's reader needs a shim around the
// text for the numbers and escapes it would refuse (json_input.h), reads a UTF-16 text a unit at a
// time and copies every string; together they took as long again as RapidJSON's own parse. The quick
// reader only tells valid from not, so RapidJSON's still names every error, at its place.
#pragma once

#include <cstddef>
#include <cstdint>

namespace jksd7 {

// Levels of arrays and objects a text may nest (a node object with children takes two).
inline constexpr std::size_t kMaxJsonDepth = 1000000;

std::int32_t NodeToJson(void* record);
std::int32_t NodeFromJson(void* record);

// The readers a text goes through: the quick one, and the careful one for a text it refuses (what
// OP_NODE_FROM_JSON does); or one alone, for tests that hold the two to the same answers. The quick
// reader alone refuses with kJsonSyntax, naming no place.
enum class JsonReaders { kQuickFirst, kQuickOnly, kCarefulOnly };
std::int32_t NodeFromJsonWith(void* record, JsonReaders readers);

}  // namespace jksd7
