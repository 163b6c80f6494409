#include "jksd7/json_buffer.h"

#include <algorithm>

namespace jksd7 {
namespace {

// A thread keeps a buffer up to this many units for its next text; a larger one goes back.
constexpr std::size_t kKeptUnits = std::size_t{1} << 24;  // 32 MB

}  // namespace

void JsonOutput::Clear() {
  if (capacity_ > kKeptUnits) {
    std::free(data_);
    data_ = nullptr;
    capacity_ = 0;
  }
  size_ = 0;
  overflowed_ = false;
}

void JsonOutput::Reserve(std::size_t units) {
  void* p = std::realloc(data_, units * sizeof(char16_t));
  if (!p) throw std::bad_alloc();
  data_ = static_cast<char16_t*>(p);
  capacity_ = units;
}

void JsonOutput::Grow(Ch c) {
  const auto limit = static_cast<std::size_t>(jk::kMaxJsonUnits);
  if (size_ >= limit) {
    overflowed_ = true;
    return;
  }
  // One unit more than the limit, for the terminator.
  Reserve(std::min(std::max<std::size_t>(4096, 2 * capacity_), limit + 1));
  data_[size_++] = c;
}

const char16_t* JsonOutput::Terminated() {
  if (size_ == capacity_) Reserve(capacity_ + 1);
  data_[size_] = 0;
  return data_;
}

JsonOutput& ThreadJsonOutput() {
  // Freed when the thread ends; the text it holds is lent to the thread's caller until then.
  thread_local JsonOutput output;
  return output;
}

}  // namespace jksd7
