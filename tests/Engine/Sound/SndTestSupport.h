/*
 * Tests derive from SndTest, which swaps the global sound hook table for one whose action slots
 * append to the same log the recording devices use, so hook and device calls can be checked as one
 * ordered list. Slots that answer a question read their result from Counts(), which a test may
 * change at any point in its body. Step() drives the sound front through time, and Ops() and
 * LogLines() give back what happened.
 */
#pragma once
// The sound front under test: a fake clock, the two recording devices in the
// factory slots, every other hook slot recording its call into the devices'
// log as "hook.<slot>", and a log capture. Everything is put back afterwards.
#include "Base/rtl/LogApi.h"
#include "Engine/Sound/SndApi.h"
#include "support/fakes/FakeClock.h"
#include "support/sound/RecordingSndDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace sndtest {

inline void Note(const char* what) { RecordingSndLog().push_back(std::string("hook.") + what); }

struct HookCounts {
  uint32_t playing = 0;
  uint32_t streams = 0;
  uint32_t waiting = 0;
  uint32_t pending = 0;
  int decodeStarts = 1;  // what decodeThreadStart answers
  std::vector<std::pair<uint32_t, uint32_t>> pluginParams;
};
// One instance shared by all hooks: the lambdas in RecordingHooks() capture nothing, so their
// answers have to live outside them. SetUp puts the defaults back for each test.
inline HookCounts& Counts() {
  static HookCounts c;
  return c;
}

inline SndHooks RecordingHooks() {
  // Value-initialised, so a slot not assigned below stays empty.
  SndHooks h{};
  h.reapDecodes = [] { Note("reap"); };
  h.playListStep = [] { Note("playList"); };
  h.cacheStep = [] { Note("cache"); };
  h.timedScriptStep = [] { Note("timedScripts"); };
  h.reverbUpdate = [] { Note("reverbUpdate"); };
  h.voicePass3d = [] { Note("voicePass3d"); };
  h.envelopeStep = [] { Note("envelopes"); };
  h.occlusionFrame = [] { Note("occlusion"); };
  h.reverbStep = [] { Note("reverbStep"); };
  h.musicUpdate = [] { Note("music"); };
  h.cacheEvict = [] { Note("evict"); };
  h.categoriesUpdate = [] { Note("limits"); };
  h.reapplyCategory = [](uint32_t i) { Note(("category" + std::to_string(i)).c_str()); };
  h.reapplyMusic = [] { Note("musicVolume"); };
  h.reapplyAll = [] { Note("allVolumes"); };
  h.scriptSeedRandom = [](uint32_t) { Note("seed"); };
  h.setCacheBudget = [] { Note("budget"); };
  h.decodeThreadStart = [] {
    // Noted before the answer is given, so a start that is made to fail through decodeStarts still
    // shows in the log.
    Note("decodeStart");
    return Counts().decodeStarts;
  };
  h.decodeThreadStop = [] { Note("decodeStop"); };
  h.destroyInstances = [] { Note("instances"); };
  h.destroyMusic = [] { Note("musicDestroy"); };
  h.cachePurge = [] { Note("cachePurge"); };
  h.cacheDestroy = [] { Note("cacheDestroy"); };
  h.destroyQueues = [] { Note("queues"); };
  h.reverbFreePresets = [] { Note("reverbFree"); };
  h.categoriesDestroyAll = [] { Note("categoriesDestroy"); };
  h.reverbSetOff = [] { Note("reverbOff"); };
  // The four count queries leave no note, so they do not disturb the order of the recorded
  // actions.
  h.playingSounds = [] { return Counts().playing; };
  h.playingStreams = [] { return Counts().streams; };
  h.waitingScripts = [] { return Counts().waiting; };
  h.pendingDecodes = [] { return Counts().pending; };
  h.musicPluginParam = [](uint32_t id, uint32_t v) { Counts().pluginParams.push_back({id, v}); };
  h.fmodDevice = [] { return RecordingSndDevice(RecordingSndKind::First); };
  h.dsoundDevice = [] { return RecordingSndDevice(RecordingSndKind::Second); };
  return h;
}

// 16-bit PCM with `channels` at `rate`.
inline SndWaveFormat PcmFormat(uint16_t channels, uint32_t rate) {
  // Stereo at 44,100 gives 44100 * 2 * 2 = 176,400 bytes a second and 4 bytes a sample frame.
  return SndWaveFormat{1, channels, rate, rate * channels * 2u, uint16_t(channels * 2), 16, 0};
}

inline std::string Narrow(const wchar* s) {
  std::string out;
  // Each character is cut to a char, so only ASCII text survives unchanged; `s` must not be null.
  for (; *s; ++s) out += char(*s);
  return out;
}

class SndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_saved = *SndGetHooks();
    *SndGetHooks() = RecordingHooks();
    Counts() = HookCounts{};
    // Runs with the recording hooks already in place; the device reset and the log capture follow,
    // so the test body starts after all of this.
    SndTestReset();
    RecordingSndReset();
    m_capture = LogCaptureBegin(0);
  }
  void TearDown() override {
    LogCaptureEnd(m_capture);
    // Still under the recording hooks; the saved table returns last.
    SndTestReset();
    RecordingSndReset();
    *SndGetHooks() = m_saved;
  }

  std::vector<std::string> LogLines() {
    // Nothing here rewinds the capture, so keep the returned vector when checking several lines.
    std::vector<std::string> lines;
    int level;
    while (const wchar* text = LogCaptureNext(m_capture, &level)) lines.push_back(Narrow(text));
    return lines;
  }
  bool Logged(const std::string& text) {
    std::vector<std::string> lines = LogLines();
    // Matches a whole line, not a part of one.
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }
  // The record without queries and per-frame noise.
  static std::vector<std::string> Ops() {
    return RecordingSndLogWithout({"GetName", "GetVendor", "Get2dHardwareVoices",
                                   "Get3dHardwareVoices", "GetReverbLevel", "HasFailed"});
  }
  void Step(uint32_t ms) {
    // The clock moves first, so the update sees the new time.
    m_clock.Advance(ms);
    SndUpdate();
  }
  static SndDevice* First() { return RecordingSndDevice(RecordingSndKind::First); }
  static SndDevice* Second() { return RecordingSndDevice(RecordingSndKind::Second); }

  FakeClock m_clock;
  SndHooks m_saved{};
  LogCapture* m_capture = nullptr;
};

}  // namespace sndtest
