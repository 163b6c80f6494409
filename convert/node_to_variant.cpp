#include "convert/node_to_variant.h"

#include <cstring>
#include <limits>

#include "convert/nesting_limit.h"
#include "convert/node_time_reader.h"
#include "convert/scalar_readers.h"
#include "core/core_client.h"
#include "core/node_run.h"
#include "framework/safe_array_owner.h"

namespace jk {
namespace {

constexpr SCODE kUnknownTypeScode = 120;
// Unwinds a conversion that met a list nested beyond kMaxNesting; the caller gets Empty, not part.
constexpr HRESULT kNestedTooDeep = E_ABORT;

// The element VARTYPE of an array node of the given type and element size; VT_EMPTY when there is
// none (the array is then returned as Empty).
VARTYPE ArrayElementType(std::int32_t type, std::int32_t size) {
  switch (type) {
    case NT_INT_ARRAY:
      return size == 1 ? VT_I1 : size == 2 ? VT_I2 : size == 4 ? VT_I4 : size == 8 ? VT_I8 : VT_EMPTY;
    case NT_UINT_ARRAY:
      return size == 1 ? VT_UI1 : size == 2 ? VT_UI2 : size == 4 ? VT_UI4 : size == 8 ? VT_UI8 : VT_EMPTY;
    case NT_REAL_ARRAY:
      return size == 4 ? VT_R4 : size == 8 ? VT_R8 : VT_EMPTY;
    case NT_TIME_ARRAY:
      return VT_DATE;
    default:
      return VT_EMPTY;
  }
}

VARTYPE ScalarIntegerType(std::int32_t type, std::int32_t size) {
  const bool isSigned = type == NT_INT;
  switch (size) {
    case 1:
      return isSigned ? VT_I1 : VT_UI1;
    case 2:
      return isSigned ? VT_I2 : VT_UI2;
    case 8:
      return isSigned ? VT_I8 : VT_UI8;
    default:
      return isSigned ? VT_I4 : VT_UI4;
  }
}

// Owner of a SAFEARRAY under construction; destroyed unless handed to a VARIANT.
class ArrayUnderConstruction {
 public:
  ArrayUnderConstruction(VARTYPE vt, std::int32_t count) {
    SAFEARRAYBOUND bound{static_cast<ULONG>(count > 0 ? count : 0), 0};
    array_.Reset(SafeArrayCreate(vt, 1, &bound));
  }

  SAFEARRAY* get() const { return array_.Get(); }
  void HandTo(VARIANT* out, VARTYPE vt) {
    V_VT(out) = VT_ARRAY | vt;
    V_ARRAY(out) = array_.Detach();
  }

 private:
  SafeArrayOwner array_;
};

// Holds a SAFEARRAY's storage locked for the length of a scope. An array with no elements may have
// no storage at all.
class StorageLock {
 public:
  StorageLock(SAFEARRAY* array, std::int32_t count) : access_(AccessData(array, &data_)) {
    usable_ = access_ && (data_ || count == 0);
  }
  bool usable() const { return usable_; }
  void* data() const { return data_; }

 private:
  void* data_ = nullptr;
  SafeArrayAccess access_;
  bool usable_ = false;
};

class Converter {
 public:
  explicit Converter(const FaultSink& faults) : faults_(faults) {}

  HRESULT Convert(NodeHandle node, VARIANT* out, int depth) {
    if (!node) return S_OK;
    const std::optional<core::NodeInfo> found = core::Info(node);
    if (!found) return S_OK;  // no error recorded
    return Convert(node, *found, Stored{}, out, depth);
  }
  HRESULT Convert(NodeHandle node, const core::NodeInfo& info, VARIANT* out) {
    return Convert(node, info, Stored{}, out, 0);
  }
  HRESULT Convert(NodeHandle node, const ItemFacts& facts, VARIANT* out) {
    const core::NodeInfo info{facts.id, facts.type, facts.size, facts.count, facts.children};
    return Convert(node, info, Stored{facts.value, facts.valueBytes}, out, 0);
  }

 private:
  // The stored value of a node, when the library told it along with the node's info.
  struct Stored {
    const std::uint8_t* bytes = nullptr;
    std::int32_t size = -1;
  };

  HRESULT Convert(NodeHandle node, const core::NodeInfo& info, const Stored& stored, VARIANT* out,
                  int depth) {
    switch (info.type) {
      case NT_EMPTY:
        V_VT(out) = VT_NULL;
        return S_OK;
      case NT_INT:
      case NT_UINT:
        return ScalarInteger(node, info, stored, out);
      case NT_REAL: {
        if (stored.size == 8) {
          V_VT(out) = VT_R8;
          std::memcpy(&V_R8(out), stored.bytes, 8);
          return S_OK;
        }
        if (stored.size == 4) {
          V_VT(out) = VT_R4;
          std::memcpy(&V_R4(out), stored.bytes, 4);
          return S_OK;
        }
        double value = ReadNodeDouble(node, faults_);
        if (info.size == 4) {
          V_VT(out) = VT_R4;
          V_R4(out) = static_cast<float>(value);
        } else {
          V_VT(out) = VT_R8;
          V_R8(out) = value;
        }
        return S_OK;
      }
      case NT_TIME:
        V_VT(out) = VT_DATE;
        V_DATE(out) = ReadNodeTime(node, faults_);
        return S_OK;
      case NT_INT_ARRAY:
      case NT_UINT_ARRAY:
      case NT_REAL_ARRAY:
      case NT_TIME_ARRAY:
        return NumericArray(node, info, out);
      case NT_LIST:
        return List(node, info, out, depth);
      case NT_BYTES:
        return Bytes(node, info, out);
      case NT_STRING:
      case NT_WSTRING:
        V_VT(out) = VT_BSTR;
        V_BSTR(out) =
            info.type == NT_WSTRING && stored.size == 2 * info.size
                ? WideCharactersToBstr(reinterpret_cast<const char16_t*>(stored.bytes), info.size, faults_)
                : ReadNodeString(node, info, faults_);
        return V_BSTR(out) ? S_OK : E_OUTOFMEMORY;
      default:
        V_VT(out) = VT_ERROR;
        V_ERROR(out) = kUnknownTypeScode;
        return S_OK;
    }
  }

  HRESULT ScalarInteger(NodeHandle node, const core::NodeInfo& info, const Stored& stored, VARIANT* out) {
    V_VT(out) = ScalarIntegerType(info.type, info.size);
    // The value is written at the start of the value area; it never holds more than 8 bytes.
    const std::int32_t width = info.size == 1 || info.size == 2 || info.size == 8 ? info.size : 4;
    if (stored.size == width) {
      std::memcpy(&V_UI1(out), stored.bytes, static_cast<std::size_t>(width));
    } else if (!core::Read(node, {info.type, width, info.count}, &V_UI1(out), width)) {
      faults_.Report(ConvertFault::kLibrary);
    }
    return S_OK;
  }

  HRESULT NumericArray(NodeHandle node, const core::NodeInfo& info, VARIANT* out) {
    const VARTYPE element = ArrayElementType(info.type, info.size);
    if (element == VT_EMPTY) return S_OK;
    const std::int32_t count = info.count > 0 ? info.count : 0;
    ArrayUnderConstruction array(element, count);
    if (!array.get()) return E_OUTOFMEMORY;
    {
      StorageLock lock(array.get(), count);
      if (!lock.usable()) return E_OUTOFMEMORY;
      // Time elements are asked for as reals, which the library gives as OLE dates.
      const std::int32_t elementSize = static_cast<std::int32_t>(SafeArrayGetElemsize(array.get()));
      const std::int64_t bytes = static_cast<std::int64_t>(count) * elementSize;
      if (count > 0 && bytes <= std::numeric_limits<std::int32_t>::max()) {
        const std::int32_t type = info.type == NT_TIME_ARRAY ? NT_REAL_ARRAY : info.type;
        // Elements left unwritten stay zero.
        core::Read(node, {type, info.size, count}, lock.data(), static_cast<std::int32_t>(bytes));
      }
    }
    array.HandTo(out, element);
    return S_OK;
  }

  HRESULT List(NodeHandle node, const core::NodeInfo& info, VARIANT* out, int depth) {
    const std::int32_t count = info.count > 0 ? info.count : 0;
    if (depth >= kMaxNesting) {
      faults_.Report(ConvertFault::kNestingTooDeep);
      return kNestedTooDeep;
    }
    ArrayUnderConstruction array(VT_VARIANT, count);
    if (!array.get()) return E_OUTOFMEMORY;
    {
      StorageLock lock(array.get(), count);
      if (!lock.usable()) return E_OUTOFMEMORY;
      auto* elements = static_cast<VARIANT*>(lock.data());
      core::NodeRun run;
      for (std::int32_t first = 0; first < count; first += core::NodeRun::kLength) {
        // Items that cannot be fetched stay Empty; so do those of a list that has become shorter.
        if (!run.FetchItems(node, first)) continue;
        for (std::int32_t k = 0; k < run.size() && first + k < count; ++k) {
          VARIANT* element = &elements[first + k];
          const ItemFacts* f = run.facts(k);
          HRESULT hr = f ? Convert(run[k], {f->id, f->type, f->size, f->count, f->children},
                                   Stored{f->value, f->valueBytes}, element, depth + 1)
                         : Convert(run[k], element, depth + 1);
          if (FAILED(hr)) return hr;  // the array and what it holds are freed, level by level
        }
      }
    }
    array.HandTo(out, VT_VARIANT);
    return S_OK;
  }

  HRESULT Bytes(NodeHandle node, const core::NodeInfo& info, VARIANT* out) {
    const std::int32_t size = info.size > 0 ? info.size : 0;
    ArrayUnderConstruction array(VT_UI1, size);
    if (!array.get()) return E_OUTOFMEMORY;
    {
      StorageLock lock(array.get(), size);
      if (!lock.usable()) return E_OUTOFMEMORY;
      // Straight into the array's storage, which SafeArrayCreate zeroed; the capacity is the
      // storage's own size, never more.
      if (size > 0) {
        core::Read(node, {NT_BYTES, info.size, info.count}, lock.data(), size);  // the rest stays zero
      }
    }
    array.HandTo(out, VT_UI1);
    return S_OK;
  }

  const FaultSink& faults_;
};

}  // namespace

HRESULT NodeToVariant(NodeHandle node, VARIANT* out, const FaultSink& faults) {
  VariantClear(out);
  HRESULT hr = Converter(faults).Convert(node, out, 0);
  if (FAILED(hr)) VariantClear(out);
  return hr == kNestedTooDeep ? S_OK : hr;
}

HRESULT NodeToVariant(NodeHandle node, const ItemFacts& facts, VARIANT* out, const FaultSink& faults) {
  VariantClear(out);
  HRESULT hr = Converter(faults).Convert(node, facts, out);
  if (FAILED(hr)) VariantClear(out);
  return hr == kNestedTooDeep ? S_OK : hr;
}

HRESULT NodeToVariant(NodeHandle node, const core::NodeInfo& info, VARIANT* out, const FaultSink& faults) {
  VariantClear(out);
  HRESULT hr = Converter(faults).Convert(node, info, out);
  if (FAILED(hr)) VariantClear(out);
  return hr == kNestedTooDeep ? S_OK : hr;
}

}  // namespace jk
