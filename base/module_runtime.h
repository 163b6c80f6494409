// What a module's statically linked compiler runtime needs so that the module can unload leaving
// nothing behind. First, the thread primitives the runtime asks of POSIX threads (the unwinder's
// registration, emulated thread_local, guarded static locals, thread_local destructors), built in
// each module on the system's own. The POSIX threads library of the toolchain takes an index of the
// process's thread storage at its first call and never gives it back, and the runtime's
// thread_local destructors pin the module: a module that a host loads and frees a thousand times
// would run the process out of indexes. These take no index of the system's thread storage, and
// the fiber storage they do take (one per thread-local key) goes back when the module unloads.
//
// Linked into a module as an object file, so the toolchain's POSIX threads library is not linked at
// all; a runtime piece that needs more of it than this gives fails the link (a second definition),
// not the host. Then, at unload, the release of what the runtime keeps (ReleaseModuleRuntime).
#pragma once

namespace jk {

// Gives back what the runtime holds for the module: its thread-local keys (each live thread's values
// go to their destructors, its emulated thread_local blocks and thread_local objects, unless the
// process is ending) and the runtime's reserve for exceptions thrown without memory (made at load).
// For DllMain's DLL_PROCESS_DETACH; after it, keys can no longer be made and thread_local objects
// made by the module's teardown are not destroyed.
void ReleaseModuleRuntime(bool processEnding);

}  // namespace jk
