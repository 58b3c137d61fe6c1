#pragma once
// Sound filters: objects that watch the 16-bit PCM a decode produces and
// give the play side one value per read. Filters form chains (each applies
// an operation and passes it on to `next`) and are reference counted; the
// count lives on the chain's last filter. The one kind is the level
// follower, whose value is a smoothed loudness (0 to 0.4) per window of one
// millisecond of samples, kept in a ring that reads walk in step with play.
//
// The decode thread calls Process and the game thread calls Read on the same
// filter; the owner keeps the two apart (no lock here).
#include "Engine/Sound/SndApi.h"

#include <atomic>
#include <cstdint>

class SndFilter {
 public:
  SndFilter() = default;
  SndFilter(const SndFilter&) = delete;
  SndFilter& operator=(const SndFilter&) = delete;

  // Virtual operations in their fixed order.
  virtual ~SndFilter();
  // Copies the format (null is a programming error), keeps the ring size and
  // sets the steps to the sound clock now.
  virtual void Init(const SndWaveFormat* format, uint32_t ringSize);
  virtual void Read(float* level);
  virtual void Process(const int16_t* samples, uint32_t bytes);
  virtual void Reset();

  std::atomic<int32_t> refCount{0};
  SndWaveFormat format{};
  uint32_t ringSize = 0;
  uint32_t steps = 0;  // slots one read may advance
  SndFilter* next = nullptr;
};

class SndLevelFilter final : public SndFilter {
 public:
  static constexpr uint32_t kReadStart = 200;
  static constexpr float kPeakScale = 2.7465820e-05f;  // 32,768 maps to 0.9
  static constexpr float kMaxRise = 9.0e-05f;
  static constexpr float kMaxFall = -4.0e-05f;
  static constexpr float kMaxLevel = 0.4f;

  ~SndLevelFilter() override;
  void Init(const SndWaveFormat* format, uint32_t ringSize) override;
  void Read(float* level) override;
  void Process(const int16_t* samples, uint32_t bytes) override;
  void Reset() override;

  float* ring = nullptr;
  uint32_t readIndex = kReadStart;
  uint32_t writeIndex = 0;
  uint32_t windowLength = 0;
  uint32_t windowCount = 0;
  float peak = 0.0f;
  float level = 0.0f;
  float rate = 0.0f;
  bool hasData = false;
};

// A level filter with one reference. `source` must be null.
SndFilter* SndFilterCreate(const void* source = nullptr);
// Add or drop a reference on the chain's last filter; the last release
// destroys the chain. A release at a count of 0 is a programming error.
void SndFilterAddRef(SndFilter* filter);
void SndFilterRelease(SndFilter* filter);
// Apply to the filter and then to every next filter of its chain.
void SndFilterChainReset(SndFilter* filter);
void SndFilterChainProcess(SndFilter* filter, const int16_t* samples, uint32_t bytes);
void SndFilterChainSetSteps(SndFilter* filter, uint32_t ms);
// The ring size for a buffer of `bytes` PCM bytes in `format`: one slot per
// window the buffer can hold, at least one.
uint32_t SndFilterRingSizeFor(const SndWaveFormat* format, uint32_t bytes);
