#pragma once
// The process-wide random pool: connection secrets, nonces and encryption
// seeds. Safe to call from any thread.
#include "Base/rtl/BaseTypesApi.h"

constexpr size_t RAND_POOL_SIZE = 20;

// Mixes the buffer's bytes into the pool and replaces them with random bytes.
void RandPoolFill(size_t size, void* buffer);
void RandPoolUint(void* buffer4);

// Test seams: the pool's state.
void RandPoolTestGetState(uint8_t state[RAND_POOL_SIZE]);
void RandPoolTestSetState(const uint8_t state[RAND_POOL_SIZE]);
