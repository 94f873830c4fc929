// SHA-256 against the standard's examples and OpenSSL on lengths around every padding
// boundary and on random data.
#include "service/sha256.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>

namespace seo5 {
namespace {

std::string OpenSslSha256Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EXPECT_EQ(EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr), 1);
  sha256::Digest d;
  std::copy(digest, digest + 32, d.begin());
  return sha256::Hex(d);
}

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(sha256::Hex(sha256::Compute("")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256::Hex(sha256::Compute("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256::Hex(sha256::Compute(
                "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(Sha256, MatchesOpenSsl) {
  std::mt19937 random(5);
  for (size_t size : {1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 100000}) {
    std::string data(size, '\0');
    for (char& c : data) c = static_cast<char>(random());
    EXPECT_EQ(sha256::Hex(sha256::Compute(data)), OpenSslSha256Hex(data)) << size;
  }
}

// A streamed download is hashed in whatever pieces the network delivers: every split,
// across and inside the 64-byte blocks, must give the one-piece digest.
TEST(Sha256, PiecesGiveTheSameDigestAsTheWhole) {
  std::mt19937 random(7);
  std::string data(1000, '\0');
  for (char& c : data) c = static_cast<char>(random());
  std::string whole = sha256::Hex(sha256::Compute(data));
  for (size_t piece : {1, 3, 55, 63, 64, 65, 128, 999}) {
    sha256::Hasher hasher;
    for (size_t at = 0; at < data.size(); at += piece)
      hasher.Add(std::string_view(data).substr(at, piece));
    EXPECT_EQ(sha256::Hex(hasher.Finish()), whole) << piece;
  }
  sha256::Hasher empty;
  empty.Add("");
  EXPECT_EQ(sha256::Hex(empty.Finish()), sha256::Hex(sha256::Compute("")));
}

}  // namespace
}  // namespace seo5
