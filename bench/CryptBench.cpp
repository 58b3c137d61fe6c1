// SHA-1, SHA-256 and RC4 throughput against OpenSSL on 16 KiB blocks.
#include "Base/crypt/CptApi.h"
#include "support/BenchCompare.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/rc4.h>
#include <openssl/sha.h>

#include <cstring>
#include <vector>

namespace {

constexpr size_t kBlock = 16384;

std::vector<uint8_t> Input() {
  std::vector<uint8_t> data(kBlock);
  for (size_t i = 0; i < kBlock; ++i) data[i] = uint8_t(i * 131 + (i >> 7));
  return data;
}

// Runs a digest body; with `want`, the last digest must equal it, so that a
// fast wrong digest does not read as a fast one.
template <typename Body>
void Run(benchmark::State& state, Body body, const uint8_t* want = nullptr, size_t wantSize = 0) {
  std::vector<uint8_t> data = Input();
  uint8_t out[32];
  for (auto _ : state) {
    body(data.data(), out);
    benchmark::DoNotOptimize(out);
  }
  if (want && memcmp(out, want, wantSize) != 0) state.SkipWithError("digest differs from OpenSSL's");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBlock));
}

void Sha1Ours(benchmark::State& state) {
  uint8_t want[SHA1_DIGEST_SIZE];
  SHA1(Input().data(), kBlock, want);
  Sha1SwapWords(want);  // ours is in the peers' word order
  Run(state, [](const uint8_t* d, uint8_t* o) { CptHashBuffer(CPT_HASH_SHA1, o, d, kBlock); }, want, sizeof want);
}

void Sha256Ours(benchmark::State& state) {
  uint8_t want[SHA256_DIGEST_SIZE];
  SHA256(Input().data(), kBlock, want);
  Run(state, [](const uint8_t* d, uint8_t* o) { CptHashBuffer(CPT_HASH_SHA256, o, d, kBlock); }, want, sizeof want);
}

XQ_BENCH_PAIR("sha1/16k", 0.8, Sha1Ours,
              [](benchmark::State& s) { Run(s, [](const uint8_t* d, uint8_t* o) { SHA1(d, kBlock, o); }); });

XQ_BENCH_PAIR("sha256/16k", 0.8, Sha256Ours,
              [](benchmark::State& s) { Run(s, [](const uint8_t* d, uint8_t* o) { SHA256(d, kBlock, o); }); });

// One keystream across iterations, as a long enciphered entry would use it.
void Rc4Ours(benchmark::State& state) {
  std::vector<uint8_t> data = Input(), out(kBlock);
  Rc4State rc4;
  Rc4Init(&rc4, 20, data.data());
  {
    // The first block against OpenSSL's, on copies of the states.
    Rc4State check = rc4;
    RC4_KEY key;
    RC4_set_key(&key, 20, data.data());
    std::vector<uint8_t> want(kBlock);
    RC4(&key, kBlock, data.data(), want.data());
    Rc4Process(&check, out.data(), kBlock, data.data());
    if (out != want) {
      state.SkipWithError("keystream differs from OpenSSL's");
      return;
    }
  }
  for (auto _ : state) {
    Rc4Process(&rc4, out.data(), kBlock, data.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBlock));
}

void Rc4OpenSsl(benchmark::State& state) {
  std::vector<uint8_t> data = Input(), out(kBlock);
  RC4_KEY key;
  RC4_set_key(&key, 20, data.data());
  for (auto _ : state) {
    RC4(&key, kBlock, data.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBlock));
}

XQ_BENCH_PAIR("rc4/16k", 0.8, Rc4Ours, Rc4OpenSsl, 3);

}  // namespace
