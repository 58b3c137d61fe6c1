// Cinematic scripts: parsing, the scene table, keyframe tracks with their
// interpolation, look-at targets, the event list with repeats, and what
// each event command does, observed through the kit's recorders.
#include "Client/Cinematic/CiScriptApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Text/TextApi.h"
#include "support/worldstate/CiScriptAsm.h"
#include "support/worldstate/WsKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Radians per degree: script operands give angles in whole degrees, while the cinematic holds yaw
// and field of view in radians, so expected values are written as 60 * kDeg.
constexpr float kDeg = 0.017453292f;

// The sound calls the cinematic makes, kept as text.
std::vector<std::string>* g_ciSounds = nullptr;
// Stands in for a created sound: nonzero, so that the create calls report success, but with no
// object behind it, so it must not be dereferenced.
HandleRec* CiFakeHandle() { return reinterpret_cast<HandleRec*>(uintptr_t(0x1000)); }

// %g keeps six significant digits and drops trailing zeros, so 0.4f, which is slightly off 0.4 as
// a double, still prints as "0.4" and 100.0f as "100". The expected strings below rely on this.
std::string CiNum(float f) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", double(f));
  return buf;
}

// The lambdas capture nothing, so they can only reach the running test's list through g_ciSounds,
// which must be set before any of them is called. Both create entries record the flags but not the
// file name, so expected strings cannot tell two files apart.
const CiSoundSvc kCiSoundRec = {
    [](const wchar*, uint32_t flags) {
      g_ciSounds->push_back("SndCreate " + std::to_string(flags));
      return CiFakeHandle();
    },
    [](const wchar*, uint32_t flags, const SndVec3* p, float) {
      g_ciSounds->push_back("SndCreate3d " + std::to_string(flags) + " " + CiNum(p->x) + " " + CiNum(p->y) + " " +
                            CiNum(p->z));
      return CiFakeHandle();
    },
    [](HSound, float gain) { g_ciSounds->push_back("SndSetVolume " + CiNum(gain)); },
    [](uint32_t index, uint32_t ms, float gain) {
      g_ciSounds->push_back("SndSetCategoryGain " + std::to_string(index) + " " + std::to_string(ms) + " " +
                            CiNum(gain));
    },
};

// Gives the call's name followed by its arguments. An argument that is neither float nor u32
// becomes "?", which is why the speech row below expects "AvCharSetSpeech 101 ?" whatever text was
// passed.
std::string CiRender(const MsgRecordedCall& call) {
  std::string s = call.op;
  for (const MsgRecordedArg& a : call.args) {
    s += ' ';
    if (a.kind == MsgRecordedArg::kFloat) s += CiNum(a.f);
    else if (a.kind == MsgRecordedArg::kU32) s += std::to_string(a.u32);
    else s += '?';
  }
  return s;
}

// Each test gets its own cinematic, three bound characters, a frame that answers the camera query
// and a recording sound service. A test usually loads a script, starts a scene, advances time by
// hand and then reads the cinematic's fields, the log, the kept events or the recorded calls.
class CiScriptTest : public WsKit {
 protected:
  void SetUp() override {
    WsKit::SetUp();
    // Set before the recorder is installed, so that no sound callback can meet a null list.
    g_ciSounds = &sounds;
    savedSound = CiSoundInstall(&kCiSoundRec);
    camera = FrCreate(FrGetRoot(), 0, 0, CameraProc, 0, u"CiCameraAnswer");
    FrListen(camera, GameEvtCameraQuery::kNumber);
    // Token 7: a character with a view; 8: bound, without a view; 9: another with a view.
    av->DeclareView(101);
    av->SetPosition(101, Vec3{10, 20, 30});
    av->SetHeight(101, 100);
    av->DeclareView(103);
    av->SetPosition(103, Vec3{0, 0, 0});
    av->SetHeight(103, 40);
    // Binding order matters to the parsing test: each name goes into the text pool with its
    // terminator, ahead of any string a script brings.
    CiCinematicBindCharacter(&cin, 7, 101, u"Ada", 3);
    CiCinematicBindCharacter(&cin, 8, 102, u"Bo", 2);
    CiCinematicBindCharacter(&cin, 9, 103, u"Cy", 2);
  }
  // The previous sound service goes back in before g_ciSounds is cleared, because the recorder
  // writes through that pointer. The cue line is cleared by hand since it lives outside the
  // fixture and would otherwise carry over into the next test.
  void TearDown() override {
    FrDestroy(camera);
    CiCueLineClear();
    CiSoundInstall(savedSound);
    g_ciSounds = nullptr;
    WsKit::TearDown();
  }

  // The game view's camera: at (100, 0, 0) looking at the origin.
  static uint32_t CameraProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
    // Other messages leave here, before p1 is read as a camera record.
    if (msg->message != GameEvtCameraQuery::kNumber) return 0;
    auto* rec = GameEvtRecordOf<GameEvtCameraQuery>(p1);
    *rec->position = Vec3{100, 0, 0};
    *rec->lookAt = Vec3{0, 0, 0};
    *rec->fieldOfView = 1.0f;
    return 0;
  }

  // Drops the validator's result. Tests of malformed scripts call CiCliScriptValidate themselves
  // to check it.
  void Load(const CiScriptAsm& s) { CiCliScriptValidate(&cin, s.Data(), s.Size()); }
  // Counts lines, not occurrences: a line that contains the text twice adds one.
  size_t LogCount(const std::string& part) const {
    size_t n = 0;
    for (const std::string& line : log.Lines()) n += line.find(part) != std::string::npos;
    return n;
  }
  // The agent-view calls that act (the queries left out), world calls and sound calls, in that order.
  std::vector<std::string> Acted() {
    // Drains all three recorders, so a second call returns only what happened since the first. The
    // result is grouped by recorder and not by time: an agent-view call comes before a sound call
    // even if the sound was made first.
    std::vector<std::string> out;
    // Queries are skipped so that the expected lists do not depend on how often the cinematic
    // looks up a character's view, position or height.
    for (const MsgRecordedCall& c : av->TakeCalls())
      if (c.op != "AvViewedAgentFlag" && c.op != "AvGetAgentPos" && c.op != "AvGetAgentHeight")
        out.push_back(CiRender(c));
    for (const MsgRecordedCall& c : world.map.calls.list) out.push_back(CiRender(c));
    world.map.calls.list.clear();
    for (const std::string& s : sounds) out.push_back(s);
    sounds.clear();
    return out;
  }

  CiCinematic cin;
  std::vector<std::string> sounds;
  const CiSoundSvc* savedSound = nullptr;
  FrId camera = 0;
};

// ---- Parsing -----------------------------------------------------------------------------

TEST_F(CiScriptTest, ParsesRecordsGroupBytesStringsAndTokens) {
  // The height the map reports for terrain. Point 5 below is given only x and y, so its z must
  // come out as -7.
  world.map.altitude = -7;
  // Flag 0 means that headers carry no group byte; the records then read group 0.
  CiScriptAsm s(0);
  // Cmd takes the command id, the scene and the time in milliseconds; 1500 is stored as 1.5
  // seconds.
  s.Cmd(1, 0, 1500).U32(5);
  s.Token3d(4, 1, -2, 3);
  s.Cmd(34, 2, 0).Str(u"hi").U8(2);
  s.Token2d(5, 6, 7);
  s.Cmd(76, 2, 250).Str(u"a").Str(u"bc").U16(9);
  Load(s);
  ASSERT_EQ(cin.records.size(), 3u);
  EXPECT_EQ(cin.records[0].group, 0u);
  EXPECT_FLOAT_EQ(cin.records[0].time, 1.5f);
  EXPECT_EQ(cin.records[0].a, 5u);
  // Strings land in the pool after the bound names (11 characters), each with its start.
  const uint32_t base = 3 + 1 + 2 + 1 + 2 + 1;
  // 3+1 for "Ada", 2+1 for "Bo" and 2+1 for "Cy" make 10, so "hi" starts at index 10. The byte
  // that follows the string in the script becomes the next operand, b.
  EXPECT_EQ(cin.records[1].a, base);
  EXPECT_EQ(cin.records[1].b, 2u);
  EXPECT_EQ(std::u16string(CiCinematicPoolText(&cin, cin.records[2].a)), u"a");
  EXPECT_EQ(std::u16string(CiCinematicPoolText(&cin, cin.records[2].b)), u"bc");
  EXPECT_EQ(cin.records[2].c, 9u);
  // 8 defines its own point, 9 stands on the terrain; neither makes a record.
  ASSERT_EQ(cin.positions.count(4), 1u);
  EXPECT_EQ(cin.positions[4].y, -2);
  EXPECT_EQ(cin.positions[4].z, 3);
  EXPECT_EQ(cin.positions[5].x, 6);
  EXPECT_EQ(cin.positions[5].z, -7);
  EXPECT_FALSE(log.Has("Invalid cinematic script"));

  // With the flag set every header carries the group byte.
  CiCinematic grouped;
  CiScriptAsm g(1);
  g.Cmd(10, 1, 20, /*group*/ 3).U16(4);
  CiCliScriptValidate(&grouped, g.Data(), g.Size());
  ASSERT_EQ(grouped.records.size(), 1u);
  EXPECT_EQ(grouped.records[0].group, 3u);
  EXPECT_EQ(grouped.records[0].scene, 1u);
  EXPECT_EQ(grouped.records[0].a, 4u);
}

// A parse error is reported by the return value and one log line, but does not undo the work: the
// records read before the bad command stay in the cinematic.
TEST_F(CiScriptTest, AMalformedCommandEndsTheParseOnceAndKeepsTheEarlierRecords) {
  struct Case {
    const char* name;
    void (*tail)(CiScriptAsm&);
  };
  // Command 10 takes a two-byte operand, so one byte falls short. A header without group byte is
  // six bytes (id, scene, four of time), so the last case, with four, is cut off. The two bad ids
  // are followed by a well-formed command 28, which shows that parsing stops there and does not
  // skip ahead to the next command.
  const Case cases[] = {
      {"operand past the end", [](CiScriptAsm& s) { s.Cmd(10, 0, 0).U8(1); }},
      {"string without terminator", [](CiScriptAsm& s) { s.Cmd(34, 0, 0).Str(u"open", false); }},
      {"command above 94", [](CiScriptAsm& s) { s.U8(95).U8(0).U32(0).Cmd(28, 0, 0); }},
      {"command without descriptor", [](CiScriptAsm& s) { s.U8(3).U8(0).U32(0).Cmd(28, 0, 0); }},
      {"header cut short", [](CiScriptAsm& s) { s.U8(10).U8(0).U16(0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    CiCinematic one;
    CiScriptAsm s;
    // Two good records ahead of each bad tail; exactly these two must survive.
    s.Cmd(10, 0, 0).U16(100).Cmd(11, 0, 5).U16(200);
    c.tail(s);
    EXPECT_FALSE(CiCliScriptValidate(&one, s.Data(), s.Size()));
    ASSERT_EQ(one.records.size(), 2u);
    EXPECT_EQ(one.records[1].id, 11u);
    EXPECT_EQ(LogCount("Invalid cinematic script received"), 1u);
  }
  log.Clear();
  CiCinematic none;
  // No data at all counts as an invalid script, not as an empty one, and is logged in the same
  // way.
  EXPECT_FALSE(CiCliScriptValidate(&none, nullptr, 0));
  EXPECT_TRUE(none.records.empty());
  EXPECT_EQ(LogCount("Invalid cinematic script received"), 1u);
}

TEST_F(CiScriptTest, SceneTableKeepsTheLastRunOfEachScene) {
  CiScriptAsm s;
  // The records take indexes 0 to 4. Scene 0 first runs over 0 and 1, but its later run at index 4
  // replaces that entry, giving first 4 and count 1. Scene 1 keeps its run at 2 and 3.
  for (uint8_t scene : {0, 0, 1, 1, 0}) s.Cmd(1, scene, 0).U32(0);
  Load(s);
  ASSERT_EQ(cin.scenes.size(), 2u);
  EXPECT_EQ(cin.scenes[0].first, 4u);
  EXPECT_EQ(cin.scenes[0].count, 1u);
  EXPECT_EQ(cin.scenes[1].first, 2u);
  EXPECT_EQ(cin.scenes[1].count, 2u);
  CiCinematicStartScene(&cin, 2);  // not below the count: nothing
  EXPECT_TRUE(cin.events.empty());
  EXPECT_TRUE(cin.orbits.empty());
  CiCinematicStartScene(&cin, 0);
  // One event, not three: only the run kept in the table is scheduled, and the two earlier records
  // of scene 0 are left out.
  EXPECT_EQ(cin.events.size(), 1u);
}

// ---- Keyframes and interpolation ---------------------------------------------------------

TEST_F(CiScriptTest, KeyframeFlagsComeFromTheSelectorByte) {
  CiScriptAsm s;
  // Operands of command 23: distance, yaw, pitch and the selector byte. A zero selector gives an
  // orbit keyframe with no flags.
  s.Cmd(23, 0, 0).U16(10).U16(0).U8(0).U8(0);
  // Selector 10 is 8 + 2. The 8 becomes ease bit 0x01, the 2 becomes turn bit 0x02, and 0x20 is
  // added, as for the other nonzero selectors here: 0x23.
  s.Cmd(23, 0, 0).U16(10).U16(0).U8(0).U8(10);
  s.Cmd(24, 0, 0).U8(0x14);  // turn 2: up; ease 0x10: out
  s.Cmd(25, 0, 0).U8(40).U8(0x18);
  // Command 29 brings 0x40 of its own, so selector 0 gives 0x40 and selector 8 gives 0x40 + 0x20 +
  // 0x01 = 0x61. For command 30 selector 2 gives just 0x20: the turn bits leave no mark on a
  // target. Command 33 has no selector byte and comes out as 0x50.
  s.Cmd(29, 0, 0).U8(7).U8(0);
  s.Cmd(29, 0, 0).U8(7).U8(8);
  s.Cmd(30, 0, 0).U8(1).U8(2);
  s.Cmd(33, 0, 0).U8(7);
  Load(s);
  // Flags can only be checked from here on, since starting the scene is what turns records into
  // tracks. Commands 23 and 24 share the orbit track, 25 has the field-of-view track, and 29, 30
  // and 33 share the target track.
  CiCinematicStartScene(&cin, 0);
  ASSERT_EQ(cin.orbits.size(), 3u);
  EXPECT_EQ(cin.orbits[0].flags, 0u);
  EXPECT_EQ(cin.orbits[1].flags, 0x23u);
  EXPECT_EQ(cin.orbits[2].flags, 0x2Cu);
  ASSERT_EQ(cin.fovs.size(), 1u);
  EXPECT_EQ(cin.fovs[0].flags, 0x28u);
  ASSERT_EQ(cin.targets.size(), 4u);
  EXPECT_EQ(cin.targets[0].flags, 0x40u);
  EXPECT_EQ(cin.targets[1].flags, 0x61u);
  EXPECT_EQ(cin.targets[2].flags, 0x20u);
  EXPECT_EQ(cin.targets[3].flags, 0x50u);
}

TEST_F(CiScriptTest, EasingAndTheShorterYawTurn) {
  // Bit 0x01 cubes the fraction: 0.5 becomes 0.125, a slow start. Bit 0x08 raises it to 0.333,
  // about 0.794, a fast start; the exponent is that literal and not exactly one third. Without an
  // ease bit the fraction passes through unchanged.
  EXPECT_FLOAT_EQ(CiEase(0x01, 0.5f), 0.125f);
  EXPECT_FLOAT_EQ(CiEase(0x08, 0.5f), std::pow(0.5f, 0.333f));
  EXPECT_FLOAT_EQ(CiEase(0x20, 0.5f), 0.5f);

  // 170 degrees to -170 without direction bits turns 20 degrees through 180.
  CiScriptAsm s;
  s.Cmd(23, 0, 0).U16(100).U16(170).U8(0).U8(0);
  // -170 travels as the unsigned value 65366 and must be read back as signed. Selector 1 makes the
  // track interpolate towards this keyframe without choosing a direction.
  s.Cmd(23, 0, 1000).U16(200).U16(uint16_t(-170)).U8(0).U8(1);
  Load(s);
  CiCinematicStartScene(&cin, 0);
  CiCinematicAdvance(&cin, 0.5f);
  // Halfway through the second, 170 + 20 * 0.5 = 180, and at 0.75 it is 185. Turning the long way
  // round, through 0, would give 0 at the halfway point.
  EXPECT_NEAR(cin.orbit.yaw, 180 * kDeg, 1e-4);
  EXPECT_FLOAT_EQ(cin.orbit.distance, 150);
  CiCinematicAdvance(&cin, 0.25f);
  EXPECT_NEAR(cin.orbit.yaw, 185 * kDeg, 1e-4);
  // Past the last keyframe it stays there.
  CiCinematicAdvance(&cin, 1);
  // Wrapped before comparing, because the yaw may stand at 190 degrees, which is the same
  // direction as -170.
  EXPECT_NEAR(CiWrapAngle(cin.orbit.yaw), -170 * kDeg, 1e-4);
  // Keyframes that have been passed are dropped, but the last one stays so that the track still
  // has a value to hold.
  EXPECT_EQ(cin.orbits.size(), 1u);
}

TEST_F(CiScriptTest, FieldOfViewOutsideItsLimitsFallsBackToSeventyFiveDegrees) {
  CiScriptAsm s;
  // 10 degrees is below what the track accepts, so the value becomes CI_FOV_DEFAULT and is not
  // clamped to the nearest limit.
  s.Cmd(25, 0, 0).U8(10).U8(0);
  s.Cmd(25, 0, 1000).U8(60).U8(0);
  s.Cmd(25, 0, 2000).U8(120).U8(1);
  Load(s);
  CiCinematicStartScene(&cin, 0);
  CiCinematicAdvance(&cin, 0);
  EXPECT_FLOAT_EQ(cin.fov, CI_FOV_DEFAULT);
  CiCinematicAdvance(&cin, 1);
  EXPECT_NEAR(cin.fov, 60 * kDeg, 1e-5);
  CiCinematicAdvance(&cin, 0.5f);
  // Only the third keyframe interpolates: from 60 at 1 s to 120 at 2 s, the value at 1.5 s is 90.
  EXPECT_NEAR(cin.fov, 90 * kDeg, 1e-5);
  CiCinematicAdvance(&cin, 0.5f);
  EXPECT_NEAR(cin.fov, 120 * kDeg, 1e-5);
  // The pose allows less than the track does.
  EXPECT_FLOAT_EQ(CiCinematicCameraPose(&cin).fov, 120 * kDeg);
  // Set directly, past the script, to test the pose's own limit. 120 still passes it, while 140
  // falls back to the default.
  cin.fov = 140 * kDeg;
  EXPECT_FLOAT_EQ(CiCinematicCameraPose(&cin).fov, CI_FOV_DEFAULT);
}

TEST_F(CiScriptTest, PoseFromLookAtOrbitAndHeightOffset) {
  CiScriptAsm s;
  s.Token3d(1, 10, 20, 30);
  s.Cmd(30, 0, 0).U8(1).U8(0);
  // Distance 100, yaw 90, pitch 30. The yaw puts the whole horizontal part, 100 * cos 30 = 86.6,
  // on y and leaves x at 10. The pitch takes 100 * sin 30 = 50 off z, since up is towards negative
  // z here.
  s.Cmd(23, 0, 0).U16(100).U16(90).U8(30).U8(0);
  s.Cmd(27, 0, 0).U32(7);  // height 100: offset 20
  // At 2 s command 28 removes the height offset: z goes from 30 - 50 - 20 = -40 to -20.
  s.Cmd(28, 0, 2000);
  // A keyframe at distance 0 puts the camera on its own look-at point, which leaves no direction
  // to view along.
  s.Cmd(23, 0, 3000).U16(0).U16(0).U8(0).U8(0);
  Load(s);
  CiCinematicStartScene(&cin, 0);
  CiCinematicAdvance(&cin, 0.1f);
  CiCameraPose pose = CiCinematicCameraPose(&cin);
  EXPECT_NEAR(pose.position.x, 10, 1e-3);
  EXPECT_NEAR(pose.position.y, 20 + 100 * std::cos(30 * kDeg), 1e-3);
  EXPECT_NEAR(pose.position.z, 30 - 50 - 20, 1e-3);
  EXPECT_EQ(pose.lookAt.z, 30);
  CiCinematicAdvance(&cin, 2);
  EXPECT_NEAR(CiCinematicCameraPose(&cin).position.z, 30 - 50, 1e-3);
  // Distance 0: the state is logged once and the previous pose stays.
  const Vec3 before = CiCinematicCameraPose(&cin).position;
  CiCinematicAdvance(&cin, 1);
  pose = CiCinematicCameraPose(&cin);
  // Asked a second time in the same bad state, to show that the log line is not repeated. The
  // steps 0.1 + 2 + 1 give the t=3.1 in that line.
  CiCinematicCameraPose(&cin);
  EXPECT_EQ(pose.position.y, before.y);
  EXPECT_EQ(pose.position.z, before.z);
  EXPECT_EQ(LogCount("Cinematic Camera: mission=1, t=3.1"), 1u);
}

// ---- Targets -------------------------------------------------------------------------------

TEST_F(CiScriptTest, TargetsResolveToCharactersTokensAndTheStartLookAt) {
  struct Case {
    const char* name;
    void (*write)(CiScriptAsm&);
    Vec3 expect;
  };
  // With character 7 at z 30 and height 100, commands 29 and 33 give 30 - 75 = -45. Command 31
  // takes off the other character's full height, not three quarters of it: 7 - 40 = -33. Command
  // 32 has no point of its own and returns to what the camera query answered when the scene began.
  const Case cases[] = {
      {"29 at the character, lowered by 0.75 of its height", [](CiScriptAsm& s) { s.Cmd(29, 1, 0).U8(7).U8(0); },
       {10, 20, 30 - 75}},
      {"33 at the character", [](CiScriptAsm& s) { s.Cmd(33, 1, 0).U8(7); }, {10, 20, 30 - 75}},
      {"30 at the token", [](CiScriptAsm& s) { s.Cmd(30, 1, 0).U8(2).U8(0); }, {5, 6, 7}},
      {"31 at the token, lowered by the other's height", [](CiScriptAsm& s) { s.Cmd(31, 1, 0).U8(2).U8(0).U8(9); },
       {5, 6, 7 - 40}},
      {"32 at the start look-at", [](CiScriptAsm& s) { s.Cmd(32, 1, 0).U8(0); }, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CiCinematic one;
    CiCinematicBindCharacter(&one, 7, 101, u"Ada", 3);
    CiCinematicBindCharacter(&one, 9, 103, u"Cy", 2);
    CiScriptAsm s;
    s.Token3d(2, 5, 6, 7);
    s.Cmd(1, 0, 0).U32(0);  // scene 0, so that scene 1 captures the camera
    c.write(s);
    CiCliScriptValidate(&one, s.Data(), s.Size());
    CiCinematicStartScene(&one, 1);
    EXPECT_EQ(one.state & CI_STATE_CAPTURED, CI_STATE_CAPTURED);
    // Distance from the camera at (100, 0, 0) to its look-at at the origin, taken from
    // CameraProc's answer.
    EXPECT_FLOAT_EQ(one.startOrbit.distance, 100);
    // A value that no case expects. Without it, the command 32 case, which expects zeros, could
    // pass although nothing was written.
    one.lookAt = Vec3{-1, -1, -1};
    CiCinematicAdvance(&one, 0.01f);
    EXPECT_FLOAT_EQ(one.lookAt.x, c.expect.x);
    EXPECT_FLOAT_EQ(one.lookAt.y, c.expect.y);
    EXPECT_FLOAT_EQ(one.lookAt.z, c.expect.z);
  }
}

// A target that cannot be resolved is not given up: the look-at keeps its last value and the
// lookup is tried again on later frames.
TEST_F(CiScriptTest, UnresolvableTargetsLogAndKeepTheLookAtUntilResolved) {
  CiScriptAsm s;
  s.Cmd(29, 0, 0).U8(8).U8(0);  // bound, no view yet
  s.Cmd(30, 0, 1000).U8(42).U8(0);
  s.Cmd(31, 0, 2000).U8(43).U8(0).U8(9);
  // Defined after the command that first names it. This works because parsing fills the position
  // table before any scene runs.
  s.Token3d(43, 1, 1, 1);
  s.Cmd(31, 0, 3000).U8(43).U8(0).U8(77);
  Load(s);
  CiCinematicStartScene(&cin, 0);
  cin.lookAt = Vec3{3, 3, 3};
  CiCinematicAdvance(&cin, 0.1f);
  // A second frame with the same missing view, to show that the failure is logged once and not
  // every frame.
  CiCinematicAdvance(&cin, 0.1f);
  EXPECT_EQ(cin.lookAt.x, 3);
  EXPECT_EQ(LogCount("Character token 8 unavailable for resolution"), 1u);
  // The view appears: the next frame resolves it.
  av->DeclareView(102);
  av->SetPosition(102, Vec3{50, 0, 0});
  CiCinematicAdvance(&cin, 0.1f);
  EXPECT_EQ(cin.lookAt.x, 50);
  // Now at 1.3 s, past the keyframe for token 42, which is defined nowhere. The look-at keeps the
  // 50 taken from character 8.
  CiCinematicAdvance(&cin, 1);
  EXPECT_EQ(cin.lookAt.x, 50);
  EXPECT_EQ(LogCount("Position token 42 unavailable for resolution"), 1u);
  // At 2.3 s token 43 and character 9 both resolve: 1 - 40 = -39. The next step passes 3 s, where
  // the point exists but character 77 does not, and that is logged as a relative token.
  CiCinematicAdvance(&cin, 1);
  EXPECT_EQ(cin.lookAt.z, 1 - 40);
  CiCinematicAdvance(&cin, 1);
  EXPECT_EQ(LogCount("Relative token 77 unavailable for resolution"), 1u);
}

TEST_F(CiScriptTest, AFollowedCharacterIsLookedUpEveryFrameAndApproachedWithInterpolation) {
  CiScriptAsm s;
  s.Token3d(1, 0, 0, 0);
  s.Cmd(30, 0, 0).U8(1).U8(0);
  s.Cmd(29, 0, 1000).U8(7).U8(1);
  Load(s);
  CiCinematicStartScene(&cin, 0);
  CiCinematicAdvance(&cin, 0.5f);
  EXPECT_FLOAT_EQ(cin.lookAt.x, 5);
  EXPECT_NE(cin.state & CI_STATE_INTERPOLATING, 0u);
  EXPECT_TRUE(CiCinematicCameraPose(&cin).interpolating);
  // Moved in the middle of the approach. At 0.75 s the look-at is 0.75 * 20 = 15; had the end
  // point been fixed when the keyframe began, it would be 0.75 * 10 = 7.5.
  av->SetPosition(101, Vec3{20, 20, 30});
  CiCinematicAdvance(&cin, 0.25f);
  EXPECT_FLOAT_EQ(cin.lookAt.x, 15);
  CiCinematicAdvance(&cin, 0.5f);
  // At 1.25 s the approach is over and the flag clears, although the character is still being
  // followed.
  EXPECT_EQ(cin.state & CI_STATE_INTERPOLATING, 0u);
}

// ---- Events --------------------------------------------------------------------------------

TEST_F(CiScriptTest, EventsRunInListOrderWithFadeColours) {
  CiScriptAsm s;
  s.Cmd(12, 0, 500).U16(1000).U8(3);
  s.Cmd(12, 0, 100).U16(2000).U8(12);  // listed later, due earlier: waits its turn
  s.Cmd(11, 0, 600).U16(3000);
  Load(s);
  CiCinematicStartScene(&cin, 0);
  // At 0.2 s the second fade is already due, but the first in the list waits for 0.5 s and holds
  // back everything behind it.
  CiCinematicAdvance(&cin, 0.2f);
  EXPECT_TRUE(events.Of<GameEvtCinematicFade>().empty());
  // At 0.55 s the first fade runs and frees the second, which is overdue, within the same advance.
  // Their lengths of 1 and 2 seconds show the order.
  CiCinematicAdvance(&cin, 0.35f);
  auto fades = events.Of<GameEvtCinematicFade>();
  ASSERT_EQ(fades.size(), 2u);
  auto* a = fades[0]->RecordAs<GameEvtCinematicFade>();
  auto* b = fades[1]->RecordAs<GameEvtCinematicFade>();
  EXPECT_FLOAT_EQ(a->seconds, 1);
  EXPECT_EQ(a->colour, 0x23288CFFu);
  EXPECT_EQ(a->mode, 4u);
  EXPECT_FLOAT_EQ(b->seconds, 2);
  EXPECT_EQ(b->colour, 0xFF000000u);
  EXPECT_EQ(b->mode, 7u);
  // At 0.65 s command 11 has run as well; it sends the same kind of event as command 12.
  CiCinematicAdvance(&cin, 0.1f);
  ASSERT_EQ(events.Of<GameEvtCinematicFade>().size(), 3u);
  EXPECT_TRUE(cin.events.empty());
}

TEST_F(CiScriptTest, RepeatRunsItsGroupAgainAndAgain) {
  CiScriptAsm s(1);
  s.Cmd(10, 0, 100, /*group*/ 2).U16(1);
  // Operand 2 asks for two more rounds of group 2, so its timed event is seen 1 + 2 = 3 times.
  s.Cmd(90, 0, 200, 2).U8(2);
  s.Cmd(10, 0, 150, /*group*/ 5).U16(2);  // another group: once
  Load(s);
  CiCinematicStartScene(&cin, 0);
  // Two seconds in steps of 0.1, long enough for all rounds to finish and the list to empty.
  for (int i = 0; i < 20; ++i) CiCinematicAdvance(&cin, 0.1f);
  size_t group2 = 0, group5 = 0;
  for (const GameEvtKept* e : events.Of<GameEvtCinematicTimed>()) {
    const float sec = e->RecordAs<GameEvtCinematicTimed>()->seconds;
    // The operands 1 and 2 are milliseconds, so 0.001 and 0.002 serve as labels telling which
    // group an event came from.
    group2 += sec == 0.001f;
    group5 += sec == 0.002f;
  }
  EXPECT_EQ(group2, 3u);
  EXPECT_EQ(group5, 1u);
  EXPECT_TRUE(cin.events.empty());
}

TEST_F(CiScriptTest, ARepeatedEventGoesBeforeTheEventsDueAfterIt) {
  CiScriptAsm s(1);
  s.Cmd(90, 0, 0, /*group*/ 1).U8(1);
  s.Cmd(10, 0, 100, 1).U16(1);
  s.Cmd(10, 0, 300, /*group*/ 2).U16(2);
  Load(s);
  CiCinematicStartScene(&cin, 0);
  CiCinematicAdvance(&cin, 0.05f);  // the repeat: group 1 again at 0.05 and 0.15
  // The three are group 1's own event at 0.1, its repeat at 0.15 and group 2's event at 0.3.
  ASSERT_EQ(cin.events.size(), 3u);
  for (int i = 0; i < 8; ++i) CiCinematicAdvance(&cin, 0.05f);
  std::vector<float> order;
  for (const GameEvtKept* e : events.Of<GameEvtCinematicTimed>())
    order.push_back(e->RecordAs<GameEvtCinematicTimed>()->seconds);
  // Since events run in list order, a repeat appended at the end would wait behind the event at
  // 0.3 and come out last. Finding it second shows that it was inserted by its due time.
  EXPECT_EQ(order, (std::vector<float>{0.001f, 0.001f, 0.002f}));
}

TEST_F(CiScriptTest, NestedRepeatsStopAtTheEventBoundWithOneLogLine) {
  // Flag 0: every repeatable record is in group 0, so each 90 repeats both.
  CiScriptAsm s;
  // Each repeat schedules the other one and itself again, 255 times, so the number of events would
  // explode without a bound.
  s.Cmd(90, 0, 0).U8(255);
  s.Cmd(90, 0, 0).U8(255);
  s.Cmd(1, 0, 0).U32(0);
  Load(s);
  CiCinematicStartScene(&cin, 0);
  for (int i = 0; i < 3 && !cin.events.empty(); ++i) CiCinematicAdvance(&cin, 0.016f);
  // The count stops exactly at the limit. What is left in the list is then dropped, so the
  // cinematic does not stay stuck on it, and the log gets a single line.
  EXPECT_EQ(cin.eventsScheduled, CI_EVENT_LIMIT);
  EXPECT_TRUE(cin.events.empty());
  EXPECT_EQ(LogCount("events scheduled"), 1u);
}

// ---- Commands ------------------------------------------------------------------------------

TEST_F(CiScriptTest, EachCommandMakesItsCall) {
  // One row per command: a script, the calls it must cause and the state it must leave. Each row
  // runs on a cinematic of its own, so no row can influence the next.
  struct Case {
    const char* name;
    void (*write)(CiScriptAsm&);
    // Compared as a whole and in the order Acted returns, so an extra call fails the row as much
    // as a missing one. An empty list means that the command must do nothing.
    std::vector<std::string> calls;
    // Zero unless a row says otherwise, so a command that sets a state flag unexpectedly fails. Of
    // the rows here, only valid uses of command 13 leave one.
    uint32_t state = 0;
  };
  // Percent operands reach the calls as fractions (50 is 0.5), and a volume of 100 skips the
  // volume call. Command 13 maps its operands 0, 1, 2, 3 to sound categories 0, 1, 3, 4, and
  // ignores operand 4 or volume 101. Commands 20, 82 and 85 turn milliseconds into seconds, while
  // 13 and 37 pass them on as they are. A character without a view or an undefined point means no
  // call.
  const Case cases[] = {
      {"13 category 0", [](CiScriptAsm& s) { s.Cmd(13, 0, 0).U8(0).U8(50).U16(300); },
       {"SndSetCategoryGain 0 300 0.5"}, CI_STATE_RESTORE_VOLUMES},
      {"13 category 1", [](CiScriptAsm& s) { s.Cmd(13, 0, 0).U8(1).U8(20).U16(5); }, {"SndSetCategoryGain 1 5 0.2"},
       CI_STATE_RESTORE_VOLUMES},
      {"13 category 3", [](CiScriptAsm& s) { s.Cmd(13, 0, 0).U8(2).U8(100).U16(0); },
       {"SndSetCategoryGain 3 0 1"}, CI_STATE_RESTORE_VOLUMES},
      {"13 category 4", [](CiScriptAsm& s) { s.Cmd(13, 0, 0).U8(3).U8(0).U16(1); }, {"SndSetCategoryGain 4 1 0"},
       CI_STATE_RESTORE_VOLUMES},
      {"13 out of range", [](CiScriptAsm& s) { s.Cmd(13, 0, 0).U8(4).U8(50).U16(1).Cmd(13, 0, 0).U8(1).U8(101).U16(1); },
       {}},
      {"14 2D, full volume", [](CiScriptAsm& s) { s.Cmd(14, 0, 0).U32(500).U8(100); }, {"SndCreate 8193"}},
      {"14 file 0", [](CiScriptAsm& s) { s.Cmd(14, 0, 0).U32(0).U8(50); }, {}},
      {"14 file id out of range", [](CiScriptAsm& s) { s.Cmd(14, 0, 0).U32(0xFE010001u).U8(50); }, {}},
      {"15 at the character", [](CiScriptAsm& s) { s.Cmd(15, 0, 0).U32(7).U32(500).U8(40); },
       {"SndCreate3d 8193 10 20 30", "SndSetVolume 0.4"}},
      {"15 at a character without a view", [](CiScriptAsm& s) { s.Cmd(15, 0, 0).U32(8).U32(500).U8(40); }, {}},
      {"16 music", [](CiScriptAsm& s) { s.Cmd(16, 0, 0).U32(500).U8(99); },
       {"SndCreate 8195", "SndSetVolume 0.99"}},
      {"17 at a token", [](CiScriptAsm& s) { s.Token3d(3, 1, 2, 3).Cmd(17, 0, 0).U32(3).U32(500).U8(100); },
       {"SndCreate3d 8193 1 2 3"}},
      {"17 at an undefined token", [](CiScriptAsm& s) { s.Cmd(17, 0, 0).U32(3).U32(500).U8(100); }, {}},
      {"18 2D", [](CiScriptAsm& s) { s.Cmd(18, 0, 0).U32(500).U8(100); }, {"SndCreate 8196"}},
      {"19 speech", [](CiScriptAsm& s) { s.Cmd(19, 0, 0).U32(7).U32(500).U8(100); },
       {"AvCharSetSpeech 101 ?", "SndCreate3d 73732 10 20 30"}},
      {"20 environment", [](CiScriptAsm& s) { s.Cmd(20, 0, 0).U16(2).U16(3).U16(1500); }, {"MapEnvFade 2 3 1.5"}},
      {"37 fade", [](CiScriptAsm& s) { s.Cmd(37, 0, 0).U32(7).U8(25).U16(400); }, {"AvCharFade 101 0.25 400"}},
      {"37 no view", [](CiScriptAsm& s) { s.Cmd(37, 0, 0).U32(8).U8(25).U16(400); }, {}},
      {"44 held items", [](CiScriptAsm& s) { s.Cmd(44, 0, 0).U32(7).U8(1); }, {"AvCharSetHeldItems 101 1"}},
      {"50 once", [](CiScriptAsm& s) { s.Cmd(50, 0, 0).U32(7).U32(33); }, {"AvCharAnimate 101 33 0 0"}},
      {"51 loop", [](CiScriptAsm& s) { s.Cmd(51, 0, 0).U32(7).U32(33); }, {"AvCharAnimate 101 33 1 0"}},
      {"52 offset", [](CiScriptAsm& s) { s.Cmd(52, 0, 0).U32(7).U32(33).U32(9); }, {"AvCharAnimate 101 33 0 9"}},
      {"53 offset", [](CiScriptAsm& s) { s.Cmd(53, 0, 0).U32(7).U32(33).U32(9); }, {"AvCharAnimate 101 33 1 9"}},
      {"54 stop loop", [](CiScriptAsm& s) { s.Cmd(54, 0, 0).U32(7); }, {"AvCharStopLoop 101"}},
      {"55 sequence", [](CiScriptAsm& s) { s.Cmd(55, 0, 0).U32(7).U32(6); }, {"AvCharStartSequence 101 6 0"}},
      {"56 stop sequence", [](CiScriptAsm& s) { s.Cmd(56, 0, 0).U32(7).U32(6); }, {"AvCharStopSequence 101 6"}},
      {"57 sequence value", [](CiScriptAsm& s) { s.Cmd(57, 0, 0).U32(7).U32(6).U8(75); },
       {"AvCharSetSequenceValue 101 6 0.75"}},
      {"58 sequence mode 4", [](CiScriptAsm& s) { s.Cmd(58, 0, 0).U32(7).U32(6); }, {"AvCharStartSequence 101 6 1"}},
      {"82", [](CiScriptAsm& s) { s.Cmd(82, 0, 0).U16(1500); }, {"PostProcStartFade 1.5"}},
      {"83", [](CiScriptAsm& s) { s.Cmd(83, 0, 0).U8(30); }, {"PostProcSetAmountTarget 0.3"}},
      {"84", [](CiScriptAsm& s) { s.Cmd(84, 0, 0).U8(30).U8(60); }, {"PostProcSetPairTarget 0.3 0.6"}},
      {"85", [](CiScriptAsm& s) { s.Cmd(85, 0, 0).U16(250); }, {"PostProcStopFade 0.25"}},
      {"86 row 5", [](CiScriptAsm& s) { s.Cmd(86, 0, 0).U8(10).U8(20).U8(5); },
       {"PostProcSetColorTarget " + std::to_string(0x14FF5500u) + " 0.1 0.2"}},
      {"86 row above 9", [](CiScriptAsm& s) { s.Cmd(86, 0, 0).U8(10).U8(20).U8(10); },
       {"PostProcSetColorTarget " + std::to_string(0xFF000000u) + " 0.1 0.2"}},
      {"89 terrain", [](CiScriptAsm& s) { s.Cmd(89, 0, 0).U8(1); }, {"MapTerrainEnableTasks 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CiCinematic one;
    CiCinematicBindCharacter(&one, 7, 101, u"Ada", 3);
    CiCinematicBindCharacter(&one, 8, 102, u"Bo", 2);
    CiScriptAsm s;
    c.write(s);
    CiCliScriptValidate(&one, s.Data(), s.Size());
    CiCinematicStartScene(&one, 0);
    // Result thrown away on purpose: it empties the recorders, so that only calls made by the
    // advance are compared.
    Acted();
    CiCinematicAdvance(&one, 0.01f);
    EXPECT_EQ(Acted(), c.calls);
    EXPECT_EQ(one.state, c.state);
  }
}

TEST_F(CiScriptTest, SoundsJoinTheCinematicAndSpeechTheTalkingList) {
  CiScriptAsm s;
  s.Cmd(14, 0, 0).U32(500).U8(100);
  s.Cmd(19, 0, 0).U32(7).U32(501).U8(100);
  // A second speech by the same character: all three sounds are kept, but agent 101 appears only
  // once in the talking list.
  s.Cmd(19, 0, 0).U32(7).U32(502).U8(100);
  Load(s);
  CiCinematicStartScene(&cin, 0);
  CiCinematicAdvance(&cin, 0.01f);
  EXPECT_EQ(cin.sounds.size(), 3u);
  EXPECT_EQ(cin.talking, std::vector<uint32_t>{101});
}

TEST_F(CiScriptTest, HeightOffsetAndAnimationOffsetLogLines) {
  CiScriptAsm s;
  // Character 8 has no view, so its height cannot be read; the offset stays 0 and the failure is
  // logged.
  s.Cmd(27, 0, 0).U32(8);
  // The third operand is the animation offset. Zero does not mean "from the start" but a random
  // choice, hence the two warnings, one for the single and one for the looping command.
  s.Cmd(52, 0, 0).U32(7).U32(1).U32(0);
  s.Cmd(53, 0, 0).U32(7).U32(1).U32(0);
  s.Cmd(27, 0, 100).U32(9);
  Load(s);
  CiCinematicStartScene(&cin, 0);
  CiCinematicAdvance(&cin, 0.01f);
  EXPECT_EQ(cin.heightOffset, 0);
  EXPECT_TRUE(log.Has("Character token 8 invalid agent"));
  EXPECT_TRUE(log.Has("CharacterAnimateOffset will choose a random animation if offset is 0!"));
  EXPECT_TRUE(log.Has("CharacterAnimateLoopBeginOffset will choose a random animation if offset is 0!"));
  CiCinematicAdvance(&cin, 0.1f);
  // The offset is the height minus 80: character 9 gives 40 - 80 = -40, and height 100 in the pose
  // test gives 20.
  EXPECT_EQ(cin.heightOffset, 40 - 80);
}

TEST_F(CiScriptTest, TextCommandsBroadcastTheirLinesAndTheCue) {
  CiScriptAsm s;
  s.Cmd(10, 0, 0).U16(2500);
  s.Cmd(21, 0, 0).U8(10).U32(500);
  s.Cmd(22, 0, 0).U8(3).U8(50).U32(2000);
  s.Cmd(34, 0, 0).Str(u"Hello").U8(4);
  s.Cmd(40, 0, 0).U32(7).Str(u"Hi there");
  // Carries two texts: the first is broadcast as a spoken line, the second becomes the cue line.
  s.Cmd(41, 0, 0).U32(7).Str(u"Look").Str(u"Cue");
  s.Cmd(40, 0, 0).U32(99).Str(u"nobody");
  s.Cmd(76, 0, 0).Str(u"x").Str(u"y").U16(12);
  Load(s);
  CiCinematicStartScene(&cin, 0);
  CiCinematicAdvance(&cin, 0.01f);
  auto timed = events.Of<GameEvtCinematicTimed>();
  ASSERT_EQ(timed.size(), 1u);
  EXPECT_FLOAT_EQ(timed[0]->RecordAs<GameEvtCinematicTimed>()->seconds, 2.5f);
  auto amount = events.Of<GameEvtCinematicAmount>();
  ASSERT_EQ(amount.size(), 1u);
  EXPECT_FLOAT_EQ(amount[0]->RecordAs<GameEvtCinematicAmount>()->amount, 3.2f);
  EXPECT_FLOAT_EQ(amount[0]->RecordAs<GameEvtCinematicAmount>()->seconds, 0.5f);
  auto levels = events.Of<GameEvtCinematicLevels>();
  ASSERT_EQ(levels.size(), 1u);
  EXPECT_FLOAT_EQ(levels[0]->RecordAs<GameEvtCinematicLevels>()->level, 3);
  EXPECT_FLOAT_EQ(levels[0]->RecordAs<GameEvtCinematicLevels>()->fraction, 0.5f);
  EXPECT_FLOAT_EQ(levels[0]->RecordAs<GameEvtCinematicLevels>()->seconds, 2);

  auto lines = events.Of<GameEvtCinematicTextLine>();
  ASSERT_EQ(lines.size(), 3u);  // the unbound speaker says nothing
  auto* hello = lines[0]->RecordAs<GameEvtCinematicTextLine>();
  EXPECT_EQ(std::u16string(hello->text), u"Hello");
  // The byte after the text is a duration in seconds: 4 becomes 4000 ms. Spoken lines carry none
  // and come out with 10000 ms.
  EXPECT_EQ(hello->milliseconds, 4000u);
  // The expected text is built by the same formatter from text 754 with the speaker's name and the
  // line, so the test does not depend on the wording of that text.
  const std::u16string speech(TextFormatId(754, 7, u"Ada", 8, u"Hi there", 0));
  EXPECT_EQ(std::u16string(lines[1]->RecordAs<GameEvtCinematicTextLine>()->text), speech);
  EXPECT_EQ(lines[1]->RecordAs<GameEvtCinematicTextLine>()->milliseconds, 10000u);
  const std::u16string cue(TextFormatId(754, 7, u"Ada", 8, u"Cue", 0));
  ASSERT_NE(CiCueLine(), nullptr);
  // The cue goes through the same format as speech, so it carries the speaker's name too. It is
  // read back through CiCueLine and is not among the three lines counted above.
  EXPECT_EQ(std::u16string(CiCueLine()), cue);

  auto pairs = events.Of<GameEvtCinematicTextPair>();
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(std::u16string(pairs[0]->RecordAs<GameEvtCinematicTextPair>()->first), u"x");
  EXPECT_EQ(std::u16string(pairs[0]->RecordAs<GameEvtCinematicTextPair>()->second), u"y");
  EXPECT_EQ(pairs[0]->RecordAs<GameEvtCinematicTextPair>()->value, 12u);
}

}  // namespace
