// Sound filters and the level follower.
#include "Engine/Sound/SndFilterApi.h"

#include "Base/rtl/AssertApi.h"

#include <cstdlib>

// Turns decoded 16-bit samples into a ring of smoothed loudness values and lets the play side walk
// that ring, with functions to create, share and destroy chains of such filters. Init must run
// first, since it allocates the ring and sets the window length. Process then writes one slot per
// full window, and Read hands out the slot at readIndex and moves on, at most as far as
// writeIndex.
SndFilter::~SndFilter() = default;

void SndFilter::Init(const SndWaveFormat* fmt, uint32_t slots) {
  EDASSERTMSG(fmt, "SndFilter: no format");
  format = *fmt;
  ringSize = slots;
  steps = SndGetNowMs();
}

void SndFilter::Read(float*) {}
void SndFilter::Process(const int16_t*, uint32_t) {}
void SndFilter::Reset() {}

// ---- Level follower ----------------------------------------------------------------------

SndLevelFilter::~SndLevelFilter() { delete[] ring; }

void SndLevelFilter::Init(const SndWaveFormat* fmt, uint32_t slots) {
  // A ring of no slots would have nowhere to put a window's level.
  SndFilter::Init(fmt, slots ? slots : 1);
  // Needs the new ringSize, which the base Init has just stored.
  Reset();
  delete[] ring;
  ring = new float[ringSize]();
  writeIndex = 0;
  windowCount = 0;
  peak = 0.0f;
  level = 0.0f;
  rate = 0.0f;
  hasData = false;
  windowLength = format.samplesPerSec / 1000;
}

void SndLevelFilter::Reset() {
  readIndex = kReadStart;
  // A ring shorter than the start index starts reading where the index
  // falls within it.
  if (ringSize && readIndex >= ringSize) readIndex %= ringSize;
}

void SndLevelFilter::Process(const int16_t* samples, uint32_t bytes) {
  if (!ring) return;  // never initialised: nothing to keep the levels in
  uint32_t count = bytes / 2;
  for (uint32_t i = 0; i < count; ++i) {
    // Tested before the sample is counted, so a window filled by the last sample of a buffer is
    // closed by the next call.
    if (windowCount == windowLength) {
      // The change in rate is limited, so level follows peak smoothly. From rest with a peak of
      // 32768, d would be 0.9 but is cut to 0.00009: level is 0.00009 after one window and 0.00027
      // after two, as rate has doubled.
      float d = peak * kPeakScale - level - rate;
      if (d < kMaxFall) d = kMaxFall;
      if (d > kMaxRise) d = kMaxRise;
      rate += d;
      level += rate;
      if (level < 0.0f) {
        level = 0.0f;
        rate = 0.0f;
      } else if (level > kMaxLevel) {
        level = kMaxLevel;
        rate = 0.0f;
      }
      ring[writeIndex] = level;
      writeIndex = (writeIndex + 1) % ringSize;
      windowCount = 0;
      peak = 0.0f;
    }
    // Widened first, because the absolute value of -32768 does not fit 16 bits.
    float s = static_cast<float>(std::abs(static_cast<int32_t>(samples[i])));
    if (s > peak) peak = s;
    ++windowCount;
  }
  hasData = true;
}

void SndLevelFilter::Read(float* out) {
  if (steps == 0 || !hasData || !ring) {
    *out = level;
    return;
  }
  if (readIndex == writeIndex) {
    *out = 0.0f;
    return;
  }
  *out = ring[readIndex];
  for (uint32_t i = 0; i < steps && readIndex != writeIndex; ++i) {
    readIndex = (readIndex + 1) % ringSize;
  }
}

// ---- Creation, references and chains ---------------------------------------------------------

SndFilter* SndFilterCreate(const void* source) {
  EDASSERTMSG(!source, "SndFilterCreate: a level filter takes no source");
  SndFilter* f = new SndLevelFilter();
  f->refCount.store(1, std::memory_order_relaxed);
  return f;
}

namespace {

SndFilter* LastOf(SndFilter* f) {
  while (f->next) f = f->next;
  return f;
}

}  // namespace

void SndFilterAddRef(SndFilter* filter) {
  EDASSERT(filter);
  LastOf(filter)->refCount.fetch_add(1, std::memory_order_relaxed);
}

void SndFilterRelease(SndFilter* filter) {
  EDASSERT(filter);
  SndFilter* last = LastOf(filter);
  int32_t before = last->refCount.load(std::memory_order_relaxed);
  EDASSERTMSG(before > 0, "SndFilterRelease: no reference left");
  // Acquire-release order makes the other holders' writes visible before the chain is deleted.
  if (last->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  while (filter) {
    SndFilter* next = filter->next;
    delete filter;
    filter = next;
  }
}

void SndFilterChainReset(SndFilter* filter) {
  for (; filter; filter = filter->next) filter->Reset();
}

void SndFilterChainProcess(SndFilter* filter, const int16_t* samples, uint32_t bytes) {
  for (; filter; filter = filter->next) filter->Process(samples, bytes);
}

void SndFilterChainSetSteps(SndFilter* filter, uint32_t ms) {
  for (; filter; filter = filter->next) filter->steps = ms;
}

uint32_t SndFilterRingSizeFor(const SndWaveFormat* format, uint32_t bytes) {
  uint32_t window = format->samplesPerSec / 1000;
  if (window == 0) window = 1;
  // At 44100 Hz a window is 44 samples, so 88200 bytes are 44100 samples and need 1002 + 1 slots.
  uint64_t slots = uint64_t{bytes} / 2 / window + 1;
  return slots > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(slots);
}
