// The upgrade's signature check against signatures that the real minisign tool made
// with the sandbox's test keys, in both of its forms, and every way one can be wrong.
#include "app/update_signature.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "minisign_signer.h"

namespace seo5 {
namespace {

using sandbox::MinisignForm;
using sandbox::MinisignSign;
using sandbox::SandboxKeyDir;

// The public key text the sandbox holds under `name`; empty when there is none, which the test's
// first assertion rejects.
std::string PublicKey(const std::string& name) { return sandbox::SandboxPublicKey(name); }

// std::getline drops each '\n' but keeps a '\r', and a final newline adds no empty last line, so a
// four-line minisign signature yields exactly four entries.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Puts '\n' after every line, the last included, so JoinLines(SplitLines(s)) gives back a
// signature that ended in '\n' unchanged.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Decoded base64 is shorter than its text, so a buffer of base64.size() bytes always fits; on a
// decode failure the test is marked failed and the result is empty.
std::vector<unsigned char> Decode(const std::string& base64) {
  std::vector<unsigned char> bytes(base64.size());
  size_t size = 0;
  EXPECT_EQ(sodium_base642bin(bytes.data(), bytes.size(), base64.data(), base64.size(), nullptr,
                              &size, nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
  bytes.resize(size);
  return bytes;
}

// The encoded length counts the terminating zero, which is cut below so it does not end up inside
// the signature line.
std::string Encode(const std::vector<unsigned char>& bytes) {
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating zero
  return text;
}

// `signature` with the bytes of its second line changed by `change`.
std::string WithSignatureBytes(const std::string& signature,
                               const std::function<void(std::vector<unsigned char>&)>& change) {
  std::vector<std::string> lines = SplitLines(signature);
  std::vector<unsigned char> bytes = Decode(lines[1]);
  change(bytes);
  lines[1] = Encode(bytes);
  return JoinLines(lines);
}

// Uses CR LF line ends, so the signed bytes include '\r' and must match byte for byte.
const std::string kFile = "version=5.19\r\nsize=10\r\nsha256=" + std::string(64, 'a') + "\r\n";

TEST(UpdateSignature, EveryFaultIsRefusedAndBothFormsOfMinisignAreAccepted) {
  const std::string key = PublicKey("update");
  ASSERT_FALSE(key.empty());
  const std::string secret = SandboxKeyDir() + "/update.key";
  const std::string good = MinisignSign(secret, kFile, "seo5 5.19");
  const std::string legacy = MinisignSign(secret, kFile, "seo5 5.19", MinisignForm::kLegacy);
  // Checks that the two signatures really differ in form, so the cases below cover both the
  // prehashed and the legacy form.
  ASSERT_EQ(Decode(SplitLines(good)[1])[1], 'D') << "minisign's default form is prehashed";
  ASSERT_EQ(Decode(SplitLines(legacy)[1])[1], 'd');
  // Each altered copy below starts from these lines and changes one thing, so a refusal can only
  // come from that change.
  std::vector<std::string> lines = SplitLines(good);

  struct Case {
    const char* name;
    std::string key, file, signature;
    SignatureCheck expected;
  };
  auto altered_comment = lines;
  altered_comment[2] = "trusted comment: seo5 5.20";
  auto three_lines = lines;
  three_lines.pop_back();
  auto no_untrusted = lines;
  no_untrusted[0] = "comment: x";
  auto bad_base64 = lines;
  bad_base64[1][5] = '*';
  auto huge = lines;
  // The cap is passed by the first line alone, so the whole text is refused on its size before it
  // is parsed.
  huge[0] += std::string(kMaxSignatureFileBytes, 'x');
  // Each case changes one thing from a valid signature and expects the check that catches it, from
  // malformed text through key id to the two signatures.
  const Case cases[] = {
      {"prehashed, minisign's default", key, kFile, good, SignatureCheck::kValid},
      {"legacy", key, kFile, legacy, SignatureCheck::kValid},
      {"with CR LF line ends", key, kFile,
       lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n" + lines[3] + "\r\n",
       SignatureCheck::kValid},
      {"empty", key, kFile, "", SignatureCheck::kMalformed},
      {"huge", key, kFile, JoinLines(huge), SignatureCheck::kMalformed},
      {"three lines", key, kFile, JoinLines(three_lines), SignatureCheck::kMalformed},
      {"no untrusted comment", key, kFile, JoinLines(no_untrusted), SignatureCheck::kMalformed},
      {"bad base64", key, kFile, JoinLines(bad_base64), SignatureCheck::kMalformed},
      {"an HTML error page", key, kFile, "<html>404</html>\n", SignatureCheck::kMalformed},
      {"wrong algorithm tag", key, kFile,
       WithSignatureBytes(good, [](auto& b) { b[1] = 'X'; }), SignatureCheck::kUnknownAlgorithm},
      {"key id mismatch", key, kFile, WithSignatureBytes(good, [](auto& b) { b[2] ^= 1; }),
       SignatureCheck::kOtherKey},
      {"another key", key, kFile, MinisignSign(SandboxKeyDir() + "/other.key", kFile, "seo5 5.19"),
       SignatureCheck::kOtherKey},
      {"another key under our key id", key, kFile,
       WithSignatureBytes(MinisignSign(SandboxKeyDir() + "/other.key", kFile, "seo5 5.19"),
                          [&](auto& b) {
                            // Copies our key id (bytes 2 to 9) over the other key's, so the key id
                            // check passes and only the signature check itself can refuse it.
                            std::vector<unsigned char> ours = Decode(SplitLines(good)[1]);
                            std::copy(ours.begin() + 2, ours.begin() + 10, b.begin() + 2);
                          }),
       SignatureCheck::kBadSignature},
      {"legacy tag on a prehashed signature", key, kFile,
       WithSignatureBytes(good, [](auto& b) { b[1] = 'd'; }), SignatureCheck::kBadSignature},
      {"the file changed after signing", key, kFile + "notes=x\r\n", good,
       SignatureCheck::kBadSignature},
      {"one signature bit flipped", key, kFile,
       WithSignatureBytes(good, [](auto& b) { b[40] ^= 0x10; }), SignatureCheck::kBadSignature},
      {"trusted comment altered", key, kFile, JoinLines(altered_comment),
       SignatureCheck::kBadTrustedComment},
      {"built-in key not a key", "RWnot-a-key", kFile, good, SignatureCheck::kBadPublicKey},
      {"built-in key empty", "", kFile, good, SignatureCheck::kBadPublicKey},
  };
  // VerifyMinisign is run a second time only to name the result it actually gave beside the case
  // name.
  for (const Case& c : cases)
    EXPECT_EQ(VerifyMinisign(c.key, c.file, c.signature), c.expected)
        << c.name << ": " << DescribeSignatureCheck(VerifyMinisign(c.key, c.file, c.signature));
}

}  // namespace
}  // namespace seo5
