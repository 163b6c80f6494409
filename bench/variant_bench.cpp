// Benchmarks of the control as automation clients call it: through IDispatch::Invoke on the
// registered control, under Wine. Every figure is a ratio against a baseline measured in the same
// run, so the machine's speed cancels out.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_client.h"

namespace {

using namespace bench;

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

}  // namespace

// With arguments, only the numbered parts run (variant_bench 2 3), which is handy under a profiler.
int main(int argc, char** argv) {
  auto wanted = [&](int part) {
    if (argc < 2) return true;
    for (int i = 1; i < argc; ++i)
      if (std::atoi(argv[i]) == part) return true;
    return false;
  };
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  {
    Client jk(Create(kControlProgId));
    if (!jk.get()) return 1;
    const DISPID variant = jk.Id(L"Variant");

    // 1. A 1,000,000-element real array, against two VariantCopy of it (the physical floor).
    if (wanted(1)) {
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
      Report("1. 1,000,000 reals: Variant put+get / 2 x VariantCopy", control / floor, "x (target <= 1.5)");
      std::printf("%-58s %8.2f ms put, %.2f ms get, %.2f ms one VariantCopy\n", "", put * 1e3, get * 1e3,
                  one * 1e3);
    }

    // 2. A 100,000-element VARIANT array of integers and short strings, against one VariantCopy.
    if (wanted(2)) {
      constexpr LONG kItems = 100000;
      Variant mixed;
      MixedArray(kItems, mixed.get());
      double control = Best(5, [&] { PutGet(jk, variant, mixed.get()); });
      double copy = Best(5, [&] {
        Variant c;
        VariantCopy(c.get(), mixed.get());
      });
      Report("2. 100,000 mixed items: Variant put+get / VariantCopy", control / copy, "x (target <= 3.0)",
             control / kItems);
    }

    // 3. A core library round trip over the bare dispatch cost.
    if (wanted(3)) {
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
      Report("3. Int get / GetErrorCode call", get / bare, "x (target <= 2.0)", get / kCalls);
    }

    // 4. SetRefPath to the last child of the last child, ten levels down, 100 children a level.
    if (wanted(4)) {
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
    if (wanted(5)) {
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
