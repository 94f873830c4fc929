# Cross-building for Windows x64 with Debian's mingw-w64 (posix threads, so std::thread and
# std::mutex work), the programs run here under wine.
#
# SEO5_MINGW_PREFIX (cache variable or environment) is the folder that
# scripts/windows_deps.sh built the static libraries into; without it only the compiler's
# own libraries are found.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(SEO5_MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SEO5_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SEO5_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${SEO5_MINGW_HOST}-windres)

if(NOT SEO5_MINGW_PREFIX AND DEFINED ENV{SEO5_MINGW_PREFIX})
  set(SEO5_MINGW_PREFIX "$ENV{SEO5_MINGW_PREFIX}")
endif()
set(SEO5_MINGW_PREFIX "${SEO5_MINGW_PREFIX}" CACHE PATH "Prefix of the static Windows libraries")
# try_compile projects get the toolchain file again, without the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SEO5_MINGW_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${SEO5_MINGW_HOST} ${SEO5_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests and tools built here run under wine.
find_program(SEO5_WINE wine)
if(SEO5_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SEO5_WINE})
endif()
