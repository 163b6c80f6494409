// A hostile automation client, as ActiveX fuzzers probe controls: well over 100,000 calls of random
// members with random invoke flags and random arguments of the kinds such tools use. The process
// must survive, every answer must be one of the dispatch layer's, the control must still answer
// correctly afterwards, and no node may be left once the controls are gone.
#include <windows.h>
#include <oleauto.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <iostream>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "framework/bstr_owner.h"
#include "framework/com_ptr.h"
#include "framework/variant_owner.h"
#include "shell/guids.h"
#include "tests/shell/control_fixtures.h"
#include "tests/shell/dispatch_client.h"
#include "tests/live_nodes.h"

namespace jk::test {
namespace {

constexpr std::uint64_t kSeed = 20261223;
constexpr int kCalls = 120000;

// The automation type of each member's result, by DISPID (VT_VARIANT: any).
constexpr VARTYPE kResultTypes[45] = {
    VT_EMPTY, VT_I4,   VT_I4,      VT_R8,   VT_BSTR, VT_DATE, VT_VARIANT, VT_I4,   VT_R8,
    VT_BSTR,  VT_DATE, VT_VARIANT, VT_I4,   VT_I4,   VT_I4,   VT_I4,      VT_I4,   VT_I4,
    VT_I4,    VT_I4,   VT_I4,      VT_I4,   VT_I4,   VT_BOOL, VT_BOOL,    VT_BOOL, VT_BOOL,
    VT_BOOL,  VT_BOOL, VT_BOOL,    VT_BOOL, VT_BOOL, VT_BOOL, VT_BOOL,    VT_BOOL, VT_BOOL,
    VT_BOOL,  VT_BOOL, VT_BOOL,    VT_BSTR, VT_I4,   VT_BOOL, VT_BOOL,    VT_I8,   VT_I8,
};

// The parameter count of each method, by DISPID (properties: -1).
constexpr int kParamCounts[45] = {
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    1,  1,  1,  0,  1,  0,  0,  1,  1,  0,  1,  1,  0,  1,  1,  2,  0,  0,  2,  2,  -1, -1,
};

// The arguments of one call and everything they point to, cleared when the call is done.
class Arguments {
 public:
  Arguments() = default;
  Arguments(const Arguments&) = delete;
  Arguments& operator=(const Arguments&) = delete;
  ~Arguments() {
    for (VARIANT& v : rgvarg_) VariantClear(&v);  // by-reference ones point into the pools below
  }

  VARIANT* Add() {
    rgvarg_.emplace_back();
    VariantInit(&rgvarg_.back());
    return &rgvarg_.back();
  }
  VARIANT* Pointee() { return pointees_.emplace_back().Get(); }
  LONG* Long() { return &longs_.emplace_back(0); }
  BSTR* Bstr() { return bstrs_.emplace_back().Slot(); }
  std::vector<VARIANT>& Vector() { return rgvarg_; }

 private:
  std::vector<VARIANT> rgvarg_;
  std::deque<VariantOwner> pointees_;
  std::deque<LONG> longs_;
  std::deque<BstrOwner> bstrs_;
};

class Generator {
 public:
  explicit Generator(std::uint64_t seed) : random_(seed) {}

  std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(random_() % n); }
  bool OneIn(std::uint32_t n) { return Below(n) == 0; }

  void RememberToken(LONG token) {
    if (token && tokens_.size() < 64) tokens_.push_back(token);
  }

  LONG Integer() {
    static constexpr LONG kEdges[] = {2147483647, -2147483647, -2147483647 - 1, -1, 0, 1, 32767, -32768, 3};
    if (OneIn(3)) return static_cast<LONG>(random_());
    return kEdges[Below(std::size(kEdges))];
  }

  double Real() {
    static const double kEdges[] = {1.79769313486231E+308,
                                    -1.79769313486231E+308,
                                    4.9406564584124654e-324,
                                    2.2250738585072009e-308,
                                    0.0,
                                    -0.0,
                                    0.5,
                                    2.5,
                                    -1e15,
                                    1e300,
                                    std::numeric_limits<double>::infinity(),
                                    std::numeric_limits<double>::quiet_NaN()};
    return kEdges[Below(std::size(kEdges))];
  }

  BSTR Text() {
    switch (Below(8)) {
      case 0:
        return nullptr;
      case 1:
        return SysAllocString(L"%n%n%s%s");
      case 2:
        return SysAllocString(L"X=0/1/X=2");
      case 3: {
        // Long text, now and then as long as 70,000 characters.
        const UINT length = OneIn(40) ? 70000 : 1 + Below(600);
        std::wstring s(length, L'a');
        for (wchar_t& c : s)
          c = static_cast<wchar_t>(OneIn(4) ? 0x20 + Below(0x3000) : L"%ns/X=,0x9 "[Below(11)]);
        return SysAllocStringLen(s.data(), length);
      }
      case 4:
        return SysAllocString(L"");
      case 5: {
        static const wchar_t* kTypes[] = {L"I1", L"I2", L"I4",   L"I8",   L"U1", L"U4",
                                          L"R4", L"R8", L"DATE", L"BSTR", L"X",  L"%s"};
        return SysAllocString(kTypes[Below(std::size(kTypes))]);
      }
      default:
        return SysAllocString(std::to_wstring(Integer()).c_str());
    }
  }

  // A random value in target, depth levels of nesting at the most.
  void Value(VARIANT* target, Arguments& store, int depth) {
    VariantInit(target);
    switch (Below(depth > 0 ? 20 : 16)) {
      case 0:
        break;  // VT_EMPTY
      case 1:
        V_VT(target) = VT_NULL;
        break;
      case 2:
      case 3:
        V_VT(target) = VT_I4;
        V_I4(target) = Integer();
        break;
      case 4:
        V_VT(target) = VT_I2;
        V_I2(target) = static_cast<SHORT>(Integer());
        break;
      case 5:
        V_VT(target) = VT_R8;
        V_R8(target) = Real();
        break;
      case 6:
      case 7:
        V_VT(target) = VT_BSTR;
        V_BSTR(target) = Text();
        break;
      case 8:
        V_VT(target) = VT_I4;
        V_I4(target) =
            tokens_.empty() || OneIn(3) ? Integer() : tokens_[Below(static_cast<UINT>(tokens_.size()))];
        break;
      case 9:
        V_VT(target) = VT_ERROR;
        V_ERROR(target) = OneIn(2) ? DISP_E_PARAMNOTFOUND : E_FAIL;
        break;
      case 10: {
        // Wrong VARTYPEs: objects, currency, decimals, bytes, dates, booleans, 64-bit integers.
        static constexpr VARTYPE kOdd[] = {VT_DISPATCH, VT_UNKNOWN, VT_CY,  VT_DECIMAL, VT_UI1, VT_DATE,
                                           VT_BOOL,     VT_I8,      VT_UI8, VT_R4,      VT_I1,  VT_UI4};
        const VARTYPE type = kOdd[Below(std::size(kOdd))];
        if (type == VT_DECIMAL) {
          VarDecFromI4(Integer(), &V_DECIMAL(target));
        } else {
          V_I8(target) = static_cast<LONGLONG>(random_());
          if (type == VT_DISPATCH || type == VT_UNKNOWN) V_UNKNOWN(target) = nullptr;
          if (type == VT_DATE) V_DATE(target) = Real();
        }
        V_VT(target) = type;
        break;
      }
      case 11: {
        V_VT(target) = VT_BYREF | VT_I4;
        LONG* storage = store.Long();
        *storage = Integer();
        V_I4REF(target) = storage;
        break;
      }
      case 12: {
        V_VT(target) = VT_BYREF | VT_BSTR;
        BSTR* storage = store.Bstr();
        *storage = Text();
        V_BSTRREF(target) = storage;
        break;
      }
      case 13:
      case 14: {
        V_VT(target) = VT_BYREF | VT_VARIANT;
        VARIANT* pointee = store.Pointee();
        Value(pointee, store, 0);
        V_VARIANTREF(target) = pointee;
        break;
      }
      case 15:
        TypedArray(target);
        break;
      default:
        VariantArray(target, store, depth - 1);
        break;
    }
  }

 private:
  // A one-dimensional array of numbers or strings, empty now and then.
  void TypedArray(VARIANT* target) {
    static constexpr VARTYPE kTypes[] = {VT_I4, VT_R8, VT_UI1, VT_I2, VT_DATE, VT_BSTR, VT_I8, VT_BOOL};
    const VARTYPE type = kTypes[Below(std::size(kTypes))];
    const ULONG count = OneIn(4) ? 0 : Below(40);
    SAFEARRAY* array = SafeArrayCreateVector(type, static_cast<LONG>(Below(3)) - 1, count);
    if (!array) return;
    void* data = nullptr;
    if (SUCCEEDED(SafeArrayAccessData(array, &data))) {
      const UINT size = SafeArrayGetElemsize(array);
      for (ULONG i = 0; i < count; ++i) {
        BYTE* element = static_cast<BYTE*>(data) + i * size;
        if (type == VT_BSTR) {
          *reinterpret_cast<BSTR*>(element) = OneIn(3) ? nullptr : SysAllocString(L"%s%n");
        } else if (type == VT_R8 || type == VT_DATE) {
          const double r = Real();
          std::memcpy(element, &r, sizeof r);
        } else {
          const std::uint64_t bits = random_();
          std::memcpy(element, &bits, size);
        }
      }
      SafeArrayUnaccessData(array);
    }
    V_VT(target) = VT_ARRAY | type;
    V_ARRAY(target) = array;
  }

  // An array of VARIANTs, nested and empty now and then.
  void VariantArray(VARIANT* target, Arguments& store, int depth) {
    const ULONG count = OneIn(4) ? 0 : Below(12);
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, count);
    if (!array) return;
    VARIANT* elements = nullptr;
    if (SUCCEEDED(SafeArrayAccessData(array, reinterpret_cast<void**>(&elements)))) {
      for (ULONG i = 0; i < count; ++i) {
        Value(&elements[i], store, depth);
        // By-reference elements would point into this call's store: keep arrays self-contained.
        if (V_VT(&elements[i]) & VT_BYREF) VariantInit(&elements[i]);
      }
      SafeArrayUnaccessData(array);
    }
    V_VT(target) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(target) = array;
  }

  std::mt19937_64 random_;
  std::vector<LONG> tokens_;
};

WORD RandomFlags(Generator& g) {
  static constexpr WORD kFlags[] = {DISPATCH_METHOD,
                                    DISPATCH_PROPERTYGET,
                                    DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                    DISPATCH_PROPERTYPUT,
                                    DISPATCH_PROPERTYPUTREF,
                                    DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF,
                                    0};
  if (g.OneIn(20)) return static_cast<WORD>(g.Below(0x10000));
  return kFlags[g.Below(std::size(kFlags))];
}

DISPID RandomDispid(Generator& g) {
  if (g.OneIn(25)) {
    static constexpr DISPID kOdd[] = {0, -1, -3, -4, 45, 46, 1000, 0x7FFFFFFF, -2147483647 - 1};
    return kOdd[g.Below(std::size(kOdd))];
  }
  return static_cast<DISPID>(1 + g.Below(44));
}

using HostileClient = ControlSuite;

// What a client that plays by the rules sees of a control.
void ExpectAControlThatWorks(IDispatch* control) {
  const DispatchClient c(control);
  VARIANT v = I4(41);
  ASSERT_EQ(c.Put(L"Int", &v).hr, S_OK);
  EXPECT_EQ(c.Get(L"Int").i4(), 41);
  EXPECT_EQ(c.Get(L"Type").i4(), 1);
  v = Bstr(L"%n%n%s%s");
  ASSERT_EQ(c.Put(L"String", &v).hr, S_OK);
  VariantClear(&v);
  EXPECT_EQ(c.Get(L"String").text(), L"%n%n%s%s");
  Answer list = c.Method(L"CreateList", {});
  ASSERT_EQ(V_BOOL(&list.result), VARIANT_TRUE) << "CreateList";
  VARIANT append = I4(-1);
  for (int i = 0; i < 3; ++i) {
    Answer a = c.Method(L"AddListItem", {&append});
    ASSERT_EQ(V_BOOL(&a.result), VARIANT_TRUE);
  }
  EXPECT_EQ(c.Get(L"NItems").i4(), 3);
  VARIANT path = Bstr(L"X=2");
  Answer moved = c.Method(L"SetRefPath", {&path});
  VariantClear(&path);
  ASSERT_EQ(V_BOOL(&moved.result), VARIANT_TRUE);
  v = R8(2.5);
  ASSERT_EQ(c.Put(L"RefDouble", &v).hr, S_OK);
  EXPECT_EQ(c.Get(L"RefDouble").r8(), 2.5);
  EXPECT_EQ(c.Get(L"RefType").i4(), 3);
}

TEST_F(HostileClient, RandomCallsLeaveAWorkingControlAndNoNode) {
  std::cout << "hostile client: seed " << kSeed << ", " << kCalls << " calls" << std::endl;
  RecordProperty("seed", std::to_string(kSeed));
  Generator g(kSeed);
  ComPtr<IDispatch> controls[2] = {NewControl<IDispatch>(IID_IDispatch),
                                   NewControl<IDispatch>(IID_IDispatch)};
  ASSERT_TRUE(controls[0] && controls[1]);

  std::map<HRESULT, int> answers;
  int wrongTypes = 0;
  int longErrors = 0;
  for (int call = 0; call < kCalls; ++call) {
    IDispatch* control = controls[g.Below(2)].Get();
    const DISPID id = RandomDispid(g);
    // Mostly calls of the member's own shape, so that most reach its handler; the rest anything.
    const bool wellShaped = id >= 1 && id <= 44 && !g.OneIn(4);
    const bool method = id >= 1 && id <= 44 && kParamCounts[id] >= 0;
    WORD flags = RandomFlags(g);
    if (wellShaped) {
      flags = method ? DISPATCH_METHOD | DISPATCH_PROPERTYGET
                     : (g.OneIn(2) ? DISPATCH_PROPERTYGET : DISPATCH_PROPERTYPUT);
    }
    Arguments args;
    UINT count = g.Below(5);
    if (wellShaped)
      count = method ? static_cast<UINT>(kParamCounts[id]) : (flags == DISPATCH_PROPERTYPUT ? 1 : 0);
    for (UINT i = 0; i < count; ++i) g.Value(args.Add(), args, 2);
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{};
    params.cArgs = count;
    params.rgvarg = count ? args.Vector().data() : nullptr;
    if ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) && count && !g.OneIn(10)) {
      params.cNamedArgs = 1;
      params.rgdispidNamedArgs = &putId;
    }
    VariantOwner result;
    EXCEPINFO exception{};
    UINT argError = 0;
    const HRESULT hr = control->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result.Get(),
                                       g.OneIn(2) ? &exception : nullptr, &argError);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    ++answers[hr];
    if (hr == S_OK && id >= 1 && id <= 44 && !(flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))) {
      const VARTYPE expected = kResultTypes[id];
      if (expected != VT_VARIANT && result.Type() != expected) ++wrongTypes;
      // The error slot holds 511 bytes of text at the most, whatever the input was.
      if (id == 39 && result.Type() == VT_BSTR && SysStringLen(V_BSTR(result.Get())) > 511) ++longErrors;
      // Tokens go back in as jkvar values.
      if ((id == 1 || id == 17) && result.Type() == VT_I4) g.RememberToken(V_I4(result.Get()));
    }
  }

  const std::map<HRESULT, const char*> known = {
      {S_OK, "S_OK"},
      {DISP_E_MEMBERNOTFOUND, "DISP_E_MEMBERNOTFOUND"},
      {DISP_E_BADPARAMCOUNT, "DISP_E_BADPARAMCOUNT"},
      {DISP_E_TYPEMISMATCH, "DISP_E_TYPEMISMATCH"},
      {DISP_E_OVERFLOW, "DISP_E_OVERFLOW"},
      {DISP_E_PARAMNOTOPTIONAL, "DISP_E_PARAMNOTOPTIONAL"},
      {DISP_E_NONAMEDARGS, "DISP_E_NONAMEDARGS"},
      {DISP_E_BADVARTYPE, "DISP_E_BADVARTYPE"},
      {DISP_E_EXCEPTION, "DISP_E_EXCEPTION"},
      {CTL_E_SETNOTSUPPORTED, "CTL_E_SETNOTSUPPORTED"},
      // The platform's VariantCopyInd refuses a by-reference VARIANT that names another one.
      {E_INVALIDARG, "E_INVALIDARG"},
  };
  for (const auto& [hr, n] : answers) {
    auto name = known.find(hr);
    std::cout << "  " << (name != known.end() ? name->second : "unexpected") << " (0x" << std::hex
              << static_cast<unsigned long>(hr) << std::dec << "): " << n << std::endl;
    EXPECT_NE(name, known.end()) << "an answer no dispatch layer gives: 0x" << std::hex
                                 << static_cast<unsigned long>(hr);
  }
  EXPECT_GT(answers[S_OK], kCalls / 20) << "the calls reached the handlers";
  EXPECT_EQ(wrongTypes, 0) << "successful calls answer with the member's type";
  EXPECT_EQ(longErrors, 0) << "error texts longer than the slot";

  for (auto& control : controls) ExpectAControlThatWorks(control.Get());
  ASSERT_GE(LiveNodes(), 0) << "jksd7.dll is loaded in this process";
  controls[0].Reset();
  controls[1].Reset();
  EXPECT_EQ(LiveNodes(), 0) << "every node released with the controls";
}

}  // namespace
}  // namespace jk::test
