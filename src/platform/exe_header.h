// Whether a file is a program this machine can run, judged by its first bytes: an ELF
// executable (ET_EXEC), or a position-independent executable (ET_DYN with a program
// interpreter), of this machine's word size, byte order and processor. Anything else (a
// script, random bytes, a program for another machine, a shared library, an object file)
// is not.
//
// Threading: a pure function, safe from any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace seo5 {

// How many of a file's first bytes IsProgramForThisMachine is given. The program headers
// of every linker's output lie well inside them; a file that puts them further on is not
// taken for a program.
constexpr size_t kExeHeaderBytes = 4096;

// `head`: the first kExeHeaderBytes bytes of the file, or the whole file when it is
// shorter.
bool IsProgramForThisMachine(std::string_view head);

}  // namespace seo5
