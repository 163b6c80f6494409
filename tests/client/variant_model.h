// What a VARIANT becomes after a round trip through a node: the expected value of the Variant and
// RefVariant getters for what was put, by the control's mapping tables.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <random>
#include <string>

namespace jk::test {

// The VARIANT that reading back the node made from `in` gives, into *out (initialised by the caller).
// False when `in` makes no node at all (an unsupported type): in a list, such an element is left out.
bool ExpectedRoundTrip(const VARIANT& in, VARIANT* out);

// Whether two VARIANTs are equal in type, shape and value (arrays element by element, any depth).
// On a difference, `why` says where.
bool SameVariant(const VARIANT& a, const VARIANT& b, std::string* why);

// A random VARIANT: scalars of every supported type and some unsupported ones, strings with
// characters outside the ANSI code page, typed arrays with random lower bounds, nested arrays of
// VARIANTs, empty arrays. depth bounds the nesting.
void RandomVariant(std::mt19937& random, int depth, VARIANT* out);

}  // namespace jk::test
