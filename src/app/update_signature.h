// The publisher's signature of the upgrade's information file, in minisign's format
// (Ed25519), checked against the public key built into the program.
//
// A public key is the base64 line of a minisign public key file ("RW..."): the algorithm
// "Ed", an 8-byte key id and the 32-byte Ed25519 key. A signature file has four lines:
//
//   untrusted comment: <anything>
//   <base64: algorithm "ED" (the file's BLAKE2b-512 was signed, minisign's default) or
//    "Ed" (the file itself was signed, the legacy form), the signer's key id, 64 bytes
//    of signature>
//   trusted comment: <text>
//   <base64: 64 bytes of signature over the first signature followed by the text>
//
// Both signatures must verify and the key id must be ours; anything else is refused.
//
// Threading: pure functions, safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace seo5 {

// A signature file longer than this is not one.
constexpr size_t kMaxSignatureFileBytes = 4096;

enum class SignatureCheck {
  kValid,
  kBadPublicKey,      // the built-in key is not a minisign Ed25519 public key
  kMalformed,         // empty, too long, missing lines, bad base64, wrong lengths
  kUnknownAlgorithm,  // neither "ED" nor "Ed"
  kOtherKey,          // signed with a key whose id is not ours
  kBadSignature,      // the file's signature does not verify
  kBadTrustedComment  // the signature over the trusted comment does not verify
};

// Checks `signature_file` for `message` against `public_key` (the base64 line).
SignatureCheck VerifyMinisign(std::string_view public_key, std::string_view message,
                              std::string_view signature_file);

// A few words for the log.
const char* DescribeSignatureCheck(SignatureCheck check);

}  // namespace seo5
