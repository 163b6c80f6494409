// The scalar properties of the root and of the reference: Int, Int64, Double, String, Id, Type,
// Size, NItems, NChildren and their Ref twins. A root put replaces the root with a new node; a
// reference put assigns the node in place (it keeps its handle, its place and its id). Puts do
// nothing in design mode. Each member and its twin forward to one implementation.
#include <cstring>

#include "convert/scalar_readers.h"
#include "shell/jkvariant_ctrl.h"

namespace jk {
namespace {

// A narrow text's node size: the terminating zero is counted; null text makes a string node
// without data.
std::int32_t TextSize(const char* text) {
  return text ? static_cast<std::int32_t>(std::strlen(text) + 1) : 0;
}

}  // namespace

std::int32_t CJkVariantCtrl::GetInt() {
  return ReadInteger<std::int32_t>(Target::kRoot);
}
std::int64_t CJkVariantCtrl::GetInt64() {
  return ReadInteger<std::int64_t>(Target::kRoot);
}
double CJkVariantCtrl::GetDouble() {
  return ReadNodeDouble(RootNode(), Faults());
}
BSTR CJkVariantCtrl::GetString() {
  return ReadNodeString(RootNode(), Faults());
}
std::int32_t CJkVariantCtrl::GetRefInt() {
  return ReadInteger<std::int32_t>(Target::kReference);
}
std::int64_t CJkVariantCtrl::GetRefInt64() {
  return ReadInteger<std::int64_t>(Target::kReference);
}
double CJkVariantCtrl::GetRefDouble() {
  return ReadNodeDouble(RefNode(), Faults());
}
BSTR CJkVariantCtrl::GetRefString() {
  return ReadNodeString(RefNode(), Faults());
}

void CJkVariantCtrl::SetInt(std::int32_t value) {
  PutScalar(Target::kRoot, NT_INT, sizeof value, &value);
}
void CJkVariantCtrl::SetInt64(std::int64_t value) {
  PutScalar(Target::kRoot, NT_INT, sizeof value, &value);
}
void CJkVariantCtrl::SetDouble(double value) {
  PutScalar(Target::kRoot, NT_REAL, sizeof value, &value);
}
void CJkVariantCtrl::SetString(const char* text) {
  PutScalar(Target::kRoot, NT_STRING, TextSize(text), text);
}
void CJkVariantCtrl::SetRefInt(std::int32_t value) {
  PutScalar(Target::kReference, NT_INT, sizeof value, &value);
}
void CJkVariantCtrl::SetRefInt64(std::int64_t value) {
  PutScalar(Target::kReference, NT_INT, sizeof value, &value);
}
void CJkVariantCtrl::SetRefDouble(double value) {
  PutScalar(Target::kReference, NT_REAL, sizeof value, &value);
}
void CJkVariantCtrl::SetRefString(const char* text) {
  PutScalar(Target::kReference, NT_STRING, TextSize(text), text);
}

std::int32_t CJkVariantCtrl::GetId() {
  return nodeId;
}
void CJkVariantCtrl::SetId(std::int32_t id) {
  PutId(Target::kRoot, id);
}
std::int32_t CJkVariantCtrl::GetRefId() {
  return Described(Target::kReference, &core::NodeInfo::id);
}
void CJkVariantCtrl::SetRefId(std::int32_t id) {
  PutId(Target::kReference, id);
}

std::int32_t CJkVariantCtrl::GetType() {
  return Described(Target::kRoot, &core::NodeInfo::type);
}
std::int32_t CJkVariantCtrl::GetSize() {
  return Described(Target::kRoot, &core::NodeInfo::size);
}
std::int32_t CJkVariantCtrl::GetNItems() {
  return Described(Target::kRoot, &core::NodeInfo::count);
}
std::int32_t CJkVariantCtrl::GetNChildren() {
  return Described(Target::kRoot, &core::NodeInfo::children);
}
std::int32_t CJkVariantCtrl::GetRefType() {
  return Described(Target::kReference, &core::NodeInfo::type);
}
std::int32_t CJkVariantCtrl::GetRefSize() {
  return Described(Target::kReference, &core::NodeInfo::size);
}
std::int32_t CJkVariantCtrl::GetRefNItems() {
  return Described(Target::kReference, &core::NodeInfo::count);
}
std::int32_t CJkVariantCtrl::GetRefNChildren() {
  return Described(Target::kReference, &core::NodeInfo::children);
}

}  // namespace jk
