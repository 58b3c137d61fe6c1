/*
 * Runs the preferences in a test with no outside system behind them. The fixture resets the
 * module, installs the fake host, loads, and then clears what loading recorded, so a test sees
 * just its own effects. The host entries are lambdas without captures that find the fake through
 * one shared pointer, so a single fake is active at a time, and fields changed by a test count
 * from the next call on. Saves happen when Advance moves the clock to a timer's due time.
 */
#pragma once
// A stand-in for everything the preferences call outside themselves: a fake
// clock whose timers fire as it advances, and recorders for broadcasts, key
// maps and handed-on blocks.
#include "Platform/Pr/ParamApi.h"
#include "Platform/Pr/PrApi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

struct PrFakeHost {
  struct Timer {
    EvtHandlerFn proc;
    uintptr_t user;
    uint32_t due;
  };
  struct Msg {
    uint32_t msg;
    uintptr_t a, b;
  };
  uint32_t now = 0xFFFFF000u;  // near a wrap, like the real clock
  std::vector<Timer> timers;
  bool playback = false;
  std::vector<Msg> msgs;
  std::vector<std::vector<uint8_t>> accountSaves, characterSaves;
  // Index 0 is for account saves, 1 for character saves; entries run parallel to the saved blocks.
  std::vector<uint32_t> saveTimes[2];
  int keyMapInstalls = 0;
  uint32_t defaultKeyMap[PR_KEYMAP_WORDS] = {};
  uint32_t caps = 0x808100;
  uint64_t videoMemory = 256ull << 20;
  uint64_t options[32] = {};
  uint32_t territory = 0;
  uint32_t userLanguage = 3;

  static PrFakeHost*& Current() {
    static PrFakeHost* host;
    return host;
  }

  void Install() {
    Current() = this;
    for (uint32_t i = 0; i < PR_KEYMAP_WORDS; ++i) defaultKeyMap[i] = i;  // key to itself
    PrHost h{};
    h.nowMs = [] { return Current()->now; };
    h.setTimer = [](EvtHandlerFn proc, uintptr_t user, float seconds) {
      // Rounded to the nearest millisecond, so that a float just under 3 seconds still gives 3000.
      Current()->timers.push_back({proc, user, Current()->now + uint32_t(seconds * 1000.0f + 0.5f)});
    };
    h.killTimer = [](EvtHandlerFn proc, uintptr_t user) {
      auto& t = Current()->timers;
      for (size_t i = 0; i < t.size(); ++i)
        if (t[i].proc == proc && t[i].user == user) {
          t.erase(t.begin() + long(i));
          return;
        }
    };
    h.isPlayback = [] { return int(Current()->playback); };
    h.broadcastMsg = [](uint32_t msg, uintptr_t a, uintptr_t b) { Current()->msgs.push_back({msg, a, b}); };
    h.setKeyMap = [](const uint32_t*) { ++Current()->keyMapInstalls; };
    h.getDefaultKeyMap = [](uint32_t* words) {
      std::memcpy(words, Current()->defaultKeyMap, sizeof Current()->defaultKeyMap);
    };
    h.deviceQuery = [](uint32_t* caps, uint64_t* memory) {
      *caps = Current()->caps;
      *memory = Current()->videoMemory;
    };
    h.deviceGetOption = [](uint32_t option) { return option < 32 ? Current()->options[option] : 0; };
    h.getTerritory = [] { return Current()->territory; };
    h.saveAccountData = [](const void* data, uint32_t size) {
      auto* p = static_cast<const uint8_t*>(data);
      // The block is copied, so a test can inspect it after the call is over.
      Current()->accountSaves.emplace_back(p, p + size);
      Current()->saveTimes[0].push_back(Current()->now);
    };
    h.saveCharacterPrefs = [](const void* data, uint32_t size) {
      auto* p = static_cast<const uint8_t*>(data);
      Current()->characterSaves.emplace_back(p, p + size);
      Current()->saveTimes[1].push_back(Current()->now);
    };
    h.userLanguage = [] { return Current()->userLanguage; };
    PrSetHost(&h);
  }

  // Moves the clock on ms by ms, firing each timer when it falls due.
  void Advance(uint32_t ms) {
    for (uint32_t i = 0; i < ms; ++i) {
      ++now;
      for (size_t k = 0; k < timers.size();) {
        // The signed difference works across the wrap: with now at 0x10 and due at 0xFFFFFFF0 it
        // is 32, and the timer fires.
        if (int32_t(now - timers[k].due) >= 0) {
          Timer t = timers[k];
          // Removed before the call, since timers fire once and the handler may itself add or kill
          // timers.
          timers.erase(timers.begin() + long(k));
          EvtTimerInfo info{t.user, 0, 0, 0};
          EvtDispatchInfo dispatch{0, EVT_TIMER, sizeof info, nullptr, nullptr};
          t.proc(&dispatch, &info);
          // The handler may have changed the list, so the scan starts again.
          k = 0;
        } else {
          ++k;
        }
      }
    }
  }
};

// Loads the preferences on a fresh fake host, without a local profile.
class PrFixture : public testing::Test {
 protected:
  PrFakeHost host;
  void SetUp() override {
    PrTestReset();
    ParamTestReset();
    ParamSetFlag(PARAM_PREFRESETLOCAL, 1);
    host.Install();
    PrLoad();
    host.msgs.clear();
    host.keyMapInstalls = 0;
  }
  void TearDown() override {
    // Reset while the shared pointer is still set, because the host lambdas dereference it.
    PrTestReset();
    ParamTestReset();
    PrFakeHost::Current() = nullptr;
  }
};
