#include "base/module_runtime.h"

#include <windows.h>

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cxxabi.h>

namespace {

// One lock and one condition for every wait of a once or a static local on another thread's
// initialisation: such waits are rare and short, and neither needs destroying.
SRWLOCK gInitLock = SRWLOCK_INIT;
CONDITION_VARIABLE gInitDone = CONDITION_VARIABLE_INIT;

// Thread-local keys: fiber storage slots whose callbacks hand each thread's value to the key's
// destructor when the thread ends or the slot is freed.
constexpr unsigned kMaxKeys = 8;
struct Key {
  DWORD slot = FLS_OUT_OF_INDEXES;
  void (*destructor)(void*) = nullptr;
};
Key gKeys[kMaxKeys];
SRWLOCK gKeysLock = SRWLOCK_INIT;
// Set while a slot is freed whose values must not reach their destructor (pthread_key_delete, and
// the module's unloading when the process ends), and once the runtime has been released.
std::atomic<bool> gQuiet{false};  // read by the callbacks of threads that end meanwhile
bool gReleased = false;

template <unsigned N>
void NTAPI HandToDestructor(void* value) {
  if (!gQuiet.load(std::memory_order_relaxed) && gKeys[N].destructor) gKeys[N].destructor(value);
}
constexpr PFLS_CALLBACK_FUNCTION kCallbackOf[kMaxKeys] = {
    &HandToDestructor<0>, &HandToDestructor<1>, &HandToDestructor<2>, &HandToDestructor<3>,
    &HandToDestructor<4>, &HandToDestructor<5>, &HandToDestructor<6>, &HandToDestructor<7>};

// The caller holds gKeysLock exclusively.
void FreeKey(unsigned k, bool quiet) {
  gQuiet.store(quiet, std::memory_order_relaxed);
  FlsFree(gKeys[k].slot);
  gQuiet.store(false, std::memory_order_relaxed);
  gKeys[k] = Key{};
}

// A thread's thread_local objects with destructors, newest first.
struct ThreadExit {
  void(_GLIBCXX_CDTOR_CALLABI* destructor)(void*);
  void* object;
  ThreadExit* next;
};
pthread_key_t gExitKey;
pthread_once_t gExitKeyOnce = PTHREAD_ONCE_INIT;
bool gExitKeyMade = false;

void RunThreadExits(void* list) {
  for (auto* e = static_cast<ThreadExit*>(list); e;) {
    ThreadExit* next = e->next;
    e->destructor(e->object);
    std::free(e);
    e = next;
  }
}
void MakeExitKey() {
  gExitKeyMade = pthread_key_create(&gExitKey, RunThreadExits) == 0;
}

}  // namespace

extern "C" {

// pthread_once_t: 0 not run, 2 running, 1 done.
int pthread_once(pthread_once_t* once, void (*run)(void)) {
  if (!once || !run) return EINVAL;
  if (__atomic_load_n(once, __ATOMIC_ACQUIRE) == 1) return 0;
  long idle = 0;
  if (__atomic_compare_exchange_n(once, &idle, 2, false, __ATOMIC_ACQUIRE, __ATOMIC_ACQUIRE)) {
    run();
    AcquireSRWLockExclusive(&gInitLock);
    __atomic_store_n(once, 1, __ATOMIC_RELEASE);
    ReleaseSRWLockExclusive(&gInitLock);
    WakeAllConditionVariable(&gInitDone);
    return 0;
  }
  AcquireSRWLockExclusive(&gInitLock);
  while (__atomic_load_n(once, __ATOMIC_ACQUIRE) != 1)
    SleepConditionVariableSRW(&gInitDone, &gInitLock, INFINITE, 0);
  ReleaseSRWLockExclusive(&gInitLock);
  return 0;
}

// A mutex is a slim reader/writer lock in the mutex's own word (both are one pointer wide, and an
// SRW lock needs no destroying). The static initialiser's -1 becomes the unlocked lock at first use.
// Only plain mutexes: the runtime pieces linked here make no other kind (a recursive or checked one
// stops the process rather than lock wrongly).
static SRWLOCK* LockOf(pthread_mutex_t* m) {
  static_assert(sizeof(pthread_mutex_t) == sizeof(SRWLOCK));
  void* expected = reinterpret_cast<void*>(PTHREAD_MUTEX_INITIALIZER);
  __atomic_compare_exchange_n(reinterpret_cast<void**>(m), &expected, nullptr, false, __ATOMIC_RELAXED,
                              __ATOMIC_RELAXED);
  if (*m == PTHREAD_RECURSIVE_MUTEX_INITIALIZER || *m == PTHREAD_ERRORCHECK_MUTEX_INITIALIZER) std::abort();
  return reinterpret_cast<SRWLOCK*>(m);
}

int pthread_mutex_init(pthread_mutex_t* m, const pthread_mutexattr_t* attr) {
  if (!m) return EINVAL;
  if (attr && (*attr & 3) != PTHREAD_MUTEX_NORMAL && (*attr & 3) != PTHREAD_MUTEX_DEFAULT) return ENOTSUP;
  InitializeSRWLock(reinterpret_cast<SRWLOCK*>(m));
  return 0;
}
int pthread_mutex_destroy(pthread_mutex_t* m) {
  return m ? 0 : EINVAL;
}
int pthread_mutex_lock(pthread_mutex_t* m) {
  if (!m) return EINVAL;
  AcquireSRWLockExclusive(LockOf(m));
  return 0;
}
int pthread_mutex_unlock(pthread_mutex_t* m) {
  if (!m) return EINVAL;
  ReleaseSRWLockExclusive(reinterpret_cast<SRWLOCK*>(m));
  return 0;
}

pthread_t pthread_self(void) {
  return GetCurrentThreadId();
}

int pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
  if (!key) return EINVAL;
  AcquireSRWLockExclusive(&gKeysLock);
  int result = EAGAIN;
  for (unsigned k = 0; k < kMaxKeys && !gReleased; ++k) {
    if (gKeys[k].slot != FLS_OUT_OF_INDEXES) continue;
    const DWORD slot = FlsAlloc(kCallbackOf[k]);
    if (slot != FLS_OUT_OF_INDEXES) {
      gKeys[k] = Key{slot, destructor};
      *key = k;
      result = 0;
    }
    break;
  }
  ReleaseSRWLockExclusive(&gKeysLock);
  return result;
}

int pthread_key_delete(pthread_key_t key) {
  AcquireSRWLockExclusive(&gKeysLock);
  const bool live = key < kMaxKeys && gKeys[key].slot != FLS_OUT_OF_INDEXES;
  if (live) FreeKey(key, true);
  ReleaseSRWLockExclusive(&gKeysLock);
  return live ? 0 : EINVAL;
}

// Slots are read without the lock: a key is used only between its creation and its deletion.
void* pthread_getspecific(pthread_key_t key) {
  if (key >= kMaxKeys || gKeys[key].slot == FLS_OUT_OF_INDEXES) return nullptr;
  const DWORD error = GetLastError();  // the caller's error survives, as POSIX threads promise
  void* value = FlsGetValue(gKeys[key].slot);
  SetLastError(error);
  return value;
}
int pthread_setspecific(pthread_key_t key, const void* value) {
  if (key >= kMaxKeys || gKeys[key].slot == FLS_OUT_OF_INDEXES) return EINVAL;
  return FlsSetValue(gKeys[key].slot, const_cast<void*>(value)) ? 0 : ENOMEM;
}

}  // extern "C"

namespace __cxxabiv1 {
extern "C" {

// A guarded static local: byte 0 of the guard says done (the compiler's own test reads it), byte 1
// that a thread is initialising it.
int __cxa_guard_acquire(__guard* g) {
  auto* bytes = reinterpret_cast<unsigned char*>(g);
  if (__atomic_load_n(bytes, __ATOMIC_ACQUIRE)) return 0;
  AcquireSRWLockExclusive(&gInitLock);
  for (;;) {
    if (__atomic_load_n(bytes, __ATOMIC_ACQUIRE)) {
      ReleaseSRWLockExclusive(&gInitLock);
      return 0;
    }
    if (!bytes[1]) {
      bytes[1] = 1;
      ReleaseSRWLockExclusive(&gInitLock);
      return 1;
    }
    SleepConditionVariableSRW(&gInitDone, &gInitLock, INFINITE, 0);
  }
}
void __cxa_guard_release(__guard* g) noexcept {
  auto* bytes = reinterpret_cast<unsigned char*>(g);
  AcquireSRWLockExclusive(&gInitLock);
  __atomic_store_n(bytes, 1, __ATOMIC_RELEASE);
  bytes[1] = 0;
  ReleaseSRWLockExclusive(&gInitLock);
  WakeAllConditionVariable(&gInitDone);
}
void __cxa_guard_abort(__guard* g) noexcept {
  auto* bytes = reinterpret_cast<unsigned char*>(g);
  AcquireSRWLockExclusive(&gInitLock);
  bytes[1] = 0;
  ReleaseSRWLockExclusive(&gInitLock);
  WakeAllConditionVariable(&gInitDone);
}

// A thread_local object's destructor, run when its thread ends, or when the module unloads for the
// threads still running then; the module is not pinned until every thread has ended.
int __cxa_thread_atexit(void(_GLIBCXX_CDTOR_CALLABI* destructor)(void*), void* object, void*) noexcept {
  pthread_once(&gExitKeyOnce, MakeExitKey);
  if (!gExitKeyMade) return -1;
  auto* e = static_cast<ThreadExit*>(std::malloc(sizeof(ThreadExit)));
  if (!e) return -1;
  *e = ThreadExit{destructor, object, static_cast<ThreadExit*>(pthread_getspecific(gExitKey))};
  if (pthread_setspecific(gExitKey, e) != 0) {
    std::free(e);
    return -1;
  }
  return 0;
}

}  // extern "C"
}  // namespace __cxxabiv1

// The C++ runtime's own release of its emergency exception pool (made by a static initialiser at
// load, never freed otherwise).
namespace __gnu_cxx {
void __freeres() noexcept;
}

namespace jk {

void ReleaseModuleRuntime(bool processEnding) {
  AcquireSRWLockExclusive(&gKeysLock);
  gReleased = true;
  for (unsigned k = 0; k < kMaxKeys; ++k) {
    if (gKeys[k].slot != FLS_OUT_OF_INDEXES) FreeKey(k, processEnding);
  }
  ReleaseSRWLockExclusive(&gKeysLock);
  if (!processEnding) __gnu_cxx::__freeres();
}

}  // namespace jk
