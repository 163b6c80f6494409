// The scalar properties of the root and of the reference: Int, Int64, Double, String, Id, Type,
// Size, NItems, NChildren and their Ref twins, one handler for each pair. A root put replaces the
// root with a new node; a reference put assigns the node in place (it keeps its handle, its place
// and its id). Puts do nothing in design mode.
#include <cstring>

#include "convert/scalar_readers.h"
#include "model/node_place.h"

namespace jk {
namespace {

// A narrow text's node size: the terminating zero is counted; null text makes a string node
// without data.
std::int32_t TextSize(const char* text) {
  return text ? static_cast<std::int32_t>(std::strlen(text) + 1) : 0;
}

}  // namespace

std::int32_t NodePlace::GetInt() {
  return ReadInteger<std::int32_t>();
}
std::int64_t NodePlace::GetInt64() {
  return ReadInteger<std::int64_t>();
}
double NodePlace::GetDouble() {
  return ReadNodeDouble(Node(), errors_.Faults());
}
BSTR NodePlace::GetString() {
  return ReadNodeString(Node(), errors_.Faults());
}

void NodePlace::SetInt(std::int32_t value) {
  PutScalar(NT_INT, sizeof value, &value);
}
void NodePlace::SetInt64(std::int64_t value) {
  PutScalar(NT_INT, sizeof value, &value);
}
void NodePlace::SetDouble(double value) {
  PutScalar(NT_REAL, sizeof value, &value);
}
void NodePlace::SetString(const char* text) {
  PutScalar(NT_STRING, TextSize(text), text);
}

void NodePlace::SetId(std::int32_t id) {
  if (!host_.AmbientUserMode()) return;
  if (const NodeHandle node = Node()) {
    core::SetId(node, id);  // its result is not looked at
    IdSet(id);
  }
  host_.SetModifiedFlag(TRUE);
}

std::int32_t NodePlace::GetType() {
  return Described(&core::NodeInfo::type);
}
std::int32_t NodePlace::GetSize() {
  return Described(&core::NodeInfo::size);
}
std::int32_t NodePlace::GetNItems() {
  return Described(&core::NodeInfo::count);
}
std::int32_t NodePlace::GetNChildren() {
  return Described(&core::NodeInfo::children);
}

}  // namespace jk
