#pragma once
// Sound for the world-state tests: the recording output devices of
// tests/support/sound in the sound system's device slots while it lives (the
// other modules of sound stay as they are); Start runs the sound system's
// start on them. Everything is stopped and put back afterwards.
#include "Engine/Sound/SndApi.h"
#include "support/sound/RecordingSndDevice.h"

#include <string>
#include <vector>

class WsSound {
 public:
  WsSound() : saved_(*SndGetHooks()) {
    RecordingSndReset();
    SndGetHooks()->fmodDevice = [] { return RecordingSndDevice(RecordingSndKind::First); };
    SndGetHooks()->dsoundDevice = [] { return RecordingSndDevice(RecordingSndKind::Second); };
  }
  ~WsSound() {
    if (started_) SndTestReset();
    RecordingSndReset();
    *SndGetHooks() = saved_;
  }
  WsSound(const WsSound&) = delete;
  WsSound& operator=(const WsSound&) = delete;

  // Starts from the sound system's defaults, whatever an earlier test set.
  void Start(uint32_t seed = 1) {
    started_ = true;
    SndTestReset();
    SndInit(seed);
  }
  // Both devices' operations in call order ("first.Init(...)").
  static const std::vector<std::string>& Log() { return RecordingSndLog(); }

 private:
  SndHooks saved_;
  bool started_ = false;
};
