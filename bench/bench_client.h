// What the benchmarks share: a clock, best-of-n timing, a late-binding IDispatch client as script
// hosts use, VARIANT builders and the report line.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/variant_builders.h"

namespace bench {

inline double Now() {
  static const LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The best of several runs of fn, in seconds: the least disturbed one.
inline double Best(int runs, const std::function<void()>& fn) {
  double best = 1e100;
  for (int i = 0; i < runs; ++i) {
    double start = Now();
    fn();
    best = std::min(best, Now() - start);
  }
  return best;
}

using Variant = jk::test::Var;

// Late binding, as script hosts do: a DISPID by name, then Invoke.
class Client {
 public:
  explicit Client(IDispatch* d) : d_(d) {}
  ~Client() {
    if (d_) d_->Release();
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  DISPID Id(const wchar_t* name) const {
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    d_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    return id;
  }
  static constexpr std::size_t kMaxArgs = 4;

  // args in declaration order, at most kMaxArgs. Nothing is allocated: a heap lock taken by the
  // client on every call would be measured as the control's.
  HRESULT Call(DISPID id, WORD flags, std::initializer_list<VARIANT> args, VARIANT* result) const {
    VARIANT reversed[kMaxArgs];
    if (args.size() > kMaxArgs) return E_INVALIDARG;
    std::reverse_copy(args.begin(), args.end(), reversed);
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS p{args.size() ? reversed : nullptr, nullptr, static_cast<UINT>(args.size()), 0};
    if (flags & DISPATCH_PROPERTYPUT) {
      p.rgdispidNamedArgs = &put;
      p.cNamedArgs = 1;
    }
    return d_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &p, result, nullptr, nullptr);
  }
  IDispatch* get() const { return d_; }

 private:
  IDispatch* d_;
};

inline IDispatch* Create(const wchar_t* progId) {
  CLSID clsid;
  IDispatch* d = nullptr;
  if (FAILED(CLSIDFromProgID(progId, &clsid)) ||
      FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                              reinterpret_cast<void**>(&d)))) {
    std::fprintf(stderr, "cannot create %ls\n", progId);
    return nullptr;
  }
  return d;
}

inline constexpr wchar_t kControlProgId[] = L"JKVARIANTOCX.JkVariantCtrl.1";

using jk::test::I4;

// A new BSTR VARIANT that the caller clears.
inline VARIANT Text(const std::wstring& s) {
  return jk::test::Bstr(s);
}

// A shallow copy for an argument the callee only reads.
inline VARIANT Borrow(const VARIANT& v) {
  return v;
}

// The I4 result of a call, 0 when it has none.
inline LONG IntResult(const Client& c, DISPID id, WORD flags, std::initializer_list<VARIANT> args = {}) {
  Variant r;
  c.Call(id, flags, args, r.get());
  return V_VT(r.get()) == VT_I4 ? V_I4(r.get()) : V_VT(r.get()) == VT_BOOL ? V_BOOL(r.get()) : 0;
}

inline void Report(const char* name, double ratio, const char* unit, double perItem = -1) {
  std::printf("%-58s %8.2f %s", name, ratio, unit);
  if (perItem >= 0) std::printf("   (%.3f us per item)", perItem * 1e6);
  std::printf("\n");
}

}  // namespace bench
