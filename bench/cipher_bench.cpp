// Our DES, envelope and MD5 against OpenSSL on the same buffers, in the same run.
// At the end the ratios our time / OpenSSL time are printed (below 1: ours is faster).
//
// The OpenSSL side does the same work as ours: key set-up per call, a fresh output
// string, hex text for the envelope.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/des.h>
#pragma GCC diagnostic pop

#include "service/cipher.h"
#include "text/hex.h"
#include "service/des.h"

namespace {

constexpr char kKey[] = "Qm7#vK2!pX9&zL";
constexpr char kSecondKey[] = "h4Tn!w8*Rb3^yE";

// Seeded with the size, so each size yields the same bytes on every run and both sides of a pair
// get identical input; rng() % 255 gives 0..254, shifted to 1..255.
std::string Buffer(size_t size) {
  std::mt19937 rng(static_cast<unsigned>(size));
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(rng() % 255 + 1);  // never a zero byte
  return s;
}

// ---------------------------------------------------------------- OpenSSL peers

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
std::string OpenSslDesEcb(std::string_view plain, std::string_view key) {
  // Only the first 8 key bytes are used, and a shorter key is padded with zero bytes.
  DES_cblock key_block = {};
  for (size_t i = 0; i < 8 && i < key.size(); ++i)
    key_block[i] = static_cast<unsigned char>(key[i]);
  DES_key_schedule schedule;
  DES_set_key_unchecked(&key_block, &schedule);
  // Rounded up to whole 8-byte blocks with a zero-filled tail: 32 bytes stay 32, 33 become 40, and
  // empty input gives empty output.
  std::string out((plain.size() + 7) / 8 * 8, '\0');
  std::memcpy(out.data(), plain.data(), plain.size());
  // Each block is encrypted in place on its own, with no chaining between blocks.
  for (size_t i = 0; i < out.size(); i += 8) {
    auto* block = reinterpret_cast<DES_cblock*>(out.data() + i);
    DES_ecb_encrypt(block, block, &schedule, DES_ENCRYPT);
  }
  return out;
}

// Encrypts `blocks` consecutive 8-byte blocks in place with a schedule set up by the caller, so
// the timed loop holds no key set-up.
void OpenSslBlocks(DES_key_schedule& schedule, unsigned char* data, size_t blocks) {
  for (size_t i = 0; i < blocks; ++i) {
    auto* block = reinterpret_cast<DES_cblock*>(data + 8 * i);
    DES_ecb_encrypt(block, block, &schedule, DES_ENCRYPT);
  }
}
#pragma GCC diagnostic pop

std::string Hex(std::string_view bytes) { return seo5::ToHex(bytes, seo5::HexCase::kUpper); }

std::string OpenSslEnvelope(std::string_view text) {
  // Encrypts with the first key, hexes the result, encrypts that hex text with the second key and
  // hexes again: 32 bytes become 64 hex characters, then 64 bytes and 128 characters.
  return Hex(OpenSslDesEcb(Hex(OpenSslDesEcb(text, kKey)), kSecondKey));
}

std::string OpenSslMd5Hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // EVP_Digest stores the digest length in `size` (16 for MD5), so the hex text is 32 characters.
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
  return Hex(std::string_view(reinterpret_cast<char*>(digest), size));
}

// ---------------------------------------------------------------- benchmarks

void SetBytes(benchmark::State& state, size_t size) {
  // Gives the library the bytes handled per run, so it can report throughput beside the time.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_Ours_DesEcb_1KiB(benchmark::State& state) {
  std::string plain = Buffer(1024);
  for (auto _ : state) benchmark::DoNotOptimize(seo5::DesEncryptString(plain, kKey));
  SetBytes(state, plain.size());
}
void BM_OpenSsl_DesEcb_1KiB(benchmark::State& state) {
  std::string plain = Buffer(1024);
  for (auto _ : state) benchmark::DoNotOptimize(OpenSslDesEcb(plain, kKey));
  SetBytes(state, plain.size());
}

// The bare block function, key set-up and allocation left out.
void BM_Ours_DesBlocks_1KiB(benchmark::State& state) {
  std::string data = Buffer(1024);
  auto keys = seo5::des::MakeRoundKeys(reinterpret_cast<const unsigned char*>(kKey),
                                       seo5::des::Direction::kEncrypt);
  for (auto _ : state) {
    // 1024 bytes make 128 blocks; ClobberMemory keeps the in-place writes from being optimised
    // away, since the result is never read.
    seo5::des::CryptBlocks(keys, reinterpret_cast<unsigned char*>(data.data()), data.size() / 8);
    benchmark::ClobberMemory();
  }
  SetBytes(state, data.size());
}
void BM_OpenSsl_DesBlocks_1KiB(benchmark::State& state) {
  std::string data = Buffer(1024);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  DES_cblock key_block;
  // The same first 8 key bytes that OpenSslDesEcb takes.
  std::memcpy(key_block, kKey, 8);
  DES_key_schedule schedule;
  DES_set_key_unchecked(&key_block, &schedule);
#pragma GCC diagnostic pop
  for (auto _ : state) {
    OpenSslBlocks(schedule, reinterpret_cast<unsigned char*>(data.data()), data.size() / 8);
    benchmark::ClobberMemory();
  }
  SetBytes(state, data.size());
}

void BM_Ours_Envelope_32B(benchmark::State& state) {
  std::string text = Buffer(32);
  for (auto _ : state) benchmark::DoNotOptimize(seo5::EnvelopeEncrypt(text));
  SetBytes(state, text.size());
}
void BM_OpenSsl_Envelope_32B(benchmark::State& state) {
  std::string text = Buffer(32);
  for (auto _ : state) benchmark::DoNotOptimize(OpenSslEnvelope(text));
  SetBytes(state, text.size());
}

void BM_Ours_EnvelopeDecrypt_32B(benchmark::State& state) {
  // Encrypted once outside the loop so only decryption is timed; the bytes counted are the 32
  // plain bytes, not the longer hex text.
  std::string hex = seo5::EnvelopeEncrypt(Buffer(32));
  for (auto _ : state) benchmark::DoNotOptimize(seo5::EnvelopeDecrypt(hex));
  SetBytes(state, 32);
}

void BM_Ours_Envelope_64KiB(benchmark::State& state) {
  std::string text = Buffer(64 * 1024);
  for (auto _ : state) benchmark::DoNotOptimize(seo5::EnvelopeEncrypt(text));
  SetBytes(state, text.size());
}
void BM_OpenSsl_Envelope_64KiB(benchmark::State& state) {
  std::string text = Buffer(64 * 1024);
  for (auto _ : state) benchmark::DoNotOptimize(OpenSslEnvelope(text));
  SetBytes(state, text.size());
}

// There is no OpenSSL peer for the decrypt benchmarks, so main prints no ratio for them.
void BM_Ours_EnvelopeDecrypt_64KiB(benchmark::State& state) {
  std::string hex = seo5::EnvelopeEncrypt(Buffer(64 * 1024));
  for (auto _ : state) benchmark::DoNotOptimize(seo5::EnvelopeDecrypt(hex));
  SetBytes(state, 64 * 1024);
}

void BM_Ours_Md5_1KiB(benchmark::State& state) {
  std::string text = Buffer(1024);
  for (auto _ : state) benchmark::DoNotOptimize(seo5::Md5Hex(text));
  SetBytes(state, text.size());
}
void BM_OpenSsl_Md5_1KiB(benchmark::State& state) {
  std::string text = Buffer(1024);
  for (auto _ : state) benchmark::DoNotOptimize(OpenSslMd5Hex(text));
  SetBytes(state, text.size());
}

BENCHMARK(BM_Ours_DesEcb_1KiB);
BENCHMARK(BM_OpenSsl_DesEcb_1KiB);
BENCHMARK(BM_Ours_DesBlocks_1KiB);
BENCHMARK(BM_OpenSsl_DesBlocks_1KiB);
BENCHMARK(BM_Ours_Envelope_32B);
BENCHMARK(BM_OpenSsl_Envelope_32B);
BENCHMARK(BM_Ours_EnvelopeDecrypt_32B);
BENCHMARK(BM_Ours_Envelope_64KiB);
BENCHMARK(BM_OpenSsl_Envelope_64KiB);
BENCHMARK(BM_Ours_EnvelopeDecrypt_64KiB);
BENCHMARK(BM_Ours_Md5_1KiB);
BENCHMARK(BM_OpenSsl_Md5_1KiB);

// Shows every run as usual and keeps the time per iteration of each benchmark by name.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      // Aggregate rows and failed runs are skipped; with repetitions the map keeps whichever
      // iteration run of that name came last.
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      // CPU time: the machine may be busy with other work, which real time would count.
      times[run.benchmark_name()] = run.GetAdjustedCPUTime();
      units[run.benchmark_name()] = run.time_unit;
    }
    // Printing is still left to the base class, so the console output is the usual one.
    ConsoleReporter::ReportRuns(runs);
  }

  double Nanoseconds(const std::string& name) const {
    auto it = times.find(name);
    // A name that never ran reads as 0, which PrintRatio takes as absent.
    if (it == times.end()) return 0;
    // Converts from the run's own unit to nanoseconds: 2.5 in microseconds has multiplier 1e6, so
    // 2.5 × 1e9 / 1e6 = 2500 ns.
    return it->second * 1e9 / benchmark::GetTimeUnitMultiplier(units.at(name));
  }

 private:
  std::map<std::string, double> times;
  std::map<std::string, benchmark::TimeUnit> units;
};

void PrintRatio(const CollectingReporter& r, const char* what, const std::string& ours,
                const std::string& theirs) {
  double a = r.Nanoseconds(ours), b = r.Nanoseconds(theirs);
  if (a <= 0 || b <= 0) return;  // filtered out
  // The ratio is ours over theirs: 1200 ns against 800 ns prints 1.50.
  std::printf("%-26s ours %10.1f ns  OpenSSL %10.1f ns  ratio %.2f\n", what, a, b, a / b);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Unknown flags end the program with 1 before anything runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CollectingReporter reporter;
  // The reporter has to be handed in here; otherwise its maps stay empty and every ratio line is
  // skipped.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  // The ratios come only from the reporter's stored times, so they can still be printed after
  // Shutdown.
  std::printf("\nour time / OpenSSL time (below 1.00: ours is faster)\n");
  PrintRatio(reporter, "DES-ECB 1 KiB (string)", "BM_Ours_DesEcb_1KiB", "BM_OpenSsl_DesEcb_1KiB");
  PrintRatio(reporter, "DES blocks 1 KiB (bare)", "BM_Ours_DesBlocks_1KiB",
             "BM_OpenSsl_DesBlocks_1KiB");
  PrintRatio(reporter, "envelope 32 B", "BM_Ours_Envelope_32B", "BM_OpenSsl_Envelope_32B");
  PrintRatio(reporter, "envelope 64 KiB", "BM_Ours_Envelope_64KiB", "BM_OpenSsl_Envelope_64KiB");
  PrintRatio(reporter, "MD5 1 KiB", "BM_Ours_Md5_1KiB", "BM_OpenSsl_Md5_1KiB");
  return 0;
}
