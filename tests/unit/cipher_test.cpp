/*
 * Checks the project's DES block cipher, its zero-padded string and hex forms, the two-pass
 * envelope, MD5 and the password hash. It uses fixed known-answer tables and OpenSSL as an
 * independent oracle. Block tests call des::CryptBlocks directly, because the string forms drop
 * trailing zero bytes. The other tests pin down the edge rules callers rely on: padding, refusing
 * a trailing zero byte, keys cut to eight bytes, hex parsing and its error message, and truncated
 * or foreign envelopes. They also cover very large inputs and concurrent calls.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cctype>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

// OpenSSL is only the oracle here. Its one-block DES call is deprecated in OpenSSL 3 but
// needs no provider set-up, unlike EVP's des-ecb.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/des.h>
#pragma GCC diagnostic pop

#include "text/hex.h"
#include "service/cipher.h"
#include "service/des.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

// The two envelope keys, repeated here so that OracleEnvelope can rebuild an envelope on its own;
// only their first eight bytes reach DES, as OnlyTheFirstEightKeyBytesCount shows.
constexpr std::string_view kFirstKey = "Qm7#vK2!pX9&zL";
constexpr std::string_view kSecondKey = "h4Tn!w8*Rb3^yE";

// Unwraps the optional, so malformed hex in a test vector throws at once instead of yielding an
// empty block.
std::string FromHex(std::string_view hex) { return seo5::FromHex(hex).value(); }

// Upper-case hex, matching both the known-answer tables and the output of DesEncryptHex.
std::string ToHex(std::string_view bytes) { return seo5::ToHex(bytes, seo5::HexCase::kUpper); }

// One block through the block cipher itself: the string forms cannot carry a block that
// ends in zero bytes, and many published answers have such plaintexts.
std::string BlockHex(std::string_view key_hex, std::string_view block_hex,
                     des::Direction direction) {
  // Round keys are made for the requested direction, and the single 8-byte block is transformed in
  // place.
  std::string key = FromHex(key_hex);
  std::string block = FromHex(block_hex);
  des::RoundKeys keys =
      des::MakeRoundKeys(reinterpret_cast<const unsigned char*>(key.data()), direction);
  des::CryptBlocks(keys, reinterpret_cast<unsigned char*>(block.data()), 1);
  return ToHex(block);
}

struct KeyPlainCipher {
  std::string key;
  std::string plain;
  std::string cipher;
};

// Both directions of the block cipher, and the string forms where they apply.
void ExpectKnownAnswers(const std::vector<KeyPlainCipher>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(BlockHex(c.key, c.plain, des::Direction::kEncrypt), c.cipher) << "key " << c.key;
    EXPECT_EQ(BlockHex(c.key, c.cipher, des::Direction::kDecrypt), c.plain) << "key " << c.key;
    std::string plain = FromHex(c.plain);
    std::string key = FromHex(c.key);
    // DesEncryptHex refuses plaintext whose last byte is zero, so the string form is checked only
    // for blocks that end in a non-zero byte.
    if (plain.back() != '\0') {
      EXPECT_EQ(DesEncryptHex(plain, key), c.cipher) << "key " << c.key;
    }
    // String decryption strips trailing zero bytes. Worked: an all-zero block has no non-zero
    // byte, so end is npos and the expected text is empty; a block of 80 followed by seven zero
    // bytes strips to the single byte 0x80.
    size_t end = plain.find_last_not_of('\0');
    std::string stripped = end == std::string::npos ? "" : plain.substr(0, end + 1);
    EXPECT_EQ(DesDecryptHex(c.cipher, key), stripped) << "key " << c.key;
  }
}

// ---------------------------------------------------------------- OpenSSL oracle

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
// DES-ECB of `plain` zero-filled to a multiple of 8, under the first 8 key bytes
// (zero-filled).
std::string OpenSslDesEcb(std::string_view plain, std::string_view key) {
  // Key bytes past the eighth are ignored and missing ones stay zero. DES_set_key_unchecked skips
  // the parity check, so any key bytes are accepted.
  DES_cblock key_block = {};
  for (size_t i = 0; i < 8 && i < key.size(); ++i)
    key_block[i] = static_cast<unsigned char>(key[i]);
  DES_key_schedule schedule;
  DES_set_key_unchecked(&key_block, &schedule);
  std::string data(plain);
  // Worked: 9 bytes round up to (9 + 7) / 8 * 8 = 16, with zero bytes filling the gap; empty input
  // stays empty and gives empty output.
  data.resize((data.size() + 7) / 8 * 8, '\0');
  std::string out(data.size(), '\0');
  // Each 8-byte block is encrypted on its own under the same schedule, with no chaining between
  // blocks.
  for (size_t i = 0; i < data.size(); i += 8) {
    DES_ecb_encrypt(reinterpret_cast<const_DES_cblock*>(data.data() + i),
                    reinterpret_cast<DES_cblock*>(out.data() + i), &schedule, DES_ENCRYPT);
  }
  return out;
}
#pragma GCC diagnostic pop

std::string OpenSslMd5Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // EVP_Digest returns 1 on success; a failure is recorded by the test without stopping it.
  EXPECT_EQ(EVP_Digest(data.data(), data.size(), digest, &size, EVP_md5(), nullptr), 1);
  return ToHex(std::string_view(reinterpret_cast<char*>(digest), size));
}

// Uniform bytes over the full range 0..255, zeros included.
std::string RandomBytes(std::mt19937& rng, size_t size) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(byte(rng));
  return s;
}

// Random bytes whose last byte is not zero: everything the cipher accepts.
std::string RandomPlain(std::mt19937& rng, size_t size) {
  std::string s = RandomBytes(rng, size);
  // Only the last byte is changed, so zero bytes can remain inside the text; an empty string stays
  // empty.
  if (!s.empty() && s.back() == '\0') s.back() = 'x';
  return s;
}

// ---------------------------------------------------------------- DES known answers

TEST(Des, ClassicWorkedExample) {
  ExpectKnownAnswers({{"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"}});
}

// Variable plaintext: key 0101010101010101, plaintext with bit i set (i = 1..64).
TEST(Des, VariablePlaintextKnownAnswers) {
  const char* cipher[64] = {
      "95F8A5E5DD31D900", "DD7F121CA5015619", "2E8653104F3834EA", "4BD388FF6CD81D4F",
      "20B9E767B2FB1456", "55579380D77138EF", "6CC5DEFAAF04512F", "0D9F279BA5D87260",
      "D9031B0271BD5A0A", "424250B37C3DD951", "B8061B7ECD9A21E5", "F15D0F286B65BD28",
      "ADD0CC8D6E5DEBA1", "E6D5F82752AD63D1", "ECBFE3BD3F591A5E", "F356834379D165CD",
      "2B9F982F20037FA9", "889DE068A16F0BE6", "E19E275D846A1298", "329A8ED523D71AEC",
      "E7FCE22557D23C97", "12A9F5817FF2D65D", "A484C3AD38DC9C19", "FBE00A8A1EF8AD72",
      "750D079407521363", "64FEED9C724C2FAF", "F02B263B328E2B60", "9D64555A9A10B852",
      "D106FF0BED5255D7", "E1652C6B138C64A5", "E428581186EC8F46", "AEB5F5EDE22D1A36",
      "E943D7568AEC0C5C", "DF98C8276F54B04B", "B160E4680F6C696F", "FA0752B07D9C4AB8",
      "CA3A2B036DBC8502", "5E0905517BB59BCF", "814EEB3B91D90726", "4D49DB1532919C9F",
      "25EB5FC3F8CF0621", "AB6A20C0620D1C6F", "79E90DBC98F92CCA", "866ECEDD8072BB0E",
      "8B54536F2F3E64A8", "EA51D3975595B86B", "CAFFC6AC4542DE31", "8DD45A2DDF90796C",
      "1029D55E880EC2D0", "5D86CB23639DBEA9", "1D1CA853AE7C0C5F", "CE332329248F3228",
      "8405D1ABE24FB942", "E643D78090CA4207", "48221B9937748A23", "DD7C0BBD61FAFD54",
      "2FBC291A570DB5C4", "E07C30D7E4E26E12", "0953E2258E8E90A1", "5B711BC4CEEBF2EE",
      "CC083F1E6D9E85F6", "D2FD8867D50D2DFE", "06E7EA22CE92708F", "166B40B44ABA4BD6"};
  std::vector<KeyPlainCipher> cases;
  for (int bit = 0; bit < 64; ++bit) {
    std::string plain(8, '\0');
    // Worked: bit index runs 0..63 for the 1..64 above; bit 9 gives byte 1 and 0x80 >> 1 = 0x40,
    // so the plaintext is 00 40 followed by six zero bytes. The key bytes 01 carry only the parity
    // bit.
    plain[bit / 8] = static_cast<char>(0x80 >> (bit % 8));
    cases.push_back({"0101010101010101", ToHex(plain), cipher[bit]});
  }
  ExpectKnownAnswers(cases);
}

// Variable key: plaintext 0, key with one of the 56 non-parity bits set.
TEST(Des, VariableKeyKnownAnswers) {
  const char* cipher[56] = {
      "95A8D72813DAA94D", "0EEC1487DD8C26D5", "7AD16FFB79C45926", "D3746294CA6A6CF3",
      "809F5F873C1FD761", "C02FAFFEC989D1FC", "4615AA1D33E72F10", "2055123350C00858",
      "DF3B99D6577397C8", "31FE17369B5288C9", "DFDD3CC64DAE1642", "178C83CE2B399D94",
      "50F636324A9B7F80", "A8468EE3BC18F06D", "A2DC9E92FD3CDE92", "CAC09F797D031287",
      "90BA680B22AEB525", "CE7A24F350E280B6", "882BFF0AA01A0B87", "25610288924511C2",
      "C71516C29C75D170", "5199C29A52C9F059", "C22F0A294A71F29F", "EE371483714C02EA",
      "A81FBD448F9E522F", "4F644C92E192DFED", "1AFA9A66A6DF92AE", "B3C1CC715CB879D8",
      "19D032E64AB0BD8B", "3CFAA7A7DC8720DC", "B7265F7F447AC6F3", "9DB73B3C0D163F54",
      "8181B65BABF4A975", "93C9B64042EAA240", "5570530829705592", "8638809E878787A0",
      "41B9A79AF79AC208", "7A9BE42F2009A892", "29038D56BA6D2745", "5495C6ABF1E5DF51",
      "AE13DBD561488933", "024D1FFA8904E389", "D1399712F99BF02E", "14C1D7C1CFFEC79E",
      "1DE5279DAE3BED6F", "E941A33F85501303", "DA99DBBC9A03F379", "B7FC92F91D8E92E9",
      "AE8E5CAA3CA04E85", "9CC62DF43B6EED74", "D863DBB5C59A91A0", "A1AB2190545B91D7",
      "0875041E64C570F7", "5A594528BEBEF1CC", "FCDB3291DE21F0C0", "869EFD7F9F265A09"};
  std::vector<KeyPlainCipher> cases;
  for (int i = 0; i < 56; ++i) {
    std::string key(8, '\x01');
    // Worked: each key byte holds seven key bits above the parity bit; i = 9 selects byte 1 and
    // 0x80 >> 2 = 0x20, so that byte becomes 20 while the others stay 01.
    key[i / 7] = static_cast<char>(0x80 >> (i % 7));
    cases.push_back({ToHex(key), "0000000000000000", cipher[i]});
  }
  ExpectKnownAnswers(cases);
}

// Permutation operation: plaintext 0, 32 keys chosen to exercise P.
TEST(Des, PermutationOperationKnownAnswers) {
  const std::string zero = "0000000000000000";
  ExpectKnownAnswers({
      {"1046913489980131", zero, "88D55E54F54C97B4"},
      {"1007103489988020", zero, "0C0CC00C83EA48FD"},
      {"10071034C8980120", zero, "83BC8EF3A6570183"},
      {"1046103489988020", zero, "DF725DCAD94EA2E9"},
      {"1086911519190101", zero, "E652B53B550BE8B0"},
      {"1086911519580101", zero, "AF527120C485CBB0"},
      {"5107B01519580101", zero, "0F04CE393DB926D5"},
      {"1007B01519190101", zero, "C9F00FFC74079067"},
      {"3107915498080101", zero, "7CFD82A593252B4E"},
      {"3107919498080101", zero, "CB49A2F9E91363E3"},
      {"10079115B9080140", zero, "00B588BE70D23F56"},
      {"3107911598080140", zero, "406A9A6AB43399AE"},
      {"1007D01589980101", zero, "6CB773611DCA9ADA"},
      {"9107911589980101", zero, "67FD21C17DBB5D70"},
      {"9107D01589190101", zero, "9592CB4110430787"},
      {"1007D01598980120", zero, "A6B7FF68A318DDD3"},
      {"1007940498190101", zero, "4D102196C914CA16"},
      {"0107910491190401", zero, "2DFA9F4573594965"},
      {"0107910491190101", zero, "B46604816C0E0774"},
      {"0107940491190401", zero, "6E7E6221A4F34E87"},
      {"19079210981A0101", zero, "AA85E74643233199"},
      {"1007911998190801", zero, "2E5A19DB4D1962D6"},
      {"10079119981A0801", zero, "23A866A809D30894"},
      {"1007921098190101", zero, "D812D961F017D320"},
      {"100791159819010B", zero, "055605816E58608F"},
      {"1004801598190101", zero, "ABD88E8B1B7716F1"},
      {"1004801598190102", zero, "537AC95BE69DA1E1"},
      {"1004801598190108", zero, "AED0F6AE3C25CDD8"},
      {"1002911598100104", zero, "B3E35A5EE53E7B8D"},
      {"1002911598190104", zero, "61C79C71921A2EF8"},
      {"1002911598100201", zero, "E2F5728F0995013C"},
      {"1002911698100101", zero, "1AEAC39A61F0A464"},
  });
}

// Substitution table: 19 key/plaintext pairs that exercise every S-box entry class.
TEST(Des, SubstitutionTableKnownAnswers) {
  ExpectKnownAnswers({
      {"7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
      {"0131D9619DC1376E", "5CD54CA83DEF57DA", "7A389D10354BD271"},
      {"07A1133E4A0B2686", "0248D43806F67172", "868EBB51CAB4599A"},
      {"3849674C2602319E", "51454B582DDF440A", "7178876E01F19B2A"},
      {"04B915BA43FEB5B6", "42FD443059577FA2", "AF37FB421F8C4095"},
      {"0113B970FD34F2CE", "059B5E0851CF143A", "86A560F10EC6D85B"},
      {"0170F175468FB5E6", "0756D8E0774761D2", "0CD3DA020021DC09"},
      {"43297FAD38E373FE", "762514B829BF486A", "EA676B2CB7DB2B7A"},
      {"07A7137045DA2A16", "3BDD119049372802", "DFD64A815CAF1A0F"},
      {"04689104C2FD3B2F", "26955F6835AF609A", "5C513C9C4886C088"},
      {"37D06BB516CB7546", "164D5E404F275232", "0A2AEEAE3FF4AB77"},
      {"1F08260D1AC2465E", "6B056E18759F5CCA", "EF1BF03E5DFA575A"},
      {"584023641ABA6176", "004BD6EF09176062", "88BF0DB6D70DEE56"},
      {"025816164629B007", "480D39006EE762F2", "A1F9915541020B56"},
      {"49793EBC79B3258F", "437540C8698F3CFA", "6FBF1CAFCFFD0556"},
      {"4FB05E1515AB73A7", "072D43A077075292", "2F22E49BAB7CA1AC"},
      {"49E95D6D4CA229BF", "02FE55778117F12A", "5A6B612CC26CCE4A"},
      {"018310DC409B26D6", "1D9D5C5018F728C2", "5F4C038ED12B2E41"},
      {"1C587F1C13924FEF", "305532286D6F295A", "63FAC0D034D9F793"},
  });
}

// ---------------------------------------------------------------- DES against OpenSSL

TEST(Des, MatchesOpenSslOnRandomTextsAndKeys) {
  // A fixed seed lets a failing case number be reproduced. Key lengths 0..12 cover empty, short
  // (zero-filled) and over-long (truncated) keys, and text lengths 1..80 cover partial blocks and
  // runs of several blocks.
  std::mt19937 rng(20261211);
  std::uniform_int_distribution<size_t> length(1, 80);
  std::uniform_int_distribution<size_t> key_length(0, 12);
  for (int i = 0; i < 4000; ++i) {
    std::string plain = RandomPlain(rng, length(rng));
    std::string key = RandomBytes(rng, key_length(rng));
    // Raw encryption is checked against the oracle, the hex form against the raw form, and both
    // decryptions back to the text; this holds because RandomPlain never ends in zero.
    std::string cipher = DesEncryptString(plain, key);
    ASSERT_EQ(cipher, OpenSslDesEcb(plain, key)) << "case " << i;
    ASSERT_EQ(DesEncryptHex(plain, key), ToHex(cipher)) << "case " << i;
    ASSERT_EQ(DesDecryptString(cipher, key), plain) << "case " << i;
    ASSERT_EQ(DesDecryptHex(ToHex(cipher), key), plain) << "case " << i;
  }
}

// Decryption is checked against the oracle on blocks that carry zero bytes anywhere,
// trailing ones included, which only the decrypting side can meet.
TEST(Des, DecryptionOfArbitraryBlocksMatchesOpenSsl) {
  std::mt19937 rng(7);
  for (int i = 0; i < 2000; ++i) {
    // Lengths are whole blocks of 8 to 40 bytes, and about a third of the bytes are zeroed, so
    // trailing zeros are frequent.
    std::string plain = RandomBytes(rng, 8 * (1 + i % 5));
    for (char& c : plain) {
      if (rng() % 3 == 0) c = '\0';
    }
    std::string key = RandomBytes(rng, 8);
    // find_last_not_of returns npos for an all-zero block, and npos + 1 wraps to 0, so substr
    // already gives an empty string; the clear below makes that case explicit.
    std::string expected = plain.substr(0, plain.find_last_not_of('\0') + 1);
    if (plain.find_last_not_of('\0') == std::string::npos) expected.clear();
    ASSERT_EQ(DesDecryptString(OpenSslDesEcb(plain, key), key), expected) << "case " << i;
  }
}

// ---------------------------------------------------------------- the string forms

TEST(DesString, EmptyTextGivesEmptyResults) {
  // Empty text gets no padding block, unlike lengths 1..7, which grow to 8.
  EXPECT_EQ(DesEncryptString("", "key"), "");
  EXPECT_EQ(DesEncryptHex("", "key"), "");
  EXPECT_EQ(DesDecryptString("", "key"), "");
  EXPECT_EQ(DesDecryptHex("", "key"), "");
}

TEST(DesString, PadsWithZeroBytesToWholeBlocks) {
  struct Case {
    size_t in, out;
  } cases[] = {{1, 8}, {7, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 24}};
  for (const auto& c : cases) {
    std::string plain(c.in, 'a');
    EXPECT_EQ(DesEncryptString(plain, "k").size(), c.out) << c.in;
    EXPECT_EQ(DesEncryptHex(plain, "k").size(), 2 * c.out) << c.in;
    // The oracle is given the text with the zero bytes added by hand, which pins the padding down
    // to zero bytes.
    EXPECT_EQ(DesEncryptString(plain, "k"),
              OpenSslDesEcb(plain + std::string(c.out - c.in, '\0'), "k"));
  }
}

TEST(DesString, RefusesPlainTextEndingInZeroByte) {
  // A lone zero byte, a zero after text, a zero after a full block and a whole zero block; each
  // must be refused by both encrypting forms and by EnvelopeEncrypt.
  const std::string cases[] = {std::string(1, '\0'), std::string("abc\0", 4),
                               std::string("abcdefgh\0", 9), std::string(8, '\0')};
  for (const auto& plain : cases) {
    // Loops over the two function pointers, so both forms are held to the identical message.
    for (auto encrypt : {DesEncryptString, DesEncryptHex}) {
      try {
        encrypt(plain, "key");
        ADD_FAILURE() << "no error for " << ToHex(plain);
      } catch (const CipherError& e) {
        EXPECT_STREQ(e.what(), "Error: the last char is NULL char.");
      }
    }
    EXPECT_THROW(EnvelopeEncrypt(plain), CipherError);
  }
  // Zero bytes inside the text are fine and come back.
  std::string inner("a\0b", 3);
  EXPECT_EQ(DesDecryptString(DesEncryptString(inner, "key"), "key"), inner);
}

TEST(DesString, DecryptIgnoresIncompleteTailBlock) {
  // 16 bytes of text give exactly two cipher blocks.
  std::string cipher = DesEncryptString("abcdefgh12345678", "key");
  for (size_t extra = 1; extra < 8; ++extra) {
    // Worked: 1..7 extra bytes never complete a third block and are ignored; cutting 1..7 bytes
    // leaves one full block, which decrypts to the first 8 characters. "short" is 5 bytes, less
    // than one block, and gives empty.
    EXPECT_EQ(DesDecryptString(cipher + std::string(extra, 'z'), "key"), "abcdefgh12345678");
    EXPECT_EQ(DesDecryptString(cipher.substr(0, 16 - extra), "key"), "abcdefgh");
  }
  EXPECT_EQ(DesDecryptString("short", "key"), "");
}

TEST(DesString, OnlyTheFirstEightKeyBytesCount) {
  // GBK text with an ASCII tail, so multibyte content passes through the key tests.
  const std::string plain = Gbk("关键词排名 rank");
  struct Case {
    std::string a, b;
  } same[] = {
      {"12345678", "12345678X"},
      {"Qm7#vK2!pX9&zL", "Qm7#vK2!"},
      {"Qm7#vK2!pX9&zL", "Qm7#vK2!anything else"},
      {"abc", std::string("abc\0\0\0\0\0", 8)},  // short keys are zero-filled
      {"", std::string(8, '\0')},
  };
  for (const auto& c : same) {
    EXPECT_EQ(DesEncryptHex(plain, c.a), DesEncryptHex(plain, c.b)) << c.a;
    EXPECT_EQ(DesDecryptHex(DesEncryptHex(plain, c.a), c.b), plain) << c.a;
  }
  // Parity bits (the lowest bit of each key byte) are ignored; other bits are not.
  EXPECT_EQ(DesEncryptHex(plain, "12345678"), DesEncryptHex(plain, "03254769"));
  EXPECT_NE(DesEncryptHex(plain, "12345678"), DesEncryptHex(plain, "12345674"));
}

// ---------------------------------------------------------------- hex

TEST(Hex, PairValueAcceptsBothCases) {
  struct Case {
    const char* hex;
    unsigned long long value;
  } cases[] = {
      {"", 0},    {"0", 0},        {"9", 9},
      {"A", 10},  {"f", 15},       {"00", 0},
      {"0F", 15}, {"ff", 255},     {"Ab", 171},
      {"10", 16}, {"FFFF", 65535}, {"10000000000000001", 1}};  // longer texts wrap mod 2^64
  // Worked: "Ab" is 10 * 16 + 11 = 171. "10000000000000001" has 17 digits, and its leading 1 is
  // worth 16^16 = 2^64, which wraps to 0 and leaves 1. Empty text is 0.
  for (const auto& c : cases) EXPECT_EQ(HexPairValue(c.hex), c.value) << c.hex;
}

TEST(Hex, PairValueRefusesOtherCharacters) {
  // Letters outside hex, spaces, signs, a 0x prefix, line ends, an embedded zero byte and high
  // bytes must each raise CipherError with the fixed message; neither a prefix nor surrounding
  // whitespace is skipped.
  const std::string cases[] = {"G0",
                               "0g",
                               " 1",
                               "1 ",
                               "-1",
                               "0x",
                               "\r\n",
                               std::string("\0"
                                           "1",
                                           2),
                               "\xb0\xa1",
                               "+F"};
  for (const auto& hex : cases) {
    try {
      HexPairValue(hex);
      ADD_FAILURE() << "no error for " << ToHex(hex);
    } catch (const CipherError& e) {
      EXPECT_STREQ(e.what(), "Error: not a Hex String");
    }
  }
}

TEST(Hex, DecryptAcceptsLowerCaseAndIgnoresOddLastCharacter) {
  const std::string plain = "site=www.example.com";
  std::string upper = DesEncryptHex(plain, "key");
  std::string lower = upper;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // DesEncryptHex writes upper case, so this check confirms the lowered copy really differs before
  // it is decrypted.
  EXPECT_NE(lower, upper);
  EXPECT_EQ(DesDecryptHex(lower, "key"), plain);
  // The lone last character is never looked at, hex or not.
  for (const char* odd : {"0", "F", "z", "\n", "#"}) {
    EXPECT_EQ(DesDecryptHex(upper + odd, "key"), plain) << odd;
  }
}

TEST(Hex, DecryptRefusesNonHexInAnyPair) {
  std::string hex = DesEncryptHex("abcdefgh12345678", "key");
  // Every position of a pair, also in a pair of an incomplete last block.
  for (std::string bad : {"G" + hex.substr(1), hex.substr(0, 31) + "g", hex + "\r\n", hex + "0Z",
                          hex.substr(0, 10) + " " + hex.substr(11)}) {
    try {
      DesDecryptHex(bad, "key");
      ADD_FAILURE() << "no error for " << bad;
    } catch (const CipherError& e) {
      EXPECT_STREQ(e.what(), "Error: not a Hex String");
    }
  }
}

// ---------------------------------------------------------------- envelope

// The envelope rebuilt from the oracle: first key inside, second key outside.
std::string OracleEnvelope(std::string_view text) {
  // The inner pass encrypts under kFirstKey and hex-encodes; that hex text is then encrypted under
  // kSecondKey and hex-encoded again.
  return ToHex(OpenSslDesEcb(ToHex(OpenSslDesEcb(text, kFirstKey)), kSecondKey));
}

TEST(Envelope, IsTwoDesHexPassesFirstKeyInside) {
  std::mt19937 rng(3);
  for (int i = 0; i < 300; ++i) {
    std::string text = RandomPlain(rng, i % 40);
    // Lengths 0..39. Empty text must give an empty envelope, so it is not compared against the
    // oracle.
    ASSERT_EQ(EnvelopeEncrypt(text), text.empty() ? "" : OracleEnvelope(text)) << i;
  }
  EXPECT_EQ(EnvelopeEncrypt("CheckUser"),
            DesEncryptHex(DesEncryptHex("CheckUser", kFirstKey), kSecondKey));
  // Swapping the keys must give a different result, which fixes which key is inner.
  EXPECT_NE(EnvelopeEncrypt("CheckUser"),
            DesEncryptHex(DesEncryptHex("CheckUser", kSecondKey), kFirstKey));
}

TEST(Envelope, LengthIsFourHexPerPaddedByte) {
  struct Case {
    size_t in, out;
  } cases[] = {{0, 0}, {1, 32}, {5, 32}, {8, 32}, {9, 64}, {16, 64}, {17, 96}, {100, 416}};
  for (const auto& c : cases) {
    std::string hex = EnvelopeEncrypt(std::string(c.in, 'q'));
    EXPECT_EQ(hex.size(), c.out) << c.in;
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << c.in;
  }
  // An empty envelope opens to empty text.
  EXPECT_EQ(EnvelopeDecrypt(""), "");
}

TEST(Envelope, RoundTripsEveryTextNotEndingInZero) {
  // Single characters, exact and one-over block lengths, separators, an inner zero byte, GBK text
  // and high bytes; only texts ending in a zero byte are left out, since encryption refuses them.
  const std::string cases[] = {
      "1",
      "0",
      "admin",
      "12345678",
      "123456789",
      "-1",
      "a[*]b[#]c[*]d",
      std::string("zero\0inside", 11),
      Gbk("百度关键词排名"),
      Gbk("更新完成！") + "[*]" + Gbk("错误"),
      std::string(1, '\xff'),
      std::string(300, '\x80') + "end",
  };
  for (const auto& text : cases) {
    EXPECT_EQ(EnvelopeDecrypt(EnvelopeEncrypt(text)), text) << ToHex(text);
  }
  std::mt19937 rng(11);
  for (int i = 0; i < 500; ++i) {
    std::string text = RandomPlain(rng, 1 + i % 70);
    ASSERT_EQ(EnvelopeDecrypt(EnvelopeEncrypt(text)), text) << i;
  }
}

TEST(Envelope, LowerCaseAndOddLastCharacterDecryptTheSame) {
  const std::string text = Gbk("中文") + " and ASCII";
  std::string hex = EnvelopeEncrypt(text);
  std::string lower = hex;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(EnvelopeDecrypt(lower), text);
  // As with DesDecryptHex, one odd last character is ignored and upper or lower case both open.
  EXPECT_EQ(EnvelopeDecrypt(hex + "x"), text);
  try {
    EnvelopeDecrypt(hex + "\r\n");  // a stray line break is two characters: refused
    ADD_FAILURE();
  } catch (const CipherError& e) {
    EXPECT_STREQ(e.what(), "Error: not a Hex String");
  }
}

TEST(Envelope, TruncatedEnvelopeGivesAPrefixAndNeverThrows) {
  const std::string text = "0123456789abcdefghijklmnopqrstuvwxyz!";
  std::string hex = EnvelopeEncrypt(text);
  // Worked: the 37-byte text pads to 40, whose 80 inner hex characters seal to 160. Each cut keeps
  // only whole outer blocks, and the inner hex they give opens only whole inner blocks. So the
  // result is a prefix made of whole blocks or, at full length, the text itself.
  for (size_t cut = 0; cut <= hex.size(); ++cut) {
    std::string got = EnvelopeDecrypt(hex.substr(0, cut));
    EXPECT_EQ(text.compare(0, got.size(), got), 0) << "cut at " << cut;
    EXPECT_EQ(got.size() % 8 == 0 || got == text, true) << "cut at " << cut;
  }
}

TEST(Envelope, TextUnderOtherKeysDecryptsToBytesWithoutError) {
  std::string foreign = DesEncryptHex(DesEncryptHex("hello", "other1"), "other2");
  // The inner pass meets whatever bytes come out; they are rarely hex. Either a clear
  // cipher error or some text, never anything else.
  try {
    // Two passes under unrelated keys, so the inner pass usually meets bytes that are not hex.
    std::string got = EnvelopeDecrypt(foreign);
    EXPECT_NE(got, "hello");
  } catch (const CipherError& e) {
    EXPECT_STREQ(e.what(), "Error: not a Hex String");
  }
}

TEST(Envelope, EnormousInputs) {
  // Tens of megabytes: a valid envelope round-trips; junk fails with the hex error.
  std::mt19937 rng(5);
  // 6 MiB is already a multiple of 8, so it seals to exactly four hex characters per byte, 24 MiB.
  std::string text = RandomPlain(rng, 6 * 1024 * 1024);
  std::string hex = EnvelopeEncrypt(text);
  ASSERT_EQ(hex.size(), 4 * text.size());
  // EXPECT_TRUE on == keeps gtest from printing megabytes of text on a mismatch.
  EXPECT_TRUE(EnvelopeDecrypt(hex) == text);

  std::string junk(32 * 1024 * 1024, 'A');
  // All 'A' is valid hex; one '?' in the last pair of a 32 MiB input must still raise the error.
  junk[junk.size() - 2] = '?';
  EXPECT_THROW(EnvelopeDecrypt(junk), CipherError);
}

TEST(Envelope, ConcurrentCallsGiveTheSameResultsAsAlone) {
  std::mt19937 rng(9);
  std::vector<std::string> texts;
  // Texts of 1 to 190 bytes; the expected envelopes and hashes are computed on one thread first.
  for (int i = 0; i < 64; ++i) texts.push_back(RandomPlain(rng, 1 + i * 3));
  std::vector<std::string> sealed, hashes;
  for (const auto& t : texts) {
    sealed.push_back(EnvelopeEncrypt(t));
    hashes.push_back(PasswordHash(t));
  }

  constexpr int kThreads = 6;
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int k = 0; k < kThreads; ++k) {
    threads.emplace_back([&, k] {
      for (int round = 0; round < 30; ++round) {
        for (size_t i = 0; i < texts.size(); ++i) {
          // Each thread starts at a different offset, k * 7, so thread 2 begins at text 14 and the
          // threads work on different texts at the same moment.
          size_t j = (i + k * 7) % texts.size();
          // Each thread counts only into its own element of mismatches, so no element is written
          // by two threads.
          if (EnvelopeEncrypt(texts[j]) != sealed[j]) ++mismatches[k];
          if (EnvelopeDecrypt(sealed[j]) != texts[j]) ++mismatches[k];
          if (PasswordHash(texts[j]) != hashes[j]) ++mismatches[k];
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  for (int k = 0; k < kThreads; ++k) EXPECT_EQ(mismatches[k], 0) << "thread " << k;
}

// ---------------------------------------------------------------- MD5

TEST(Md5, Rfc1321TestSuite) {
  struct Case {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "D174AB98D277D9F5A5611C2C9F419D9F"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  // Md5Hex writes upper-case hex, as the table shows.
  for (const auto& c : cases) EXPECT_EQ(Md5Hex(c.text), c.digest) << c.text;
}

TEST(Md5, MatchesOpenSslAcrossBlockBoundaries) {
  std::mt19937 rng(13);
  // Every length around the 55/56/64-byte padding edges, then random ones.
  for (size_t n = 0; n <= 200; ++n) {
    std::string data = RandomBytes(rng, n);
    ASSERT_EQ(Md5Hex(data), OpenSslMd5Hex(data)) << n;
  }
  for (int i = 0; i < 300; ++i) {
    std::string data = RandomBytes(rng, rng() % 5000);
    ASSERT_EQ(Md5Hex(data), OpenSslMd5Hex(data)) << i;
  }
  // 3 MiB is a whole number of 64-byte blocks, so the extra 17 bytes leave a partial last block.
  std::string big = RandomBytes(rng, 3 * 1024 * 1024 + 17);
  EXPECT_EQ(Md5Hex(big), OpenSslMd5Hex(big));
}

TEST(Md5, PasswordHashIsDigestOfUpperCaseDigest) {
  std::string first = Md5Hex("");
  EXPECT_EQ(first, "D41D8CD98F00B204E9800998ECF8427E");
  // Worked: the empty string's digest is the 32 upper-case characters above, and PasswordHash("")
  // is the MD5 of those characters, written again as 32 upper-case hex characters.
  std::string hash = PasswordHash("");
  EXPECT_EQ(hash, OpenSslMd5Hex(first));
  EXPECT_EQ(hash.size(), 32u);
  EXPECT_EQ(hash.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  // Lower-case hex of the first digest would give a different, wrong hash.
  std::string lower = first;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(hash, OpenSslMd5Hex(lower));

  const std::string password = Gbk("密码") + "123";
  // OpenSslMd5Hex writes upper case through ToHex, so nesting it reproduces PasswordHash exactly
  // for GBK input as well.
  EXPECT_EQ(PasswordHash(password), OpenSslMd5Hex(OpenSslMd5Hex(password)));
}

}  // namespace
}  // namespace seo5
