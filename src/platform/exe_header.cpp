#include "platform/exe_header.h"

#include <elf.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace seo5 {
namespace {

#if defined(__x86_64__)
constexpr uint16_t kMachine = EM_X86_64;
#elif defined(__i386__)
constexpr uint16_t kMachine = EM_386;
#elif defined(__aarch64__)
constexpr uint16_t kMachine = EM_AARCH64;
#elif defined(__arm__)
constexpr uint16_t kMachine = EM_ARM;
#elif defined(__riscv)
constexpr uint16_t kMachine = EM_RISCV;
#elif defined(__powerpc64__)
constexpr uint16_t kMachine = EM_PPC64;
#else
#error "the processor of this machine has no ELF machine number here yet"
#endif

constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
constexpr unsigned char kData = kLittleEndian ? ELFDATA2LSB : ELFDATA2MSB;

// An unsigned field of `bytes` bytes at `at`, in this machine's byte order; the caller
// has checked that it lies inside `head`.
uint64_t Field(std::string_view head, size_t at, size_t bytes) {
  uint64_t value = 0;
  for (size_t i = 0; i < bytes; ++i) {
    uint64_t byte = static_cast<unsigned char>(head[at + i]);
    value |= byte << 8 * (kLittleEndian ? i : bytes - 1 - i);
  }
  return value;
}

uint16_t Half(std::string_view head, size_t at) {
  return static_cast<uint16_t>(Field(head, at, 2));
}

// Whether the program headers name a program interpreter, which a position-independent
// executable has and a shared library has not (the dynamic linker would have no one to
// load it for). False when the headers do not lie inside `head`.
bool HasInterpreter(std::string_view head) {
  using Ehdr = std::conditional_t<kClass == ELFCLASS64, Elf64_Ehdr, Elf32_Ehdr>;
  using Phdr = std::conditional_t<kClass == ELFCLASS64, Elf64_Phdr, Elf32_Phdr>;
  if (head.size() < sizeof(Ehdr)) return false;
  uint64_t table = Field(head, offsetof(Ehdr, e_phoff), sizeof(Ehdr::e_phoff));
  uint64_t entry = Half(head, offsetof(Ehdr, e_phentsize));
  uint64_t count = Half(head, offsetof(Ehdr, e_phnum));
  if (entry < sizeof(Phdr) || table > head.size() || count > (head.size() - table) / entry)
    return false;
  for (uint64_t i = 0; i < count; ++i) {
    size_t at = static_cast<size_t>(table + i * entry);
    if (Field(head, at + offsetof(Phdr, p_type), sizeof(Phdr::p_type)) == PT_INTERP) return true;
  }
  return false;
}

}  // namespace

bool IsProgramForThisMachine(std::string_view head) {
  if (head.size() < kExeHeaderBytes) return false;
  if (head.substr(0, SELFMAG) != std::string_view(ELFMAG, SELFMAG)) return false;
  if (static_cast<unsigned char>(head[EI_CLASS]) != kClass ||
      static_cast<unsigned char>(head[EI_DATA]) != kData ||
      static_cast<unsigned char>(head[EI_VERSION]) != EV_CURRENT)
    return false;
  // e_type and e_machine follow the 16 identification bytes in both classes.
  uint16_t type = Half(head, EI_NIDENT);
  uint16_t machine = Half(head, EI_NIDENT + 2);
  if (machine != kMachine) return false;
  return type == ET_EXEC || (type == ET_DYN && HasInterpreter(head));
}

}  // namespace seo5
