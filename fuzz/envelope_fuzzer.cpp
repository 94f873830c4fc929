// Envelope decoding of arbitrary text, and the round trip
// EnvelopeDecrypt(EnvelopeEncrypt(x)) == x for every x that does not end in a zero byte.
//
// Random text rarely survives the outer pass as hex, so the inner pass is also reached
// directly: the input is sealed under the second key only, which makes the outer pass
// give the input back and hands it to the inner pass as it is.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "service/cipher.h"

namespace {

constexpr std::string_view kFirstKey = "Qm7#vK2!pX9&zL";
constexpr std::string_view kSecondKey = "h4Tn!w8*Rb3^yE";

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
  }
}

bool IsHexMessage(const seo5::CipherError& e) {
  return std::string_view(e.what()) == seo5::kNotHexMessage;
}

// Decrypts or fails with the hex error; nothing else may come out.
void CheckDecryptOfAnything(std::string_view hex) {
  try {
    std::string text = seo5::EnvelopeDecrypt(hex);
    Check(text.size() <= hex.size() / 4, "envelope text longer than a quarter of the hex");
    Check(text.empty() || text.back() != '\0', "envelope text ends in a zero byte");
  } catch (const seo5::CipherError& e) {
    Check(IsHexMessage(e), "envelope decryption failed with the wrong message");
  }
}

void CheckRoundTrip(std::string_view text) {
  bool acceptable = text.empty() || text.back() != '\0';
  std::string hex;
  try {
    hex = seo5::EnvelopeEncrypt(text);
  } catch (const seo5::CipherError& e) {
    Check(!acceptable, "encryption refused an acceptable text");
    Check(std::string_view(e.what()) == seo5::kLastCharNullMessage, "wrong encryption message");
    return;
  }
  Check(acceptable, "a text ending in a zero byte was accepted");
  Check(hex.size() == 4 * ((text.size() + 7) / 8 * 8), "wrong envelope length");
  Check(seo5::EnvelopeDecrypt(hex) == text, "round trip lost the text");
}

// The outer pass under the second key gives `inner` back whole, so the envelope must
// then behave exactly as the inner pass alone.
void CheckInnerPass(std::string_view inner) {
  if (!inner.empty() && inner.back() == '\0') return;
  std::string sealed = seo5::DesEncryptHex(inner, kSecondKey);
  std::string expected;
  bool expected_error = false;
  try {
    expected = seo5::DesDecryptHex(inner, kFirstKey);
  } catch (const seo5::CipherError& e) {
    Check(IsHexMessage(e), "inner pass failed with the wrong message");
    expected_error = true;
  }
  try {
    std::string got = seo5::EnvelopeDecrypt(sealed);
    Check(!expected_error && got == expected, "envelope differs from its inner pass");
  } catch (const seo5::CipherError& e) {
    Check(expected_error && IsHexMessage(e), "envelope failed where its inner pass did not");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckDecryptOfAnything(input);
  CheckRoundTrip(input);
  CheckInnerPass(input);
  return 0;
}
