// The cinematic client: the server's Ci messages through the kit's rig into
// slot 12, begin and end with what they switch, the camera query, the cue,
// the skip request and the refusals of server input.
#include "Client/Cinematic/CiCliInternal.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Sound/SndApi.h"
#include "Engine/Sound/SndCacheApi.h"
#include "Engine/Sound/SndThreadApi.h"
#include "support/fakes/FakeClock.h"
#include "support/fakes/MemArchive.h"
#include "support/sound/SndScriptAssembler.h"
#include "support/worldstate/CiScriptAsm.h"
#include "support/worldstate/WsKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

// The game view's answer to the camera query; unanswered while `ccAnswer` is false.
bool ccAnswer = true;
// Both vectors are process-wide, so a test may move the camera before a begin and SetUp puts them
// back. The default places the view 100 units from the origin along x.
Vec3 ccPosition{100, 0, 0};
Vec3 ccLookAt{0, 0, 0};
// The begin and end steps that are not calls of a recorder, in call order
// with theirs (the recorded calls' process-wide order).
std::vector<MsgRecordedCall>* ccSteps = nullptr;

// Compares each category's fade target and fade length, not the gain heard right now, so a fade
// can be checked without moving the clock. A length of 0 stands for a change at once; one category
// that differs makes the whole answer false.
bool CcCategoriesAt(float gain, uint32_t fadeMs) {
  for (uint32_t i = 0; i < CI_CATEGORY_COUNT; ++i) {
    const SndCategoryFade* f = SndGetCategoryFade(i);
    if (f->fadeTo != gain || f->fadeEndMs - f->fadeStartMs != fadeMs) return false;
  }
  return true;
}

// A game event as a step, with what the sound system shows at that moment.
std::string CcEventStep(uint32_t number, uintptr_t p1) {
  char text[64];
  std::snprintf(text, sizeof text, "event 0x%08X", number);
  std::string step = text;
  // This runs inside the event's delivery, so the text records the sound state at that moment. A
  // missing suffix in the expected list therefore means the gains or the variable had not been
  // switched yet.
  if (number == GameEvtCameraQuery::kNumber && CcCategoriesAt(1.0f, 0)) step += ", gains 1 at once";
  if (number == GameEvtCinematicBegun::kNumber)
    step += " flag " + std::to_string(GameEvtRecordOf<GameEvtCinematicBegun>(p1)->flag);
  if (number == GameEvtCinematicEnded::kNumber) {
    if (CcCategoriesAt(1.0f, 250)) step += ", gains 1 over 250 ms";
    if (SndGetVar(CI_SOUND_VAR) == 0) step += ", variable 0";
  }
  return step;
}

// The world's MapCinematicEnd, noting whether the volumes saved at the begin
// were back by then.
float ccPlayerVolumes[CI_CATEGORY_COUNT];
// The map function that CcMapEndStep forwards to. It is called without a check, so it must be set
// before the table holding CcMapEndStep is installed.
void (*ccMapEnd)() = nullptr;
void CcMapEndStep() {
  bool restored = true;
  for (uint32_t i = 0; i < CI_CATEGORY_COUNT; ++i)
    restored &= std::fabs(SndGetCategoryVolume(i) - ccPlayerVolumes[i]) < 5e-3f;
  // Noted before forwarding, so the volume step sorts ahead of the MapCinematicEnd call that the
  // map recorder adds.
  if (ccSteps) ccSteps->push_back({restored ? "volumes restored" : "volumes kept", {}});
  ccMapEnd();
}

// Writes bytes in the form the message fields take, high half first: the bytes 0x00 and 0x1F give
// "hex:001f". No bytes at all give just the prefix.
std::string CcHex(const uint8_t* bytes, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s = "hex:";
  for (size_t i = 0; i < n; ++i) {
    s += digits[bytes[i] >> 4];
    s += digits[bytes[i] & 15];
  }
  return s;
}

// The fixture drives the client by numbered server messages and by camera queries. A frame of its
// own plays the game view, answering the query and, when ccSteps is set, noting the events it
// hears. Results are read from the kit's recorders, the kept events, the log and the client's own
// context.
class CiCliTest : public WsKit {
 protected:
  void SetUp() override {
    WsKit::SetUp();
    sound.Start();
    // The answer globals outlive a test, so each test starts by undoing what the one before may
    // have changed.
    ccAnswer = true;
    ccPosition = Vec3{100, 0, 0};
    ccLookAt = Vec3{0, 0, 0};
    camera = FrCreate(FrGetRoot(), 0, 0, CameraProc, 0, u"CcCameraAnswer");
    // By default the frame hears the camera query alone. Tests that want the begin and end events
    // among their steps add those listeners themselves.
    FrListen(camera, GameEvtCameraQuery::kNumber);
    av->DeclareView(101);
    av->SetPosition(101, Vec3{10, 20, 30});
  }
  void TearDown() override {
    // The frame is destroyed while the kit is still up, as it was created after the kit's own
    // set-up.
    FrDestroy(camera);
    WsKit::TearDown();
  }
  // Answers by writing through the pointers in the event record, so whoever sent the query has the
  // camera as soon as the broadcast returns. With ccAnswer false the record stays untouched, which
  // is how a test plays a client with no game view.
  static uint32_t CameraProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
    // Noted ahead of the early return, so unanswered queries and the begin and end events become
    // steps too.
    if (ccSteps) ccSteps->push_back({CcEventStep(msg->message, p1), {}});
    if (msg->message != GameEvtCameraQuery::kNumber || !ccAnswer) return 0;
    auto* rec = GameEvtRecordOf<GameEvtCameraQuery>(p1);
    *rec->position = ccPosition;
    *rec->lookAt = ccLookAt;
    *rec->fieldOfView = 1.0f;
    return 0;
  }

  // Sends the script in chunks of the given sizes, then the completing chunk.
  void SendScript(const std::vector<uint8_t>& bytes, const std::vector<size_t>& chunks) {
    // `at` is the running offset: sizes {600, 600, 300} send the bytes from 0, 600 and 1200. The
    // sizes must add up to the script's length, or the tail is left out or the read runs past the
    // end.
    size_t at = 0;
    for (size_t n : chunks) {
      Send(262, {{2, CcHex(bytes.data() + at, n)}});
      at += n;
    }
    // A 262 with field 1 and no data completes the script; the cinematic is created from the
    // joined chunks at this point.
    Send(262, {{1, "0"}});
  }
  void SendScript(const CiScriptAsm& s) { SendScript(s.Bytes(), {s.Size()}); }
  // Plays the script from scene 0, one frame in, with token 7 bound to agent
  // 101 (a character with a view).
  void PlayWithAda(const CiScriptAsm& s) {
    // The script has to come first, because 260, 261 and 258 are dropped while there is no
    // cinematic. The closing query is what runs the commands that are due at the start of the
    // scene.
    SendScript(s);
    Send(260, {{1, "7"}, {2, "101"}, {3, "\"Ada\""}});
    Send(261);
    Send(258, {{1, "0"}});
    Query();
  }

  static CiCliContext* Ctx() { return CiCliGetContext(); }
  // Null both when the context is absent and when it holds no cinematic, so tests can assert on it
  // directly.
  static CiCinematic* Cin() { return Ctx() ? Ctx()->cinematic.get() : nullptr; }
  // Each query moves the cinematic on by `seconds`, runs the commands that have come due and may
  // end it. The flags start as 0xFF so that a query that left them unwritten could not pass for
  // one that returned 0.
  static uint32_t Query(float seconds = 0.1f) {
    Vec3 p, l;
    float fov = 0;
    uint32_t flags = 0xFF;
    CiCliGetCamera(&p, &l, seconds, &fov, &flags);
    return flags;
  }
  // Counts the lines that contain the text, so a line holding it twice still counts once.
  size_t LogCount(const std::string& part) const {
    size_t n = 0;
    for (const std::string& line : log.Lines()) n += line.find(part) != std::string::npos;
    return n;
  }
  // Taking the events also empties the store, so some tests call this just to drop what came
  // before.
  std::vector<uint32_t> EventNumbers() {
    std::vector<uint32_t> out;
    for (const GameEvtKept& e : events.Take()) out.push_back(e.Number());
    return out;
  }
  // Takes every recorded agent view call, including those not asked for; a later call sees only
  // what was recorded since.
  std::vector<std::string> AvOps(std::initializer_list<const char*> wanted) {
    std::vector<std::string> out;
    for (const MsgRecordedCall& c : av->TakeCalls())
      for (const char* w : wanted)
        if (c.op == w) out.push_back(c.op);
    return out;
  }
  std::vector<std::string> DownloadCalls() {
    std::vector<std::string> out;
    for (const MsgRecordedCall& c : world.downloads.calls.list) {
      std::string s = c.op;
      // Only integer arguments are added to the text, so a pause reads "DnSetPaused 1" and a
      // resume "DnSetPaused 0".
      for (const MsgRecordedArg& a : c.args)
        if (a.kind == MsgRecordedArg::kU32) s += " " + std::to_string(a.u32);
      out.push_back(s);
    }
    world.downloads.calls.list.clear();
    return out;
  }

  // The recorders' calls of `ops` and the test's steps since the last take,
  // merged in call order, each with its integer and float arguments.
  std::vector<std::string> Steps(std::initializer_list<const char*> ops) {
    std::vector<MsgRecordedCall> all = av->TakeCalls();
    // ccSteps is dereferenced here like the other lists, so a test must point it at a vector
    // before calling Steps.
    for (std::vector<MsgRecordedCall>* list : {&world.map.calls.list, &world.downloads.calls.list, ccSteps}) {
      all.insert(all.end(), list->begin(), list->end());
      list->clear();
    }
    // The lists are simply appended one after another, so the order number is what interleaves
    // calls of different recorders.
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.order < b.order; });
    std::vector<std::string> out;
    for (const MsgRecordedCall& c : all) {
      // The test's own steps, recognised by how they start, are kept whatever `ops` holds;
      // recorder calls must be named in it.
      bool wanted = c.op.rfind("event", 0) == 0 || c.op.rfind("volumes", 0) == 0;
      for (const char* op : ops) wanted |= c.op == op;
      if (!wanted) continue;
      std::string s = c.op;
      char number[32];
      for (const MsgRecordedArg& a : c.args) {
        if (a.kind == MsgRecordedArg::kU32) std::snprintf(number, sizeof number, " %u", a.u32);
        // %g drops trailing zeros, so a fade to 1.0 over 0 ms for agent 101 reads "AvCharFade 101
        // 1 0".
        if (a.kind == MsgRecordedArg::kFloat) std::snprintf(number, sizeof number, " %g", double(a.f));
        if (a.kind == MsgRecordedArg::kU32 || a.kind == MsgRecordedArg::kFloat) s += number;
      }
      out.push_back(s);
    }
    return out;
  }

  FrId camera = 0;
};

}  // namespace

TEST_F(CiCliTest, ChunksJoinInArrivalOrderIntoOneCinematic) {
  // One text command whose line fills the script to exactly 1,500 bytes.
  std::u16string line;
  // 745 UTF-16 units take 1,490 bytes, which leaves 10 for the rest of the command.
  for (int i = 0; i < 745; ++i) line += char16_t(u'a' + i % 26);
  CiScriptAsm s;
  s.Cmd(34, 0, 0).Str(line).U8(4);
  ASSERT_EQ(s.Size(), 1500u);
  // The cuts at 600 and 1200 both fall inside the text, so a lost or misplaced chunk would garble
  // the line compared below.
  SendScript(s.Bytes(), {600, 600, 300});
  ASSERT_NE(Cin(), nullptr);
  EXPECT_TRUE(Ctx()->pending.empty());
  // The sound variable is set as soon as the script is complete, before 261 begins the cinematic.
  EXPECT_EQ(SndGetVar(CI_SOUND_VAR), 1u);
  Send(261);
  Send(258, {{1, "0"}});
  Query();
  auto lines = events.Of<GameEvtCinematicTextLine>();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(std::u16string(lines[0]->RecordAs<GameEvtCinematicTextLine>()->text), line);
  EXPECT_EQ(LogCount("Invalid cinematic"), 0u);
}

TEST_F(CiCliTest, BeginAndEndSwitchModesInOrder) {
  // Every category gets a different volume, 0.5, 0.6 and so on, so saving or restoring the wrong
  // one would show.
  for (uint32_t i = 0; i < CI_CATEGORY_COUNT; ++i) SndSetCategoryVolume(i, 0.5f + 0.1f * float(i));
  CiScriptAsm s;
  s.Cmd(13, 0, 0).U8(1).U8(20).U16(0);  // category 1 to 20 %: volumes are restored at the end
  // This event at 1000 ms keeps the cinematic going after 263. The first query reaches 500 ms and
  // leaves it waiting; the second reaches 1500 ms, runs it and ends the cinematic.
  s.Cmd(10, 0, 1000).U16(100);
  SendScript(s);
  // Drops what loading the script produced, so the lists below hold only what 261 caused.
  EventNumbers();
  av->TakeCalls();
  Send(261);
  EXPECT_EQ(EventNumbers(), (std::vector<uint32_t>{GameEvtCameraQuery::kNumber, GameEvtCinematicBegun::kNumber}));
  EXPECT_EQ(AvOps({"AvCinematicModeBegin", "AvCinematicModeEnd"}), std::vector<std::string>{"AvCinematicModeBegin"});
  EXPECT_EQ(DownloadCalls(), std::vector<std::string>{"DnSetPaused 1"});
  // The categories keep volumes on a coarse scale of their own.
  for (uint32_t i = 0; i < CI_CATEGORY_COUNT; ++i) EXPECT_NEAR(Ctx()->savedVolumes[i], 0.5f + 0.1f * float(i), 1e-3);
  Send(258, {{1, "0"}});
  // 263 does not end the cinematic by itself: the end waits until no event is left and then
  // happens inside a camera query.
  Send(263);
  EXPECT_EQ(Query(0.5f), 0u);  // an event is left
  EXPECT_TRUE(CiCliIsActive());
  events.Take();
  EXPECT_EQ(Query(1.0f) & CI_CAMERA_ENDED, CI_CAMERA_ENDED);  // the last event ran in this query
  EXPECT_FALSE(CiCliIsActive());
  EXPECT_EQ(AvOps({"AvCinematicModeBegin", "AvCinematicModeEnd"}), std::vector<std::string>{"AvCinematicModeEnd"});
  EXPECT_EQ(events.Of<GameEvtCinematicEnded>().size(), 1u);
  EXPECT_EQ(DownloadCalls(), std::vector<std::string>{"DnSetPaused 0"});
  for (uint32_t i = 0; i < CI_CATEGORY_COUNT; ++i) EXPECT_NEAR(SndGetCategoryVolume(i), 0.5f + 0.1f * float(i), 5e-3);
  EXPECT_EQ(SndGetVar(CI_SOUND_VAR), 0u);
}

TEST_F(CiCliTest, BeginAndEndRunTheirStepsInOrder) {
  struct Case {
    const char* what;
    bool command13;
    // The step expected first at the end: command 13 is what makes the saved volumes come back.
    const char* volumes;
  } cases[] = {{"the script changed a gain", true, "volumes restored"},
               {"no gain changed", false, "volumes kept"}};
  std::vector<MsgRecordedCall> steps;
  ccSteps = &steps;
  // With these two listeners CameraProc also notes the begin and end events, which places them
  // among the recorded calls.
  FrListen(camera, GameEvtCinematicBegun::kNumber);
  FrListen(camera, GameEvtCinematicEnded::kNumber);
  // A copy of the service table with one entry swapped. The original function is kept first so
  // that the map recorder still gets its call.
  WorldSvc table = WorldSvcGet();
  ccMapEnd = table.MapCinematicEnd;
  table.MapCinematicEnd = CcMapEndStep;
  const WorldSvc* saved = WorldSvcInstall(&table);
  const std::initializer_list<const char*> ops = {
      "MapCinematicBegin", "AvCinematicModeBegin", "DnSetPaused",   "MapCinematicEnd",
      "AvCinematicModeEnd", "AvCharStopSpeech",    "AvCharFade",    "PostProcStopFade"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (uint32_t i = 0; i < CI_CATEGORY_COUNT; ++i) SndSetCategoryVolume(i, 0.5f + 0.1f * float(i));
    CiScriptAsm s;
    if (c.command13) s.Cmd(13, 0, 0).U8(1).U8(20).U16(0);
    // The speech gives the end something to stop, hence the AvCharStopSpeech for agent 101 in the
    // list below.
    s.Cmd(19, 0, 0).U32(7).U32(501).U8(100);  // token 7 talks
    SendScript(s);
    Send(260, {{1, "7"}, {2, "101"}, {3, "\"Ada\""}});
    Steps(ops);
    Send(261);
    // The camera is asked for before the map and the agent views change mode, and the gains are
    // already at 1 by then. The begin event follows the mode switches, and downloads pause last.
    EXPECT_EQ(Steps(ops), (std::vector<std::string>{"event 0x1000006E, gains 1 at once", "MapCinematicBegin",
                                                    "AvCinematicModeBegin", "event 0x10000075 flag 1",
                                                    "DnSetPaused 1"}));
    Send(258, {{1, "0"}});
    Query();
    // The player's volumes change while it plays; the end puts back those
    // saved at the begin only when the script changed a gain.
    for (uint32_t i = 0; i < CI_CATEGORY_COUNT; ++i) {
      ccPlayerVolumes[i] = 0.5f + 0.1f * float(i);
      // 0.2 lies well away from every saved volume, so the check in CcMapEndStep can tell restored
      // from kept.
      SndSetCategoryVolume(i, 0.2f);
    }
    Send(263);
    Steps(ops);
    EXPECT_EQ(Query() & CI_CAMERA_ENDED, CI_CAMERA_ENDED);
    // Volumes are settled before the modes are left, and the bound character is silenced and made
    // opaque before the end event goes out. Listeners of that event thus find the gains already
    // fading back and the variable at 0; downloads resume after it.
    EXPECT_EQ(Steps(ops),
              (std::vector<std::string>{c.volumes, "MapCinematicEnd", "AvCinematicModeEnd", "AvCharStopSpeech 101",
                                        "AvCharFade 101 1 0", "PostProcStopFade 0",
                                        "event 0x10000079, gains 1 over 250 ms, variable 0", "DnSetPaused 0"}));
  }
  // The table and the step list are locals of this test, so both globals must let go of them
  // before it returns.
  WorldSvcInstall(saved);
  ccSteps = nullptr;
}

TEST_F(CiCliTest, ACompletedScriptReplacesTheRunningOneWithItsLogLine) {
  // The map number is part of the log line expected below.
  world.map.mapId = 42;
  Send(259, {{1, "0"}});
  ASSERT_TRUE(CiCliIsActive());
  events.Take();
  Send(262, {{2, "hex:00"}});  // the first chunk already ends the running cinematic
  EXPECT_FALSE(CiCliIsActive());
  EXPECT_EQ(LogCount("Cinematic already running (map #42)"), 1u);
  EXPECT_EQ(events.Of<GameEvtCinematicEnded>().size(), 1u);
  // The old cinematic is gone by now, so completing the script adds no second log line. The new
  // one counts as active although no 261 has come.
  Send(262, {{1, "0"}});
  EXPECT_TRUE(CiCliIsActive());
  EXPECT_EQ(LogCount("Cinematic already running"), 1u);
}

TEST_F(CiCliTest, ServerValuesOnlyOnceBegun) {
  SendScript(CiScriptAsm());
  // The script is loaded but not begun, so these values are dropped rather than kept for later:
  // after 261 just the second sending arrives.
  Send(257, {{1, "3"}, {2, "4"}});
  EXPECT_TRUE(events.Of<GameEvtCinematicServerValues>().empty());
  Send(261);
  Send(257, {{1, "3"}, {2, "4"}});
  auto v = events.Of<GameEvtCinematicServerValues>();
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0]->RecordAs<GameEvtCinematicServerValues>()->first, 3u);
  EXPECT_EQ(v[0]->RecordAs<GameEvtCinematicServerValues>()->second, 4u);
}

// A begin while the cinematic plays changes nothing: its end then takes the
// map and the agent views out of the one cinematic mode they entered.
TEST_F(CiCliTest, ARepeatedBeginIsDropped) {
  std::vector<MsgRecordedCall> steps;
  ccSteps = &steps;
  FrListen(camera, GameEvtCinematicBegun::kNumber);
  FrListen(camera, GameEvtCinematicEnded::kNumber);
  const std::initializer_list<const char*> ops = {"MapCinematicBegin", "AvCinematicModeBegin", "DnSetPaused",
                                                  "MapCinematicEnd", "AvCinematicModeEnd"};
  const struct {
    const char* what;
    std::function<void()> begin;
  } cases[] = {{"a script begun by 261", [this] { SendScript(CiScriptAsm()), Send(261); }},
               {"an empty cinematic of 259", [this] { Send(259, {{1, "0"}}); }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.begin();
    ASSERT_TRUE(CiCliIsActive());
    Steps(ops);
    log.Clear();
    Send(261);
    // Not even a camera query goes out, so the start camera is not captured again either.
    EXPECT_EQ(Steps(ops), std::vector<std::string>{});
    EXPECT_EQ(LogCount("begun already"), 1u);
    // Neither case has events left to play, so the very next query ends it and the second case
    // starts with no cinematic.
    Send(263);
    EXPECT_EQ(Query() & CI_CAMERA_ENDED, CI_CAMERA_ENDED);
    EXPECT_EQ(Steps(ops), (std::vector<std::string>{"MapCinematicEnd", "AvCinematicModeEnd",
                                                    "event 0x10000079, gains 1 over 250 ms, variable 0",
                                                    "DnSetPaused 0"}));
  }
  ccSteps = nullptr;
}

TEST_F(CiCliTest, ABoundCharacterIsOpaqueAgainAfterTheEnd) {
  CiScriptAsm s;
  // Command 37 fades the character bound to token 7 to 0 over 500 ms.
  s.Cmd(37, 0, 0).U32(7).U8(0).U32(500);
  SendScript(s);
  Send(260, {{1, "7"}, {2, "101"}, {3, "\"Ada\""}});
  Send(261);
  Send(258, {{1, "0"}});
  // Sent before any query has run the fade. The one query below therefore runs the command and
  // then ends, which gives both fades in order: to 0 over 500 ms, then to 1 at once.
  Send(263);
  av->TakeCalls();
  EXPECT_EQ(Query() & CI_CAMERA_ENDED, CI_CAMERA_ENDED);
  std::vector<std::string> fades;
  for (const MsgRecordedCall& c : av->TakeCalls())
    if (c.op == "AvCharFade")
      fades.push_back(std::to_string(c.args[0].u32) + " " + std::to_string(c.args[1].f) + " " +
                      std::to_string(c.args[2].u32));
  EXPECT_EQ(fades, (std::vector<std::string>{"101 0.000000 500", "101 1.000000 0"}));
}

TEST_F(CiCliTest, TheStartOrbitComesFromTheCapturedCamera) {
  // Camera at (2, 2, -1) around the origin: distance 3, yaw 45 degrees,
  // pitch asin(1/3) (the camera is below the look-at).
  ccPosition = Vec3{2, 2, -1};
  Send(259, {{1, "0"}});
  ASSERT_NE(Cin(), nullptr);
  // The square root of 4 + 4 + 1 is 3, and equal x and y give a yaw of a quarter of pi, 0.7853982.
  // Pitch has the opposite sign of the camera's height: z = -1 gives about +0.34.
  EXPECT_FLOAT_EQ(Cin()->startOrbit.distance, 3.0f);
  EXPECT_NEAR(Cin()->startOrbit.yaw, 0.7853982f, 1e-5);
  EXPECT_NEAR(Cin()->startOrbit.pitch, std::asin(1.0f / 3.0f), 1e-5);
  EXPECT_FLOAT_EQ(Cin()->fov, CI_FOV_DEFAULT);

  // Straight above: yaw 0, pitch -90 degrees.
  ccPosition = Vec3{0, 0, 5};
  // Each 259 replaces the running cinematic and captures the camera anew. With x and y both 0
  // there is no direction to take a yaw from, and 0 is expected.
  Send(259, {{1, "0"}});
  EXPECT_FLOAT_EQ(Cin()->startOrbit.distance, 5.0f);
  EXPECT_FLOAT_EQ(Cin()->startOrbit.yaw, 0.0f);
  EXPECT_NEAR(Cin()->startOrbit.pitch, -1.5707964f, 1e-5);

  // No game view: orbit the origin at distance 1, with one log line.
  ccAnswer = false;
  Send(259, {{1, "0"}});
  EXPECT_EQ(Cin()->startOrbit.distance, 1.0f);
  EXPECT_EQ(Cin()->startOrbit.yaw, 0.0f);
  EXPECT_EQ(Cin()->startOrbit.pitch, 0.0f);
  EXPECT_EQ(Cin()->startLookAt.x, 0.0f);
  EXPECT_EQ(LogCount("no game camera"), 1u);
  // A missing game view does not stop the cinematic; it plays on with the default orbit.
  EXPECT_EQ(Query() & CI_CAMERA_ENDED, 0u);
}

TEST_F(CiCliTest, AbortPutsTheCameraBackAndEndsAtTheNextQuery) {
  CiScriptAsm s;
  // Due at 2000 ms and interpolated, so the query of one second stops partway and the orbit has
  // already left its start. Without that, the comparison after the abort would prove nothing.
  s.Cmd(23, 1, 2000).U16(50).U16(90).U8(0).U8(1);  // interpolated
  s.Cmd(10, 1, 5000).U16(100);
  SendScript(s);
  Send(261);
  Send(258, {{1, "1"}});
  Query(1.0f);
  EXPECT_NE(Cin()->orbit.distance, Cin()->startOrbit.distance);
  Send(256);
  // The abort empties both lists, including the event due at 5000 ms that would otherwise keep the
  // cinematic alive. No 263 is needed after it.
  EXPECT_TRUE(Cin()->events.empty());
  EXPECT_TRUE(Cin()->orbits.empty());
  EXPECT_EQ(Cin()->orbit.distance, Cin()->startOrbit.distance);
  EXPECT_EQ(Cin()->orbit.yaw, Cin()->startOrbit.yaw);
  events.Take();
  EXPECT_EQ(Query() & CI_CAMERA_ENDED, CI_CAMERA_ENDED);
  EXPECT_FALSE(CiCliIsActive());
  EXPECT_EQ(events.Of<GameEvtCinematicEnded>().size(), 1u);
}

TEST_F(CiCliTest, AnEmptyCinematicBeginsAtOnce) {
  for (const char* flag : {"0", "1"}) {
    SCOPED_TRACE(flag);
    // The second round starts while the first cinematic still runs, so its replacement adds
    // events; taking them here keeps the counts to one round.
    events.Take();
    Send(259, {{1, flag}});
    EXPECT_TRUE(CiCliIsActive());
    auto begun = events.Of<GameEvtCinematicBegun>();
    ASSERT_EQ(begun.size(), 1u);
    // The begin event carries 0 for an empty cinematic whatever the message's flag, whereas a
    // scripted one carries 1. The message's flag decides only whether the extra event follows.
    EXPECT_EQ(begun[0]->RecordAs<GameEvtCinematicBegun>()->flag, 0u);
    EXPECT_EQ(events.Of<GameEvtCinematicEmptyBegun>().size(), flag[0] == '1' ? 1u : 0u);
  }
}

TEST_F(CiCliTest, TheCueCallbackBroadcastsTheCueLine) {
  CiScriptAsm s;
  // Command 41 carries two strings, and the second is the one the callback broadcasts.
  s.Cmd(41, 0, 0).U32(7).Str(u"Look").Str(u"Cue");
  SendScript(s);
  Send(260, {{1, "7"}, {2, "101"}, {3, "\"Ada\""}});
  // The command is loaded but has not run, so the callback finds no line and sends nothing.
  SndInvokeCallback(CI_CUE_CALLBACK);  // no cue line yet
  EXPECT_TRUE(events.Of<GameEvtCinematicTextLine>().empty());
  Send(261);
  Send(258, {{1, "0"}});
  Query();
  events.Take();
  SndInvokeCallback(CI_CUE_CALLBACK);
  auto lines = events.Of<GameEvtCinematicTextLine>();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(std::u16string(lines[0]->RecordAs<GameEvtCinematicTextLine>()->text).find(u"Cue"), std::u16string::npos);
  EXPECT_EQ(lines[0]->RecordAs<GameEvtCinematicTextLine>()->milliseconds, 10000u);
  CiCliClear();
  events.Take();
  SndInvokeCallback(CI_CUE_CALLBACK);  // unregistered with the cinematic
  EXPECT_TRUE(events.Of<GameEvtCinematicTextLine>().empty());
}

namespace {

// Sound scripts read from an archive in memory, the decode passes run by the
// test on a fake clock.
class CiCliCueTest : public CiCliTest {
 protected:
  void SetUp() override {
    // With no thread started, the decode passes run in SoundFrame on the test's own thread. It has
    // to be cleared before the base set-up starts the sound system.
    SndGetHooks()->decodeThreadStart = nullptr;  // put back with the kit's sound hooks
    // Outside any event context, as the program does at start-up.
    archive = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ, nullptr, nullptr);
    FileSetDefaultArchive(archive);
    CiCliTest::SetUp();
  }
  void TearDown() override {
    // The sound system, its cache and the decode state are torn down before the kit, and the
    // archive they read from is closed last.
    SndTestReset();
    SndCacheDestroyAll();
    SndDecodeTestReset();
    CiCliTest::TearDown();
    HandleClose(archive);
  }
  // 100 ms of sound: the decode passes, then one update.
  void SoundFrame() {
    clock.Advance(100);
    // Runs passes until the decoder reports nothing left to do. The bound of 64 keeps a decoder
    // that always has work from hanging the test.
    for (int i = 0; i < 64 && SndDecodeRunTasks() != SND_DECODE_WAIT_INFINITE; ++i) {
    }
    SndUpdate();
  }

  FakeClock clock;
  MemArchive files;
  HArchive archive = nullptr;
};

}  // namespace

// The cue reaches the game view when a sound script of the cinematic calls
// the cue callback, with the line that command 41 set.
TEST_F(CiCliCueTest, ASoundScriptCallingTheCueBroadcastsTheCueLine) {
  constexpr uint32_t kCueScriptId = 612;
  SndScriptAsm cue;
  // The callback comes 200 ms into the script. The long wait after it keeps the sound open instead
  // of letting it finish during the test.
  cue.Wait(200).Call(OpCallback, {int32_t(CI_CUE_CALLBACK)}).Wait(100000);
  files.Add(kCueScriptId, 0, cue.File());
  CiScriptAsm s;
  s.Cmd(41, 0, 0).U32(7).Str(u"Look").Str(u"Cue");
  // Command 14 starts the sound script added above under the same id. It follows command 41, which
  // sets the line the callback needs.
  s.Cmd(14, 0, 0).U32(kCueScriptId).U8(100);
  PlayWithAda(s);
  ASSERT_EQ(Cin()->sounds.size(), 1u);
  events.Take();
  // Six frames of 100 ms allow 600 ms for a cue due at 200 ms, which leaves room for loading and
  // decoding. The loop stops at the first line that arrives.
  for (int i = 0; i < 6 && events.Of<GameEvtCinematicTextLine>().empty(); ++i) SoundFrame();
  auto lines = events.Of<GameEvtCinematicTextLine>();
  ASSERT_EQ(lines.size(), 1u);
  const auto* line = lines[0]->RecordAs<GameEvtCinematicTextLine>();
  EXPECT_NE(std::u16string(line->text).find(u"Cue"), std::u16string::npos);
  EXPECT_EQ(std::u16string(line->text).find(u"Look"), std::u16string::npos);
  EXPECT_EQ(line->milliseconds, 10000u);
  CiCliClear();
}

TEST_F(CiCliTest, SkipIsSentOnlyWithACinematic) {
  // The result tells whether the request went out: 0 without a cinematic, 1 with one, and then
  // message 105 is expected.
  EXPECT_EQ(CiCliRequestSkip(), 0);
  Send(259, {{1, "0"}});
  EXPECT_EQ(CiCliRequestSkip(), 1);
  Expect(105);
}

TEST_F(CiCliTest, ClearEndsSilentlyAndFreesThePendingScript) {
  Send(259, {{1, "0"}});
  Send(262, {{2, "hex:0001"}});
  Send(259, {{1, "0"}});
  Send(262, {{2, "hex:0102"}});
  ASSERT_FALSE(Ctx()->pending.empty());
  // The messages above end a running cinematic and so send end events; they are dropped here so
  // that the check below sees the clear alone.
  events.Take();
  CiCliClear();
  EXPECT_FALSE(CiCliIsActive());
  EXPECT_TRUE(Ctx()->pending.empty());
  // The buffer itself is given back, not just emptied.
  EXPECT_EQ(Ctx()->pending.capacity(), 0u);
  EXPECT_TRUE(events.Of<GameEvtCinematicEnded>().empty());
  EXPECT_EQ(SndGetVar(CI_SOUND_VAR), 0u);
}

TEST_F(CiCliTest, MessagesNeedingACinematicAreDroppedWithoutOne) {
  const std::vector<std::pair<uint32_t, std::vector<LoopbackFieldValue>>> cases = {
      {258, {{1, "1"}}}, {260, {{1, "7"}, {2, "101"}, {3, "\"Ada\""}}}, {261, {}}, {263, {}}};
  for (const auto& [id, fields] : cases) {
    SCOPED_TRACE(id);
    // Cleared each round, so the count of 1 belongs to this message alone.
    log.Clear();
    Send(id, fields);
    EXPECT_FALSE(CiCliIsActive());
    EXPECT_EQ(LogCount("no cinematic"), 1u);
  }
  EXPECT_TRUE(events.Of<GameEvtCinematicBegun>().empty());
}

TEST_F(CiCliTest, AScriptPastTheCapCreatesNothing) {
  const std::vector<uint8_t> chunk(1024, 0);
  // 300 chunks of 1,024 bytes make 307,200 bytes, meant to pass CI_PENDING_LIMIT.
  for (int i = 0; i < 300; ++i) Send(262, {{2, CcHex(chunk.data(), chunk.size())}});
  // Capacity is checked rather than size, because a vector growing by its own rule could reserve
  // more than the limit while holding less.
  EXPECT_LE(Ctx()->pending.capacity(), size_t(CI_PENDING_LIMIT));
  Send(262, {{1, "0"}});
  EXPECT_FALSE(CiCliIsActive());
  // The refusal is logged once for the whole script, not once for each chunk.
  EXPECT_EQ(LogCount("Invalid cinematic script received"), 1u);
  EXPECT_TRUE(Ctx()->pending.empty());
  // The next script starts afresh.
  SendScript(CiScriptAsm());
  EXPECT_TRUE(CiCliIsActive());
}

TEST_F(CiCliTest, TheCinematicAgentIsKeptUntilRemoved) {
  // The context remembers the id of an agent of kind CI_AGENT_KIND; 0 means there is none.
  CreateAgent(55, CI_AGENT_KIND, 0);
  AgClockAdvance(0);
  EXPECT_EQ(Ctx()->agentValue, 55u);
  AgRemoveAgent(55);
  AgClockAdvance(0);
  EXPECT_EQ(Ctx()->agentValue, 0u);
  AgWorldClear(1);
}

TEST_F(CiCliTest, ADestroyedContextTakesItsCinematicWithoutTheEndSteps) {
  PropSet* const saved = ExeGetContext();
  // The cinematic state hangs on the current context, so with this one set Ctx() gives a separate
  // state from the fixture's.
  PropSet* const context = PropCreate(PROP_FLAG_INTERACTIVE);
  ExeSetContext(context);
  CiCliContext* other = Ctx();
  ASSERT_NE(other, nullptr);
  other->CiCliRecvMsg259(0);
  EXPECT_EQ(SndGetVar(CI_SOUND_VAR), 1u);
  av->TakeCalls();
  events.Take();
  // The fixture's context is made current again before the other is destroyed, so the checks below
  // run in a live one.
  ExeSetContext(saved);
  PropDestroy(context);
  // Destruction still resets the sound variable, although the end event and the agent views' mode
  // switch are left out.
  EXPECT_EQ(SndGetVar(CI_SOUND_VAR), 0u);
  EXPECT_TRUE(events.Of<GameEvtCinematicEnded>().empty());
  EXPECT_EQ(AvOps({"AvCinematicModeEnd"}), std::vector<std::string>{});
}

TEST_F(CiCliTest, TheEndStopsSpeechAndClosesTheSounds) {
  CiScriptAsm s;
  s.Cmd(19, 0, 0).U32(7).U32(501).U8(100);
  PlayWithAda(s);
  ASSERT_EQ(Cin()->sounds.size(), 1u);
  uint32_t chunks = 0, liveBefore = 0, liveAfter = 0;
  // Counts live handles while the speech plays; the end must leave exactly one fewer.
  HandleTestGetPool(&chunks, &liveBefore);
  Send(263);
  av->TakeCalls();
  EXPECT_EQ(Query() & CI_CAMERA_ENDED, CI_CAMERA_ENDED);
  EXPECT_EQ(AvOps({"AvCinematicModeEnd", "AvCharStopSpeech", "AvCharFade"}),
            (std::vector<std::string>{"AvCinematicModeEnd", "AvCharStopSpeech", "AvCharFade"}));
  HandleTestGetPool(&chunks, &liveAfter);
  EXPECT_EQ(liveAfter + 1, liveBefore);  // the speech's handle was released
}

TEST_F(CiCliTest, VolumesAreRestoredOnlyAfterTheScriptChangedAGain) {
  SndSetCategoryVolume(2, 0.5f);
  Send(259, {{1, "0"}});
  // No command 13 ran, so this value must survive the clear. Putting back the volumes of the begin
  // would give 0.5 instead.
  SndSetCategoryVolume(2, 0.25f);  // the player's setting while it plays
  CiCliClear();
  EXPECT_NEAR(SndGetCategoryVolume(2), 0.25f, 5e-3);
}
