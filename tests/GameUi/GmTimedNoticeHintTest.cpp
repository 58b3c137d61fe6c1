// The hint's pictures and sides, the notify text's shortest time and empty
// text, and the unlock blurb's kinds, times and chat line.
#include "Client/Event/GameEventApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Game/Controls/GmCtlSkImageApi.h"
#include "support/gameui/GmTimedNoticeKit.h"

#include <gtest/gtest.h>

namespace {

class GmTimedNoticeHintTest : public GmTimedNoticeKit {
 protected:
  void TearDown() override {
    // The fixture owns the image's handle and gives it up before the kit is torn down; the null
    // prevents a second close.
    if (peers.image) HandleClose(peers.image);
    peers.image = nullptr;
    GmTimedNoticeKit::TearDown();
  }
  // The record lives in the member because Host gets its address. Each call overwrites it, so the
  // tests that host several hints destroy one before making the next.
  FrId Hint(uint32_t kind, uint32_t image, const wchar* text, uint32_t ms = 0) {
    hint = GameEvtCharNotice122Rec{1, text, image, ms, kind};
    return Host(GmHintProcOwn, &hint);
  }
  // The children's ids in creation order, with their sizes: "1:96x96 0:300x40".
  static std::string Kids(FrId f) {
    // Sizes are cut to whole pixels. Callers compare the first eight characters, as in "1:96x96 ",
    // whose trailing space also proves that another child follows the picture.
    std::string out;
    for (FrId c = FrGetRelative(f, 1, 0); c; c = FrGetRelative(f, 5, c)) {
      Vec2 size{0, 0};
      FrGetGeometry(c, nullptr, &size, nullptr, nullptr);
      out += (out.empty() ? "" : " ") + std::to_string(FrGetChildId(c)) + ":" + std::to_string(int(size.x)) + "x" +
             std::to_string(int(size.y));
    }
    return out;
  }
  // The position is relative to the hint and not to the screen: with the queue's place at x = 100,
  // a picture on the left still reads 0.
  static float X(FrId f) {
    Vec2 pos{0, 0};
    FrGetGeometry(f, &pos, nullptr, nullptr, nullptr);
    return pos.x;
  }
  // Overwrites peers.image without closing it, so a caller that may already hold an image checks
  // first.
  void UseImage() {
    peers.image = GrMaterialCreateSolidForTest();
  }
  static HandleRec* GrMaterialCreateSolidForTest() {
    HGrTexture texture = GrTextureCreateBlank(PIXEL_ARGB8888, {4, 4}, 0, 0);
    const uint32_t code = 7, stage = 18;
    HandleRec* material = GrMaterialCreate(1, &texture, &code, &stage, nullptr, nullptr, 992, 0);
    // The texture's handle is closed here, so the caller has only the material's handle to look
    // after.
    HandleClose(texture);
    return material;
  }

  GameEvtCharNotice122Rec hint{};
};

TEST_F(GmTimedNoticeHintTest, APictureByKindAndImage) {
  // Kinds 6 to 9 take the skill from bar slot kind - 6. Only slot 0 is filled here, so kind 6
  // finds a skill and kind 8, reading slot 2, does not.
  peers.slots[0] = 12;
  struct Case {
    const char* what;
    uint32_t kind, image;
    bool withImage;
    std::string kids;  // child ids in creation order
  };
  // In the expected ids 0 is the text, 1 the image and 2 the skill icon. The picture is created
  // before the text, so its id comes first.
  const Case cases[] = {
      {"kind 6: slot 0's skill icon", 6, 0, false, "2 0"},
      {"kind 8 with slot 2 empty: only the text", 8, 0, false, "0"},
      {"kind 6 ignores an image", 6, 900, true, "2 0"},
      {"an image hint", 18, 900, true, "1 0"},
      {"an image the archive lacks: only the text", 18, 900, false, "0"},
  };
  for (const Case& c : cases) {
    // The image is made or closed only when a case differs from the one before, so no handle is
    // lost. In the next line the comma puts both the close and the null under the one condition.
    if (c.withImage && !peers.image) UseImage();
    if (!c.withImage && peers.image) HandleClose(peers.image), peers.image = nullptr;
    const FrId f = Hint(c.kind, c.image, Literal(u"text"));
    std::string ids;
    for (FrId k = FrGetRelative(f, 1, 0); k; k = FrGetRelative(f, 5, k))
      ids += (ids.empty() ? "" : " ") + std::to_string(FrGetChildId(k));
    EXPECT_EQ(ids, c.kids) << c.what;
    FrDestroy(f);
  }
}

TEST_F(GmTimedNoticeHintTest, ABarSkillBeyondTheTableShowsNoIcon) {
  // Kind 7 reads slot 1. An id past the skill table must cost only the icon and leave the text
  // standing.
  peers.slots[1] = 3422;
  const FrId f = Hint(7, 0, Literal(u"text"));
  EXPECT_FALSE(FrGetChild(f, GM_HINT_CHILD_SKILL));
  EXPECT_TRUE(FrGetChild(f, GM_HINT_CHILD_TEXT));
}

TEST_F(GmTimedNoticeHintTest, ThePictureStandsOnTheSideOfTheScreenTheHintStandsOn) {
  UseImage();
  // This place runs from x = 100 to 500. The later one, from 600 to 1000, lies wholly to its
  // right, and the same hint must change sides without being made anew.
  FrSetRect(host(), Vec2{100, 300}, Vec2{400, 200});
  const FrId f = Hint(18, 900, Literal(u"some hint text"));
  Frame(10);
  Frame(10);
  const FrId image = FrGetChild(f, GM_HINT_CHILD_IMAGE), text = FrGetChild(f, GM_HINT_CHILD_TEXT);
  EXPECT_EQ(Kids(f).substr(0, 8), "1:96x96 ");
  EXPECT_EQ(X(image), 0.0f) << "left of the middle: on the left";
  // 96 for the image and a gap of 4 make 100.
  EXPECT_EQ(X(text), 100.0f) << "the text 4 beyond it";
  // The queue moves right of the middle.
  FrSetRect(host(), Vec2{600, 300}, Vec2{400, 200});
  Frame(10);
  Frame(10);
  EXPECT_GT(X(image), 200.0f) << "now on the right";
  EXPECT_EQ(X(text), 0.0f);
  Vec2 size{0, 0};
  FrGetGeometry(text, nullptr, &size, nullptr, nullptr);
  // Measured from the text's own width, so the check holds whatever the width of the hint.
  EXPECT_EQ(size.x + 4, X(image)) << "the text up to 4 before the image";
}

TEST_F(GmTimedNoticeHintTest, ASkillIconIs64AndShowingLightsItsSlot) {
  peers.slots[3] = 12;
  FrSetRect(host(), Vec2{100, 300}, Vec2{400, 200});
  const FrId f = Hint(9, 0, Literal(u"use this skill"), 2000);
  Frame(10);
  Frame(10);
  EXPECT_EQ(Kids(f).substr(0, 8), "2:64x64 ");
  // 64 for the icon and a gap of 4 make 68.
  EXPECT_EQ(X(FrGetChild(f, GM_HINT_CHILD_TEXT)), 68.0f);
  std::vector<uint32_t> kinds;
  // Gathering every highlight event lets one comparison check the kind and that it was sent
  // exactly once.
  for (const auto* e : events.Of<GameEvtGmHintHighlight>()) kinds.push_back(e->RecordAs<GameEvtGmHintHighlight>()->kind);
  EXPECT_EQ(kinds, std::vector<uint32_t>{9}) << "0x1000019A with the hint's kind, once, on showing";
}

TEST_F(GmTimedNoticeHintTest, ANotifyTextStaysAtLeastFourSeconds) {
  struct Case {
    uint32_t chars;
    float timer;  // timer 0 after showing
  };
  // 10 characters would give only 1 + 0.75 s and the 1 s fade, so the 4 s minimum decides. 60
  // characters give 1 + 4.5 = 5.5 s, and the fade makes 6.5.
  for (const Case& c : {Case{10, 4.0f}, Case{60, 6.5f}}) {
    queue.codes.clear();
    const GmNotifyTextRec rec{Literal(std::u16string(c.chars, u'n'))};
    const FrId f = Host(GmNotifyTextProcOwn, &rec);
    Frame(10);
    Run(c.timer - 0.25f);
    EXPECT_EQ(queue.Codes(), "") << c.chars;
    Run(0.4f);
    EXPECT_EQ(queue.Codes(), "7") << c.chars;
    FrDestroy(f);
  }
}

TEST_F(GmTimedNoticeHintTest, AnItemWithNothingToShowAsksToBeRemovedOnItsTurn) {
  // A null text and an empty one must end the same way. The hint and the line also carry a time of
  // 0, so nothing else would keep them up.
  const GmNotifyTextRec noText{nullptr}, emptyText{u""};
  const GameEvtCharNotice122Rec bareHint{1, nullptr, 0, 0, 18};
  const GameEvtCharAgentSaysNamedRec bareLine{7, nullptr, nullptr, 0, 1};
  struct Case {
    const char* what;
    FrProc proc;
    const void* record;
  };
  const Case cases[] = {
      {"a notify text without text", GmNotifyTextProcOwn, &noText},
      {"an empty notify text", GmNotifyTextProcOwn, &emptyText},
      {"a hint without text or time", GmHintProcOwn, &bareHint},
      {"a line without text or time", GmAgentDialogueProcOwn, &bareLine},
  };
  for (const Case& c : cases) {
    queue.codes.clear();
    // Hosted unshown, because an empty item may not speak up before its turn, even after a frame
    // has passed.
    const FrId f = Host(c.proc, c.record, false);
    Frame(10);
    EXPECT_EQ(queue.Codes(), "") << c.what;
    FrSendMsg(f, GM_TIMED_MSG_SHOW, 0, 0);
    // The code comes within the show message itself, and the opacity stays at 0, so an empty frame
    // never flashes up.
    EXPECT_EQ(queue.Codes(), "7") << c.what;
    EXPECT_EQ(FrGetOpacity(f), 0.0f) << c.what;
    FrDestroy(f);
  }
}

TEST_F(GmTimedNoticeHintTest, AnUnlockBlurbShowsEachKindsPictureAndTexts) {
  const uint32_t mission = 12, skill = 40;
  GmUnlockHeroData hero{3, 0, {nullptr, nullptr}, {0, 0}};
  // Kind 1 needs this image for its picture child.
  UseImage();
  GmUnlockPortraitData portrait{0, Literal(u"Badge"), Literal(u"A fine badge"), 5};
  // Names that are no encoded text (from the server) show, but make no chat line.
  GmUnlockPortraitData raw{0, u"Badge", u"", 5}, unnamed{0, u"", u"", 5};
  peers.description = Literal(u"Deals damage");
  struct Case {
    uint32_t kind;
    // What this points to depends on the kind: hero data for 0, portrait data for 1, and a plain
    // id for 2 and 3. All of it lives in this test's locals, which outlast the hosted frames.
    const void* data;
    int32_t picture;
    std::string chat;  // empty: no line
  };
  const Case cases[] = {
      {1, &raw, GM_UNLOCK_CHILD_IMAGE, ""},
      {1, &unnamed, GM_UNLOCK_CHILD_IMAGE, ""},
      {0, &hero, GM_UNLOCK_CHILD_PORTRAIT, "10:55786{10:50003{}}"},
      {1, &portrait, GM_UNLOCK_CHILD_IMAGE, "10:1157{10:8{7:\"Badge\"}}"},
      {2, &mission, GM_UNLOCK_CHILD_MISSION, "10:1158{10:50012{}}"},
      {3, &skill, GM_UNLOCK_CHILD_SKILL, "10:1159{10:50040{}}"},
  };
  queue.allow = 0;  // it waits for its turn
  for (const Case& c : cases) {
    // Posted lines pile up across cases, so each starts from an empty list.
    peers.posted.clear();
    const GmUnlockBlurbRec rec{c.kind, c.data};
    const FrId f = Host(GmUnlockBlurbProcOwn, &rec, false);
    EXPECT_TRUE(FrGetChild(f, c.picture)) << c.kind;
    // The three text children must exist even when their texts are empty, as in the unnamed case.
    for (int32_t text : {GM_UNLOCK_CHILD_HEADING, GM_UNLOCK_CHILD_NAME, GM_UNLOCK_CHILD_DESCRIPTION})
      EXPECT_TRUE(FrGetChild(f, text)) << c.kind << " text " << text;
    EXPECT_EQ(FrGetAppValue(FrGetChild(f, GM_UNLOCK_CHILD_NAME)), c.kind) << "the name carries the kind";
    Frame(10);
    EXPECT_EQ(peers.posted, std::vector<std::string>{}) << c.kind << ": no chat line before it shows";
    FrSendMsg(f, GM_TIMED_MSG_SHOW, 0, 0);  // the turn comes, with the time known
    // No chat line means an empty list, which differs from a list holding one empty string.
    EXPECT_EQ(peers.posted, c.chat.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.chat}) << c.kind;
    FrDestroy(f);
  }
}

TEST_F(GmTimedNoticeHintTest, AnUnlockBlurbStaysAtLeastSixSecondsAndTheFade) {
  const uint32_t skill = 40;
  peers.description = Literal(u"short");
  GmUnlockPortraitData bare{0, Literal(u"Badge"), u"", 5};
  struct Case {
    const char* what;
    GmUnlockBlurbRec rec;
  };
  // Both texts are brief, so the minimum decides: 6 s and the 1 s fade make 7. Nothing may come by
  // about 6.75 s, and the code must be there by about 7.15 s.
  const Case cases[] = {{"kind 1 without a description", {1, &bare}}, {"a skill with a short description", {3, &skill}}};
  for (const Case& c : cases) {
    queue.codes.clear();
    const FrId f = Host(GmUnlockBlurbProcOwn, &c.rec);
    Frame(10);
    Run(6.75f);
    EXPECT_EQ(queue.Codes(), "") << c.what;
    Run(0.4f);
    EXPECT_EQ(queue.Codes(), "7") << c.what;
    FrDestroy(f);
  }
}

TEST_F(GmTimedNoticeHintTest, AnUnlockSkillBeyondTheTableShowsNoIcon) {
  // The id is passed by address, as kind 3 expects. Being past the skill table, it loses the
  // picture but not the description.
  const uint32_t skill = 3422;
  const GmUnlockBlurbRec rec{3, &skill};
  const FrId f = Host(GmUnlockBlurbProcOwn, &rec);
  EXPECT_FALSE(FrGetChild(f, GM_UNLOCK_CHILD_SKILL));
  EXPECT_TRUE(FrGetChild(f, GM_UNLOCK_CHILD_DESCRIPTION));
}

}  // namespace
