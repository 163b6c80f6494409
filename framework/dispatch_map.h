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
//   VT_VARIANT (results)   HRESULT (parameters..., VARIANT* result): the handler fills the result in
//                          place; a failure (lack of memory) ends the Invoke with that HRESULT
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

// A handler that builds its VARIANT result in place: HRESULT (parameters..., VARIANT* result).
template <typename M>
consteval bool FillsVariant() {
  if constexpr (!std::is_same_v<typename M::Result, HRESULT> || M::kArity == 0) {
    return false;
  } else {
    return std::is_same_v<std::tuple_element_t<M::kArity - 1, typename M::Args>, VARIANT*>;
  }
}
template <typename M>
inline constexpr bool kFillsVariant = FillsVariant<M>();

// The parameters a handler takes from the call: all but the result slot of one that fills a VARIANT.
template <typename M>
inline constexpr std::size_t kInputs = kFillsVariant<M> ? M::kArity - 1 : M::kArity;

// A put refused: the property is read-only.
inline HRESULT RefusePut(CCmdTarget&, DispatchCall& call) {
  call.SetResult(DispatchFailure{CTL_E_SETNOTSUPPORTED, kSetNotSupportedText});
  return S_OK;
}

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
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      return (self.*Fn)(call.Get<std::tuple_element_t<I, typename M::Args>>(I)..., call.ResultSlot());
    }
    (std::make_index_sequence<kInputs<M>>{});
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
    static_assert(dispatch_detail::kFillsVariant<G> && G::kArity == 1,
                  "a VARIANT get handler is HRESULT (VARIANT* result)");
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
          false,
          kPositionDispid,
          false,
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
          true,
          kPositionDispid,
          false,
          false};
}

// A read-only property of an object that is not a control: a put fails as the control's
// SetNotSupported fails it. A VARIANT property's get handler fills its result in place.
template <VARTYPE Type, auto Part, auto Get>
consteval DispatchEntry DispObjectReadOnlyProperty(const char* name) {
  using G = dispatch_detail::Member<decltype(Get)>;
  if constexpr (Type == VT_VARIANT) {
    static_assert(dispatch_detail::kFillsVariant<G> && G::kArity == 1,
                  "a VARIANT get handler is HRESULT (VARIANT* result)");
  } else {
    static_assert(G::kArity == 0 && dispatch_detail::ResultFits<typename G::Result>(Type),
                  "get handler does not fit the property's type");
  }
  return {name,
          DispatchKind::kProperty,
          Type,
          "",
          kParamNone,
          &dispatch_detail::Thunk<Part, Get>,
          &dispatch_detail::RefusePut,
          {},
          true,
          kPositionDispid,
          false,
          false};
}

// A VARIANT property with index parameters (params, named paramNames), at its own DISPID fixedId
// or at its position: Get is HRESULT (indexes..., VARIANT* result), Put void (indexes...,
// const VARIANT& value); a put by reference (VBScript's Set) reaches Put as a put by value does. The
// type library describes it by a get and a put function.
template <auto Part, auto Get, auto Put>
consteval DispatchEntry DispIndexedProperty(const char* name, const char* params,
                                            std::initializer_list<const char*> paramNames,
                                            DISPID fixedId = kPositionDispid) {
  using G = dispatch_detail::Member<decltype(Get)>;
  using P = dispatch_detail::Member<decltype(Put)>;
  static_assert(dispatch_detail::kFillsVariant<G>, "an indexed get handler fills a VARIANT result");
  constexpr std::size_t inputs = dispatch_detail::kInputs<G>;
  static_assert(std::is_void_v<typename P::Result> && P::kArity == inputs + 1 &&
                    std::is_same_v<std::tuple_element_t<inputs, typename P::Args>, const VARIANT&>,
                "an indexed put handler takes the indexes and the value");
  if (dispatch_detail::CodeCount(params) != inputs ||
      !dispatch_detail::ParamsFit<Get>(params, std::make_index_sequence<inputs>{}) ||
      !dispatch_detail::ParamsFit<Put>(params, std::make_index_sequence<inputs>{})) {
    throw "parameter codes do not fit the property's handlers";
  }
  if (paramNames.size() != inputs) throw "every parameter needs its name";
  for (std::size_t i = 0; i < inputs; ++i) {
    if (params[i] & kParamOptional) throw "index parameters are not optional";
  }
  if (fixedId > 0 && fixedId != kPositionDispid) throw "a DISPID of its own is 0 or negative";
  DispatchEntry entry{name,
                      DispatchKind::kProperty,
                      VT_VARIANT,
                      params,
                      kParamVariant,
                      &dispatch_detail::Thunk<Part, Get>,
                      &dispatch_detail::Thunk<Part, Put>,
                      {},
                      false,
                      fixedId,
                      false,
                      true};
  std::size_t i = 0;
  for (const char* paramName : paramNames) {
    if (!paramName || !*paramName) throw "a parameter name is empty";
    entry.paramNames[i++] = paramName;
  }
  return entry;
}

// A method served by Part, with its result type, a string of parameter codes and the parameters'
// names.
// A VT_VARIANT method's handler fills its result in place: HRESULT (parameters..., VARIANT* result).
// fixedId: the method's own DISPID (0 or negative), or its position; restricted: hidden and
// restricted in the type library.
template <VARTYPE Type, auto Part, auto Fn>
consteval DispatchEntry DispMethod(const char* name, const char* params,
                                   std::initializer_list<const char*> paramNames = {},
                                   DISPID fixedId = kPositionDispid, bool restricted = false) {
  using M = dispatch_detail::Member<decltype(Fn)>;
  if constexpr (Type == VT_VARIANT) {
    static_assert(dispatch_detail::kFillsVariant<M>, "a VARIANT method fills its result in place");
  } else {
    static_assert(dispatch_detail::ResultFits<typename M::Result>(Type),
                  "method result does not fit its type");
  }
  constexpr std::size_t inputs = dispatch_detail::kInputs<M>;
  if (dispatch_detail::CodeCount(params) != inputs ||
      !dispatch_detail::ParamsFit<Fn>(params, std::make_index_sequence<inputs>{})) {
    throw "parameter codes do not fit the method's handler";
  }
  if (paramNames.size() != inputs) throw "every parameter needs its name";
  for (std::size_t i = 1; i < inputs; ++i) {
    if ((params[i - 1] & kParamOptional) && !(params[i] & kParamOptional))
      throw "only the last parameters may be optional";
  }
  if (fixedId > 0 && fixedId != kPositionDispid) throw "a DISPID of its own is 0 or negative";
  DispatchEntry entry{name,       DispatchKind::kMethod,
                      Type,       params,
                      kParamNone, &dispatch_detail::Thunk<Part, Fn>,
                      nullptr,    {},
                      false,      fixedId,
                      restricted, false};
  std::size_t i = 0;
  for (const char* paramName : paramNames) {
    if (!paramName || !*paramName) throw "a parameter name is empty";
    entry.paramNames[i++] = paramName;
  }
  return entry;
}

// A DISPID that no member answers to yet: GetIDsOfNames skips it, Invoke finds no member.
consteval DispatchEntry DispReserved() {
  return {nullptr, DispatchKind::kProperty, VT_EMPTY, "",   kParamNone, nullptr, nullptr, {},
          false,   kPositionDispid,         false,    false};
}

}  // namespace jk
