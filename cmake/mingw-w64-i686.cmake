# Cross toolchain for 32-bit Windows (older hosts) with Debian's g++-mingw-w64-i686.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VELTRANA_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

# SSE2 arithmetic instead of the x87 unit, so that doubles are rounded to 64 bits at every
# step as on x86-64 and the engine's output matches the 64-bit builds; and a realigned stack
# at every function, because 32-bit hosts call in with only 4-byte alignment.
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
