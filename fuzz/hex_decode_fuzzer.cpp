// Hex decoding: HexPairValue and DesDecryptHex on arbitrary text, checked against a
// plain model of the rules (pairs of either-case hex digits, a lone last character
// ignored, the hex error on anything else), plus the encrypt/decrypt round trip.
//
// Input: first byte = key length (mod 11), then the key bytes, then the text.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "service/cipher.h"

namespace {

// Prints the violated property and aborts, so the fuzzer records the input as a crash.
void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
  }
}

// Accepts hex digits of either case and gives -1 for anything else. That -1 is the models' only
// test of validity.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The bytes of the text's pairs, or nothing when a pair holds a non-hex character.
std::optional<std::string> ModelPairs(std::string_view hex) {
  std::string bytes;
  // The loop stops when fewer than two characters remain, so a lone last character is dropped
  // unchecked. For "4aZ", it yields the single byte 0x4A, and the 'Z' is never looked at.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    int high = DigitValue(hex[i]), low = DigitValue(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<char>(high * 16 + low));
  }
  return bytes;
}

// A bad character counts as 0 so the fold can go on, and validity is tracked separately. For "1f",
// the model is 1*16+15 = 31. The model is compared only when HexPairValue returns.
void CheckHexPairValue(std::string_view text) {
  unsigned long long model = 0;
  bool valid = true;
  for (char c : text) {
    int d = DigitValue(c);
    if (d < 0) valid = false;
    model = model * 16 + static_cast<unsigned>(d < 0 ? 0 : d);
  }
  try {
    unsigned long long value = seo5::HexPairValue(text);
    Check(valid, "HexPairValue accepted a non-hex character");
    Check(value == model, "HexPairValue gave a wrong value");
  } catch (const seo5::CipherError& e) {
    Check(!valid, "HexPairValue refused a hex text");
    Check(std::string_view(e.what()) == seo5::kNotHexMessage, "wrong HexPairValue message");
  }
}

void CheckDesDecryptHex(std::string_view hex, std::string_view key) {
  // The model decides the expected outcome. Bytes mean decryption must succeed and match
  // DesDecryptString on those bytes. Nothing means the hex error.
  std::optional<std::string> pairs = ModelPairs(hex);
  try {
    std::string plain = seo5::DesDecryptHex(hex, key);
    Check(pairs.has_value(), "DesDecryptHex accepted a non-hex pair");
    Check(plain == seo5::DesDecryptString(*pairs, key), "DesDecryptHex differs from its model");
    // Only whole 8-byte blocks can yield text. For 37 hex characters, there are 18 pair bytes, so
    // at most 16 bytes of text.
    Check(plain.size() <= hex.size() / 2 / 8 * 8, "DesDecryptHex result too long");
    Check(plain.empty() || plain.back() != '\0', "DesDecryptHex left a trailing zero byte");
  } catch (const seo5::CipherError& e) {
    Check(!pairs.has_value(), "DesDecryptHex refused a valid hex text");
    Check(std::string_view(e.what()) == seo5::kNotHexMessage, "wrong DesDecryptHex message");
  }
}

void CheckRoundTrip(std::string_view plain, std::string_view key) {
  try {
    std::string hex = seo5::DesEncryptHex(plain, key);
    Check(!plain.empty() ? plain.back() != '\0' : true, "a trailing zero byte was accepted");
    // Text is padded to a multiple of 8 bytes, at two digits per byte. A 9-byte text pads to 16
    // bytes, so 32 hex characters.
    Check(hex.size() == 2 * ((plain.size() + 7) / 8 * 8), "wrong hex length");
    Check(hex.find_first_not_of("0123456789ABCDEF") == std::string::npos, "not upper-case hex");
    Check(seo5::DesDecryptHex(hex, key) == plain, "hex round trip lost the text");
    Check(seo5::DesDecryptString(seo5::DesEncryptString(plain, key), key) == plain,
          "byte round trip lost the text");
  } catch (const seo5::CipherError& e) {
    // A trailing zero byte is the only accepted reason for encryption to refuse.
    Check(!plain.empty() && plain.back() == '\0', "encryption refused an acceptable text");
    Check(std::string_view(e.what()) == seo5::kLastCharNullMessage, "wrong encryption message");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The key length comes from byte 0, so an empty input has nothing to read.
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // The length is the byte mod 11, capped at what follows it. For the bytes 0x0D,'a','b', that
  // gives 13 % 11 = 2, so the key is "ab" and the text is empty.
  size_t key_size = std::min<size_t>(static_cast<unsigned char>(input[0]) % 11, size - 1);
  std::string_view key = input.substr(1, key_size);
  std::string_view text = input.substr(1 + key_size);

  // HexPairValue is fed at most 24 characters of the text.
  CheckHexPairValue(text.substr(0, 24));
  CheckDesDecryptHex(text, key);
  CheckRoundTrip(text, key);
  return 0;
}
