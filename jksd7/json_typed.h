// The typed form: how a node that plain JSON cannot hold is written, and when an object of a text is
// one.
//
// A node with an id, children, a name where no key can carry it (the root, an array's element, a
// child), a mark that its value does not fit, or a type JSON has no value of (every type but an
// empty node, a list, wide text, a 4-byte signed integer, an 8-byte one beyond 32 bits, an 8-byte
// unsigned one beyond 63 and a finite 8-byte real) is an object of these keys in this order:
//   {"#jk":"I2","id":7,"name":"n","value":5,"items":[...],"children":[...]}
// "#jk" names the type (json_forms.h); "id" is there when not 0, "name" when the node is named and
// no key names it, "value" for every type but EMPTY, LIST and OBJECT, "items" (an array, each item as
// an array's element) for LIST and OBJECT, "children" when there are any. Values are in the one form
// the writer gives them (json_forms.h, ReadExactElement).
//
// Why this is safe for any document: the reader takes an object for a typed one only when it is, key
// for key and value for value, the text the writer gives the node it describes; any other object,
// whatever its keys, is the plain object it is. So every text reads and writes back as itself, and a
// service's own "type", "id" or "$ref" are members like any other. "#jk" is a key no format gives
// meaning to, so that documents hardly ever hold a typed object by chance; one that does is still
// written back as it came. A plain object that the library holds and that would be written as a typed
// object's text is written in the typed form of an OBJECT (its members as "items"), so that it reads
// back as the object it is.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "jksd7/json_forms.h"
#include "jksd7/members.h"
#include "jksd7/node.h"
#include "jksd7/node_name.h"
#include "jksd7/node_value.h"

namespace jksd7 {

// A typed object's keys, in their order.
enum TypedKey : std::uint8_t {
  kMarkerKey,
  kIdKey,
  kNameKey,
  kValueKey,
  kItemsKey,
  kChildrenKey,
  kNotTypedKey
};
inline constexpr std::u16string_view kTypedKeyNames[] = {u"#jk",   u"id",    u"name",
                                                         u"value", u"items", u"children"};

inline TypedKey TypedKeyNamed(std::u16string_view name) {
  for (std::uint8_t k = 0; k < kNotTypedKey; ++k) {
    if (kTypedKeyNames[k] == name) return static_cast<TypedKey>(k);
  }
  return kNotTypedKey;
}

// Types whose typed object has "items"; "value" is for every other type but EMPTY.
inline bool HasItemsKey(const JsonTypeName& type) {
  return type.type == jk::NT_LIST;
}
inline bool HasValueKey(const JsonTypeName& type) {
  return type.type != jk::NT_LIST && type.type != jk::NT_EMPTY;
}
// Types whose value is an array of elements: numeric arrays, and narrow text given as its units.
inline bool IsArrayValued(const JsonTypeName& type) {
  return IsNumericArray(type.type);
}

// Whether `key` may come after `last` in a typed object of `type`: after it in the order, and one of
// the type's keys; "name" only where no key names the node (`inObject`: the object is a member's
// value).
inline bool TypedKeyAllowed(const JsonTypeName& type, TypedKey last, TypedKey key, bool inObject) {
  if (key == kNotTypedKey || key <= last) return false;
  switch (key) {
    case kNameKey:
      return !inObject;
    case kValueKey:
      return HasValueKey(type);
    case kItemsKey:
      return HasItemsKey(type);
    default:
      return true;
  }
}

// Whether the value of a node of this type, width and marks is one plain JSON gives back (the node
// has no id, children or name that must be written): then no typed object holds it. An OBJECT also
// needs its members' text not to be a typed object's (TypedForm below).
inline bool IsPlainValue(std::int32_t type, std::int32_t width, std::uint8_t marks, std::uint64_t word) {
  if (type == jk::NT_EMPTY || type == jk::NT_WSTRING) return marks == 0;
  if (type == jk::NT_LIST) return true;
  return IsNumericScalar(type) && IsPlainScalar(type, width, marks, word);
}

// The scalar a node's plain text reads back as, for a node written as a plain scalar; false for
// others (a typed object, a list, an object).
bool PlainScalarOf(const Node& n, JsonScalar* s, std::u16string* text);

enum class TypedForm { kPlain, kTyped, kRetry };

// Whether an object whose members are these nodes (each named by its key) is a typed object: the
// text the writer gives the node the object describes. `at` gives the node of an index, or null when
// it cannot now be had (then kRetry). An OBJECT with none of "id", "name" and "children" is typed
// only when its items' own object would be typed: that is looked at in turn, each step a level of
// items further down.
template <typename At>
TypedForm TypedFormOf(const MemberSeq* members, bool inObject, At&& at) {
  std::u16string text;
  std::uint8_t scratch[8];
  for (;;) {
    const JsonTypeName* type = nullptr;
    TypedKey last = kMarkerKey;
    bool extras = false, hasValue = false;
    std::uint64_t word = 0;
    const MemberSeq* items = nullptr;
    bool first = true;
    for (NodeIndex x : *members) {
      const Node* m = at(x);
      if (!m) return TypedForm::kRetry;
      // Every key of a typed object takes a plain scalar or an array: a member written any other way
      // (with an id or children, a typed value, an object) is none.
      if (m->id != 0 || !Children(*m).empty()) return TypedForm::kPlain;
      JsonScalar s;
      const bool scalar = PlainScalarOf(*m, &s, &text);
      const bool array = m->type == jk::NT_LIST && !IsObjectMarked(*m);
      if (first) {
        first = false;
        if (NameOf(*m) != kTypedKeyNames[kMarkerKey] || !scalar || s.kind != JsonScalar::kString)
          return TypedForm::kPlain;
        type = JsonTypeNamed(text);
        if (!type) return TypedForm::kPlain;
        continue;
      }
      const TypedKey key = TypedKeyNamed(NameOf(*m));
      if (!TypedKeyAllowed(*type, last, key, inObject)) return TypedForm::kPlain;
      last = key;
      switch (key) {
        case kIdKey:
          if (!scalar || s.kind != JsonScalar::kInt || s.i == 0 || m->width != 4) return TypedForm::kPlain;
          extras = true;
          break;
        case kNameKey:
          if (!scalar || s.kind != JsonScalar::kString || text.empty()) return TypedForm::kPlain;
          extras = true;
          break;
        case kChildrenKey:
          if (!array || Items(*m).empty()) return TypedForm::kPlain;
          extras = true;
          break;
        case kItemsKey:
          if (!array) return TypedForm::kPlain;
          items = &Items(*m);
          break;
        default: {  // kValueKey
          hasValue = true;
          if (type->type == jk::NT_STRING && array) {
            // Narrow text as its units: only text that the code page does not give back.
            std::string units;
            for (NodeIndex e : Items(*m)) {
              const Node* element = at(e);
              if (!element) return TypedForm::kRetry;
              JsonScalar es;
              if (IsNamed(*element) || element->id != 0 || !Children(*element).empty() ||
                  !PlainScalarOf(*element, &es, &text) || !ReadExactUnit(es, scratch))
                return TypedForm::kPlain;
              units.push_back(static_cast<char>(scratch[0]));
            }
            if (NarrowAsWide(units.data(), units.size(), &text)) return TypedForm::kPlain;
          } else if (IsArrayValued(*type)) {
            if (!array) return TypedForm::kPlain;
            for (NodeIndex e : Items(*m)) {
              const Node* element = at(e);
              if (!element) return TypedForm::kRetry;
              JsonScalar es;
              if (IsNamed(*element) || element->id != 0 || !Children(*element).empty() ||
                  !PlainScalarOf(*element, &es, &text) || !ReadExactElement(*type, es, text, scratch))
                return TypedForm::kPlain;
            }
          } else if (!scalar) {
            return TypedForm::kPlain;
          } else if (IsNumericScalar(type->type)) {
            if (!ReadExactElement(*type, s, text, scratch)) return TypedForm::kPlain;
            std::memcpy(&word, scratch, static_cast<std::size_t>(type->width));
          } else {
            std::vector<std::uint8_t> bytes;
            if (!ReadExactText(type->type, s, text, &bytes)) return TypedForm::kPlain;
          }
          break;
        }
      }
    }
    if (!type || hasValue != HasValueKey(*type) || (HasItemsKey(*type) && !items)) return TypedForm::kPlain;
    if (extras) return TypedForm::kTyped;
    if (type->marks & kObjectMark) {
      members = items;  // typed only as the escape of an object whose own text would be typed
      continue;
    }
    return IsPlainValue(type->type, type->width, type->marks, word) ? TypedForm::kPlain : TypedForm::kTyped;
  }
}

}  // namespace jksd7
