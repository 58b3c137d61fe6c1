#pragma once
// Sound for the world-state tests: the recording output devices of
// tests/support/sound in the sound system's device slots while it lives (the
// other modules of sound stay as they are); Start runs the sound system's
// start on them. Everything is stopped and put back afterwards.
#include "Base/rtl/FileApi.h"
#include "Engine/Sound/SndApi.h"
#include "Engine/Sound/SndCacheApi.h"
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
  // Whether the archive file was played as a sound since Start or Forget:
  // playing leaves its entry in the sound cache (UiPlaySound's flags select
  // entry kind 0).
  static bool Played(uint32_t file, uint32_t flags = 0) {
    wchar name[FILE_NAME_CHARS];
    FileIdToName(file, name);
    return SndCacheFind(name, flags) != nullptr;
  }
  static void Forget() { SndCachePurge(); }

 private:
  SndHooks saved_;
  bool started_ = false;
};
