// The quest complete display: the model and chat lines each event asks
// for, the reward texts, the timers that fade it and end it, and its draw.
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Text/TextApi.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "Engine/Graphics/GrInternal.h"
#include "support/gameui/GmNoticeStub.h"
#include "support/gameui/GmQuestModel.h"
#include "support/gameui/GmSkIconKit.h"
#include "support/gameui/GmUiKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Each test builds the display with Make, sets up what the stub peers should answer, sends one
// event through QuestEvent, and compares the ordered lines peers recorded. Take hands those lines
// over and empties the record, so a test calls it wherever a new stretch of time is to be judged
// alone. The stub must know the party flag, the mission record and the sequences before the event
// goes out. Run then moves the clock for what depends on timers.
class GmQuestCompleteTest : public GmUiKit {
 protected:
  void SetUp() override {
    GmUiKit::SetUp();
    // These are the sequence ids the cases below expect, each given a length of 2 seconds. An id
    // missing from this map counts as a sequence the model lacks, so a new case with a new id
    // needs an entry here.
    for (uint32_t s : {0x35E6AE29u, 0xD08981E2u, 0xEED59343u, 0x36375250u, 0x3000A470u, 0x31E4DA33u, 0xEFFC3528u,
                       0xCB8A2E7Fu, 0xB23844D1u})
      peers.sequences[s] = 2;
  }
  // The frame that runs here lays out the display before an event arrives. Kid looks children up
  // under frame_, so it is of use only after this call, and a test that makes several displays
  // destroys each before the next.
  FrId Make() {
    frame_ = view().Open(int32_t(GM_CHILD_QUEST_COMPLETE), GmQuestCompleteProcOwn, 0, 0x80);
    FrSetRect(frame_, Vec2{0, 0}, Vec2{1024, 768});
    Frame();
    return frame_;
  }
  // The half millisecond of slack keeps rounding in the summed float from adding a frame:
  // Run(0.5f) gives exactly five frames of 100 ms, not six.
  void Run(float seconds, uint32_t ms = 100) {
    for (float t = 0; t < seconds - 0.0005f; t += float(ms) / 1000) Frame(ms);
  }
  // A count of one or less is read as no text, which gives "".
  static std::string Source(FrId text) {
    Array<wchar> s;
    CtlTextMlGetSourceText(text, &s);
    return s.Count() > 1 ? GmTextSpy(s.Data()) : "";
  }
  FrId Kid(int32_t id) const { return FrGetChild(frame_, id); }

  GmNoticeStub peers;
  FrId frame_ = 0;
};

// One event of the five with its record kept alive.
struct QuestEvent {
  uint32_t number;
  std::vector<GameEvtCharValueItem> items{};
  // The tier goes only into the location tags record, bitsA and bitsB only into the list 151
  // record; the other events ignore them.
  uint32_t tier = 0, bitsA = 0, bitsB = 0;
  // Not owned: the string it points to must outlive Send.
  const wchar* headline = nullptr;

  // The record is a local and its list points into items, so both are good only while GameEvtSend
  // runs. An empty list is sent as a null pointer with count 0.
  void Send() const {
    const uint32_t n = uint32_t(items.size());
    const GameEvtCharValueItem* list = items.empty() ? nullptr : items.data();
    switch (number) {
      case GameEvtCharLocationTags::kNumber: {
        // The tags event has an element type of its own, so the cast relies on both types having
        // the same layout.
        GameEvtCharLocationTagsRec rec{headline, n, reinterpret_cast<const GameEvtCharLocationTag*>(list), tier};
        return GameEvtSend<GameEvtCharLocationTags>(&rec);
      }
      case GameEvtCharValueList151::kNumber: {
        GameEvtCharValueList151Rec rec{0, n, list, bitsA, bitsB};
        return GameEvtSend<GameEvtCharValueList151>(&rec);
      }
      case GameEvtCharQuestReward::kNumber: {
        GameEvtCharValueListRec rec{0, n, list};
        return GameEvtSend<GameEvtCharQuestReward>(&rec);
      }
      case GameEvtCharValueList108::kNumber: {
        GameEvtCharValueListRec rec{0, n, list};
        return GameEvtSend<GameEvtCharValueList108>(&rec);
      }
      // Any number not named above is sent as GameEvtCharProgressP6, so a new event needs its own
      // case or it goes out as this one.
      default: {
        GameEvtCharValueListRec rec{0, n, list};
        return GameEvtSend<GameEvtCharProgressP6>(&rec);
      }
    }
  }
};

TEST_F(GmQuestCompleteTest, EachEventPlaysItsModelAndPostsItsLines) {
  const std::u16string done(TextFormatId(TextIdLiteral, 7, u"Done", 0));
  const std::vector<GameEvtCharValueItem> gold{{4, 5, 6, 0}};
  // Entries of kinds other than 4 give a chat line each, with words 1 to 3 as parameters 1 to 3.
  // The expected parameter 10 is text 40001 for kind 1 and 40002 for kind 2.
  const std::vector<GameEvtCharValueItem> two{{1, 10, 11, 12}, {2, 20, 21, 22}};
  const std::string goldLine = "PostText(10, 61802{1:5,2:6})";
  const std::string twoLines[] = {"PostText(10, 33632{1:10,2:11,3:12,10:40001{},11:9000{}})",
                                  "PostText(10, 33632{1:20,2:21,3:22,10:40002{},11:9000{}})"};
  struct Case {
    const char* what;
    QuestEvent event;
    uint32_t party4, missionKind;
    std::vector<std::string> lines;
  };
  const uint32_t tags = GameEvtCharLocationTags::kNumber, bits = GameEvtCharValueList151::kNumber;
  // The lines are compared in order: the model first, then the headline, the rewards, and the
  // lines for the B bits (1235 for bit 0, 1236 for bit 1). For example A = 1 and B = 2 start model
  // 9179 with 0xB23844D1 and post 1236, while the same bits in a flag-4 party start 293044 with
  // 0x36375250. The kind-2 case shows that the map can rule out the model and still leave the chat
  // line.
  const Case cases[] = {
      {"0x10000150: no reward lines", {GameEvtCharQuestReward::kNumber, gold}, 0, 0,
       {"ModelStart(301094, 0x35E6AE29)"}},
      {"0x10000151: the same with its reward line", {GameEvtCharValueList108::kNumber, gold}, 0, 0,
       {"ModelStart(301107, 0x35E6AE29)", goldLine}},
      {"0x10000154", {GameEvtCharProgressP6::kNumber, gold}, 0, 0, {"ModelStart(293044, 0xD08981E2)", goldLine}},
      {"tier 1, kind 2", {tags, two, 1, 0, 0, done.c_str()}, 0, 2,
       {"ModelStart(175190, 0x31E4DA33)", "PostText(10, 8{7:\"Done\"})", twoLines[0], twoLines[1]}},
      {"tier 2, kind 4", {tags, {}, 2}, 0, 4, {"ModelStart(229493, 0x36375250)"}},
      {"tier 3, kind 5", {tags, {}, 3}, 0, 5, {"ModelStart(229493, 0x3000A470)"}},
      {"tier 1 in a flag-4 party", {tags, {}, 1}, 1, 5, {"ModelStart(293044, 0xEED59343)"}},
      {"tier 3 in a flag-4 party", {tags, {}, 3}, 1, 2, {"ModelStart(293044, 0x3000A470)"}},
      {"tier 4: no model", {tags, {}, 4, 0, 0, done.c_str()}, 0, 2, {"PostText(10, 8{7:\"Done\"})"}},
      {"tier 0: no model", {tags, {}, 0}, 0, 2, {}},
      {"a tier on a kind-0 map: no model", {tags, {}, 1}, 0, 0, {}},
      {"bits 0 and 1 in a flag-4 party", {bits, {}, 0, 1, 2}, 1, 0, {"ModelStart(293044, 0x36375250)", "PostText(10, 1236{})"}},
      {"bit 0 in a flag-4 party", {bits, {}, 0, 1, 0}, 1, 1, {"ModelStart(293044, 0xEED59343)"}},
      {"bit 1 in a flag-4 party", {bits, {}, 0, 0, 2}, 1, 0, {"ModelStart(293044, 0xEFFC3528)", "PostText(10, 1236{})"}},
      {"B bit 0, A bit 1", {bits, {}, 0, 2, 1}, 0, 0, {"ModelStart(9179, 0xCB8A2E7F)", "PostText(10, 1235{})"}},
      {"B bit 0", {bits, {}, 0, 0, 1}, 0, 0, {"ModelStart(9179, 0xEED59343)", "PostText(10, 1235{})"}},
      {"B bit 1, A bit 0", {bits, {}, 0, 1, 2}, 0, 0, {"ModelStart(9179, 0xB23844D1)", "PostText(10, 1236{})"}},
      {"B bits 0 and 1", {bits, {}, 0, 0, 3}, 0, 1,
       {"ModelStart(9179, 0xEED59343)", "PostText(10, 1235{})", "PostText(10, 1236{})"}},
      {"B without bits 0 and 1: no model", {bits, {}, 0, 1, 4}, 0, 0, {}},
      {"bits on a kind-2 map: no model", {bits, {}, 0, 0, 1}, 0, 2, {"PostText(10, 1235{})"}},
      {"the bits' reward line", {bits, gold, 0, 0, 2}, 0, 0,
       {"ModelStart(9179, 0xEFFC3528)", goldLine, "PostText(10, 1236{})"}},
  };
  for (const Case& c : cases) {
    peers.party4 = c.party4;
    // The tier and bit cases depend on this word, so it is set before the event is sent.
    peers.mission.words[MISSION_W_ZONE_CLASS] = c.missionKind;
    Make();
    c.event.Send();
    EXPECT_EQ(peers.Take(), c.lines) << c.what;
    FrDestroy(frame_);
    // Drops whatever closing the display recorded, so that the next case compares only its own
    // lines.
    peers.Take();
  }
}

TEST_F(GmQuestCompleteTest, RewardTextByListKind) {
  struct Case {
    const char* what;
    std::vector<GmQuestReward> list;
    // Kept apart from the list's size so that a count of 2 can be passed with a null list, which
    // must give no text.
    uint32_t count;
    std::string text;  // "": none
  };
  // For a kind-4 entry the zero words choose the text, and the remaining ones close up: {4, 5, 0,
  // 7} gives 64899 with word 3 as parameter 2. A zero word 1 gives the bare text 3 whatever
  // follows. Lists of other kinds start with 33631 and add 33630 for each entry, with text 2
  // between the pieces.
  const Case cases[] = {
      {"all three words", {{4, 5, 6, 7}}, 1, "61803{1:5,2:6,3:7}"},
      {"word 3 zero", {{4, 5, 6, 0}}, 1, "61802{1:5,2:6}"},
      {"word 2 zero", {{4, 5, 0, 7}}, 1, "64899{1:5,2:7}"},
      {"words 2 and 3 zero", {{4, 5, 0, 0}}, 1, "1237{1:5}"},
      {"word 1 zero", {{4, 0, 6, 7}}, 1, "3{}"},
      {"a kind-4 list of two: the first", {{4, 5, 0, 0}, {4, 9, 9, 9}}, 2, "1237{1:5}"},
      {"other kinds, an entry each", {{1, 10, 11, 12}, {2, 20, 21, 22}}, 2,
       "33631{}+2{}+33630{1:10,2:11,3:12,10:40001{}}+2{}+33630{1:20,2:21,3:22,10:40002{}}"},
      {"no entries", {}, 0, ""},
      {"a count without its list", {}, 2, ""},
  };
  for (const Case& c : cases) {
    const wchar* text = GmQuestRewardText(c.list.empty() ? nullptr : c.list.data(), c.count);
    EXPECT_EQ(text ? GmTextSpy(text) : "", c.text) << c.what;
  }
}

TEST_F(GmQuestCompleteTest, TextsFadeAfterSevenSecondsAndTheFrameGoesASecondAfterAll) {
  Make();
  const std::u16string done(TextFormatId(TextIdLiteral, 7, u"Done", 0));
  // Tier 1 on a kind-2 map plays 0x31E4DA33, which is why the next lines set that map kind and
  // give that sequence its length of 3.5 seconds.
  QuestEvent event{GameEvtCharLocationTags::kNumber, {{4, 5, 6, 0}}, 1, 0, 0, done.c_str()};
  peers.mission.words[MISSION_W_ZONE_CLASS] = 2;
  peers.sequences[0x31E4DA33] = 3.5f;
  event.Send();
  const FrId headline = Kid(GM_QUEST_CHILD_HEADLINE), rewards = Kid(GM_QUEST_CHILD_REWARDS);
  ASSERT_TRUE(headline);
  ASSERT_TRUE(rewards);
  EXPECT_EQ(Source(rewards), "61802{1:5,2:6}");
  EXPECT_EQ(FrFromIdOrNull(headline)->style & 0xFFFFFF, 0x80100u);
  // Five frames bring a one second fade to about 0.5; the wide bounds leave room for a frame
  // either way.
  Run(0.5f);
  EXPECT_GT(FrGetOpacity(headline), 0.15f) << "fading in over a second";
  EXPECT_LT(FrGetOpacity(headline), 0.85f);
  peers.Take();
  Run(3.2f);  // 3.7 s: the model's 3.5 s are over
  // Drawn every frame while it plays, then closed.
  const std::vector<std::string> lines = peers.Take();
  // 3.2 seconds are 32 frames and the model covers about 30 of them, so 20 is a loose floor that
  // still proves it was drawn throughout.
  ASSERT_GT(lines.size(), 20u);
  EXPECT_EQ(lines.back(), "ModelClose");
  EXPECT_EQ(size_t(std::count(lines.begin(), lines.end(), "ModelDraw")), lines.size() - 1);
  Run(3.2f);  // 6.9 s
  EXPECT_EQ(peers.Take(), std::vector<std::string>{}) << "nothing drawn without a model";
  EXPECT_EQ(FrGetOpacity(headline), 1);
  // Half a second into the fade that starts at seven, so both texts are partly transparent but
  // still exist.
  Run(0.6f);  // 7.5 s
  EXPECT_LT(FrGetOpacity(headline), 1);
  EXPECT_LT(FrGetOpacity(rewards), 1);
  Run(0.8f);  // 8.3 s: both faded and released
  EXPECT_FALSE(FrExists(headline));
  EXPECT_FALSE(FrExists(rewards));
  EXPECT_TRUE(FrExists(frame_));
  Run(1.2f);
  EXPECT_FALSE(FrExists(frame_)) << "gone within a second of the rest";
}

TEST_F(GmQuestCompleteTest, AModelThatCannotPlayLeavesTheTexts) {
  Make();
  peers.sequences.clear();  // the file lacks every sequence
  const std::vector<GameEvtCharValueItem> gold{{4, 5, 6, 0}};
  QuestEvent event{GameEvtCharValueList108::kNumber, gold};
  event.Send();
  // The second event asks for the model again and posts its line again; only the log entry must
  // not repeat.
  event.Send();
  EXPECT_EQ(peers.Take(), (std::vector<std::string>{"ModelStart(301107, 0x35E6AE29)", "PostText(10, 61802{1:5,2:6})",
                                                    "ModelStart(301107, 0x35E6AE29)", "PostText(10, 61802{1:5,2:6})"}));
  EXPECT_TRUE(Kid(GM_QUEST_CHILD_REWARDS));
  EXPECT_EQ(log.Count("GmQuestComplete: a model without its sequence"), 1u) << "logged once";
  Run(1.0f);
  EXPECT_EQ(peers.Take(), std::vector<std::string>{}) << "nothing to draw";
}

TEST_F(GmQuestCompleteTest, TextsSitBetweenTheLetterboxBars) {
  Make();
  const std::u16string done(TextFormatId(TextIdLiteral, 7, u"Done", 0));
  // The event and its list are gone after this statement, so the two texts must have been made
  // while Send ran.
  QuestEvent{GameEvtCharLocationTags::kNumber, {{4, 5, 6, 0}}, 9, 0, 0, done.c_str()}.Send();
  // Fixed preferred sizes, 300 by 40 and 200 by 30, make the expected places independent of the
  // fonts.
  Script(0, FR_MSG_PREFERRED_SIZE, Prefer(300, 40));
  Script(1, FR_MSG_PREFERRED_SIZE, Prefer(200, 30));
  FrAddHandler(Kid(GM_QUEST_CHILD_HEADLINE), Proc(0), 0);
  FrAddHandler(Kid(GM_QUEST_CHILD_REWARDS), Proc(1), 0);
  // The handlers join after the texts were made, so a new layout is needed before their sizes
  // count.
  FrRequestLayout(frame_);
  Frame();
  const float b = GmCinematicBarHeight(1024, 768);
  const FrRect& f = FrFromIdOrNull(frame_)->rect.outer;
  const FrRect& h = FrFromIdOrNull(Kid(GM_QUEST_CHILD_HEADLINE))->rect.outer;
  const FrRect& r = FrFromIdOrNull(Kid(GM_QUEST_CHILD_REWARDS))->rect.outer;
  // Centred: (1024 - 300) / 2 = 362, and for the rewards (1024 - 200) / 2 = 412. Heights count
  // upwards from the frame's lower edge.
  EXPECT_NEAR(h.x0 - f.x0, 362, 0.01f);
  EXPECT_NEAR(h.y0 - f.y0, 768 - b - 70 - 40, 0.01f) << "70 below the upper bar";
  EXPECT_NEAR(r.x0 - f.x0, 412, 0.01f);
  EXPECT_NEAR(r.y0 - f.y0, b + 60, 0.01f) << "60 above the lower bar";
}

}  // namespace

namespace {

// The program's model drawing, read on the capture back end.
class GmQuestCompleteDrawTest : public GmSkIconKit {
 protected:
  GmNoticeStub peers;
};

TEST_F(GmQuestCompleteDrawTest, TheModelDrawsWithItsOwnCameraAndNoFog) {
  peers.realModels = true;
  // The file and sequence must be the ones the quest reward event asks for, 301094 and 0x35E6AE29.
  GmNoticePutQuestModel(archive_, 301094, 0x35E6AE29, 2, 301095, 35);
  const FrId frame = view().Open(int32_t(GM_CHILD_QUEST_COMPLETE), GmQuestCompleteProcOwn, 0, 0x80);
  FrSetRect(frame, Vec2{0, 0}, Vec2{1024, 768});
  Frame();
  QuestEvent{GameEvtCharQuestReward::kNumber}.Send();
  Frame(16);
  // Clearing after the first frame leaves the records of a single later frame to search.
  capture->Clear();
  Frame(16);
  // The model's part is the one seen from its own camera: from (0, 250, -35).
  const std::vector<GrTypedRecord> records = capture->Records();
  // The record count stands for "not found", which the ASSERT_LT checks below rely on.
  size_t clear = records.size(), fog = records.size(), part = records.size();
  float view[16], projection[16];
  for (size_t i = 0; i < records.size(); ++i) {
    const GrTypedRecord& r = records[i];
    if (r.type == GR_CMD_CLEAR && clear == records.size()) clear = i;
    if (r.type == GR_CMD_SET_FOG && fog == records.size()) fog = i;
    // Once the part is found later ones are skipped, which also keeps view and projection as its
    // camera left them for the checks after the loop.
    if (r.type != GR_CMD_DRAW_GEOSET_PART || part != records.size()) continue;
    float eye[3];
    GrTransCbCameraMatrices(uint32_t(r.fields[3]), view, projection, eye);
    if (std::fabs(eye[0]) < 1e-3f && std::fabs(eye[1] - 250) < 1e-3f && std::fabs(eye[2] + 35) < 1e-3f) part = i;
  }
  ASSERT_LT(part, records.size()) << "no part drawn from the model's camera";
  // Before it the depth alone is cleared and the fog goes (colour 0, range 0 to 0).
  ASSERT_LT(clear, part);
  EXPECT_EQ(records[clear].fields[0], 2u);
  ASSERT_LT(fog, part);
  EXPECT_EQ(std::vector<uint64_t>(records[fog].fields.begin(), records[fog].fields.begin() + 3),
            (std::vector<uint64_t>{0, 0, 0}));
  // Its own projection (1.309 rad across the diagonal, far 1000), whatever
  // the frames' was, and a view centred on the origin.
  const float aspect = std::min(projection[5] / projection[0], 16.0f / 9);
  // For a field of view across the diagonal, the vertical scale is sqrt(aspect² + 1) / tan(half
  // the angle). At 4:3 that is 1.667 / 0.767, about 2.17. The aspect is read back from the two
  // scales and capped at 16:9.
  EXPECT_NEAR(projection[5], std::sqrt(aspect * aspect + 1) / std::tan(1.309f / 2), 1e-3f);
  // With depth running from 0 to 1 this quotient of the two depth terms is the far distance. The
  // divisor is tiny, so float error grows and the tolerance is 10.
  EXPECT_NEAR(projection[14] / (1 - projection[10]), 1000, 10);
  EXPECT_NEAR(view[12], 0, 1e-3f);
  EXPECT_NEAR(view[13], 0, 1e-3f);
  // The origin lies on the view axis at the eye's distance, sqrt(250² + 35²), about 252.4.
  EXPECT_NEAR(view[14], std::hypot(250.0f, 35.0f), 1e-2f);
  FrDestroy(frame);
}

}  // namespace
