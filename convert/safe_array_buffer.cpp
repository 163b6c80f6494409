#include "convert/safe_array_buffer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "convert/by_reference.h"
#include "base/protocol.h"

namespace jk {
namespace {

// Number of elements the storage really holds, over all dimensions, at most INT_MAX (a dimension
// of size 0 leaves no storage to read, whatever the others say).
std::int64_t StoredElements(const SAFEARRAY* array) {
  std::int64_t total = 1;
  for (USHORT d = 0; d < array->cDims; ++d) {
    if (array->rgsabound[d].cElements == 0) return 0;
    total = std::min<std::int64_t>(total * array->rgsabound[d].cElements, INT_MAX);
  }
  return total;
}

}  // namespace

std::optional<std::int32_t> FirstDimensionCount(SAFEARRAY* array) {
  LONG lower = 0;
  LONG upper = -1;
  if (FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper)))
    return std::nullopt;
  const std::int64_t n = static_cast<std::int64_t>(upper) - lower + 1;
  if (n < 0 || n > StoredElements(array)) return std::nullopt;
  return static_cast<std::int32_t>(n);
}

LockedElements::LockedElements(SAFEARRAY* array, ULONG elementSize) : access_(AccessData(array, &data_)) {
  if (!data_) {
    access_.Reset();
    error_ = JK_EFAULT;
  } else if (SafeArrayGetElemsize(array) != elementSize) {
    // An element size other than the buffer's would make the storage mean something else.
    error_ = JK_EINVAL;
  } else if (const std::optional<std::int32_t> n = FirstDimensionCount(array)) {
    count_ = *n;
  } else {
    error_ = JK_ERANGE;
  }
}

template <typename T>
int SafeArrayToBuffer(const VARIANT* value, VARTYPE wanted, SAFEARRAY** array, T** elements,
                      std::int32_t* count, bool* direct) {
  if (!array || !elements || !count || !direct) return JK_EINVAL;
  *elements = nullptr;
  *count = 0;
  *array = nullptr;
  *direct = false;
  const Dereferenced plain(value);
  value = plain.get();
  if (!value) return JK_EINVAL;
  const bool typed = V_VT(value) == (VT_ARRAY | wanted);
  if (!typed && V_VT(value) != (VT_ARRAY | VT_VARIANT)) return JK_EINVAL;

  LockedElements locked(V_ARRAY(value), typed ? sizeof(T) : sizeof(VARIANT));
  if (locked.error() == JK_EFAULT) return JK_EFAULT;
  const std::int32_t n = locked.count();
  int result = 0;
  if (locked.error() != 0) {
    result = locked.error();
  } else if (n <= 0) {
    result = JK_ERANGE;
  } else if (typed) {
    *elements = static_cast<T*>(const_cast<void*>(locked.data()));
    *count = n;
    *direct = true;
    *array = locked.Detach();
    return 0;  // stays locked until ReleaseArrayBuffer
  } else {
    T* copy = static_cast<T*>(std::malloc(static_cast<std::size_t>(n) * sizeof(T)));
    if (!copy) {
      result = JK_ENOMEM;
    } else {
      const VARIANT* source = static_cast<const VARIANT*>(locked.data());
      for (std::int64_t i = 0; i < n; ++i) {
        const Dereferenced element(&source[i]);
        VARIANT converted;
        VariantInit(&converted);
        if (!element.get() ||
            FAILED(VariantChangeType(&converted, const_cast<VARIANT*>(element.get()), 0, wanted))) {
          result = JK_EFAULT;
          break;
        }
        std::memcpy(&copy[i], &V_UI1(&converted), sizeof(T));  // every scalar starts the value area
        VariantClear(&converted);
      }
      if (result == 0) {
        *elements = copy;
        *count = static_cast<std::int32_t>(n);
      } else {
        std::free(copy);
      }
    }
  }
  return result;
}

template <typename T>
void ReleaseArrayBuffer(T* elements, SAFEARRAY* array, bool direct) {
  if (direct) {
    if (array) SafeArrayUnaccessData(array);
  } else {
    std::free(elements);
  }
}

#define JK_ARRAY_BUFFER_MEMBER(T)                                                                     \
  template int SafeArrayToBuffer<T>(const VARIANT*, VARTYPE, SAFEARRAY**, T**, std::int32_t*, bool*); \
  template void ReleaseArrayBuffer<T>(T*, SAFEARRAY*, bool);

JK_ARRAY_BUFFER_MEMBER(std::int8_t)
JK_ARRAY_BUFFER_MEMBER(std::uint8_t)
JK_ARRAY_BUFFER_MEMBER(std::int16_t)
JK_ARRAY_BUFFER_MEMBER(std::uint16_t)
JK_ARRAY_BUFFER_MEMBER(std::int32_t)
JK_ARRAY_BUFFER_MEMBER(std::uint32_t)
JK_ARRAY_BUFFER_MEMBER(float)
JK_ARRAY_BUFFER_MEMBER(double)

#undef JK_ARRAY_BUFFER_MEMBER

}  // namespace jk
