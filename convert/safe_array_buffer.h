// The elements of a one-dimensional SAFEARRAY as one contiguous buffer of a single element type:
// either the array's own locked storage (an array of exactly that type) or a converted copy (an array
// of VARIANTs). The array, and each element of an array of VARIANTs, may come by reference
// (Dereferenced); a null reference is no array, or an element that does not convert. Results are
// errno numbers: 0, 22 (not such an array, or an out-parameter missing), 14 (storage not lockable or
// absent, or an element that does not convert), 34 (no elements), 12 (no memory for the copy).
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <optional>

#include "framework/safe_array_owner.h"

namespace jk {

// The number of elements of array's first dimension (a one-dimensional view of it), checked
// against what its storage holds over all dimensions; nullopt when the bounds cannot be read or the
// storage holds fewer. The one check of a SAFEARRAY's extent before its elements are read.
std::optional<std::int32_t> FirstDimensionCount(SAFEARRAY* array);

// The one way from a SAFEARRAY to its elements: the storage locked for the length of a scope (or
// until Detach), read as elements of elementSize bytes, as many as FirstDimensionCount gives.
// error(): 0 when the elements can be read; 14 when there is no array or no lockable storage, 22
// when the elements have another size, 34 when the extent cannot be read or the storage does not
// back it.
class LockedElements {
 public:
  LockedElements(SAFEARRAY* array, ULONG elementSize);

  int error() const { return error_; }
  const void* data() const { return data_; }
  std::int32_t count() const { return count_; }
  // Hands the locked array to the caller, who unlocks it.
  SAFEARRAY* Detach() { return access_.Detach(); }

 private:
  void* data_ = nullptr;
  SafeArrayAccess access_;
  std::int32_t count_ = 0;
  int error_ = 0;
};

template <typename T>
int SafeArrayToBuffer(const VARIANT* value, VARTYPE wanted, SAFEARRAY** array, T** elements,
                      std::int32_t* count, bool* direct);

// Gives back what a successful SafeArrayToBuffer holds: unlocks the array (direct) or frees the copy.
template <typename T>
void ReleaseArrayBuffer(T* elements, SAFEARRAY* array, bool direct);

// Owner of one SafeArrayToBuffer result, released when it goes out of scope.
template <typename T>
class ArrayBuffer {
 public:
  ArrayBuffer(const VARIANT* value, VARTYPE wanted)
      : error_(SafeArrayToBuffer<T>(value, wanted, &array_, &elements_, &count_, &direct_)) {}
  ~ArrayBuffer() { ReleaseArrayBuffer<T>(elements_, array_, direct_); }
  ArrayBuffer(const ArrayBuffer&) = delete;
  ArrayBuffer& operator=(const ArrayBuffer&) = delete;

  int error() const { return error_; }
  T* elements() const { return elements_; }
  std::int32_t count() const { return count_; }
  bool direct() const { return direct_; }

 private:
  SAFEARRAY* array_ = nullptr;
  T* elements_ = nullptr;
  std::int32_t count_ = 0;
  bool direct_ = false;
  int error_;
};

}  // namespace jk
