# 32-bit Windows (i686), for the 32-bit hosts: VB6, 32-bit Office and the script hosts in SysWOW64.
set(JK_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
