# Cross build for 64-bit Windows with Debian's MinGW-w64 toolchain
# (g++-mingw-w64-x86-64-posix). The posix thread model is the one whose
# libstdc++ has std::thread and std::mutex; the win32 one lacks them in GCC 12.
#
#   cmake -S . -B build-windows --toolchain cmake/mingw-w64-x86_64.cmake
#
# Programs are linked statically, so they run without the toolchain's DLLs
# beside them; with -DLENDVAULT_MINGW_RUNTIME=shared they use the
# toolchain's DLLs instead, as Qt's own DLLs do (one C++ runtime in the
# process, whose exceptions and heap every module shares). Tests run under Wine when wine64 is installed: each build
# folder gets its own Wine prefix, and Wine is told there is no display.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_lendvault_triple x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${_lendvault_triple}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${_lendvault_triple}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${_lendvault_triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${_lendvault_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(NOT LENDVAULT_MINGW_RUNTIME STREQUAL "shared")
    set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
endif()

# Debian installs the 64-bit loader outside PATH when the wine wrapper
# package is absent.
find_program(LENDVAULT_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CACHE)
if(LENDVAULT_WINE)
    # CMAKE_BINARY_DIR is the top build folder here; try_compile folders
    # never run what they build.
    set(CMAKE_CROSSCOMPILING_EMULATOR
        env -u DISPLAY -u WAYLAND_DISPLAY
        WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix
        WINEDEBUG=-all
        # No Mono or Gecko installer dialog when the prefix is first made.
        WINEDLLOVERRIDES=mscoree,mshtml=
        ${LENDVAULT_WINE})
endif()
