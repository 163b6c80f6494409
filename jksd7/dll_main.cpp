// The entry point of jksd7.dll: a thread that leaves hands the blocks its pool cache holds back to
// their spans (pool.h), so that a process whose threads come and go keeps no memory for them.
#include <windows.h>

#include "jksd7/pool.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_THREAD_DETACH) jksd7::PoolThreadEnds();
  return TRUE;
}
