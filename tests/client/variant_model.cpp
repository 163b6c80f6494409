#include "tests/client/variant_model.h"

#include <cstring>
#include <vector>

#include "base/packed_time.h"

namespace jk::test {
namespace {

// Scalar VARTYPEs: the VARTYPE read back and its width.
struct ScalarMapping {
  VARTYPE in;
  VARTYPE out;
  int width;
};
constexpr ScalarMapping kScalars[] = {
    {VT_I1, VT_I1, 1},    {VT_I2, VT_I2, 2},    {VT_BOOL, VT_I2, 2}, {VT_I4, VT_I4, 4},   {VT_INT, VT_I4, 4},
    {VT_ERROR, VT_I4, 4}, {VT_I8, VT_I8, 8},    {VT_CY, VT_I8, 8},   {VT_UI1, VT_UI1, 1}, {VT_UI2, VT_UI2, 2},
    {VT_UI4, VT_UI4, 4},  {VT_UINT, VT_UI4, 4}, {VT_UI8, VT_UI8, 8}, {VT_R4, VT_R4, 4},   {VT_R8, VT_R8, 8},
};
// Typed array element VARTYPEs: the element VARTYPE read back.
struct ArrayMapping {
  VARTYPE in;
  VARTYPE out;
};
constexpr ArrayMapping kArrays[] = {
    {VT_I1, VT_I1},   {VT_I2, VT_I2},   {VT_I4, VT_I4},    {VT_INT, VT_I4}, {VT_UI1, VT_UI1},
    {VT_UI2, VT_UI2}, {VT_UI4, VT_UI4}, {VT_UINT, VT_UI4}, {VT_R4, VT_R4},  {VT_R8, VT_R8},
};

const ScalarMapping* FindScalar(VARTYPE vt) {
  for (const auto& m : kScalars)
    if (m.in == vt) return &m;
  return nullptr;
}
const ArrayMapping* FindArray(VARTYPE element) {
  for (const auto& m : kArrays)
    if (m.in == element) return &m;
  return nullptr;
}

// Text as it comes back: up to the first zero character, through the ANSI code page and back.
std::wstring ThroughAnsi(BSTR text) {
  if (!text) return L"";
  std::wstring wide(text, wcsnlen(text, SysStringLen(text)));
  if (wide.empty()) return wide;
  int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                              nullptr);
  std::string narrow(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), narrow.data(), n, nullptr,
                      nullptr);
  int m = MultiByteToWideChar(CP_ACP, 0, narrow.c_str(), n, nullptr, 0);
  std::wstring back(static_cast<std::size_t>(m), L'\0');
  MultiByteToWideChar(CP_ACP, 0, narrow.c_str(), n, back.data(), m);
  return back;
}

double DateThroughNode(double x) {
  return UnpackTime(PackTime(x));
}

LONG Count(SAFEARRAY* sa) {
  LONG lower = 0, upper = -1;
  if (FAILED(SafeArrayGetLBound(sa, 1, &lower)) || FAILED(SafeArrayGetUBound(sa, 1, &upper))) return 0;
  return upper - lower + 1;
}

SAFEARRAY* NewArray(VARTYPE element, LONG count) {
  SAFEARRAYBOUND b{static_cast<ULONG>(count), 0};
  return SafeArrayCreate(element, 1, &b);
}

}  // namespace

bool ExpectedRoundTrip(const VARIANT& given, VARIANT* out) {
  const VARIANT* in = &given;
  if (V_VT(in) == (VT_BYREF | VT_VARIANT)) in = V_VARIANTREF(in);
  if (V_VT(in) & VT_BYREF) {
    // Any other by-reference value stands for the value it refers to, as the platform copies it.
    if (V_VT(in) == (VT_BYREF | VT_VARIANT) || !V_BYREF(in)) return false;
    VARIANT value;
    VariantInit(&value);
    if (FAILED(VariantCopyInd(&value, const_cast<VARIANT*>(in)))) return false;
    const bool made = ExpectedRoundTrip(value, out);
    VariantClear(&value);
    return made;
  }
  const VARTYPE vt = V_VT(in);
  VariantClear(out);
  if (vt == VT_EMPTY || vt == VT_NULL) {
    V_VT(out) = VT_NULL;
    return true;
  }
  if (const ScalarMapping* m = FindScalar(vt)) {
    V_VT(out) = m->out;
    std::memcpy(&V_UI1(out), &V_UI1(in), static_cast<std::size_t>(m->width));
    return true;
  }
  if (vt == VT_DATE) {
    V_VT(out) = VT_DATE;
    V_DATE(out) = DateThroughNode(V_DATE(in));
    return true;
  }
  if (vt == VT_BSTR) {
    V_VT(out) = VT_BSTR;
    std::wstring text = ThroughAnsi(V_BSTR(in));
    V_BSTR(out) = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return true;
  }
  if (!(vt & VT_ARRAY)) return false;
  const VARTYPE element = vt & VT_TYPEMASK;
  SAFEARRAY* sa = V_ARRAY(in);
  const LONG n = Count(sa);
  void* data = nullptr;
  if (const ArrayMapping* m = FindArray(element)) {
    SAFEARRAY* copy = NewArray(m->out, n);
    SafeArrayAccessData(sa, &data);
    void* target = nullptr;
    SafeArrayAccessData(copy, &target);
    if (n > 0) std::memcpy(target, data, static_cast<std::size_t>(n) * SafeArrayGetElemsize(sa));
    SafeArrayUnaccessData(copy);
    SafeArrayUnaccessData(sa);
    V_VT(out) = VT_ARRAY | m->out;
    V_ARRAY(out) = copy;
    return true;
  }
  if (element == VT_DATE) {
    SAFEARRAY* copy = NewArray(VT_DATE, n);
    SafeArrayAccessData(sa, &data);
    double* target = nullptr;
    SafeArrayAccessData(copy, reinterpret_cast<void**>(&target));
    for (LONG i = 0; i < n; ++i) target[i] = DateThroughNode(static_cast<const double*>(data)[i]);
    SafeArrayUnaccessData(copy);
    SafeArrayUnaccessData(sa);
    V_VT(out) = VT_ARRAY | VT_DATE;
    V_ARRAY(out) = copy;
    return true;
  }
  if (element == VT_VARIANT) {
    // Elements that make no node are left out; the others close up.
    std::vector<VARIANT> kept;
    SafeArrayAccessData(sa, &data);
    for (LONG i = 0; i < n; ++i) {
      VARIANT e;
      VariantInit(&e);
      if (ExpectedRoundTrip(static_cast<const VARIANT*>(data)[i], &e)) kept.push_back(e);
    }
    SafeArrayUnaccessData(sa);
    SAFEARRAY* list = NewArray(VT_VARIANT, static_cast<LONG>(kept.size()));
    VARIANT* target = nullptr;
    SafeArrayAccessData(list, reinterpret_cast<void**>(&target));
    for (std::size_t i = 0; i < kept.size(); ++i) target[i] = kept[i];
    SafeArrayUnaccessData(list);
    V_VT(out) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(out) = list;
    return true;
  }
  return false;
}

bool SameVariant(const VARIANT& a, const VARIANT& b, std::string* why) {
  if (V_VT(&a) != V_VT(&b)) {
    *why = "VARTYPE " + std::to_string(V_VT(&a)) + " against " + std::to_string(V_VT(&b));
    return false;
  }
  const VARTYPE vt = V_VT(&a);
  if (vt == VT_BSTR) {
    std::wstring x(V_BSTR(&a) ? V_BSTR(&a) : L"", V_BSTR(&a) ? SysStringLen(V_BSTR(&a)) : 0);
    std::wstring y(V_BSTR(&b) ? V_BSTR(&b) : L"", V_BSTR(&b) ? SysStringLen(V_BSTR(&b)) : 0);
    if (x != y) *why = "text differs";
    return x == y;
  }
  if (!(vt & VT_ARRAY)) {
    const VARTYPE base = vt & VT_TYPEMASK;
    std::size_t width = base == VT_I1 || base == VT_UI1                                       ? 1
                        : base == VT_I2 || base == VT_UI2                                     ? 2
                        : base == VT_I8 || base == VT_UI8 || base == VT_R8 || base == VT_DATE ? 8
                                                                                              : 4;
    if (base == VT_NULL || base == VT_EMPTY) return true;
    if (std::memcmp(&V_UI1(&a), &V_UI1(&b), width) != 0) {
      *why = "scalar value differs";
      return false;
    }
    return true;
  }
  SAFEARRAY* x = V_ARRAY(&a);
  SAFEARRAY* y = V_ARRAY(&b);
  LONG lx = -1, ly = -1;
  SafeArrayGetLBound(x, 1, &lx);
  SafeArrayGetLBound(y, 1, &ly);
  if (Count(x) != Count(y) || lx != ly || x->cDims != 1 || y->cDims != 1) {
    *why = "array shape differs: " + std::to_string(Count(x)) + " against " + std::to_string(Count(y));
    return false;
  }
  const LONG n = Count(x);
  void* dx = nullptr;
  void* dy = nullptr;
  SafeArrayAccessData(x, &dx);
  SafeArrayAccessData(y, &dy);
  bool same = true;
  if ((vt & VT_TYPEMASK) == VT_VARIANT) {
    for (LONG i = 0; i < n && same; ++i) {
      same = SameVariant(static_cast<VARIANT*>(dx)[i], static_cast<VARIANT*>(dy)[i], why);
      if (!same) *why = "element " + std::to_string(i) + ": " + *why;
    }
  } else if (n > 0 && std::memcmp(dx, dy, static_cast<std::size_t>(n) * SafeArrayGetElemsize(x)) != 0) {
    *why = "array elements differ";
    same = false;
  }
  SafeArrayUnaccessData(y);
  SafeArrayUnaccessData(x);
  return same;
}

void RandomVariant(std::mt19937& random, int depth, VARIANT* out) {
  VariantInit(out);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto bits = [&] { return (static_cast<std::uint64_t>(random()) << 32) | random(); };
  const int kind = pick(depth > 0 ? 12 : 9);
  switch (kind) {
    case 0:
      V_VT(out) = pick(2) ? VT_EMPTY : VT_NULL;
      return;
    case 1:
    case 2: {  // any supported scalar, with random bits
      const ScalarMapping& m = kScalars[pick(static_cast<int>(std::size(kScalars)))];
      V_VT(out) = m.in;
      std::uint64_t value = bits();
      if (m.in == VT_R4) {
        float f = static_cast<float>(static_cast<std::int32_t>(value)) / 8.0f;
        std::memcpy(&V_UI1(out), &f, 4);
      } else if (m.in == VT_R8) {
        V_R8(out) = static_cast<double>(static_cast<std::int64_t>(value)) / 1024.0;
      } else if (m.in == VT_BOOL) {
        V_BOOL(out) = (value & 1) ? VARIANT_TRUE : VARIANT_FALSE;
      } else {
        std::memcpy(&V_UI1(out), &value, static_cast<std::size_t>(m.width));
      }
      return;
    }
    case 3:
      V_VT(out) = VT_DATE;
      V_DATE(out) = -693593.0 + static_cast<double>(random() % 3652059u) + (random() % 86400u) / 86400.0;
      return;
    case 4:
    case 5: {  // text, sometimes with characters the ANSI code page lacks
      static const wchar_t kChars[] = L"aZ09 ,.\u00e9\u00fc\u20ac\u0100\u4e2d\u00ff";
      std::wstring text;
      for (int i = pick(12); i > 0; --i)
        text.push_back(kChars[pick(static_cast<int>(std::size(kChars)) - 1)]);
      V_VT(out) = VT_BSTR;
      V_BSTR(out) = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
      return;
    }
    case 6: {  // a typed array with a random lower bound, sometimes empty
      const ArrayMapping& m = kArrays[pick(static_cast<int>(std::size(kArrays)))];
      SAFEARRAYBOUND b{static_cast<ULONG>(pick(6)), pick(8) - 3};
      SAFEARRAY* sa = SafeArrayCreate(m.in, 1, &b);
      void* data = nullptr;
      SafeArrayAccessData(sa, &data);
      auto* bytes = static_cast<unsigned char*>(data);
      const std::size_t size = b.cElements * SafeArrayGetElemsize(sa);
      for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(random());
      if (m.in == VT_R4 || m.in == VT_R8) {  // keep to numbers: NaN payloads need not survive
        for (ULONG i = 0; i < b.cElements; ++i) {
          if (m.in == VT_R4) static_cast<float*>(data)[i] = static_cast<float>(pick(1000)) / 4.0f;
          if (m.in == VT_R8) static_cast<double*>(data)[i] = static_cast<double>(pick(100000)) / 3.0;
        }
      }
      SafeArrayUnaccessData(sa);
      V_VT(out) = VT_ARRAY | m.in;
      V_ARRAY(out) = sa;
      return;
    }
    case 7: {  // a date array
      SAFEARRAYBOUND b{static_cast<ULONG>(pick(4)), 0};
      SAFEARRAY* sa = SafeArrayCreate(VT_DATE, 1, &b);
      double* data = nullptr;
      SafeArrayAccessData(sa, reinterpret_cast<void**>(&data));
      for (ULONG i = 0; i < b.cElements; ++i) data[i] = static_cast<double>(pick(80000)) + pick(24) / 24.0;
      SafeArrayUnaccessData(sa);
      V_VT(out) = VT_ARRAY | VT_DATE;
      V_ARRAY(out) = sa;
      return;
    }
    case 8: {  // something no node is made of
      const VARTYPE refused[] = {VT_DECIMAL, VT_DISPATCH, VT_UNKNOWN};
      const VARTYPE vt = refused[pick(3)];
      std::memset(out, 0, sizeof *out);  // a DECIMAL fills the whole VARIANT; null objects clear fine
      V_VT(out) = vt;
      return;
    }
    default: {  // an array of VARIANTs, nested
      SAFEARRAYBOUND b{static_cast<ULONG>(pick(5)), pick(4)};
      SAFEARRAY* sa = SafeArrayCreate(VT_VARIANT, 1, &b);
      VARIANT* data = nullptr;
      SafeArrayAccessData(sa, reinterpret_cast<void**>(&data));
      for (ULONG i = 0; i < b.cElements; ++i) RandomVariant(random, depth - 1, &data[i]);
      SafeArrayUnaccessData(sa);
      V_VT(out) = VT_ARRAY | VT_VARIANT;
      V_ARRAY(out) = sa;
      return;
    }
  }
}

}  // namespace jk::test
