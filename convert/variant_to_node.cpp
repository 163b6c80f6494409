#include "convert/variant_to_node.h"

#include <memory>
#include <new>
#include <vector>

#include "convert/by_reference.h"
#include "convert/nesting_limit.h"
#include "base/packed_time.h"
#include "convert/safe_array_buffer.h"
#include "core/core_client.h"
#include "core/node_batch.h"
#include "core/node_run.h"

namespace jk {
namespace {

// Scalar VARTYPEs: node type and width; the value is taken from the start of the value area.
struct ScalarRow {
  VARTYPE vt;
  std::int32_t nodeType;
  std::int32_t size;
};
constexpr ScalarRow kScalarRows[] = {
    {VT_I1, NT_INT, 1},   {VT_I2, NT_INT, 2},    {VT_BOOL, NT_INT, 2}, {VT_I4, NT_INT, 4},
    {VT_INT, NT_INT, 4},  {VT_ERROR, NT_INT, 4}, {VT_I8, NT_INT, 8},   {VT_CY, NT_INT, 8},
    {VT_UI1, NT_UINT, 1}, {VT_UI2, NT_UINT, 2},  {VT_UI4, NT_UINT, 4}, {VT_UINT, NT_UINT, 4},
    {VT_UI8, NT_UINT, 8}, {VT_R4, NT_REAL, 4},   {VT_R8, NT_REAL, 8},
};

// Typed arrays: element VARTYPE, node type and element width; the elements come from the array's
// own storage.
struct ArrayRow {
  VARTYPE element;
  std::int32_t nodeType;
  std::int32_t size;
};
constexpr ArrayRow kArrayRows[] = {
    {VT_I1, NT_INT_ARRAY, 1},   {VT_I2, NT_INT_ARRAY, 2},    {VT_I4, NT_INT_ARRAY, 4},
    {VT_INT, NT_INT_ARRAY, 4},  {VT_UI1, NT_UINT_ARRAY, 1},  {VT_UI2, NT_UINT_ARRAY, 2},
    {VT_UI4, NT_UINT_ARRAY, 4}, {VT_UINT, NT_UINT_ARRAY, 4}, {VT_R4, NT_REAL_ARRAY, 4},
    {VT_R8, NT_REAL_ARRAY, 8},
};

const ScalarRow* FindScalar(VARTYPE vt) {
  for (const auto& row : kScalarRows)
    if (row.vt == vt) return &row;
  return nullptr;
}

const ArrayRow* FindArray(VARTYPE vt) {
  for (const auto& row : kArrayRows)
    if ((VT_ARRAY | row.element) == vt) return &row;
  return nullptr;
}

// Calls use(count, elements) with the typed array's own storage (count 0 and null after a failed
// conversion), locked for the length of the call.
template <typename Use>
void WithTypedElements(const VARIANT* value, const ArrayRow& row, Use use) {
  auto run = [&](auto tag) {
    using T = decltype(tag);
    ArrayBuffer<T> buffer(value, row.element);
    use(buffer.count(), static_cast<const void*>(buffer.elements()));
  };
  switch (row.size) {
    case 1:
      run(std::uint8_t{});
      break;
    case 2:
      run(std::uint16_t{});
      break;
    case 4:
      run(std::uint32_t{});
      break;
    default:
      run(double{});
      break;
  }
}

// The DATE elements of value as packed date-times; empty after a failed conversion. Throws
// std::bad_alloc when memory runs out (the dispatch layer turns that into E_OUTOFMEMORY).
std::vector<PackedTime> PackedDates(const VARIANT* value) {
  ArrayBuffer<double> dates(value, VT_DATE);
  std::vector<PackedTime> packed(static_cast<std::size_t>(dates.count()), PACKED_TIME_UNSET);
  for (std::int32_t i = 0; i < dates.count(); ++i)
    packed[static_cast<std::size_t>(i)] = PackTime(dates.elements()[i]);
  return packed;
}

// An array of VARIANTs with its storage locked for the length of a scope.
class VariantElements {
 public:
  explicit VariantElements(const VARIANT* value) : locked_(V_ARRAY(value), sizeof(VARIANT)) {}

  bool usable() const { return locked_.error() == 0; }
  std::int32_t count() const { return locked_.count(); }
  const VARIANT* at(std::int32_t i) const { return &static_cast<const VARIANT*>(locked_.data())[i]; }

 private:
  LockedElements locked_;
};

// True when lists of lists in value nest deeper than kMaxNesting levels, counting from depth.
bool NestsTooDeep(const VARIANT* given, int depth) {
  const Dereferenced plain(given);
  const VARIANT* value = plain.get();
  if (!value || V_VT(value) != (VT_ARRAY | VT_VARIANT)) return false;
  if (depth >= kMaxNesting) return true;
  VariantElements elements(value);
  if (!elements.usable()) return false;
  for (std::int32_t i = 0; i < elements.count(); ++i) {
    if (NestsTooDeep(elements.at(i), depth + 1)) return true;
  }
  return false;
}

bool RefusedTooDeep(const VARIANT* value, const FaultSink& faults) {
  if (!NestsTooDeep(value, 0)) return false;
  faults.Report(ConvertFault::kNestingTooDeep);
  return true;
}

// Creates (target null) or assigns (target set) one node value.
class NodeWriter {
 public:
  explicit NodeWriter(const FaultSink& faults) : faults_(faults) {}

  // The caller has refused values nested too deep (NestsTooDeep), which bounds the recursion.
  NodeRef Create(std::int32_t id, const VARIANT* given) {
    const Dereferenced plain(given);
    const VARIANT* value = plain.get();
    if (!value) {
      faults_.Report(ConvertFault::kUnsupportedVariantType);
      return {};
    }
    const VARTYPE vt = V_VT(value);
    if (vt == VT_EMPTY || vt == VT_NULL) return CreateNode(0, NT_EMPTY, 0, 0, nullptr);
    if (const ScalarRow* row = FindScalar(vt))
      return CreateNode(id, row->nodeType, row->size, 1, &V_UI1(value));
    if (vt == VT_DATE) {
      PackedTime packed = PackTime(V_DATE(value));
      return CreateNode(0, NT_TIME, sizeof packed, 1, &packed);
    }
    if (vt == VT_BSTR) {
      const BSTR text = V_BSTR(value);
      return CreateNode(0, NT_WSTRING, WideLength(text), 1, text);
    }
    if (const ArrayRow* row = FindArray(vt)) {
      NodeRef node;
      WithTypedElements(value, *row, [&](std::int32_t count, const void* elements) {
        node = CreateNode(id, row->nodeType, row->size, count, elements);
      });
      return node;
    }
    if (vt == (VT_ARRAY | VT_DATE)) {
      std::vector<PackedTime> packed = PackedDates(value);
      return CreateNode(id, NT_TIME_ARRAY, sizeof(PackedTime), static_cast<std::int32_t>(packed.size()),
                        packed.empty() ? nullptr : packed.data());
    }
    if (vt == (VT_ARRAY | VT_VARIANT)) {
      VariantElements elements(value);
      if (!elements.usable()) return {};
      NodeRef list = CreateNode(id, NT_LIST, 0, 0, nullptr);
      if (list && !FillList(list.Get(), elements)) list = {};  // its items go with it
      return list;
    }
    faults_.Report(ConvertFault::kUnsupportedVariantType);
    return {};
  }

  // The RefVariant rules: see AssignVariant.
  void Assign(NodeHandle node, std::int32_t nodeId, const VARIANT* given) {
    const Dereferenced plain(given);
    const VARIANT* value = plain.get();
    if (!value) {
      faults_.Report(ConvertFault::kUnsupportedVariantType);
      return;
    }
    const VARTYPE vt = V_VT(value);
    if (vt == VT_DATE) {
      // The one assignment whose refusal is reported.
      const PackedTime packed = PackTime(V_DATE(value));
      if (!AssignNode(node, nodeId, NT_TIME, sizeof packed, 1, &packed))
        faults_.Report(ConvertFault::kLibrary);
    } else if (vt == VT_EMPTY) {
      AssignNode(node, 0, NT_EMPTY, 0, 0, nullptr);
    } else if (const ScalarRow* row = FindScalar(vt)) {
      AssignNode(node, nodeId, row->nodeType, row->size, 1, &V_UI1(value));
    } else if (vt == VT_BSTR) {
      const BSTR text = V_BSTR(value);
      AssignNode(node, nodeId, NT_WSTRING, WideLength(text), 1, text);
    } else if (const ArrayRow* row = FindArray(vt)) {
      WithTypedElements(value, *row, [&](std::int32_t count, const void* elements) {
        AssignNode(node, nodeId, row->nodeType, row->size, count, elements);
      });
    } else if (vt == (VT_ARRAY | VT_DATE)) {
      std::vector<PackedTime> packed = PackedDates(value);
      AssignNode(node, nodeId, NT_TIME_ARRAY, sizeof(PackedTime), static_cast<std::int32_t>(packed.size()),
                 packed.empty() ? nullptr : packed.data());
    } else if (vt == (VT_ARRAY | VT_VARIANT)) {
      VariantElements elements(value);
      if (elements.usable()) ReplaceList(node, nodeId, elements);
    } else {
      faults_.Report(ConvertFault::kUnsupportedVariantType);
    }
  }

 private:
  static std::int32_t WideLength(BSTR text) {
    if (!text) return 0;  // a null BSTR is an empty string
    std::size_t n = 0;
    const UINT limit = SysStringLen(text);
    while (n < limit && text[n] != 0) ++n;
    return static_cast<std::int32_t>(n);
  }

  // A refused create of the value itself records nothing; one made for a list's items ends the
  // list's put (see Refused).
  NodeRef CreateNode(std::int32_t id, std::int32_t type, std::int32_t size, std::int32_t count,
                     const void* data) {
    NodeRef node = core::Create(id, {type, size, count}, data);
    if (!node) Refused();
    return node;
  }

  // A call made for a list's items was refused (out of memory, past a limit): the list is put whole
  // or not at all, so the put ends with the library's error, and whatever was made for it goes.
  void Refused() {
    if (listDepth_ == 0 || refused_) return;
    refused_ = true;
    faults_.Report(ConvertFault::kLibrary);
  }

  // Makes a node of each element in turn and hands it to put, which answers false when the library
  // refused to take it. False when the library refused anything (an element of an unsupported type
  // is left out, which is no refusal).
  template <typename Put>
  bool MakeItems(const VariantElements& elements, Put put) {
    ++listDepth_;
    for (std::int32_t i = 0; i < elements.count() && !refused_; ++i) {
      NodeRef item = Create(0, elements.at(i));
      if (item && !put(std::move(item))) Refused();
    }
    --listDepth_;
    return !refused_;
  }

  bool AssignNode(NodeHandle node, std::int32_t id, std::int32_t type, std::int32_t size, std::int32_t count,
                  const void* data) {
    return core::Assign(node, id, {type, size, count}, data);  // a refused assignment records nothing
  }

  // Items get id 0 and keep their order; an element of an unsupported type is left out. They are
  // appended a run at a time. False when the library refused an item or a run: the caller lets the
  // list go, and the items with it.
  bool FillList(NodeHandle list, const VariantElements& elements) {
    core::NodeRun run;
    const bool made = MakeItems(elements, [&](NodeRef item) {
      run.Add(std::move(item));
      return !run.full() || run.AppendTo(list);
    });
    ++listDepth_;
    if (made && !run.AppendTo(list)) Refused();
    --listDepth_;
    return !refused_;
  }

  // In place: the items are all made aside and put in with one call, so that another thread that
  // shares the node sees its old value or the whole new list, never a part of it. Items get id 0
  // and keep their order; an element of an unsupported type is left out. When the library refuses
  // an item or the put, the node keeps its old value and the library's error is recorded.
  void ReplaceList(NodeHandle node, std::int32_t id, const VariantElements& elements) {
    core::NodeBatch items;
    if (!MakeItems(elements, [&](NodeRef item) {
          items.Add(std::move(item));
          return true;
        }))
      return;
    ++listDepth_;
    if (!core::ReplaceItems(node, id, items.data(), items.size())) Refused();
    --listDepth_;
  }

  const FaultSink& faults_;
  int listDepth_ = 0;     // lists whose items are being made
  bool refused_ = false;  // the library refused a call made for a list's items
};

}  // namespace

// A value nested too deep is refused whole, before any node is made or changed.
NodeRef VariantToNode(std::int32_t id, const VARIANT* value, const FaultSink& faults) {
  if (RefusedTooDeep(value, faults)) return {};
  return NodeWriter(faults).Create(id, value);
}

void AssignVariant(NodeHandle node, std::int32_t nodeId, const VARIANT* value, const FaultSink& faults) {
  if (RefusedTooDeep(value, faults)) return;
  NodeWriter(faults).Assign(node, nodeId, value);
}

bool ArrayKindFromText(const char* text, ArrayKind* kind) {
  if (!text || !text[0]) return false;
  if ((text[0] == 'I' || text[0] == 'i') && text[1] == '4') {
    *kind = {VT_I4, NT_INT_ARRAY, 4};
    return true;
  }
  if ((text[0] == 'U' || text[0] == 'u') && text[1] == '1') {
    *kind = {VT_UI1, NT_UINT_ARRAY, 1};
    return true;
  }
  return false;
}

}  // namespace jk
