// Whether a file is a program this machine can run, judged by its first bytes: an ELF
// executable or position-independent executable of this machine's word size, byte order
// and processor. Anything else (a script, random bytes, a program for another machine,
// a shared library or object file) is not.
//
// Threading: a pure function, safe from any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace seo5 {

// The bytes IsProgramForThisMachine needs to decide.
constexpr size_t kExeHeaderBytes = 20;

// `head`: the first bytes of the file (at least kExeHeaderBytes of them, else false).
bool IsProgramForThisMachine(std::string_view head);

}  // namespace seo5
