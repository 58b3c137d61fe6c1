// SHA-1, SHA-256 and RC4 throughput against OpenSSL on 16 KiB blocks.
#include "Base/crypt/CptApi.h"
#include "support/BenchCompare.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/rc4.h>
#include <openssl/sha.h>

#include <vector>

namespace {

constexpr size_t kBlock = 16384;

std::vector<uint8_t> Input() {
  std::vector<uint8_t> data(kBlock);
  for (size_t i = 0; i < kBlock; ++i) data[i] = uint8_t(i * 131 + (i >> 7));
  return data;
}

template <typename Body>
void Run(benchmark::State& state, Body body) {
  std::vector<uint8_t> data = Input();
  uint8_t out[32];
  for (auto _ : state) {
    body(data.data(), out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBlock));
}

XQ_BENCH_PAIR(
    "sha1/16k", 0.8,
    [](benchmark::State& s) { Run(s, [](const uint8_t* d, uint8_t* o) { CptHashBuffer(CPT_HASH_SHA1, o, d, kBlock); }); },
    [](benchmark::State& s) { Run(s, [](const uint8_t* d, uint8_t* o) { SHA1(d, kBlock, o); }); });

XQ_BENCH_PAIR(
    "sha256/16k", 0.8,
    [](benchmark::State& s) { Run(s, [](const uint8_t* d, uint8_t* o) { CptHashBuffer(CPT_HASH_SHA256, o, d, kBlock); }); },
    [](benchmark::State& s) { Run(s, [](const uint8_t* d, uint8_t* o) { SHA256(d, kBlock, o); }); });

// One keystream across iterations, as a long enciphered entry would use it.
void Rc4Ours(benchmark::State& state) {
  std::vector<uint8_t> data = Input(), out(kBlock);
  Rc4State rc4;
  Rc4Init(&rc4, 20, data.data());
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

XQ_BENCH_PAIR("rc4/16k", 0.8, Rc4Ours, Rc4OpenSsl);

}  // namespace
