// The scalar properties of the root and of the reference: Int, Int64, Double, String, Id, Type,
// Size, NItems, NChildren and their Ref twins. A root put replaces the root with a new node; a
// reference put assigns the node in place (it keeps its handle, its place and its id). Puts do
// nothing in design mode. Each member and its twin forward to one implementation (node_place.h).
#include "model/control_root.h"
#include "model/reference_cursor.h"

namespace jk {

std::int32_t ControlRoot::GetInt() {
  return ReadInteger<std::int32_t>();
}
std::int64_t ControlRoot::GetInt64() {
  return ReadInteger<std::int64_t>();
}
double ControlRoot::GetDouble() {
  return ReadReal();
}
BSTR ControlRoot::GetString() {
  return ReadText();
}
std::int32_t ReferenceCursor::GetRefInt() {
  return ReadInteger<std::int32_t>();
}
std::int64_t ReferenceCursor::GetRefInt64() {
  return ReadInteger<std::int64_t>();
}
double ReferenceCursor::GetRefDouble() {
  return ReadReal();
}
BSTR ReferenceCursor::GetRefString() {
  return ReadText();
}

void ControlRoot::SetInt(std::int32_t value) {
  PutScalar(NT_INT, sizeof value, &value);
}
void ControlRoot::SetInt64(std::int64_t value) {
  PutScalar(NT_INT, sizeof value, &value);
}
void ControlRoot::SetDouble(double value) {
  PutScalar(NT_REAL, sizeof value, &value);
}
void ControlRoot::SetString(const char* text) {
  PutText(text);
}
void ReferenceCursor::SetRefInt(std::int32_t value) {
  PutScalar(NT_INT, sizeof value, &value);
}
void ReferenceCursor::SetRefInt64(std::int64_t value) {
  PutScalar(NT_INT, sizeof value, &value);
}
void ReferenceCursor::SetRefDouble(double value) {
  PutScalar(NT_REAL, sizeof value, &value);
}
void ReferenceCursor::SetRefString(const char* text) {
  PutText(text);
}

std::int32_t ControlRoot::GetId() {
  return nodeId;
}
void ControlRoot::SetId(std::int32_t id) {
  PutId(id);
}
std::int32_t ReferenceCursor::GetRefId() {
  return Described(&core::NodeInfo::id);
}
void ReferenceCursor::SetRefId(std::int32_t id) {
  PutId(id);
}

std::int32_t ControlRoot::GetType() {
  return Described(&core::NodeInfo::type);
}
std::int32_t ControlRoot::GetSize() {
  return Described(&core::NodeInfo::size);
}
std::int32_t ControlRoot::GetNItems() {
  return Described(&core::NodeInfo::count);
}
std::int32_t ControlRoot::GetNChildren() {
  return Described(&core::NodeInfo::children);
}
std::int32_t ReferenceCursor::GetRefType() {
  return Described(&core::NodeInfo::type);
}
std::int32_t ReferenceCursor::GetRefSize() {
  return Described(&core::NodeInfo::size);
}
std::int32_t ReferenceCursor::GetRefNItems() {
  return Described(&core::NodeInfo::count);
}
std::int32_t ReferenceCursor::GetRefNChildren() {
  return Described(&core::NodeInfo::children);
}

}  // namespace jk
