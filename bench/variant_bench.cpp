// Benchmarks of the control as automation clients call it: through IDispatch::Invoke on the
// registered control, under Wine. Every figure is a ratio against a baseline measured in the same
// run, so the machine's speed cancels out.
#include <windows.h>
#include <oleauto.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/variant_builders.h"

namespace {

double Now() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The best of several runs of fn, in seconds: the least disturbed one.
double Best(int runs, const std::function<void()>& fn) {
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
  // args in declaration order.
  HRESULT Call(DISPID id, WORD flags, std::vector<VARIANT> args, VARIANT* result) const {
    std::reverse(args.begin(), args.end());
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS p{args.empty() ? nullptr : args.data(), nullptr, static_cast<UINT>(args.size()), 0};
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

IDispatch* Create(const wchar_t* progId) {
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

using jk::test::I4;
VARIANT (*const Text)(const std::wstring&) = jk::test::Bstr;

VARIANT Borrow(const VARIANT& v) {
  return v;
}  // the callee only reads it

// A VARIANT array of n mixed integers and short strings.
void MixedArray(LONG n, VARIANT* out) {
  SAFEARRAYBOUND b{static_cast<ULONG>(n), 0};
  SAFEARRAY* sa = SafeArrayCreate(VT_VARIANT, 1, &b);
  VARIANT* items = nullptr;
  SafeArrayAccessData(sa, reinterpret_cast<void**>(&items));
  for (LONG i = 0; i < n; ++i) items[i] = i % 2 ? Text(L"s" + std::to_wstring(i % 1000)) : I4(i);
  SafeArrayUnaccessData(sa);
  V_VT(out) = VT_ARRAY | VT_VARIANT;
  V_ARRAY(out) = sa;
}

void RealArray(LONG n, VARIANT* out) {
  SAFEARRAYBOUND b{static_cast<ULONG>(n), 0};
  SAFEARRAY* sa = SafeArrayCreate(VT_R8, 1, &b);
  double* items = nullptr;
  SafeArrayAccessData(sa, reinterpret_cast<void**>(&items));
  for (LONG i = 0; i < n; ++i) items[i] = i * 0.5;
  SafeArrayUnaccessData(sa);
  V_VT(out) = VT_ARRAY | VT_R8;
  V_ARRAY(out) = sa;
}

// Put of value into Variant and get of it back, once.
void PutGet(const Client& jk, DISPID variant, VARIANT* value) {
  jk.Call(variant, DISPATCH_PROPERTYPUT, {Borrow(*value)}, nullptr);
  Variant back;
  jk.Call(variant, DISPATCH_PROPERTYGET, {}, back.get());
}

void CopyTwice(VARIANT* value) {
  Variant a, b;
  VariantCopy(a.get(), value);
  VariantCopy(b.get(), value);
}

void Report(const char* name, double ratio, const char* unit, double perItem = -1) {
  std::printf("%-58s %8.2f %s", name, ratio, unit);
  if (perItem >= 0) std::printf("   (%.3f us per item)", perItem * 1e6);
  std::printf("\n");
}

}  // namespace

int main() {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  {
    Client jk(Create(L"JKVARIANTOCX.JkVariantCtrl.1"));
    if (!jk.get()) return 1;
    const DISPID variant = jk.Id(L"Variant");

    // 1. A 1,000,000-element real array, against two VariantCopy of it (the physical floor).
    {
      Variant reals;
      RealArray(1000000, reals.get());
      double control = Best(7, [&] { PutGet(jk, variant, reals.get()); });
      double floor = Best(7, [&] { CopyTwice(reals.get()); });
      double put = Best(7, [&] { jk.Call(variant, DISPATCH_PROPERTYPUT, {Borrow(*reals.get())}, nullptr); });
      double get = Best(7, [&] {
        Variant back;
        jk.Call(variant, DISPATCH_PROPERTYGET, {}, back.get());
      });
      double one = Best(7, [&] {
        Variant a;
        VariantCopy(a.get(), reals.get());
      });
      Report("1. 1,000,000 reals: Variant put+get / 2 x VariantCopy", control / floor, "x (target <= 2.0)");
      std::printf("%-58s %8.2f ms put, %.2f ms get, %.2f ms one VariantCopy\n", "", put * 1e3, get * 1e3,
                  one * 1e3);
    }

    // 2. A 100,000-element VARIANT array of integers and short strings, against one VariantCopy.
    {
      constexpr LONG kItems = 100000;
      Variant mixed;
      MixedArray(kItems, mixed.get());
      double control = Best(5, [&] { PutGet(jk, variant, mixed.get()); });
      double copy = Best(5, [&] {
        Variant c;
        VariantCopy(c.get(), mixed.get());
      });
      Report("2. 100,000 mixed items: Variant put+get / VariantCopy", control / copy, "x", control / kItems);
    }

    // 3. A core library round trip over the bare dispatch cost.
    {
      VARIANT five = I4(5);
      jk.Call(jk.Id(L"Int"), DISPATCH_PROPERTYPUT, {five}, nullptr);
      const DISPID intId = jk.Id(L"Int");
      const DISPID codeId = jk.Id(L"GetErrorCode");
      constexpr int kCalls = 200000;
      auto loop = [&](DISPID id, WORD flags) {
        return Best(5, [&] {
          for (int i = 0; i < kCalls; ++i) {
            VARIANT r;
            VariantInit(&r);
            jk.Call(id, flags, {}, &r);
          }
        });
      };
      double get = loop(intId, DISPATCH_PROPERTYGET);
      double bare = loop(codeId, DISPATCH_METHOD);
      Report("3. Int get / GetErrorCode call", get / bare, "x", get / kCalls);
    }

    // 4. SetRefPath to the last child of the last child, ten levels down, 100 children a level.
    {
      jk.Call(jk.Id(L"CreateList"), DISPATCH_METHOD, {}, nullptr);
      const DISPID addChild = jk.Id(L"RefAddChild");
      const DISPID moveDown = jk.Id(L"RefMoveDown");
      const DISPID refId = jk.Id(L"RefId");
      std::wstring path;
      for (int level = 0; level < 10; ++level) {
        for (int c = 0; c < 100; ++c) {
          VARIANT append = I4(-1);
          jk.Call(addChild, DISPATCH_METHOD, {append}, nullptr);
        }
        VARIANT last = Text(L"X=99");
        jk.Call(moveDown, DISPATCH_METHOD, {last}, nullptr);
        VariantClear(&last);
        VARIANT id = I4(99);
        jk.Call(refId, DISPATCH_PROPERTYPUT, {id}, nullptr);
        path += level ? L"/99" : L"99";
      }
      const DISPID setRefPath = jk.Id(L"SetRefPath");
      VARIANT text = Text(path);
      constexpr int kCalls = 20000;
      double t = Best(5, [&] {
        for (int i = 0; i < kCalls; ++i) {
          VARIANT r;
          VariantInit(&r);
          jk.Call(setRefPath, DISPATCH_METHOD, {text}, &r);
        }
      });
      VariantClear(&text);
      VARIANT intResult;
      VariantInit(&intResult);
      jk.Call(jk.Id(L"RefId"), DISPATCH_PROPERTYGET, {}, &intResult);
      std::printf("%-58s %8.2f us per call (reached id %ld)\n",
                  "4. SetRefPath ten levels down, 100 children a level", t / kCalls * 1e6, V_I4(&intResult));
    }

    // 5. The same 100,000 values kept and read back by the control, a dictionary and an XML DOM.
    {
      constexpr LONG kItems = 100000;
      Variant mixed;
      MixedArray(kItems, mixed.get());
      double control = Best(3, [&] { PutGet(jk, variant, mixed.get()); });

      double dictionary = -1;
      if (IDispatch* d = Create(L"Scripting.Dictionary")) {
        Client dict(d);
        const DISPID add = dict.Id(L"Add");
        const DISPID item = dict.Id(L"Item");
        const DISPID removeAll = dict.Id(L"RemoveAll");
        VARIANT* items = static_cast<VARIANT*>(V_ARRAY(mixed.get())->pvData);
        std::vector<VARIANT> keys;
        for (LONG i = 0; i < kItems; ++i) keys.push_back(Text(L"k" + std::to_wstring(i)));
        dictionary = Best(3, [&] {
          dict.Call(removeAll, DISPATCH_METHOD, {}, nullptr);
          for (LONG i = 0; i < kItems; ++i) dict.Call(add, DISPATCH_METHOD, {keys[i], items[i]}, nullptr);
          for (LONG i = 0; i < kItems; ++i) {
            VARIANT r;
            VariantInit(&r);
            dict.Call(item, DISPATCH_PROPERTYGET, {keys[i]}, &r);
            VariantClear(&r);
          }
        });
        for (VARIANT& k : keys) VariantClear(&k);
      }

      double dom = -1;
      if (IDispatch* d = Create(L"Msxml2.DOMDocument.3.0")) {
        Client doc(d);
        const DISPID createElement = doc.Id(L"createElement");
        const DISPID appendChild = doc.Id(L"appendChild");
        VARIANT* items = static_cast<VARIANT*>(V_ARRAY(mixed.get())->pvData);
        dom = Best(1, [&] {
          Variant rootElement;
          VARIANT name = Text(L"values");
          doc.Call(createElement, DISPATCH_METHOD, {name}, rootElement.get());
          VariantClear(&name);
          Client root(V_DISPATCH(rootElement.get()));
          V_DISPATCH(rootElement.get())->AddRef();
          doc.Call(appendChild, DISPATCH_METHOD, {Borrow(*rootElement.get())}, nullptr);
          const DISPID rootAppend = root.Id(L"appendChild");
          for (LONG i = 0; i < kItems; ++i) {
            Variant element;
            VARIANT v = Text(L"v");
            doc.Call(createElement, DISPATCH_METHOD, {v}, element.get());
            VariantClear(&v);
            Client e(V_DISPATCH(element.get()));
            V_DISPATCH(element.get())->AddRef();
            Variant textValue;
            VariantChangeType(textValue.get(), &items[i], 0, VT_BSTR);
            e.Call(e.Id(L"text"), DISPATCH_PROPERTYPUT, {Borrow(*textValue.get())}, nullptr);
            root.Call(rootAppend, DISPATCH_METHOD, {Borrow(*element.get())}, nullptr);
          }
          // Read back by walking the siblings: childNodes.item(i) is not constant time.
          const DISPID firstChild = root.Id(L"firstChild");
          Variant node;
          root.Call(firstChild, DISPATCH_PROPERTYGET, {}, node.get());
          LONG seen = 0;
          DISPID text = DISPID_UNKNOWN, nextSibling = DISPID_UNKNOWN;
          while (V_VT(node.get()) == VT_DISPATCH && V_DISPATCH(node.get())) {
            Client n(V_DISPATCH(node.get()));
            V_DISPATCH(node.get())->AddRef();
            if (text == DISPID_UNKNOWN) {
              text = n.Id(L"text");
              nextSibling = n.Id(L"nextSibling");
            }
            Variant value;
            n.Call(text, DISPATCH_PROPERTYGET, {}, value.get());
            VariantClear(node.get());
            n.Call(nextSibling, DISPATCH_PROPERTYGET, {}, node.get());
            ++seen;
          }
          if (seen != kItems) std::fprintf(stderr, "the DOM gave back %ld of %ld values\n", seen, kItems);
        });
      }
      std::printf("%-58s %8.2f ms\n", "5. 100,000 values kept and read back: the control", control * 1e3);
      if (dictionary >= 0)
        std::printf("%-58s %8.2f ms (%.1f x the control)\n", "   Scripting.Dictionary, string keys",
                    dictionary * 1e3, dictionary / control);
      if (dom >= 0)
        std::printf("%-58s %8.2f ms (%.1f x the control)\n", "   MSXML DOM, one element per value", dom * 1e3,
                    dom / control);
    }
  }
  CoUninitialize();
  return 0;
}
