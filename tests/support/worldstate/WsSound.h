#pragma once
// Sound for the world-state tests: the recording output devices of
// tests/support/sound in the sound system's device slots while it lives (the
// other modules of sound stay as they are); Start runs the sound system's
// start on them. Everything is stopped and put back afterwards.
#include "Base/rtl/FileApi.h"
#include "Engine/Sound/SndApi.h"
#include "Engine/Sound/SndCacheApi.h"
#include "support/sound/RecordingSndDevice.h"

#include <unistd.h>

#include <chrono>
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
  // Sounds the recording devices were asked to play.
  static size_t Plays() {
    size_t n = 0;
    for (const std::string& line : Log()) n += line.find(".Play(") != std::string::npos;
    return n;
  }
  // Runs `frame` until the devices were asked to play `count` sounds in all;
  // false after 30 s. A sound plays once its decode thread is done with it,
  // which on a loaded machine takes more than a few frames.
  template <class Frame>
  static bool AwaitPlays(size_t count, Frame frame) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Plays() < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      frame();
      if (Plays() < count) usleep(1000);
    }
    return true;
  }

 private:
  SndHooks saved_;
  bool started_ = false;
};
