// The string cipher ("envelope") shared with the back-end and the local files, DES and
// MD5. Every bit of it is fixed by data already in the field: fill byte, key bytes used,
// hex letter case, order of the two keys.
//
// Texts are byte strings (GBK). Hex output is upper case, two digits per byte.
// Threading: pure functions; safe from any number of threads at once.
// Failure: CipherError with one of the two message texts below; nothing else is thrown.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace seo5 {

class CipherError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr char kLastCharNullMessage[] = "Error: the last char is NULL char.";
inline constexpr char kNotHexMessage[] = "Error: not a Hex String";

// DES-ECB under the first 8 bytes of `key` (zero-filled when shorter). The plain text is
// zero-filled to a multiple of 8; a plain text ending in a zero byte is refused
// (CipherError kLastCharNullMessage) because it could not come back whole.
std::string DesEncryptString(std::string_view plain, std::string_view key);
// Deciphers the complete 8-byte blocks (an incomplete tail is ignored) and removes every
// trailing zero byte.
std::string DesDecryptString(std::string_view cipher, std::string_view key);
// Upper-case hex of DesEncryptString.
std::string DesEncryptHex(std::string_view plain, std::string_view key);
// Value of a text of hex digits (either case); CipherError kNotHexMessage otherwise.
// Used on pairs, so the value fits; longer texts wrap modulo 2^64.
unsigned long long HexPairValue(std::string_view hex);
// Pairs of hex digits to bytes (an odd last character is ignored), then DesDecryptString.
std::string DesDecryptHex(std::string_view hex, std::string_view key);

// The two-key envelope: 4 hex characters per padded plain byte.
std::string EnvelopeEncrypt(std::string_view text);
std::string EnvelopeDecrypt(std::string_view hex);

// MD5 (RFC 1321) as 32 upper-case hex digits.
std::string Md5Hex(std::string_view text);
// Md5Hex(Md5Hex(text)): the only form in which a password is sent or stored.
std::string PasswordHash(std::string_view text);

}  // namespace seo5
