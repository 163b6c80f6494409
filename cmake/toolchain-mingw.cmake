# Cross-compiling for Windows with mingw-w64 (posix thread model). The bitness's toolchain file sets
# JK_MINGW_PREFIX and CMAKE_SYSTEM_PROCESSOR, then includes this one.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${JK_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${JK_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${JK_MINGW_PREFIX}-windres)
set(CMAKE_OBJDUMP ${JK_MINGW_PREFIX}-objdump)
set(CMAKE_STRIP ${JK_MINGW_PREFIX}-strip)

set(CMAKE_FIND_ROOT_PATH /usr/${JK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# The runtime is linked statically: the modules import Windows system DLLs only.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
