// What the process's working set does over a long life, through IDispatch::Invoke on the registered
// control, under Wine, for the bitness it is built for: at the start; after a list of 1.1 M small
// integers is built and dropped; after 300,000 texts of 100 characters are built and dropped; after
// the control is released; and after 70 threads in turn, each with a control of its own, build and
// drop a list of 1,000,000 integers. Each is printed beside the peak of its sequence (the working set
// with the tree built) and against the start (target: within 20 MB).
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>

#include "bench/bench_client.h"

namespace {

using namespace bench;

double WorkingSetMb() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return static_cast<double>(counters.WorkingSetSize) / (1024.0 * 1024.0);
}

// A one-dimensional array of VARIANTs, each made by make(i); cleared with the Variant.
template <typename Make>
void FillArray(Variant* out, LONG count, Make make) {
  SAFEARRAYBOUND bound{static_cast<ULONG>(count), 0};
  SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 1, &bound);
  VARIANT* items = nullptr;
  SafeArrayAccessData(array, reinterpret_cast<void**>(&items));
  for (LONG i = 0; i < count; ++i) items[i] = make(i);
  SafeArrayUnaccessData(array);
  V_VT(out->get()) = VT_ARRAY | VT_VARIANT;
  V_ARRAY(out->get()) = array;
}

void PutVariant(const Client& c, DISPID variant, const VARIANT& value) {
  c.Call(variant, DISPATCH_PROPERTYPUT, {Borrow(value)}, nullptr);
}

double start = 0;

// Memory goes back once the frees have been quiet for half a second: each line is read after a second.
void Line(const char* after, double peak) {
  Sleep(1000);
  const double now = WorkingSetMb();
  std::printf("   %-42s %8.1f MB  (peak %7.1f MB)  %+7.1f MB over the start (target <= 20)\n", after, now,
              peak, now - start);
}

// Builds the list at the control's root, then drops it (the root becomes a small integer); the
// working set with the tree built.
double BuildAndDrop(const Client& jk, DISPID variant, const VARIANT& list) {
  PutVariant(jk, variant, list);
  const double peak = WorkingSetMb();
  PutVariant(jk, variant, I4(0));
  return peak;
}

}  // namespace

int main() {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  // One figure, run in each bitness: the 64-bit run heads it, the 32-bit run follows under it.
  if (sizeof(void*) == 8) {
    std::printf("14. Working set over a long life (64-bit)\n");
  } else {
    std::printf("   and in the 32-bit pair\n");
  }
  auto* control = Create(kControlProgId);
  if (!control) return 1;
  Client* jk = new Client(control);
  const DISPID variant = jk->Id(L"Variant");
  start = WorkingSetMb();
  std::printf("   %-42s %8.1f MB\n", "at the start", start);
  {
    double peak;
    {
      Variant small;
      FillArray(&small, 1100000, [](LONG i) { return I4(i % 1000); });
      peak = BuildAndDrop(*jk, variant, *small.get());
    }
    Line("after 1.1 M small nodes built and dropped", peak);
  }
  {
    double peak;
    {
      Variant texts;
      FillArray(&texts, 300000,
                [](LONG i) { return Text(std::wstring(100, static_cast<wchar_t>(L'a' + i % 26))); });
      peak = BuildAndDrop(*jk, variant, *texts.get());
    }
    Line("after 300,000 texts of 100 characters", peak);
  }
  delete jk;
  Line("after the control is released", WorkingSetMb());
  {
    double peak = 0;
    {
      Variant ints;
      FillArray(&ints, 1000000, [](LONG i) { return I4(i); });
      for (int t = 0; t < 70; ++t) {
        std::thread one([&] {
          CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
          {
            Client own(Create(kControlProgId));
            if (own.get()) peak = std::max(peak, BuildAndDrop(own, own.Id(L"Variant"), *ints.get()));
          }
          CoUninitialize();
        });
        one.join();
      }
    }
    Line("after 70 threads each built and dropped 1 M", peak);
  }
  CoUninitialize();
  return 0;
}
