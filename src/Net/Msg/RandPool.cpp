// The random pool: stirred with the clocks and the platform counters, and
// with bytes of the system's random source, which keep the values
// unpredictable (the clocks alone are guessable).
#include "Base/crypt/CptApi.h"
#include "Net/Msg/RandPoolApi.h"
#include "Platform/Exe/ExeThreadApi.h"
#include "Platform/Exe/ExeTimeApi.h"
#include "Platform/Os/OsApi.h"

#include <cstring>

namespace {
// Any fixed start serves; the stirring does the work.
uint32_t s_pool[5] = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A, 0x510E527F};
// The socket thread draws secrets while the game context draws nonces.
OsCritSec s_poolLock = OS_CRITSEC_STATIC_INIT;

uint32_t Rotl1(uint32_t v) { return v << 1 | v >> 31; }

// A memset of a local about to go out of scope may be dropped by the
// optimiser; the stores through volatile stay.
void Wipe(void* data, size_t size) {
  volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
  while (size--) *p++ = 0;
}
}  // namespace

void RandPoolFill(size_t size, void* buffer) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  OsLockScope lock(&s_poolLock);
  uint8_t* pool = reinterpret_cast<uint8_t*>(s_pool);
  const size_t steps = size > RAND_POOL_SIZE ? size : RAND_POOL_SIZE;
  if (size)
    for (size_t i = 0; i < steps; ++i) pool[i % RAND_POOL_SIZE] ^= out[i % size];
  uint8_t fresh[RAND_POOL_SIZE];
  if (OsGetRandomBytes(fresh, sizeof(fresh)))
    for (size_t i = 0; i < RAND_POOL_SIZE; ++i) pool[i] ^= fresh[i];
  Wipe(fresh, sizeof(fresh));
  s_pool[0] ^= ExeTimeGetMs();
  s_pool[1] ^= Rotl1(s_pool[0]);
  s_pool[2] ^= static_cast<uint32_t>(ExeTimeGetFileTime());
  s_pool[3] ^= Rotl1(s_pool[0]);
  s_pool[0] ^= ExeGetCounter(5);
  s_pool[1] ^= Rotl1(s_pool[0]);
  s_pool[2] ^= ExeGetCounter(4);
  s_pool[3] ^= Rotl1(s_pool[0]);
  uint8_t h[RAND_POOL_SIZE];
  CptHashBuffer(CPT_HASH_SHA1, h, pool, RAND_POOL_SIZE);
  if (size)
    for (size_t i = 0; i < steps; ++i) out[i % size] ^= h[i % RAND_POOL_SIZE];
  for (size_t i = 0; i < RAND_POOL_SIZE; ++i) pool[i] ^= h[i];
  Wipe(h, sizeof(h));
}

void RandPoolUint(void* buffer4) { RandPoolFill(4, buffer4); }

void RandPoolTestGetState(uint8_t state[RAND_POOL_SIZE]) {
  OsLockScope lock(&s_poolLock);
  std::memcpy(state, s_pool, RAND_POOL_SIZE);
}

void RandPoolTestSetState(const uint8_t state[RAND_POOL_SIZE]) {
  OsLockScope lock(&s_poolLock);
  std::memcpy(s_pool, state, RAND_POOL_SIZE);
}
