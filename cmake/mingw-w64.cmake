# Shared part of the MinGW-w64 cross toolchains: the includer sets VELTRANA_MINGW_TRIPLE and
# CMAKE_SYSTEM_PROCESSOR first. Debian ships each compiler in a win32-threads and a
# posix-threads build; the posix one is taken when present because only it gives std::thread
# and std::mutex in GCC 12, and with -static its thread library is linked into the module,
# so the import table still names Windows' own DLLs only.
set(CMAKE_SYSTEM_NAME Windows)

foreach(tool IN ITEMS g++ gcc)
    find_program(found_${tool} NAMES ${VELTRANA_MINGW_TRIPLE}-${tool}-posix ${VELTRANA_MINGW_TRIPLE}-${tool}
                 NO_CACHE)
    if(NOT found_${tool})
        message(FATAL_ERROR "${VELTRANA_MINGW_TRIPLE}-${tool} not found (Debian: g++-mingw-w64)")
    endif()
endforeach()
set(CMAKE_CXX_COMPILER ${found_g++})
set(CMAKE_C_COMPILER ${found_gcc})
find_program(CMAKE_RC_COMPILER NAMES ${VELTRANA_MINGW_TRIPLE}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${VELTRANA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config would otherwise offer this machine's Linux libraries (libsndfile) to a Windows
# build; only .pc files of the MinGW tree count.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${VELTRANA_MINGW_TRIPLE}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Test programs that CMake or ctest runs on this machine go through Wine when it is there.
find_program(VELTRANA_WINE NAMES wine wine64 NO_CACHE)
if(VELTRANA_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VELTRANA_WINE})
endif()


# Programs (vst2host.exe, test runners) carry their C and C++ runtimes inside, as the plug-in
# does, so they run on a bare Windows or Wine without MinGW's DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
