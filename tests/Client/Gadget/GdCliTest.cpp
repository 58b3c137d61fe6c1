// The gadget client: the server's gadget messages through the kit's rig into
// slot 14, the gadget agents' views, the map props' calls behind the map
// stub, the tint procedure the props call back, and the refusals of server
// input.
#include "Client/Const/ConstApi.h"
#include "Client/Gadget/GdCliInternal.h"
#include "Client/Mission/MsCliInternal.h"
#include "Net/Proto/GdMsgApi.h"
#include "support/FuzzSeeds.h"
#include "support/worldstate/WsKit.h"
#include "support/worldstate/WsSeeds.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Sends numbered gadget messages through the kit and checks what comes of them: types and gadgets
// read back through the client's own functions, calls recorded by the agent view and the map stub,
// kept events, and log lines. Calls() empties the recorders, so each check sees only what happened
// since the previous one, and setup that makes calls is drained before a table of cases runs.
// Cases that need an owner or a team build the roster first. Several tables carry state from one
// row to the next, so their rows cannot be reordered freely. The last test replays a whole session
// and compares it with the stored fuzz seeds.
constexpr uint32_t kProp = 7;
// Roster members: 60 of team 3, 61 of team 4 with a guild block, 62 of no team.
constexpr uint32_t kOwner = 60, kOwnerWithBlock = 61, kOwnerNoTeam = 62;

// The colour record's five values as a recorded call shows them.
std::string GdColourText(uint32_t team) {
  MsgRecordedCall c;
  c.AddFloats(ConstGetColor(team)->v, 5);
  // The recorded call has no name, so its text begins with the separator before the first value.
  // Cutting that one character lets the result be appended directly, as in "MapPropSetTint 7 " +
  // tint5.
  return MsgRecordedText(c).substr(1);
}

class GdCliTest : public WsKit {
 protected:
  void SetUp() override {
    // A test of the kit may have left a recorder's factory in place.
    GdCliInstallFactory();
    // The factory must be in place before this call, because the client context is expected to
    // exist as soon as it returns.
    WsKit::SetUp();
    // A fatal failure in SetUp keeps the test body from running, so the tests may use Ctx()
    // without checking it again.
    ASSERT_NE(Ctx(), nullptr);
  }

  static GdCliContext* Ctx() { return GdCliGetContext(); }

  // Sends message 266 with model 900 and scale 100 fixed, so tests vary only the index, the flags
  // and the name. The default name goes out as an empty quoted string, which leaves a name set
  // earlier in place.
  void Define(uint32_t type, uint32_t flags, const std::string& name = "") {
    Send(266, {{1, std::to_string(type)}, {2, "900"}, {3, std::to_string(flags)}, {4, "100"}, {5, "\"" + name + "\""}});
  }
  // An agent of `kind` made as the agent message makes one, its creation delivered.
  static void Make(uint32_t agent, uint32_t kind, uint32_t kindValue) {
    CreateAgent(agent, kind, kindValue);
    // No time passes, but the advance delivers the creation, so a caller can look for the view's
    // call right away.
    AgClockAdvance(0);
  }
  static void Remove(uint32_t agent) {
    AgRemoveAgent(agent);
    // As in Make, the zero advance delivers the removal before the caller checks for the destroy
    // call.
    AgClockAdvance(0);
  }
  // The roster of an instance of type 1.
  void MakeRoster() {
    // Roster members are only found in an instance of type 1; the tint test sets this back to 0 to
    // show that the same owner is then unknown.
    MsCliGetContext()->instanceType = 1;
    Send(434, {{1, "0"}, {2, std::to_string(kOwner)}, {3, "0"}, {4, "3"}, {5, "0"}, {6, "\"A\""}});
    Send(434, {{1, "1"}, {2, std::to_string(kOwnerWithBlock)}, {3, "6"}, {4, "4"}, {5, "0"}, {6, "\"B\""}});
    Send(434, {{1, "2"}, {2, std::to_string(kOwnerNoTeam)}, {3, "0"}, {4, "0"}, {5, "0"}, {6, "\"C\""}});
    // Comes after the roster rows and supplies the guild block that the tint procedure draws for
    // kOwnerWithBlock when its flag is set.
    Send(435, {{1, "1"}, {2, "1"}, {3, "2"}, {4, "3"}, {5, "4"}, {6, "5"}, {7, "6"}, {8, "7"}, {9, "8"},
               {10, "9"}, {11, "\"Guild\""}, {12, "\"TAG\""}});
  }
  // The agent view's and the map's calls since the last take, in order
  // within each (the view's first).
  std::vector<std::string> Calls() {
    std::vector<std::string> out;
    for (const MsgRecordedCall& c : av->TakeCalls()) out.push_back(MsgRecordedText(c));
    for (const MsgRecordedCall& c : world.map.calls.list) out.push_back(MsgRecordedText(c));
    // TakeCalls() hands over the view's list, but the map's list was only read by the loop.
    // Without this clear the next Calls() would report the same map calls again.
    world.map.calls.list.clear();
    return out;
  }
  // Counts lines, not occurrences: a line holding `part` twice adds one. The count covers the log
  // so far, so callers that want only new lines compare sizes before and after.
  size_t LogCount(const std::string& part) const {
    size_t n = 0;
    for (const std::string& line : log.Lines()) n += line.find(part) != std::string::npos;
    return n;
  }
  // Null becomes a visible word, so a comparison tells a null text from an empty one and a failure
  // prints both.
  static std::u16string Text(const wchar* s) { return s ? std::u16string(s) : u"(null)"; }
};

using Want = std::vector<std::string>;

// ---- Types ----------------------------------------------------------------------------------

TEST_F(GdCliTest, TypesAreMadeOnDemandAndKeepTheirNames) {
  Define(10, 0x30, "Lever");
  // Index 10 needs entries 0 to 10, so one definition makes eleven; the ten below it are expected
  // to be blank.
  ASSERT_EQ(GdCliGetTypeCount(), 11u);
  for (uint32_t i = 0; i < 10; ++i) {
    const GdType* t = GdCliGetType(i);
    EXPECT_EQ(t->modelFileId, 0u) << i;
    EXPECT_EQ(t->flags, 0u) << i;
    EXPECT_TRUE(t->name.empty()) << i;
  }
  // This pointer is read again after the second 266 for index 10, so that update must happen in
  // place. After the table may have grown, the entries are fetched by index instead.
  const GdType* lever = GdCliGetType(10);
  EXPECT_EQ(lever->modelFileId, 900u);
  EXPECT_EQ(lever->flags, 0x30u);
  EXPECT_EQ(lever->scalePercent, 100u);
  EXPECT_EQ(lever->name, u"Lever");

  Send(266, {{1, "10"}, {2, "901"}, {3, "2"}, {4, "50"}, {5, "\"\""}});
  EXPECT_EQ(lever->modelFileId, 901u);
  EXPECT_EQ(lever->flags, 2u);
  EXPECT_EQ(lever->scalePercent, 50u);
  EXPECT_EQ(lever->name, u"Lever") << "an empty name keeps the earlier one";
  Define(10, 2, "Gate");
  EXPECT_EQ(GdCliGetType(10)->name, u"Gate");

  Send(267, {{1, "10"}});
  EXPECT_EQ(GdCliGetType(10)->flags, GD_TYPE_NO_MODEL) << "the whole word is replaced";
  Send(267, {{1, "20"}});
  // Message 267 also makes types on demand: marking the undefined index 20 extends the table from
  // 11 entries to 21.
  ASSERT_EQ(GdCliGetTypeCount(), 21u);
  EXPECT_EQ(GdCliGetType(20)->flags, GD_TYPE_NO_MODEL);
  EXPECT_TRUE(GdCliGetType(20)->name.empty());
  EXPECT_EQ(Calls(), Want{});
}

// ---- Gadget agents --------------------------------------------------------------------------

TEST_F(GdCliTest, AGadgetAgentHasAViewFromCreationToRemoval) {
  Define(4, 0);
  Make(30, GD_AGENT_KIND, 4);
  EXPECT_EQ(Calls(), Want{"AvGadgetCreate 30 4"});
  ASSERT_NE(av->View(30), nullptr);
  EXPECT_EQ(av->View(30)->gadgetType, 4u);
  Make(31, GD_AGENT_KIND_PLAIN, 4);
  EXPECT_EQ(Calls(), Want{}) << "a kind-3 agent makes nothing";
  Send(272, {{1, "31"}});
  EXPECT_EQ(Calls(), Want{}) << "and is no gadget";
  // A type never defined is made empty so that the view can read it.
  Make(32, GD_AGENT_KIND, 40);
  EXPECT_EQ(Calls(), Want{"AvGadgetCreate 32 40"});
  // The gadget of type 40 extended the table to entries 0 to 40, although no 266 ever named that
  // type.
  EXPECT_EQ(GdCliGetTypeCount(), 41u);

  Remove(30);
  Remove(31);
  Remove(32);
  // Agent 31 leaves no destroy call because its kind never got a view.
  EXPECT_EQ(Calls(), (Want{"AvGadgetDestroy 30", "AvGadgetDestroy 32"}));
  EXPECT_EQ(av->View(30), nullptr);
  EXPECT_EQ(Ctx()->gadgets, nullptr) << "every object freed";
}

TEST_F(GdCliTest, AGadgetWithoutModelStoresItsStateAndCallsNoView) {
  Define(5, 0);
  Make(40, GD_AGENT_KIND, 5);  // made before the mark: keeps its flags
  // The mark falls between the two creations, so gadgets 40 and 41 share type 5 but only 40 has a
  // view.
  Send(267, {{1, "5"}});
  Make(41, GD_AGENT_KIND, 5);
  EXPECT_EQ(Calls(), Want{"AvGadgetCreate 40 5"});
  // The whole word must be stored, whatever its bits, since a gadget without a view has nothing
  // else that shows its state.
  for (uint32_t word : {1u, 0x20u, 0x21u, 0u, 0xFFFFFFFFu}) {
    Send(280, {{1, "41"}, {2, std::to_string(word)}});
    EXPECT_EQ(GdCliFindGadget(41)->stateFlags, word);
  }
  Send(272, {{1, "41"}});
  Send(277, {{1, "41"}, {2, "3"}});
  MakeRoster();
  Send(279, {{1, "41"}, {2, std::to_string(kOwner)}});
  EXPECT_EQ(Calls(), Want{}) << "no view calls, whatever the bits";
  Send(272, {{1, "40"}});
  EXPECT_EQ(Calls(), Want{"AvGadgetLaunch 40"}) << "the gadget made before keeps its view";
  Remove(41);
  Remove(40);
  EXPECT_EQ(Calls(), Want{"AvGadgetDestroy 40"});
}

// Each row's message on gadget 50 (type 2, with a model) and prop 7, in turn:
// the state words of 280 follow each other.
TEST_F(GdCliTest, MessagesMakeTheirCalls) {
  Define(2, 0);
  Make(50, GD_AGENT_KIND, 2);
  MakeRoster();
  // Drops the creation call of gadget 50, which would otherwise appear in the first row's result.
  Calls();
  const std::string tint5 = GdColourText(5);
  // The 280 rows go through the words 1, 0, 0x20, 0x21, 1. Bit 0 picks StateOn or StateOff every
  // time, while bit 5 makes a call only when it changes: 0 to 0x20 adds "SetStateBit5 1", 0x20 to
  // 0x21 adds none, 0x21 to 1 adds "SetStateBit5 0". In the 276 rows the last field selects paths:
  // 6 selects bits 1 and 2, and in the value 2 bit 1 is set, disabling path 1, and bit 2 is clear,
  // enabling path 2. Selecting none makes no call even with all value bits set.
  const struct {
    uint32_t id;
    std::vector<LoopbackFieldValue> fields;
    Want want;
  } rows[] = {
      {272, {{1, "50"}}, {"AvGadgetLaunch 50"}},
      {273, {{1, "7"}, {2, "0"}, {3, "0"}}, {"MapPropPlaySequence 7 0 0"}},
      {273, {{1, "7"}, {2, "14"}, {3, "1"}}, {"MapPropPlaySequence 7 808890604 3"}},
      {273, {{1, "7"}, {2, "15"}, {3, "2"}}, {"MapPropPlaySequence 7 808890604 4"}},
      {273, {{1, "7"}, {2, "25"}, {3, "0xFFFFFFFD"}}, {"MapPropPlaySequence 7 1125315335 3"}},
      {273, {{1, "7"}, {2, "1"}, {3, "3"}}, {"MapPropPlaySequence 7 904310313 7"}},
      {274, {{1, "7"}, {2, "5"}}, {"MapPropSetTint 7 " + tint5}},
      {274, {{1, "7"}, {2, "0"}}, {"MapPropLoadSlotTexture 7 1", "MapPropLoadSlotTexture 7 2"}},
      {275, {{1, "7"}, {2, "60"}}, {"MapPropSetTintOwner 7 60 ptr"}},
      {275, {{1, "7"}, {2, "0"}}, {"MapPropSetTintOwner 7 0 null"}},
      {276,
       {{1, "7"}, {2, "2"}, {3, "6"}},
       {"MapPropSetPathEnabled 7 1 0", "MapSetSightObjectState 7 2", "MapPropSetPathEnabled 7 2 1",
        "MapSetSightObjectState 7 1"}},
      {276, {{1, "7"}, {2, "0xFFFFFFFF"}, {3, "0"}}, {}},
      {277, {{1, "50"}, {2, "3"}}, {"AvGadgetSetColor 50 3"}},
      {279, {{1, "50"}, {2, "60"}}, {"AvGadgetSetOwner 50 60"}},
      {280, {{1, "50"}, {2, "1"}}, {"AvGadgetStateOn 50 1"}},
      {280, {{1, "50"}, {2, "0"}}, {"AvGadgetStateOff 50 0"}},
      {280, {{1, "50"}, {2, "0x20"}}, {"AvGadgetStateOff 50 32", "AvGadgetSetStateBit5 50 1"}},
      {280, {{1, "50"}, {2, "0x21"}}, {"AvGadgetStateOn 50 33"}},
      {280, {{1, "50"}, {2, "1"}}, {"AvGadgetStateOn 50 1", "AvGadgetSetStateBit5 50 0"}},
      // Gadget messages for an agent the world does not know, or not a gadget.
      {272, {{1, "99"}}, {}},
      {277, {{1, "60"}, {2, "3"}}, {}},
      {280, {{1, "0"}, {2, "1"}}, {}},
  };
  // Agent 60 is also the roster member kOwner, so the 277 row shows that being known to the world
  // and the mission does not make an agent a gadget.
  Make(60, GD_AGENT_KIND_PLAIN, 0);  // no gadget
  const size_t lines = log.Lines().size();
  for (const auto& r : rows) {
    Send(r.id, r.fields);
    EXPECT_EQ(Calls(), r.want) << r.id << " " << r.fields[0].value << " " << r.fields.back().value;
  }
  EXPECT_EQ(log.Lines().size(), lines) << "nothing here is refused";
  // The last 280 for gadget 50 sent 1; the row for agent 0 after it must not have touched this
  // gadget.
  EXPECT_EQ(GdCliFindGadget(50)->stateFlags, 1u);
}

TEST_F(GdCliTest, AGadgetsOwnNameOverridesItsTypes) {
  Define(6, 0, "Chest");
  Define(7, 0);
  Make(70, GD_AGENT_KIND, 6);
  Make(71, GD_AGENT_KIND, 7);
  EXPECT_EQ(Text(GdCliGetGadgetName(70)), u"Chest");
  EXPECT_EQ(Text(GdCliGetGadgetName(71)), u"(null)");
  // The rows build on each other: the first empty name leaves the type's name showing, the second
  // row sets an own name, and the second empty name keeps that own name.
  const struct {
    const char* given;
    std::u16string want;
  } rows[] = {{"\"\"", u"Chest"}, {"\"Old Chest\"", u"Old Chest"}, {"\"\"", u"Old Chest"}};
  for (const auto& r : rows) {
    Send(278, {{1, "70"}, {2, r.given}});
    EXPECT_EQ(Text(GdCliGetGadgetName(70)), r.want) << r.given;
  }
  // Renaming the type after the gadget got its own name must not show through.
  Define(6, 0, "Box");
  EXPECT_EQ(Text(GdCliGetGadgetName(70)), u"Old Chest");
  Send(278, {{1, "71"}, {2, "\"Lid\""}});
  EXPECT_EQ(Text(GdCliGetGadgetName(71)), u"Lid");
  EXPECT_EQ(Calls(), (Want{"AvGadgetCreate 70 6", "AvGadgetCreate 71 7"}));
}

// ---- Texts for the windows ------------------------------------------------------------------

TEST_F(GdCliTest, ServerTextsReachTheWindows) {
  Send(268, {{1, "12"}, {2, "\"Opened\""}});
  Send(269, {{1, "3"}, {2, "\"Notice\""}, {3, "44"}, {4, "55"}});
  Send(271, {{1, "6"}});  // nothing gathered
  Send(270, {{1, "\"ab\""}});
  Send(270, {{1, "\"cd\""}});
  // Speaks the two gathered pieces as "abcd" and uses them up, so the repeat after it has no text
  // and carries null, like the 271 sent before any piece.
  Send(271, {{1, "7"}});
  Send(271, {{1, "7"}});

  auto texts = events.Of<GameEvtGadgetText>();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->RecordAs<GameEvtGadgetText>()->value, 12u);
  EXPECT_EQ(Text(texts[0]->RecordAs<GameEvtGadgetText>()->text), u"Opened");

  auto notices = events.Of<GameEvtCharNotice126>();
  ASSERT_EQ(notices.size(), 1u);
  const auto* n = notices[0]->RecordAs<GameEvtCharNotice126>();
  EXPECT_EQ(n->kind, 3u);
  EXPECT_EQ(Text(n->text), u"Notice");
  EXPECT_EQ(n->first, 44u);
  EXPECT_EQ(n->second, 55u);

  auto spoken = events.Of<GameEvtSpeakerText>();
  ASSERT_EQ(spoken.size(), 3u);
  const struct {
    uint32_t speaker;
    std::u16string text;
  } want[] = {{6, u"(null)"}, {7, u"abcd"}, {7, u"(null)"}};
  for (size_t i = 0; i < spoken.size(); ++i) {
    const auto* r = spoken[i]->RecordAs<GameEvtSpeakerText>();
    EXPECT_EQ(r->speakerKind, 0u) << i;
    EXPECT_EQ(r->speaker, want[i].speaker) << i;
    EXPECT_EQ(Text(r->text), want[i].text) << i;
  }
}

// The pieces of a map's connection end with it: the next connection's 271
// speaks its own text alone, also when the old text had overflowed.
TEST_F(GdCliTest, TextPiecesEndWithTheMapLeft) {
  // With 121 characters a piece, GD_TEXT_MAX / 121 + 1 pieces already exceed the limit whatever
  // the remainder; the second case adds one more, so a piece also arrives after the overflow.
  const std::string piece = "\"" + std::string(121, 'o') + "\"";
  const struct {
    const char* what;
    uint32_t pieces;
  } cases[] = {{"pieces waiting", 2}, {"an overflowed text", GD_TEXT_MAX / 121 + 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the previous case's event, since each case expects exactly one spoken text.
    events.Take();
    for (uint32_t i = 0; i < c.pieces; ++i) Send(270, {{1, piece}});
    MsCliGetContext()->instanceFlags |= MS_CLI_FLAG_IN_GAME;
    MsCliLeaveInstance();
    Send(270, {{1, "\"new\""}});
    Send(271, {{1, "5"}});
    const auto spoken = events.Of<GameEvtSpeakerText>();
    ASSERT_EQ(spoken.size(), 1u);
    EXPECT_EQ(Text(spoken[0]->RecordAs<GameEvtSpeakerText>()->text), u"new");
  }
}

// ---- The tint procedure ---------------------------------------------------------------------

TEST_F(GdCliTest, TheTintProcedureDrawsTheBlockOrTintsWithTheTeamColour) {
  MakeRoster();
  Send(275, {{1, "7"}, {2, std::to_string(kOwner)}});
  // Must be fatal: the indexing that follows would otherwise insert an empty entry and the test
  // would call a null procedure.
  ASSERT_EQ(world.map.propTints.count(kProp), 1u);
  const MapPropTintProc tint = world.map.propTints[kProp].tint;
  Calls();
  int texture = 0;
  // The handle is only the address of a local int. The recorded calls show it as "ptr", so no real
  // texture is needed.
  const HGrTexture tex = reinterpret_cast<HGrTexture>(&texture);
  // The flag asks for the guild block, but it matters only when the owner has one: kOwner has none
  // and gets team 3's colour with either flag.
  const struct {
    uint32_t owner, flag;
    Want want;
    size_t logLines;
  } rows[] = {
      {kOwnerWithBlock, 1, {"CpsBlitTexture ptr 0 4"}, 0},
      {kOwnerWithBlock, 0, {"GrTextureAdjustColor ptr " + GdColourText(4)}, 0},
      {kOwner, 1, {"GrTextureAdjustColor ptr " + GdColourText(3)}, 0},
      {kOwner, 0, {"GrTextureAdjustColor ptr " + GdColourText(3)}, 0},
      // An owner that left the mission, or one of no team: the texture stays as it is.
      {99, 1, {}, 1},
      {kOwnerNoTeam, 0, {}, 1},
  };
  for (const auto& r : rows) {
    const size_t lines = log.Lines().size();
    tint(tex, r.owner, r.flag);
    const std::vector<std::string> calls = Calls();
    EXPECT_EQ(calls, r.want) << r.owner << " flag " << r.flag;
    EXPECT_EQ(log.Lines().size(), lines + r.logLines) << r.owner << " flag " << r.flag;
  }
  // Outside an instance of type 1 nobody is a member.
  MsCliGetContext()->instanceType = 0;
  tint(tex, kOwner, 0);
  EXPECT_EQ(Calls(), Want{});
  // Exactly one line is expected for owner 60, because its earlier rows found a team and logged
  // nothing.
  EXPECT_EQ(LogCount("GdCliTintTexture (owner 60): owner is no agent of the mission"), 1u);
}

// ---- Refusals -------------------------------------------------------------------------------

TEST_F(GdCliTest, ServerValuesOutOfRangeAreDroppedWithALine) {
  Define(2, 0);
  Make(50, GD_AGENT_KIND, 2);
  MakeRoster();
  Calls();
  // Each send is held back in a function so that the log can be measured just before it; each
  // refusal must add one line and make no call.
  const struct {
    const char* what;
    std::function<void()> send;
    const char* line;
  } rows[] = {
      {"273 index 26", [this] { Send(273, {{1, "7"}, {2, "26"}, {3, "1"}}); },
       "GdCliPropPlaySequence (prop 7, sequence 26): sequence index out of range"},
      {"279 owner outside the roster", [this] { Send(279, {{1, "50"}, {2, "99"}}); },
       "GdCliRecvMsg279 (agent 50, owner 99): owner is no agent of the mission"},
      {"266 type 70,000", [this] { Define(70000, 0, "Far"); }, "GdTypeDefine (type 70000): type index out of range"},
      {"267 type 70,000", [this] { Send(267, {{1, "70000"}}); },
       "GdTypeSetNoModel (type 70000): type index out of range"},
      {"gadget of type 70,000", [] { Make(51, GD_AGENT_KIND, 70000); },
       "GdCliGadgetCreate (agent 51, type 70000): type index out of range"},
  };
  for (const auto& r : rows) {
    const size_t lines = log.Lines().size();
    r.send();
    EXPECT_EQ(Calls(), Want{}) << r.what;
    EXPECT_EQ(log.Lines().size(), lines + 1) << r.what;
    EXPECT_EQ(LogCount(r.line), 1u) << r.what;
  }
  // Type 2 is still the highest index, so the refused 70,000 did not extend the table from any of
  // its three routes.
  EXPECT_EQ(GdCliGetTypeCount(), 3u);
  // The gadget of a refused type lives on without a view.
  Send(280, {{1, "51"}, {2, "1"}});
  EXPECT_EQ(GdCliFindGadget(51)->stateFlags, 1u);
  EXPECT_EQ(Calls(), Want{});
}

// Every gadget message, for the game-session fuzz target.
TEST_F(GdCliTest, GameSessionSeeds) {
  Make(50, GD_AGENT_KIND, 2);
  MakeRoster();
  // Ordinary messages come first and a refused 273 with index 26 last, so the seed reaches both
  // kinds of path.
  const std::vector<std::pair<uint32_t, std::vector<LoopbackFieldValue>>> session = {
      {266, {{1, "2"}, {2, "900"}, {3, "0"}, {4, "100"}, {5, "\"Lever\""}}},
      {267, {{1, "3"}}},
      {268, {{1, "1"}, {2, "\"Opened\""}}},
      {269, {{1, "1"}, {2, "\"Notice\""}, {3, "2"}, {4, "3"}}},
      {270, {{1, "\"ab\""}}},
      {271, {{1, "4"}}},
      {272, {{1, "50"}}},
      {273, {{1, "7"}, {2, "25"}, {3, "3"}}},
      {274, {{1, "7"}, {2, "5"}}},
      {274, {{1, "7"}, {2, "0"}}},
      {275, {{1, "7"}, {2, "60"}}},
      {276, {{1, "7"}, {2, "2"}, {3, "6"}}},
      {277, {{1, "50"}, {2, "3"}}},
      {278, {{1, "50"}, {2, "\"Gate\""}}},
      {279, {{1, "50"}, {2, "60"}}},
      {280, {{1, "50"}, {2, "0x21"}}},
      {273, {{1, "7"}, {2, "26"}, {3, "0"}}},
  };
  std::vector<std::vector<uint8_t>> records;
  for (const auto& [id, fields] : session) {
    Send(id, fields);
    // The same fields that were just delivered are also encoded, so the seed holds exactly the
    // session the client has handled here.
    records.push_back(wsseeds::Record(rig.table, id, fields));
  }
  EXPECT_EQ(Text(GdCliGetGadgetName(50)), u"Gate");
  const std::vector<uint8_t> stream = wsseeds::Stream(rig.table, records);
  ASSERT_FALSE(stream.empty());
  // The whole stream and a cut one are compared with the stored seeds, so changing the session or
  // its encoding makes this test fail until the seeds match again.
  ExpectFuzzSeedsCurrent("GameSession", {{"gadget-client", wsseeds::Whole(stream)},
                                         {"gadget-client-cut", wsseeds::Cut(stream)}});
}

}  // namespace
