// The envelope and its parts on top of the block cipher in des.cpp and the digest in
// md5.cpp. Each call derives its own round keys, so there is no state to share.
//
// The hex paths size their result once and fill it in place: encryption enciphers inside
// the output string and then widens the bytes to hex from the back; decryption decodes
// the pairs into the output string and deciphers there.

#include "service/cipher.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "service/des.h"
#include "service/md5.h"

namespace seo5 {
namespace {

// Only the first 8 characters of each take effect.
constexpr std::string_view kFirstKey = "Qm7#vK2!pX9&zL";
constexpr std::string_view kSecondKey = "h4Tn!w8*Rb3^yE";

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr unsigned char kNotHex = 0xff;

constexpr std::array<unsigned char, 256> MakeHexValues() {
  std::array<unsigned char, 256> values{};
  values.fill(kNotHex);
  for (int c = '0'; c <= '9'; ++c) values[c] = static_cast<unsigned char>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) values[c] = static_cast<unsigned char>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) values[c] = static_cast<unsigned char>(c - 'a' + 10);
  return values;
}

constexpr std::array<unsigned char, 256> kHexValues = MakeHexValues();

unsigned char HexDigitValue(char c) { return kHexValues[static_cast<unsigned char>(c)]; }

unsigned char* Bytes(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

// The key bytes: the first 8 of `key`, zero-filled when it is shorter.
des::RoundKeys RoundKeysOf(std::string_view key, des::Direction direction) {
  unsigned char bytes[8] = {};
  std::memcpy(bytes, key.data(), std::min<size_t>(key.size(), 8));
  return des::MakeRoundKeys(bytes, direction);
}

size_t PaddedSize(size_t n) { return (n + 7) / 8 * 8; }

void RefuseTrailingZero(std::string_view plain) {
  if (!plain.empty() && plain.back() == '\0') throw CipherError(kLastCharNullMessage);
}

// Writes the zero-filled, enciphered `plain` into the start of `out`, which must hold at
// least PaddedSize(plain.size()) bytes; returns that size.
size_t EncipherInto(std::string_view plain, std::string_view key, std::string& out) {
  size_t padded = PaddedSize(plain.size());
  if (!plain.empty()) std::memcpy(out.data(), plain.data(), plain.size());
  std::memset(out.data() + plain.size(), 0, padded - plain.size());
  des::CryptBlocks(RoundKeysOf(key, des::Direction::kEncrypt), Bytes(out), padded / 8);
  return padded;
}

// Deciphers the whole blocks of `bytes` in place, drops the incomplete tail and every
// trailing zero byte.
void DecipherInPlace(std::string& bytes, std::string_view key) {
  size_t blocks = bytes.size() / 8;
  des::CryptBlocks(RoundKeysOf(key, des::Direction::kDecrypt), Bytes(bytes), blocks);
  size_t end = blocks * 8;
  while (end > 0 && bytes[end - 1] == '\0') --end;
  bytes.resize(end);
}

}  // namespace

std::string DesEncryptString(std::string_view plain, std::string_view key) {
  RefuseTrailingZero(plain);
  std::string out(PaddedSize(plain.size()), '\0');
  EncipherInto(plain, key, out);
  return out;
}

std::string DesDecryptString(std::string_view cipher, std::string_view key) {
  std::string bytes(cipher.substr(0, cipher.size() / 8 * 8));
  DecipherInPlace(bytes, key);
  return bytes;
}

std::string DesEncryptHex(std::string_view plain, std::string_view key) {
  RefuseTrailingZero(plain);
  std::string out(2 * PaddedSize(plain.size()), '\0');
  size_t n = EncipherInto(plain, key, out);
  // Widen from the back: byte i goes to 2i and 2i + 1, never over a byte still unread.
  for (size_t i = n; i-- > 0;) {
    unsigned char b = static_cast<unsigned char>(out[i]);
    out[2 * i + 1] = kHexDigits[b & 15];
    out[2 * i] = kHexDigits[b >> 4];
  }
  return out;
}

unsigned long long HexPairValue(std::string_view hex) {
  unsigned long long value = 0;
  for (char c : hex) {
    unsigned char digit = HexDigitValue(c);
    if (digit == kNotHex) throw CipherError(kNotHexMessage);
    value = value * 16 + digit;
  }
  return value;
}

std::string DesDecryptHex(std::string_view hex, std::string_view key) {
  // Every pair is checked, those of an incomplete last block too; a lone last character
  // is not part of a pair and is ignored.
  std::string bytes(hex.size() / 2, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char high = HexDigitValue(hex[2 * i]);
    unsigned char low = HexDigitValue(hex[2 * i + 1]);
    if (high == kNotHex || low == kNotHex) throw CipherError(kNotHexMessage);
    bytes[i] = static_cast<char>(high << 4 | low);
  }
  DecipherInPlace(bytes, key);
  return bytes;
}

std::string EnvelopeEncrypt(std::string_view text) {
  return DesEncryptHex(DesEncryptHex(text, kFirstKey), kSecondKey);
}

std::string EnvelopeDecrypt(std::string_view hex) {
  return DesDecryptHex(DesDecryptHex(hex, kSecondKey), kFirstKey);
}

std::string Md5Hex(std::string_view text) {
  md5::Digest digest = md5::Compute(text);
  std::string out(2 * digest.size(), '\0');
  for (size_t i = 0; i < digest.size(); ++i) {
    out[2 * i] = kHexDigits[digest[i] >> 4];
    out[2 * i + 1] = kHexDigits[digest[i] & 15];
  }
  return out;
}

std::string PasswordHash(std::string_view text) { return Md5Hex(Md5Hex(text)); }

}  // namespace seo5
