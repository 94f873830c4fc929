// Which files count as a program for this machine: the header of a real one does, and
// each field that names another kind of file or machine makes it not.
#include "platform/exe_header.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace seo5 {
namespace {

std::string HeadOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string head(kExeHeaderBytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  return head;
}

TEST(ExeHeader, OnlyAProgramOfThisMachinePasses) {
  const std::string ours = HeadOf("/proc/self/exe");
  ASSERT_TRUE(IsProgramForThisMachine(ours));
  struct Case {
    const char* name;
    std::function<void(std::string&)> change;
  } cases[] = {
      {"no ELF magic", [](std::string& h) { h[1] = 'X'; }},
      {"the other word size",
       [](std::string& h) { h[EI_CLASS] = h[EI_CLASS] == ELFCLASS64 ? ELFCLASS32 : ELFCLASS64; }},
      {"the other byte order",
       [](std::string& h) { h[EI_DATA] = h[EI_DATA] == ELFDATA2LSB ? ELFDATA2MSB : ELFDATA2LSB; }},
      {"an unknown ELF version", [](std::string& h) { h[EI_VERSION] = 2; }},
      {"an object file", [](std::string& h) { h[16] = ET_REL, h[17] = 0; }},
      {"a core dump", [](std::string& h) { h[16] = ET_CORE, h[17] = 0; }},
      {"another processor", [](std::string& h) { h[18] ^= 0x01; }},
      {"cut before the processor", [](std::string& h) { h.resize(EI_NIDENT + 3); }},
      {"a script", [](std::string& h) { h = "#!/bin/sh\nexec true\n"; }},
      {"empty", [](std::string& h) { h.clear(); }},
  };
  for (const Case& c : cases) {
    std::string head = ours;
    c.change(head);
    EXPECT_FALSE(IsProgramForThisMachine(head)) << c.name;
  }
}

// A shared library is ET_DYN like a position-independent executable; only the program
// interpreter among its program headers tells them apart.
TEST(ExeHeader, AnExecutableIsAProgramAndASharedLibraryIsNot) {
  struct Case {
    const char* name;
    const char* path;
    int type;
    bool program;
  } cases[] = {
      {"a position-independent executable", SEO5_TEST_PIE, ET_DYN, true},
      {"a plain executable", SEO5_TEST_NO_PIE, ET_EXEC, true},
      {"a shared library", SEO5_TEST_LIBRARY, ET_DYN, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string head = HeadOf(c.path);
    ASSERT_GE(head.size(), size_t{EI_NIDENT + 4});
    ASSERT_EQ(head[16], c.type) << "the test's file is not of the kind it stands for";
    EXPECT_EQ(IsProgramForThisMachine(head), c.program);
  }
  // A PIE whose program headers are cut off cannot be told from a library.
  std::string pie = HeadOf(SEO5_TEST_PIE);
  pie.resize(sizeof(Elf64_Ehdr) + 8);
  EXPECT_FALSE(IsProgramForThisMachine(pie));
}

}  // namespace
}  // namespace seo5
