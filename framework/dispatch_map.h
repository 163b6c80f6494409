// Building the entries of a dispatch table from handler member functions. A row names the part of
// the dispatch object that serves it, as a member function of the object's class that answers the
// part (`ControlRoot& Root()`), and the part's handlers; the handlers may be those of a base of the
// part. The builders check, when the table is compiled, that each handler's C++ signature fits the
// automation type and the parameter codes written in the table:
//
//   VT_I4 / kParamI4       std::int32_t          VT_BOOL (results)   BOOL
//   VT_I8 / kParamI8       std::int64_t          VT_R8, VT_DATE      double
//   VT_BSTR (results)      BSTR (owned by the client afterwards)
//   kParamAnsiText         const char* (narrow text, null for a null BSTR)
//   kParamText             std::u16string_view (the caller's text, borrowed for the call)
//   kParamOptional | code  as code (numbers only; 0 when left out)
//   kParamVariant          const VARIANT&        kParamI4Ref / kParamBstrRef   std::int32_t* / BSTR*
//   VT_VARIANT (results)   HRESULT (VARIANT* result): the handler fills the result in place; a failure
//                          (lack of memory) ends the Invoke with that HRESULT
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "framework/ole_control.h"

namespace jk {
namespace dispatch_detail {

template <typename F>
struct Member;
template <typename C, typename R, typename... A>
struct Member<R (C::*)(A...)> {
  using Class = C;
  using Result = R;
  using Args = std::tuple<A...>;
  static constexpr std::size_t kArity = sizeof...(A);
};
template <typename C, typename R, typename... A>
struct Member<R (C::*)(A...) const> : Member<R (C::*)(A...)> {};

template <typename T>
consteval bool ParamFits(unsigned char code) {
  // Only numbers may be left out: the handler receives 0 for them.
  if (code & kParamOptional) {
    code &= static_cast<unsigned char>(~kParamOptional);
    if (code != kParamI4 && code != kParamI8 && code != kParamR8) return false;
  }
  switch (code) {
    case kParamI4:
      return std::is_same_v<T, std::int32_t>;
    case kParamI8:
      return std::is_same_v<T, std::int64_t>;
    case kParamR8:
    case kParamDate:
      return std::is_same_v<T, double>;
    case kParamAnsiText:
      return std::is_same_v<T, const char*>;
    case kParamText:
      return std::is_same_v<T, std::u16string_view>;
    case kParamVariant:
      return std::is_same_v<T, const VARIANT&>;
    case kParamI4Ref:
      return std::is_same_v<T, std::int32_t*>;
    case kParamBstrRef:
      return std::is_same_v<T, BSTR*>;
    default:
      return false;
  }
}

template <typename R>
consteval bool ResultFits(VARTYPE type) {
  switch (type) {
    case VT_I4:
    case VT_BOOL:
      return std::is_same_v<R, std::int32_t>;
    case VT_I8:
      return std::is_same_v<R, std::int64_t>;
    case VT_R8:
    case VT_DATE:
      return std::is_same_v<R, double>;
    case VT_BSTR:
      return std::is_same_v<R, BSTR>;
    default:
      return false;
  }
}

// The parameter code in which a property put receives its value.
consteval unsigned char PutCode(VARTYPE type) {
  switch (type) {
    case VT_BSTR:
      return kParamAnsiText;
    case VT_VARIANT:
      return kParamVariant;
    default:
      return static_cast<unsigned char>(type);
  }
}

// A get handler that builds its VARIANT result in place.
template <typename M>
inline constexpr bool kFillsVariant =
    std::is_same_v<typename M::Result, HRESULT>&& std::is_same_v<typename M::Args, std::tuple<VARIANT*>>;

// The object that serves Fn: the part that Part answers, or the dispatch object itself when Part is
// nullptr.
template <auto Part, auto Fn>
typename Member<decltype(Fn)>::Class& Server(CCmdTarget& object) {
  using Handler = typename Member<decltype(Fn)>::Class;
  if constexpr (std::is_null_pointer_v<decltype(Part)>) {
    return static_cast<Handler&>(object);
  } else {
    using P = Member<decltype(Part)>;
    static_assert(P::kArity == 0 && std::is_lvalue_reference_v<typename P::Result>,
                  "a part is answered by a member function without parameters that returns a reference");
    static_assert(std::is_base_of_v<Handler, std::remove_reference_t<typename P::Result>>,
                  "the handler is not a member of the part that serves it");
    return (static_cast<typename P::Class&>(object).*Part)();
  }
}

template <auto Part, auto Fn>
HRESULT Thunk(CCmdTarget& object, DispatchCall& call) {
  using M = Member<decltype(Fn)>;
  auto& self = Server<Part, Fn>(object);
  if constexpr (kFillsVariant<M>) {
    return (self.*Fn)(call.ResultSlot());
  } else {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      if constexpr (std::is_void_v<typename M::Result>) {
        (self.*Fn)(call.Get<std::tuple_element_t<I, typename M::Args>>(I)...);
      } else {
        call.SetResult((self.*Fn)(call.Get<std::tuple_element_t<I, typename M::Args>>(I)...));
      }
      return S_OK;
    }
    (std::make_index_sequence<M::kArity>{});
  }
}

template <auto Fn, std::size_t... I>
consteval bool ParamsFit(const char* codes, std::index_sequence<I...>) {
  using Args = typename Member<decltype(Fn)>::Args;
  return (ParamFits<std::tuple_element_t<I, Args>>(static_cast<unsigned char>(codes[I])) && ...);
}

consteval std::size_t CodeCount(const char* codes) {
  std::size_t n = 0;
  while (codes[n]) ++n;
  return n;
}

}  // namespace dispatch_detail

// A property with a get and a put handler, both served by Part.
template <VARTYPE Type, auto Part, auto Get, auto Put>
consteval DispatchEntry DispProperty(const char* name) {
  using G = dispatch_detail::Member<decltype(Get)>;
  using P = dispatch_detail::Member<decltype(Put)>;
  if constexpr (Type == VT_VARIANT) {
    static_assert(dispatch_detail::kFillsVariant<G>, "a VARIANT get handler is HRESULT (VARIANT* result)");
  } else {
    static_assert(G::kArity == 0 && dispatch_detail::ResultFits<typename G::Result>(Type),
                  "get handler does not fit the property's type");
  }
  static_assert(P::kArity == 1 && std::is_void_v<typename P::Result> &&
                    dispatch_detail::ParamFits<std::tuple_element_t<0, typename P::Args>>(
                        dispatch_detail::PutCode(Type)),
                "put handler does not fit the property's type");
  return {name,
          DispatchKind::kProperty,
          Type,
          "",
          dispatch_detail::PutCode(Type),
          &dispatch_detail::Thunk<Part, Get>,
          &dispatch_detail::Thunk<Part, Put>,
          {},
          false};
}

// A property whose put works when invoked, though the type library describes it as read-only
// (clients that follow the type library do not offer the put).
template <VARTYPE Type, auto Part, auto Get, auto Put>
consteval DispatchEntry DispPropertyDescribedReadOnly(const char* name) {
  DispatchEntry entry = DispProperty<Type, Part, Get, Put>(name);
  entry.describedReadOnly = true;
  return entry;
}

// A read-only property served by Part: its put handler is the control's COleControl::SetNotSupported.
template <VARTYPE Type, auto Part, auto Get>
consteval DispatchEntry DispReadOnlyProperty(const char* name) {
  using G = dispatch_detail::Member<decltype(Get)>;
  static_assert(G::kArity == 0 && dispatch_detail::ResultFits<typename G::Result>(Type),
                "get handler does not fit the property's type");
  return {name,
          DispatchKind::kProperty,
          Type,
          "",
          kParamNone,
          &dispatch_detail::Thunk<Part, Get>,
          &dispatch_detail::Thunk<nullptr, &COleControl::SetNotSupported>,
          {},
          true};
}

// A method served by Part, with its result type, a string of parameter codes and the parameters'
// names.
template <VARTYPE Type, auto Part, auto Fn>
consteval DispatchEntry DispMethod(const char* name, const char* params,
                                   std::initializer_list<const char*> paramNames = {}) {
  using M = dispatch_detail::Member<decltype(Fn)>;
  static_assert(dispatch_detail::ResultFits<typename M::Result>(Type), "method result does not fit its type");
  if (dispatch_detail::CodeCount(params) != M::kArity ||
      !dispatch_detail::ParamsFit<Fn>(params, std::make_index_sequence<M::kArity>{})) {
    throw "parameter codes do not fit the method's handler";
  }
  if (paramNames.size() != M::kArity) throw "every parameter needs its name";
  for (std::size_t i = 1; i < M::kArity; ++i) {
    if ((params[i - 1] & kParamOptional) && !(params[i] & kParamOptional))
      throw "only the last parameters may be optional";
  }
  DispatchEntry entry{
      name, DispatchKind::kMethod, Type, params, kParamNone, &dispatch_detail::Thunk<Part, Fn>, nullptr, {},
      false};
  std::size_t i = 0;
  for (const char* paramName : paramNames) {
    if (!paramName || !*paramName) throw "a parameter name is empty";
    entry.paramNames[i++] = paramName;
  }
  return entry;
}

// A DISPID that no member answers to yet: GetIDsOfNames skips it, Invoke finds no member.
consteval DispatchEntry DispReserved() {
  return {nullptr, DispatchKind::kProperty, VT_EMPTY, "", kParamNone, nullptr, nullptr, {}, false};
}

}  // namespace jk
