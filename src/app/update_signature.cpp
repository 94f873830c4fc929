/*
 * Checks a minisign signature file for a message in steps, each with its own SignatureCheck. The
 * built-in key and both signature lines are decoded from strict base64 with exact lengths, and the
 * algorithm tag and key id are compared. Next the Ed25519 signature is verified over the message,
 * or for "ED" over its 64-byte BLAKE2b digest. Only then is the global signature checked over the
 * file signature followed by the trusted comment.
 */
#include "app/update_signature.h"

#include <sodium.h>

#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace seo5 {
namespace {

constexpr size_t kKeyIdBytes = 8;
// 42 bytes: the "Ed" tag, the key id and the 32-byte Ed25519 key. A signature line decodes to 2 +
// 8 + 64 = 74 bytes.
constexpr size_t kPublicKeyBytes = 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES;
constexpr size_t kSignatureBytes = 2 + kKeyIdBytes + crypto_sign_BYTES;
constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// Exactly `size` bytes of strict base64, or nothing.
std::optional<std::vector<unsigned char>> Base64(std::string_view text, size_t size) {
  // One byte of room beyond `size`, so any longer decode is refused, either by the library or by
  // the length check. The end check refuses text with anything left after the base64.
  std::vector<unsigned char> bytes(size + 1);
  size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                        &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size() || length != size)
    return std::nullopt;
  bytes.resize(size);
  return bytes;
}

// The lines of `text` split at "\n", a "\r" before it dropped; a last empty line (after a
// final newline) is not counted.
std::vector<std::string_view> Lines(std::string_view text) {
  // Example: "a\r\n\nb" gives "a", "" and "b". Empty text gives no lines, and only one "\r" per
  // line is dropped.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool SodiumReady() {
  // A function-local static, so sodium_init runs once. A failure is kept, and every later call
  // then returns kBadPublicKey.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

SignatureCheck VerifyMinisign(std::string_view public_key, std::string_view message,
                              std::string_view signature_file) {
  if (!SodiumReady()) return SignatureCheck::kBadPublicKey;
  std::optional<std::vector<unsigned char>> key = Base64(public_key, kPublicKeyBytes);
  if (!key || (*key)[0] != 'E' || (*key)[1] != 'd') return SignatureCheck::kBadPublicKey;

  if (signature_file.size() > kMaxSignatureFileBytes) return SignatureCheck::kMalformed;
  std::vector<std::string_view> lines = Lines(signature_file);
  // Exactly four lines are required. A file ending in two newlines has an empty fifth line and is
  // malformed.
  if (lines.size() != 4 || !StartsWith(lines[0], kUntrusted) || !StartsWith(lines[2], kTrusted))
    return SignatureCheck::kMalformed;
  std::optional<std::vector<unsigned char>> sig = Base64(lines[1], kSignatureBytes);
  std::optional<std::vector<unsigned char>> global = Base64(lines[3], crypto_sign_BYTES);
  if (!sig || !global) return SignatureCheck::kMalformed;

  // Only the second byte tells the forms apart: "ED" signs the digest, "Ed" the message itself.
  bool prehashed = (*sig)[0] == 'E' && (*sig)[1] == 'D';
  bool legacy = (*sig)[0] == 'E' && (*sig)[1] == 'd';
  if (!prehashed && !legacy) return SignatureCheck::kUnknownAlgorithm;
  if (std::memcmp(sig->data() + 2, key->data() + 2, kKeyIdBytes) != 0)
    return SignatureCheck::kOtherKey;

  const unsigned char* pk = key->data() + 2 + kKeyIdBytes;
  const unsigned char* file_sig = sig->data() + 2 + kKeyIdBytes;
  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest;
  const auto* signed_bytes = reinterpret_cast<const unsigned char*>(message.data());
  size_t signed_size = message.size();
  if (prehashed) {
    // Unkeyed BLAKE2b with the 64-byte output. The signature below is then verified over this
    // digest instead of the message.
    crypto_generichash(digest.data(), digest.size(), signed_bytes, signed_size, nullptr, 0);
    signed_bytes = digest.data();
    signed_size = digest.size();
  }
  if (crypto_sign_verify_detached(file_sig, signed_bytes, signed_size, pk) != 0)
    return SignatureCheck::kBadSignature;

  std::string_view comment = lines[2].substr(kTrusted.size());
  // The global message is the 64 signature bytes followed by the comment without its "trusted
  // comment: " prefix. Since the file signature was verified first, kBadTrustedComment means the
  // file itself matched.
  std::vector<unsigned char> global_message(file_sig, file_sig + crypto_sign_BYTES);
  global_message.insert(global_message.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global->data(), global_message.data(), global_message.size(),
                                  pk) != 0)
    return SignatureCheck::kBadTrustedComment;
  return SignatureCheck::kValid;
}

const char* DescribeSignatureCheck(SignatureCheck check) {
  switch (check) {
    case SignatureCheck::kValid: return "valid";
    case SignatureCheck::kBadPublicKey: return "the built-in public key is not usable";
    case SignatureCheck::kMalformed: return "the signature file is malformed";
    case SignatureCheck::kUnknownAlgorithm: return "the signature's algorithm is unknown";
    case SignatureCheck::kOtherKey: return "signed with another key";
    case SignatureCheck::kBadSignature: return "the signature does not match the file";
    case SignatureCheck::kBadTrustedComment: return "the trusted comment does not verify";
  }
  // Reached only for a value outside the enum's named ones.
  return "?";
}

}  // namespace seo5
