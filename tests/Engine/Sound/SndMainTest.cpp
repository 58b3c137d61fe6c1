/*
 * Checks the sound system's central layer: starting, restarting and stopping a device, the update
 * sequence, volumes and fades, the listener, variables and callbacks. Most tests script a
 * recording device, call SndInit, advance the fake clock with Step, then compare the logged device
 * and hook calls or read the state back through getters. The sound system, the log, the device
 * scripts and Counts are global, so a table-driven test that restarts sound resets them for each
 * row. Scripts that affect a start must be written before SndInit, and the log is cleared just
 * before the action being examined.
 */
#include "Engine/Sound/SndTestSupport.h"
#include "Main/ExeStartupApi.h"
#include "Platform/Os/OsSystemInfoApi.h"
#include "support/TestAssert.h"

#include <cmath>

using namespace sndtest;

namespace {

// Compares whole entries, so a logged call matches only when its arguments are the same too.
bool Has(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// Gain converts as 2000 * log10(gain), cut toward zero: 0.8 gives -193.8 and so -193. Gains below
// 0.01 jump straight to -10000, while 0.01 itself is still -4000. Values outside 0 to 1 assert.
TEST(SndUtility, Conversions) {
  struct Case {
    float gain;
    int32_t mb;
  } cases[] = {{0.0f, -10000}, {0.005f, -10000}, {0.0099f, -10000}, {1.0f, 0},
               {0.5f, -602},   {0.8f, -193},     {0.01f, -4000}};
  for (const Case& c : cases) EXPECT_EQ(SndGainToMillibels(c.gain), c.mb) << c.gain;
  EXPECT_NEAR(SndMillibelsToGain(-602), 0.5f, 0.001f);
  EXPECT_FLOAT_EQ(SndMillibelsToGain(0), 1.0f);
  EXPECT_XQ_ASSERT(SndGainToMillibels(1.5f), "gain");
  EXPECT_XQ_ASSERT(SndGainToMillibels(-0.1f), "gain");
}

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class SndMain : public SndTest {};

// Which device a start makes, the mode it settles in and whether EAX stays on.
TEST_F(SndMain, DeviceChoice) {
  struct Case {
    uint32_t type, useHardware, voices2d;
    SndDevice* (*made)();
    uint32_t mode, eax;
  } cases[] = {
      {0, 0, 0, First, 2, 0},
      {0, 1, 40, Second, 0, 1},
      {0, 1, 10, Second, 1, 1},
      {1, 0, 40, First, 2, 0},
      {1, 1, 40, First, 0, 1},
      {2, 0, 40, Second, 2, 0},
      {3, 0, 0, SndMuteDevice, 2, 0},
      {3, 1, 0, SndMuteDevice, 1, 1},
      {4, 0, 0, SndNullDevice, 2, 1},  // ends before the device is examined
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " hw " << c.useHardware << " 2d "
                                    << c.voices2d);
    // The reset comes before the scripts and settings, because those have to be in place when
    // SndInit examines the device.
    SndTestReset();
    RecordingSndReset();
    RecordingSndScriptOf(RecordingSndKind::First).voices2d = c.voices2d;
    RecordingSndScriptOf(RecordingSndKind::Second).voices2d = c.voices2d;
    SndSetDeviceType(c.type);
    SndSetUseHardware(c.useHardware);
    SndSetUseEax(1);
    SndInit(7);
    EXPECT_EQ(SndGetDevice(), c.made());
    EXPECT_EQ(SndGetDeviceMode(), c.mode);
    EXPECT_EQ(SndGetUseEax(), c.eax);
    // Hook calls are left out so that the first three entries are the device's own start sequence.
    std::vector<std::string> ops;
    for (const std::string& op : Ops())
      if (op.rfind("hook.", 0) != 0) ops.push_back(op);
    // The mute and null devices do not record, so for them the recording devices must have logged
    // nothing at all.
    if (c.made == First || c.made == Second) {
      std::string n = c.made == First ? "first." : "second.";
      ASSERT_GE(ops.size(), 3u);
      EXPECT_EQ(ops[0], n + "SetOption(0)");
      EXPECT_EQ(ops[1], n + "Init()");
      EXPECT_EQ(ops[2], n + "Set3dDefaults(1,0.3,100,1080)");
    } else {
      EXPECT_TRUE(ops.empty()) << ops.front();
    }
    SndVec3 p = SndGetListenerPosition(), f = SndGetListenerForward();
    EXPECT_EQ(p.x + p.y + p.z, 0.0f);
    EXPECT_EQ(f.y, 1.0f);
  }
}

// With no sound chosen the decode thread must not start either. Settings are still stored, so they
// can be changed while sound is off.
TEST_F(SndMain, NoSoundStartsNothingButSettersStillWork) {
  SndSetDeviceType(SND_DEVICE_NONE);
  SndInit(0);
  EXPECT_EQ(SndGetDevice(), SndNullDevice());
  EXPECT_FALSE(Has(RecordingSndLog(), "hook.decodeStart"));
  SndSetQuality(4);
  SndSetCategoryVolume(1, 0.5f);
  EXPECT_EQ(SndGetQuality(), 4);
  EXPECT_NEAR(SndGetCategoryVolume(1), 0.5f, 0.001f);
  Step(20);  // the update runs against the null device
}

// The order matters: voices and music end first, then the decode thread stops before the cache is
// purged and the old device is shut down. The new device is initialized before decoding starts
// again.
TEST_F(SndMain, HardwareSwitchWhileRunningRestartsOnDirectSound) {
  SndInit(1);
  ASSERT_EQ(SndGetDevice(), First());
  RecordingSndLog().clear();
  SndSetUseHardware(1);
  EXPECT_EQ(SndGetDevice(), Second());
  std::vector<std::string> expect = {"hook.instances", "hook.musicDestroy", "first.ClearFailure()",
                                     "hook.decodeStop", "hook.cachePurge", "first.Shutdown()",
                                     "second.SetOption(0)", "second.Init()", "hook.decodeStart",
                                     "second.Set3dDefaults(1,0.3,100,1080)"};
  std::vector<std::string> ops = Ops();
  // Only the opening of the log is compared, so calls that follow the restart do not matter. A log
  // shorter than the expected list still fails.
  ops.resize(std::min(ops.size(), expect.size()));
  EXPECT_EQ(ops, expect);
  // Setting the same value again restarts nothing.
  RecordingSndLog().clear();
  SndSetUseHardware(1);
  EXPECT_FALSE(Has(RecordingSndLog(), "second.Shutdown()"));
}

// Each row breaks a different part of the start, and each must end on the null device with its own
// log line. The device and decode rows must also shut First down again.
TEST_F(SndMain, StartFailuresLeaveSoundOff) {
  struct Case {
    const char* what;
    void (*arrange)();
    const char* line;
  } cases[] = {
      {"device", [] { RecordingSndScriptOf(RecordingSndKind::First).initResult = 0; },
       "Sound failed to init"},
      {"no factory", [] { SndGetHooks()->fmodDevice = nullptr; }, "Sound failed to init"},
      {"decode thread", [] { Counts().decodeStarts = 0; }, "Sound decode thread failed to init"},
  };
  // The "no factory" row clears a hook, so the saved set is put back before every row; otherwise
  // the decode row would fail at the device instead.
  SndHooks hooks = *SndGetHooks();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SndTestReset();
    RecordingSndReset();
    *SndGetHooks() = hooks;
    Counts().decodeStarts = 1;
    // Throws away the lines logged so far, so that the check below sees only this start's.
    LogLines();
    c.arrange();
    SndInit(1);
    EXPECT_EQ(SndGetDevice(), SndNullDevice());
    EXPECT_TRUE(Logged(c.line));
    // Without a factory no device was ever made, so there is nothing to shut down in that row.
    if (c.arrange != cases[1].arrange) EXPECT_TRUE(Has(RecordingSndLog(), "first.Shutdown()"));
  }
}

// The first start has to succeed, so the fault is scripted only between SndInit and SndReinit. The
// messages differ from those of a failed first start.
TEST_F(SndMain, ReinitFailuresLeaveSoundOff) {
  struct Case {
    bool deviceFails;
    const char* line;
  } cases[] = {{true, "Sound failed to re-initialize"},
               {false, "Sound decode thread failed to re-initialize"}};
  for (const Case& c : cases) {
    SndTestReset();
    RecordingSndReset();
    Counts().decodeStarts = 1;
    SndInit(1);
    LogLines();
    if (c.deviceFails) {
      RecordingSndScriptOf(RecordingSndKind::First).initResult = 0;
    } else {
      Counts().decodeStarts = 0;
    }
    SndReinit();
    EXPECT_EQ(SndGetDevice(), SndNullDevice());
    EXPECT_TRUE(Logged(c.line)) << c.line;
  }
}

// The failure flag is raised on a running device and noticed in the next update, which asks for it
// after the device's own update. Hence the shutdown has to come later in the log than that update.
TEST_F(SndMain, DeviceFailureDuringUpdateTurnsSoundOff) {
  SndInit(1);
  Step(10);
  ASSERT_EQ(SndGetDevice(), First());
  LogLines();
  RecordingSndScriptOf(RecordingSndKind::First).hasFailed = 1;
  RecordingSndLog().clear();
  Step(10);
  EXPECT_EQ(SndGetDevice(), SndNullDevice());
  EXPECT_TRUE(Logged("A serious sound error occurred, turning off sound."));
  std::vector<std::string> log = RecordingSndLog();
  auto update = std::find(log.begin(), log.end(), "first.Update()");
  auto shutdown = std::find(log.begin(), log.end(), "first.Shutdown()");
  ASSERT_NE(update, log.end());
  EXPECT_LT(update, shutdown);
}

// Fixes the whole sequence of one update. Every category is followed by the music volume, and the
// device update comes after all volume and voice work, with the failure check last. The listener
// is handed over although the test never moved it.
TEST_F(SndMain, UpdateStepsRunInOrder) {
  SndInit(1);
  Step(10);  // notes the category time
  RecordingSndLog().clear();
  Step(40);  // quality 2: categories are due every 40 ms; SndInit marked all five
  std::vector<std::string> expect = {
      "hook.reap", "hook.playList", "hook.cache", "hook.timedScripts",
      "first.SetListener(0,0,0,0,1,0)", "hook.reverbUpdate", "hook.voicePass3d",
      "hook.envelopes", "hook.occlusion", "hook.reverbStep", "hook.music",
      "hook.category0", "hook.musicVolume", "hook.category1", "hook.musicVolume",
      "hook.category2", "hook.musicVolume", "hook.category3", "hook.musicVolume",
      "hook.category4", "hook.musicVolume", "hook.evict", "hook.limits", "first.Update()",
      "first.HasFailed()"};
  EXPECT_EQ(RecordingSndLog(), expect);
}

// There is no earlier time to measure from, so even a 500 ms step counts as a frame of 0 and makes
// no category due.
TEST_F(SndMain, FirstUpdateOnlyNotesTheCategoryTime) {
  SndInit(1);
  RecordingSndLog().clear();
  Step(500);
  EXPECT_FALSE(Has(RecordingSndLog(), "hook.category0"));
  EXPECT_EQ(SndGetFrameMs(), 0u);
}

// The frame time is the clock difference since the last update, capped at 200 ms: 199 passes
// unchanged and 5000 becomes 200. The cap does not touch the running time, which still equals the
// clock.
TEST_F(SndMain, FrameTime) {
  SndInit(1);
  Step(10);
  Step(30);
  EXPECT_EQ(SndGetFrameMs(), 30u);
  SndUpdate();  // a second update in the same frame
  EXPECT_EQ(SndGetFrameMs(), 0u);
  Step(199);
  EXPECT_EQ(SndGetFrameMs(), 199u);
  Step(5000);
  EXPECT_EQ(SndGetFrameMs(), 200u);
  EXPECT_EQ(SndGetNowMs(), m_clock.Ms());
}

// When the listener goes to a device other than FMOD Ex.
TEST_F(SndMain, SpatialSchedule) {
  struct Case {
    const char* what;
    uint32_t hardware;  // 0 software (mode 2), 1 with 10 2D voices (mode 1)
    int quality;
    uint32_t waitMs;
    bool move;
    bool handed;
  } cases[] = {
      {"soft interval reached", 0, 2, 100, true, true},
      {"soft interval not reached", 0, 2, 60, true, false},
      {"not moved", 0, 2, 150, false, false},
      {"quality 0 waits the soft interval", 0, 0, 150, true, false},
      {"quality 0 after 200 ms", 0, 0, 200, true, true},
      {"hard interval, quality 0", 1, 0, 100, true, true},
      {"hard interval not reached", 1, 0, 60, true, false},
      {"hard interval 0 at quality 2", 1, 2, 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SndTestReset();
    RecordingSndReset();
    SndSetDeviceType(SND_DEVICE_DSOUND);
    RecordingSndScriptOf(RecordingSndKind::Second).voices2d = 10;
    SndSetUseHardware(c.hardware);
    SndSetQuality(c.quality);
    SndInit(1);
    // This hand-over also starts the interval, so waitMs is measured from a known point.
    Step(10);  // hands over the start-up listener
    ASSERT_TRUE(Has(RecordingSndLog(), "second.SetListener(0,0,0,0,1,0)"));
    RecordingSndLog().clear();
    SndVec3 pos = {100, 0, 0}, fwd = {0, 1, 0};
    if (c.move) SndSetListener(&pos, &fwd);
    Step(c.waitMs);
    EXPECT_EQ(Has(RecordingSndLog(), "second.SetListener(100,0,0,0,1,0)"), c.handed);
    // The moved flag stays set until the device has received the position, so a row that waited
    // too briefly still has the change pending.
    EXPECT_EQ(SndListenerMoved() != 0, c.move && !c.handed);
  }
}

// Levels are clamped to 0 through 4, and the settings pointer must follow the clamped level.
TEST_F(SndMain, QualityLevels) {
  struct Case {
    int set, level;
  } cases[] = {{7, 4}, {-3, 0}, {3, 3}, {0, 0}};
  for (const Case& c : cases) {
    SndSetQuality(c.set);
    EXPECT_EQ(SndGetQuality(), c.level);
    EXPECT_EQ(SndGetQualitySettings()->updateIntervalMs,
              kSndQualityTable[c.level].updateIntervalMs);
  }
  // The same level again changes nothing, not even the voice limit.
  SndSetQuality(2);
  SndSetQuality(2);
  EXPECT_EQ(SndGetVoiceLimit(), 44u);
}

// Uses 2D voices to select the mode, then 3D voices and quality to select the limit. In mode 0 the
// smaller number counts: 16 against 44 gives 16, and 64 against 44 gives 44.
TEST_F(SndMain, VoiceLimitByMode) {
  struct Case {
    uint32_t hardware, voices2d, voices3d;
    int quality;
    uint32_t limit;
  } cases[] = {
      {1, 40, 16, 2, 16},  // mode 0: the device's 3D voices when fewer
      {1, 40, 64, 2, 44},  // mode 0: the level's limit when fewer
      {1, 10, 64, 4, 28},  // mode 1: level 0's whatever the quality
      {0, 0, 0, 3, 60},    // mode 2: the level's
  };
  for (const Case& c : cases) {
    SndTestReset();
    RecordingSndReset();
    RecordingSndScriptOf(RecordingSndKind::Second).voices2d = c.voices2d;
    RecordingSndScriptOf(RecordingSndKind::Second).voices3d = c.voices3d;
    SndSetUseHardware(c.hardware);
    SndSetQuality(c.quality);
    SndInit(1);
    EXPECT_EQ(SndGetVoiceLimit(), c.limit) << c.voices2d << "/" << c.voices3d;
  }
}

// Until a start or a quality change the limit is 32, which CrowdGain relies on for its numbers.
TEST_F(SndMain, DefaultVoiceLimitBeforeStart) { EXPECT_EQ(SndGetVoiceLimit(), 32u); }

// The fade runs evenly in gain, not in millibels. Halfway from 1 to 0 the gain is 0.5, or -602 mB,
// where an even run in millibels would be near -5000. The changed flag stays set until the last
// step, 50 ms past the end, reaches silence.
TEST_F(SndMain, CategoryFadeIsLinear) {
  // The first update only notes the time, so without it the next step would not advance the fade.
  Step(10);
  SndSetCategoryGain(1, 1000, 0.0f);
  Step(500);  // 50 % along, a step is due (40 ms at quality 2)
  EXPECT_EQ(SndGetCategoryFade(1)->currentMb, SndGainToMillibels(0.5f));
  EXPECT_TRUE(SndGetCategoryFade(1)->changed);
  Step(250);
  EXPECT_EQ(SndGetCategoryFade(1)->currentMb, SndGainToMillibels(0.25f));
  Step(300);
  EXPECT_EQ(SndGetCategoryFade(1)->currentMb, SND_SILENT_MB);
  EXPECT_FALSE(SndGetCategoryFade(1)->changed);
}

// A fade of 0 ticks must finish in one step without dividing by its length. The master and the
// category's own gain multiply, 0.5 * 0.5 = 0.25 or -1204 mB. The category volume is added
// separately: with 0.8, which is -193, the total is -1397.
TEST_F(SndMain, FadeWithEqualTicksEndsAtOnce) {
  Step(10);
  SndSetMasterVolume(0.5f);
  SndSetCategoryGain(2, 0, 0.5f);
  // Changing the master marks every category, not just the one that was given a gain.
  for (uint32_t i = 0; i < SND_CATEGORIES; ++i) EXPECT_TRUE(SndGetCategoryFade(i)->changed);
  Step(40);
  EXPECT_EQ(SndGetCategoryFade(2)->currentMb, SndGainToMillibels(0.25f));
  EXPECT_FALSE(SndGetCategoryFade(2)->changed);
  EXPECT_EQ(SndGetCategoryFade(0)->currentMb, SndGainToMillibels(0.5f));
  EXPECT_EQ(SndCategoryMillibels(2), SndGainToMillibels(0.25f) + SndGainToMillibels(0.8f));
}

// A volume above 1 is clamped silently, whereas a gain above 1 and an index past the fifth
// category assert. A changed volume is applied at once, without waiting for an update.
TEST_F(SndMain, CategoryVolumes) {
  EXPECT_NEAR(SndGetCategoryVolume(0), 0.8f, 0.001f);
  RecordingSndLog().clear();
  SndSetCategoryVolume(3, 2.0f);  // clamped
  EXPECT_NEAR(SndGetCategoryVolume(3), 1.0f, 0.001f);
  EXPECT_TRUE(Has(RecordingSndLog(), "hook.category3"));
  RecordingSndLog().clear();
  SndSetCategoryVolume(3, 1.0f);  // unchanged: nothing re-applied
  EXPECT_TRUE(RecordingSndLog().empty());
  EXPECT_XQ_ASSERT(SndSetCategoryVolume(5, 0.5f), "index");
  EXPECT_XQ_ASSERT(SndCategoryMillibels(5), "index");
  EXPECT_XQ_ASSERT(SndSetCategoryGain(1, 0, 1.5f), "gain");
}

// The target is 1 - playing / limit, approached faster downward than upward. In 100 ms the gain
// can fall by 0.05 but rise by only 0.003. It does not move while it is within 0.1 of the target,
// so it settles near 0.1 instead of 0.
TEST_F(SndMain, CrowdGain) {
  Step(10);
  // The playing counts below are chosen for a limit of 32: all 32 give a target of 0, and 29 give
  // 3/32.
  ASSERT_EQ(SndGetVoiceLimit(), 32u);
  Counts().playing = 32;  // every voice in use: target 0
  Step(100);
  EXPECT_NEAR(SndGetCrowdGain(), 0.95f, 1e-5f);  // at most 0.5 per second
  float last = SndGetCrowdGain();
  // A hundred steps allow a fall of 5 in total, far more than needed, so the gain has certainly
  // settled by the end.
  for (int i = 0; i < 100; ++i) {
    Step(100);
    ASSERT_LE(SndGetCrowdGain(), last);
    last = SndGetCrowdGain();
  }
  // It stops at the dead band above the target.
  EXPECT_NEAR(last, 0.1f, 0.01f);
  Counts().playing = 0;  // target 1
  Step(100);
  EXPECT_NEAR(SndGetCrowdGain(), last + 0.003f, 1e-5f);  // at most 0.03 per second
  last = SndGetCrowdGain();
  Counts().playing = 29;  // target 0.094, within 0.1 of the gain
  Step(1000);
  EXPECT_EQ(SndGetCrowdGain(), last);
}

// Small changes are ignored: 10 units are under the threshold, so the stored position stays at 0,
// while 30 units replace it. The position is then held still so that only the turn is tested.
TEST_F(SndMain, ListenerThresholds) {
  SndSetQuality(2);  // 24 units, 12 degrees
  SndVec3 pos = {10, 0, 0}, fwd = {0, 1, 0};
  SndSetListener(&pos, &fwd);
  EXPECT_EQ(SndGetListenerPosition().x, 0.0f);
  EXPECT_TRUE(SndListenerMoved());
  pos = {30, 0, 0};
  SndSetListener(&pos, &fwd);
  EXPECT_EQ(SndGetListenerPosition().x, 30.0f);
  SndVec3 turned = {1, 0, 0};
  SndVec3 near = {30, 0, 0};
  SndSetListener(&near, &turned);
  EXPECT_EQ(SndGetListenerForward().x, 1.0f);
  // This direction is about 6 degrees off the stored one, so the stored direction is kept.
  SndVec3 slight = {0.99f, 0.1f, 0};  // under 12 degrees
  SndSetListener(&near, &slight);
  EXPECT_EQ(SndGetListenerForward().x, 1.0f);
}

// The distances are kept squared: 10 becomes 100, and 10 * 3 = 30 becomes 900. New defaults also
// make a spatial update due, and a rolloff of 10.5 asserts.
TEST_F(SndMain, ThreeDDefaults) {
  Snd3dSetDefaults(2.0f, 0.5f, 10.0f, 3.0f);
  EXPECT_FLOAT_EQ(SndGetDefaultDistance2(), 100.0f);
  EXPECT_FLOAT_EQ(SndGetMaxDistance2(), 900.0f);
  EXPECT_TRUE(SndSpatialUpdateDue());
  EXPECT_XQ_ASSERT(Snd3dSetDefaults(10.5f, 0.3f, 100, 1080), "rolloff");
}

// The last value written wins, and an id never set reads as 0.
TEST_F(SndMain, Variables) {
  SndSetVar(5, 1);
  SndSetVar(5, 2);
  EXPECT_EQ(SndGetVar(5), 2u);
  EXPECT_EQ(SndGetVar(6), 0u);
  // Many ids in few buckets: every one is kept.
  for (uint32_t i = 0; i < 200; ++i) SndSetVar(i * 8, i + 1);
  for (uint32_t i = 0; i < 200; ++i) ASSERT_EQ(SndGetVar(i * 8), i + 1);
  // New ids past the limit are dropped; ids already set still change.
  for (uint32_t i = 0; i < SND_MAX_VARS + 10; ++i) SndSetVar(100000 + i, 7);
  EXPECT_EQ(SndGetVar(100000 + SND_MAX_VARS + 9), 0u);
  SndSetVar(8, 99);
  EXPECT_EQ(SndGetVar(8), 99u);
  Counts().pluginParams.clear();
  // These are still stored although the loop above has just filled the table. The map and music
  // area values are also passed to the plugin, in call order; the music state is not.
  SndSetMapVar(9);
  SndMusicPlayVars(3, 4);
  SndSetVar(SND_VAR_MUSIC_STATE, 5);
  EXPECT_EQ(SndGetVar(SND_VAR_MAP), 9u);
  EXPECT_EQ(SndGetFixedVar(), 3u);
  EXPECT_EQ(SndGetVar(SND_VAR_MUSIC_STATE), 5u);
  std::vector<std::pair<uint32_t, uint32_t>> mirrored = {{SND_VAR_MAP, 9},
                                                         {SND_VAR_MUSIC_AREA, 3}};
  EXPECT_EQ(Counts().pluginParams, mirrored);
}

// The callbacks capture nothing, so they can reach only static storage. It outlives a single run,
// which is why the test clears it first.
std::vector<uintptr_t> s_called;

// Each callback is found by its id and gets the value given at registration: id 12 receives 200
// and records 201. Invoking an unknown or removed id does nothing.
TEST_F(SndMain, Callbacks) {
  s_called.clear();
  SndRegisterCallback([](uintptr_t v) { s_called.push_back(v); }, 11, 100);
  SndRegisterCallback([](uintptr_t v) { s_called.push_back(v + 1); }, 12, 200);
  SndInvokeCallback(12);
  SndInvokeCallback(11);
  SndInvokeCallback(13);
  SndUnregisterCallback(11);
  SndInvokeCallback(11);
  EXPECT_EQ(s_called, (std::vector<uintptr_t>{201, 100}));
  EXPECT_XQ_ASSERT(SndRegisterCallback(nullptr, 1, 0), "proc");
}

// Instances and music go first, and the decode thread stops before the cache is destroyed and the
// device shut down. Variables are cleared, while quality, the preference flag and the device type
// remain for the next start.
TEST_F(SndMain, ShutdownOrderAndWhatSurvives) {
  SndSetQuality(3);
  SndSetPrefFlag(1);
  SndSetDeviceType(SND_DEVICE_FMOD);
  SndInit(1);
  SndSetVar(77, 1);
  RecordingSndLog().clear();
  SndShutdown();
  std::vector<std::string> expect = {
      "hook.instances", "hook.musicDestroy", "first.ClearFailure()", "hook.decodeStop",
      "hook.cacheDestroy", "hook.queues", "first.Shutdown()", "hook.reverbFree",
      "hook.categoriesDestroy"};
  EXPECT_EQ(RecordingSndLog(), expect);
  EXPECT_EQ(SndGetDevice(), SndNullDevice());
  EXPECT_EQ(SndGetVar(77), 0u);
  EXPECT_EQ(SndGetQuality(), 3);
  EXPECT_EQ(SndGetPrefFlag(), 1u);
  EXPECT_EQ(SndGetDeviceType(), uint32_t{SND_DEVICE_FMOD});
}

// Every option is moved away from its default first, so that the values read afterwards can only
// come from the reset.
TEST_F(SndMain, ResetOptionsKeepsTheMasterVolume) {
  SndSetMasterVolume(0.5f);
  SndSetQuality(4);
  SndSetPrefFlag(1);
  SndSetDeviceOption(1);
  SndSetCategoryVolume(2, 0.1f);
  SndResetOptions();
  EXPECT_EQ(SndGetQuality(), 2);
  EXPECT_EQ(SndGetPrefFlag(), 0u);
  EXPECT_EQ(SndGetDeviceOption(), 0u);
  EXPECT_NEAR(SndGetCategoryVolume(2), 0.8f, 0.001f);
  EXPECT_FLOAT_EQ(SndGetCategoryFade(2)->master, 0.5f);
}

// Statistics are read by index: playing, streams, waiting and pending sit at 0, 1, 2 and 4, and
// indexes 3 and 5 are 0 here. The device's abilities are scripted before SndInit so that the start
// sees them.
TEST_F(SndMain, StatsAndCaps) {
  Counts().playing = 3;
  Counts().streams = 2;
  Counts().waiting = 1;
  Counts().pending = 4;
  uint32_t expect[] = {3, 2, 1, 0, 4, 0};
  for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(SndGetStat(k), expect[k]) << k;
  RecordingSndScriptOf(RecordingSndKind::First).voices3d = 16;
  RecordingSndScriptOf(RecordingSndKind::First).reverbLevel = 3;
  RecordingSndScriptOf(RecordingSndKind::First).speakerLayout = SND_SPEAKERS_5_1;
  SndInit(1);
  EXPECT_TRUE(SndDeviceHasManyVoices());
  EXPECT_TRUE(SndDeviceCapFlag());
  EXPECT_EQ(SndDeviceCapValue(), uint32_t{SND_SPEAKERS_5_1});
}

// The device's texts and numbers travel into crash reports.
TEST_F(SndMain, StartHandsTheDeviceToTheSystemInformation) {
  // Fixed answers replace the real machine's, so the system information does not vary between
  // computers.
  OsSystemProbe probe{
      [](uint32_t, uint32_t*) { return false; }, [] { return uint64_t{0}; },
      [] { return 1u; }, [] { return uint64_t{1} << 30; },
      [](uint32_t* major, uint32_t* minor) { *major = 6, *minor = 2; }, [] { return 0u; },
      [](uint32_t) {}};
  OsSystemInfoTestSetProbe(&probe);
  RecordingSndScript& sc = RecordingSndScriptOf(RecordingSndKind::First);
  sc.voices2d = 32;
  sc.voices3d = 16;
  sc.reverbLevel = 1;
  SndInit(1);
  OsSystemInfo info;
  OsSystemInfoGet(&info);
  // The probe is a local object, so it must be unhooked before the test returns.
  OsSystemInfoTestSetProbe(nullptr);
  EXPECT_STREQ(info.sound1, "First Device");
  EXPECT_STREQ(info.sound2, "First Vendor");
  // With 16 3D and 32 2D voices, 16 << 12 | 32 is 0x10020; shifted by 4 it is 0x100200, and the
  // reverb level 1 in the low bits gives 0x100201.
  EXPECT_EQ(info.soundWord, 0x00100201u);  // reverb | (2D | 3D << 12) << 4
}

// The exact list shows that one change of state re-applies all volumes and then the music volume,
// and calls nothing else.
TEST_F(SndMain, ActiveStateReappliesVolumes) {
  RecordingSndLog().clear();
  SndSetActiveState(0);
  EXPECT_EQ(SndGetActiveState(), 0);
  EXPECT_EQ(RecordingSndLog(), (std::vector<std::string>{"hook.allVolumes", "hook.musicVolume"}));
}

// Goes through the driver's table of function pointers instead of calling the sound system
// directly, so an entry wired to the wrong function shows up in the getters. It also requires both
// names of the fast-buffer variable to stand for the same id.
TEST_F(SndMain, DriverEntriesAreFilled) {
  const ExeDriverServices* svc = ExeDriverDefaultServices();
  svc->sndSetDeviceType(SND_DEVICE_MUTE);
  EXPECT_EQ(SndGetDeviceType(), uint32_t{SND_DEVICE_MUTE});
  svc->sndSetVar(EXE_SND_VAR_FASTBUF, 1);
  EXPECT_EQ(SndGetVar(SND_VAR_FASTBUF), 1u);
  svc->sndInit(nullptr);
  EXPECT_EQ(SndGetDevice(), SndMuteDevice());
  svc->sndSetActiveState(0);
  EXPECT_EQ(SndGetActiveState(), 0);
  svc->sndShutdown();
  EXPECT_EQ(SndGetDevice(), SndNullDevice());
}

}  // namespace
