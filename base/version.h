// The version of both modules, written once: major, minor, release and build. CMake's project
// version, the version blocks of both resource scripts, the library's module information, the
// control's saved-state stamp, its property page and its type library all take it from here. The
// resource compiler reads the macros alone.
#pragma once

#define JK_VERSION_MAJOR 7
#define JK_VERSION_MINOR 2
#define JK_VERSION_RELEASE 10
#define JK_VERSION_BUILD 3

#define JK_VERSION_STRINGIZE_(x) #x
#define JK_VERSION_STRINGIZE(x) JK_VERSION_STRINGIZE_(x)
// "7.2", the product's version text: the product is major.minor, its modules one build of it.
#define JK_PRODUCT_VERSION_TEXT \
  JK_VERSION_STRINGIZE(JK_VERSION_MAJOR) "." JK_VERSION_STRINGIZE(JK_VERSION_MINOR)
// "7.2.10.3", the file version's text.
#define JK_VERSION_TEXT   \
  JK_PRODUCT_VERSION_TEXT \
  "." JK_VERSION_STRINGIZE(JK_VERSION_RELEASE) "." JK_VERSION_STRINGIZE(JK_VERSION_BUILD)

#ifndef RC_INVOKED

#include <cstdint>

namespace jk {

// The version as one word, a byte a number from the most significant down (0x07020A03): the form
// the library's module information, the control's saved state and the protocol's checks use.
inline constexpr std::int32_t kVersionWord =
    JK_VERSION_MAJOR << 24 | JK_VERSION_MINOR << 16 | JK_VERSION_RELEASE << 8 | JK_VERSION_BUILD;

// The word's two halves: the type library's major and minor version (0x0702 and 0x0A03).
inline constexpr std::uint16_t kVersionHighHalf = static_cast<std::uint16_t>(kVersionWord >> 16);
inline constexpr std::uint16_t kVersionLowHalf = static_cast<std::uint16_t>(kVersionWord & 0xFFFF);

static_assert(JK_VERSION_MAJOR < 128 && JK_VERSION_MINOR < 256 && JK_VERSION_RELEASE < 256 &&
                  JK_VERSION_BUILD < 256,
              "each number takes one byte of the version word");

}  // namespace jk

#endif
