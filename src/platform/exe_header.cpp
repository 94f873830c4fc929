#include "platform/exe_header.h"

#include <elf.h>

#include <cstdint>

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

uint16_t Half(std::string_view head, size_t at) {
  auto a = static_cast<unsigned char>(head[at]);
  auto b = static_cast<unsigned char>(head[at + 1]);
  return static_cast<uint16_t>(kLittleEndian ? a | b << 8 : a << 8 | b);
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
  return (type == ET_EXEC || type == ET_DYN) && machine == kMachine;
}

}  // namespace seo5
