# The libraries of the Windows build: static, from the folder scripts/windows_deps.sh
# fills (SEO5_MINGW_PREFIX), under the names the Linux build gets from pkg-config, so
# that the layers link the same targets on both systems. They are made by hand: CMake's
# pkg-config turns "-lpthread" into an import library that clashes with -static, and
# curl's .pc file puts libz.a ahead of the objects that need it.
if(NOT SEO5_MINGW_PREFIX OR NOT EXISTS "${SEO5_MINGW_PREFIX}/lib/libcurl.a")
  message(FATAL_ERROR "SEO5_MINGW_PREFIX must name the folder scripts/windows_deps.sh built "
                      "(it prints it); got '${SEO5_MINGW_PREFIX}'")
endif()
find_library(SEO5_MINGW_ZLIB NAMES libz.a z REQUIRED)

function(seo5_static_library name)
  cmake_parse_arguments(S "" "" "LIBRARIES;DEFINITIONS;SYSTEM" ${ARGN})
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  list(TRANSFORM S_LIBRARIES PREPEND ${SEO5_MINGW_PREFIX}/lib/)
  set_target_properties(${name} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${SEO5_MINGW_PREFIX}/include
    INTERFACE_COMPILE_DEFINITIONS "${S_DEFINITIONS}"
    INTERFACE_LINK_LIBRARIES "${S_LIBRARIES};${S_SYSTEM}")
endfunction()

seo5_static_library(PkgConfig::CURL LIBRARIES libcurl.a DEFINITIONS CURL_STATICLIB
  SYSTEM ${SEO5_MINGW_ZLIB} ws2_32 crypt32 secur32 bcrypt advapi32 iphlpapi)
seo5_static_library(PkgConfig::PCRE2 LIBRARIES libpcre2-8.a DEFINITIONS PCRE2_STATIC)
seo5_static_library(PkgConfig::SODIUM LIBRARIES libsodium.a DEFINITIONS SODIUM_STATIC
  SYSTEM advapi32)
# The whole header (not Debian's split one, whose code is in a Linux library).
seo5_static_library(PkgConfig::HTTPLIB SYSTEM ws2_32 crypt32)

# One .exe that runs without any DLL beside it: the C++ runtime and winpthreads too.
add_link_options(-static)
