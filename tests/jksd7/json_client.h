// JSON through the call protocol, for the tests of the text form.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "tests/jksd7/test_client.h"

namespace jksd7test {

// Widens each char to one unit with no UTF-8 decoding, so the input must be ASCII.
inline std::u16string Wide(std::string_view s) {
  return std::u16string(s.begin(), s.end());
}
// ASCII of 16-bit text, other units as \uXXXX, for messages and comparisons.
inline std::string AsciiOf(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      // An escape takes six characters and the closing zero, seven of the eight.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned>(c));
      out += hex;
    }
  }
  return out;
}

// Gives nothing when the call refuses; the reason is then in GetLastError().
inline std::optional<std::u16string> ToJson(NodeHandle h, std::int32_t indent = 0) {
  jk::JsonRecord r{};
  r.handle = h;
  r.indent = indent;
  if (Call(jk::OP_NODE_TO_JSON, &r) != 1) return std::nullopt;
  EXPECT_EQ(r.text[r.length], 0) << "the text is followed by a zero unit";
  return std::u16string(r.text, static_cast<std::size_t>(r.length));
}

inline Owned FromJson(std::u16string_view text) {
  jk::JsonRecord r{};
  r.text = text.data();
  r.length = static_cast<std::int32_t>(text.size());
  if (Call(jk::OP_NODE_FROM_JSON, &r) != 1) return Owned();
  return Owned(r.handle);
}
// The widened temporary lives until the inner call returns, so the view into it holds long enough.
inline Owned FromJson(std::string_view text) {
  return FromJson(std::u16string_view(Wide(text)));
}

// A refusal comes back as a text of its own, so a failed comparison shows the library's message.
inline std::string JsonOf(NodeHandle h, std::int32_t indent = 0) {
  const std::optional<std::u16string> text = ToJson(h, indent);
  if (!text) return "<refused: " + GetLastError().text + ">";
  return AsciiOf(*text);
}

}  // namespace jksd7test
