// Texts the fuzzer gives the library's parsers: time texts and numbers near their forms and limits
// (then lightly mutated), and paths from a few characters to many thousands.
#pragma once

#include <string>

#include "tests/jksd7/fuzz_input.h"

namespace jksd7test {

// "YYYY-MM-DD", "hh:mm:ss[.f]" or both, with fields at and past their limits, white space around.
std::string FuzzTimeText(FuzzInput& in);

// Decimal integers and reals, with signs, long digit runs and exponents at the limits of doubles.
std::string FuzzNumberText(FuzzInput& in);

// A path: a short one from the path alphabet, or up to several thousand segments of terms (ids,
// picks, hex, signs, lists of terms) with separators and spaces between them.
std::string FuzzPathText(FuzzInput& in);

// JSON text of trees: mostly values of the JSON grammar (plain objects with duplicate and empty keys,
// objects under "#jk" in the typed form and near it, booleans, null, integers at the edges of 32 and
// 64 bits, -0, reals and strings), now and then a few units changed; or tokens of JSON and the typed
// form in any order (type names, numbers at the limits of every width, times, hex, escapes and lone
// surrogates, nesting to a few thousand levels, numbers of hundreds of digits with exponents at and
// past the edges of the reals, a stray 16-bit unit); or a text given in the input itself, a byte a
// unit. `exact` tells whether the text is JSON with every scalar in the writer's own form and no
// white space: such a text writes back as itself.
std::u16string FuzzJsonText(FuzzInput& in, bool* exact);

}  // namespace jksd7test
