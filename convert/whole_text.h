// Reading a text of unknown length whole. The core library tells no length: it cuts a text that does
// not fit the buffer so that its terminating zero fits, never splitting a character. So the buffer
// grows until the text comes back with room to spare, which a cut text never leaves.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace jk {

// Asks for the text into capacity bytes at buffer; false when the library refuses the read.
using TextRead = std::function<bool(char* buffer, std::int32_t capacity)>;

enum class WholeText {
  kWhole,           // the text is whole
  kRefused,         // the first read was refused: the text cannot be read at all
  kRefusedGrowing,  // a read into a larger buffer was refused (the library ran out of room)
  kCannotHold,      // no buffer for it could be had, or the text needs more than maxCapacity bytes
};

// Reads with a buffer of firstCapacity bytes, doubled up to maxCapacity (all sizes in 64 bits, so
// nothing overflows), until the text fits. text holds the whole text for kWhole, else nothing.
WholeText ReadWholeText(const TextRead& read, std::int64_t firstCapacity, std::int64_t maxCapacity,
                        std::string& text);

}  // namespace jk
