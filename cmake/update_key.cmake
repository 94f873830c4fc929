# The refusal to build a program that trusts the sandbox's update key (whose secret key
# anyone can read in sandbox/keys) while it fetches its upgrades from another machine.
# Included by the top CMakeLists.txt; tests/integration/update_key_test.sh runs it alone.

# True in `out` when `host` ("name", "name:port", "[v6]:port") names this machine: a
# loopback address or "localhost".
function(seo5_is_loopback_host host out)
  string(TOLOWER "${host}" host)
  if(host MATCHES "^\\[([^]]*)\\](:[0-9]+)?$")
    set(name "${CMAKE_MATCH_1}")
  else()
    string(REGEX REPLACE ":[0-9]*$" "" name "${host}")
  endif()
  if(name MATCHES "^127\\.[0-9]+\\.[0-9]+\\.[0-9]+$" OR name STREQUAL "::1" OR
     name STREQUAL "localhost" OR name MATCHES "\\.localhost$")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# A configure error when `key` is `sandbox_key` and `host` is not loopback.
function(seo5_check_update_key host key sandbox_key)
  seo5_is_loopback_host("${host}" loopback)
  if(NOT loopback AND key STREQUAL sandbox_key)
    message(FATAL_ERROR
      "SEO5_UPDATE_HOST is ${host}, but SEO5_UPDATE_PUBLIC_KEY is still the sandbox's test "
      "key, whose secret key is published in sandbox/keys: such a program would install an "
      "upgrade signed by anyone. Pass the publisher's key, the base64 line of its minisign "
      ".pub file:\n"
      "  cmake -DSEO5_UPDATE_HOST=${host} -DSEO5_UPDATE_PUBLIC_KEY=RW... ...\n"
      "(minisign -G makes a key pair; keep its secret key off this repository.)")
  endif()
endfunction()
