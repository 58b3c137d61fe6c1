// The skill card: its texts and forms, the statistics a skill gets, what
// refreshes it, and the drag of its skill through the parent's questions.
#include "Base/rtl/HandleApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlSkCardApi.h"
#include "Game/Controls/GmCtlSkImageApi.h"
#include "Game/Controls/GmCtlSkImageInternal.h"
#include "Game/Controls/GmCtlSkStatApi.h"
#include "Platform/Pr/PrApi.h"
#include "support/gameui/GmSeamRecorder.h"
#include "support/gameui/GmSkIconKit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Only has to differ from the other agent used in the refresh test, which is this value plus one.
constexpr uint32_t kGmSkCardTestOwner = 77;

class GmCtlSkCardTest : public GmSkIconKit {
 protected:
  // The base comes first because the parent needs its view. Through the parent's script each test
  // steers the drag answers with the fields below and reads back which questions came, in order.
  void SetUp() override {
    GmSkIconKit::SetUp();
    // The parent (scripted procedure 0) answers the drag questions.
    parent_ = Create(view().frame(), 0);
    FrSetRect(parent_, {0, 0}, {1024, 768});
    Script(0, FR_MSG_CHILD_NOTIFY, [this](const FrMsgRec*, uintptr_t p1, uintptr_t) -> uint32_t {
      const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
      notices_.push_back(rec->code);
      // The card asks by passing the address of its answer in rec->p1, so writing there is the
      // reply; the returned 0 carries nothing.
      if (rec->code == GM_SKCARD_NOTIFY_MAY_DRAG) {
        *reinterpret_cast<uint32_t*>(rec->p1) = mayDrag_;
        // Destroys the card while it is still waiting for this answer, so the card has to notice
        // on return that its frame is gone.
        if (destroyOnAsk_) FrDestroy(rec->frameId);
      }
      if (rec->code == GM_SKCARD_NOTIFY_DRAG_SIZE) {
        // The card's own proposal is read before the reply overwrites it in the same place.
        const Vec2 preset = *reinterpret_cast<Vec2*>(rec->p1);
        presetSize_ = preset;
        *reinterpret_cast<Vec2*>(rec->p1) = dragSize_;
      }
      return 0;
    });
    card_ = FrCreate(parent_, 0, 3, GmCtlSkCardProc, 0, nullptr);
    FrSetRect(card_, {100, 100}, {300, 200});
    Frame();
  }
  void TearDown() override {
    // A test may already have destroyed the card from inside the question, so it is destroyed here
    // only if it still exists.
    if (FrExists(card_)) FrDestroy(card_);
    GmSkIconKit::TearDown();
  }

  FrId Kid(int32_t child) const { return FrGetChild(card_, child); }
  // The source text of a text control (message 70) or of the description.
  std::string TextOf(int32_t child) const {
    // The description is a multi-line control with its own call for the source text, while the
    // other texts answer message 70. An empty array gives an empty string, and a text made from an
    // id reads as that id followed by {}.
    Array<wchar> text;
    if (child == GM_SKCARD_CHILD_DESC)
      CtlTextMlGetSourceText(Kid(child), &text);
    else
      FrSendMsg(Kid(child), 70, 0, reinterpret_cast<uintptr_t>(&text));
    return text.Count() ? GmTextSpy(text.Data()) : "";
  }
  // The statistics as "child:kind" for children 1 to 4.
  std::string Stats() const {
    std::string s;
    // Children that do not exist are skipped, so a card without statistics gives an empty string.
    // Four statistics read like "1:3 2:5 3:6 4:4".
    for (int32_t c = GM_SKCARD_CHILD_COST; c <= GM_SKCARD_CHILD_EXTRA; ++c)
      if (Kid(c)) s += (s.empty() ? "" : " ") + std::to_string(c) + ":" + StatKind(Kid(c));
    return s;
  }
  static std::string StatKind(FrId stat) {
    HFrameImageList list = nullptr;
    // A cell that belongs to no kind as the starting value: if the picture gives no cell, the
    // search finds nothing and the result is "?".
    uint32_t cell = 99;
    CtlImageListGetImage(FrGetChild(stat, GM_SKSTAT_CHILD_PICTURE), &list, &cell);
    // The call hands out a handle to the list that the caller has to close; only the cell number
    // is needed.
    if (list) HandleClose(list);
    for (uint32_t kind = 0; kind < GM_SKSTAT_KINDS; ++kind)
      if (GmSkStatCell(kind) == cell) return std::to_string(kind);
    return "?";
  }
  // Forms that place the name apart (x 10 without the tag, 50 with it), to
  // see which one is applied, with the icon and a short description view.
  static void RegisterForms() {
    constexpr uint32_t lt = FR_FORM_LEFT | FR_FORM_TOP;
    // The two forms differ only in the name's x, so reading that one coordinate tells which form
    // the card has applied.
    for (uint32_t nameX : {10u, 50u}) {
      const uint32_t items[3][8] = {{GM_SKCARD_CHILD_NAME, nameX, 10, 100, 20, lt, 0, 0},
                                    {GM_SKCARD_CHILD_ICON, 200, 10, 64, 64, lt, 0, 0},
                                    {GM_SKCARD_CHILD_DESC, 0, 100, 300, 60, lt, 0, 0}};
      // The table is passed as one flat run of words, three rows of eight, starting at its first
      // element.
      FrRegisterForm(nameX == 10 ? GM_SKCARD_FORM_NO_TAG : GM_SKCARD_FORM_TAG, {300, 200}, 3, &items[0][0]);
    }
  }
  // A frame follows each message, so layout and paint are done before a test looks at the result.
  void Send(uint32_t msg, uintptr_t p) { FrSendMsg(card_, msg, p, 0), Frame(); }
  // The frame under the cursor during a drag, or 0 while nothing is dragged.
  static FrId Cursor() { return FrGetChild(0, FR_CHILD_CURSOR); }

  FrId parent_ = 0, card_ = 0;
  std::vector<uint32_t> notices_;
  uint32_t mayDrag_ = 1;
  bool destroyOnAsk_ = false;
  // The reply of 40 by 30 differs from the card's proposal of 56 by 56, so a test can tell that
  // the reply was used.
  Vec2 dragSize_{40, 30}, presetSize_{0, 0};
};

// A skill with a cost group, a time value, a recharge and an attribute.
uint32_t GmSkCardTestRichSkill() {
  // With these conditions met, all four statistic places of the card are filled. Tests that need a
  // full card rely on that.
  return GmSkFindSkill([](const ConstSkillRec& r) {
    return ConstGetSkillGroupWord(r.costClass) > 0 && r.adrenaline == 0 && r.activation > 0 && r.recharge &&
           r.recharge != GM_SKSTAT_NEVER && r.extraCost && r.attribute != 51;
  });
}

TEST_F(GmCtlSkCardTest, WithoutASkillEmptyTextsNoStatisticsNoTag) {
  // Text id 1 is what the card shows in place of a skill's text, so the two controls are not left
  // without one.
  EXPECT_EQ(TextOf(GM_SKCARD_CHILD_DESC), "1{}");
  EXPECT_EQ(TextOf(GM_SKCARD_CHILD_NAME), "1{}");
  EXPECT_FALSE(FrIsVisible(Kid(GM_SKCARD_CHILD_TAG)));
  EXPECT_EQ(Stats(), "");
  // The forms place the children by these names.
  const std::pair<int32_t, std::u16string> names[] = {{GM_SKCARD_CHILD_ICON, u"ImgIcon"},
                                                      {GM_SKCARD_CHILD_DESC, u"TxtDesc"},
                                                      {GM_SKCARD_CHILD_NAME, u"TxtName"},
                                                      {GM_SKCARD_CHILD_TAG, u"TxtTag"}};
  // The spy can print a frame's name only after being told it, so each name is registered before
  // the line is read. Copying the characters one by one into a narrow string works because the
  // names are plain ASCII.
  for (const auto& [child, name] : names) {
    spy().NameFrame(name);
    EXPECT_NE(spy().Line(Kid(child)).find(std::string(name.begin(), name.end())), std::string::npos)
        << spy().Line(Kid(child));
  }
}

TEST_F(GmCtlSkCardTest, StatisticsFollowTheSkillAndGoWithIt) {
  const uint32_t rich = GmSkCardTestRichSkill();
  // Picked by the same function that assigns the places, so the card has nothing to show for it.
  // It is set after the full one, so four existing children have to go.
  const uint32_t bare = GmSkFindSkill([](const ConstSkillRec& r) { return GmSkStatPlacesOf(r.id) == 0; });
  ASSERT_NE(rich, 0u);
  ASSERT_NE(bare, 0u);
  Send(GM_SKCARD_SKILL, rich);
  EXPECT_EQ(Stats(), "1:3 2:5 3:6 4:4");
  // The names do not follow the child order: the first child is SkillStat2 and the fourth is
  // SkillStat1. A form that places them has to use these names.
  spy().NameFrame(u"SkillStat2"), spy().NameFrame(u"SkillStat3"), spy().NameFrame(u"SkillStat4");
  spy().NameFrame(u"SkillStat1");
  EXPECT_NE(spy().Line(Kid(GM_SKCARD_CHILD_COST)).find("SkillStat2"), std::string::npos);
  EXPECT_NE(spy().Line(Kid(GM_SKCARD_CHILD_EXTRA)).find("SkillStat1"), std::string::npos);
  EXPECT_EQ(TextOf(GM_SKCARD_CHILD_NAME), std::to_string(ConstGetSkill(rich)->nameId) + "{}");
  Send(GM_SKCARD_SKILL, bare);
  EXPECT_EQ(Stats(), "") << "a skill with neither cost nor time values";
  Send(GM_SKCARD_SKILL, 0);
  EXPECT_EQ(Stats(), "");
  EXPECT_EQ(TextOf(GM_SKCARD_CHILD_NAME), "1{}");
}

TEST_F(GmCtlSkCardTest, ASkillNotUsableHereShowsHalfTransparent) {
  GmSeamRecorder seam({"GmSkIsAvailable"});
  // The half-transparent look is a child of the icon, so its presence is what the test reads.
  const auto half = [&] { return FrGetChild(Kid(GM_SKCARD_CHILD_ICON), GM_SKIMG_CHILD_HALF) != 0; };
  // The answer is set before the skill because the card asks while it takes the skill. Two
  // different skills are used since setting the same one again asks nothing.
  seam.Answer("GmSkIsAvailable", 0);
  Send(GM_SKCARD_SKILL, 5);
  EXPECT_TRUE(half());
  seam.Answer("GmSkIsAvailable", 1);
  Send(GM_SKCARD_SKILL, 6);
  EXPECT_FALSE(half());
  seam.Answer("GmSkIsAvailable", 0);
  Send(GM_SKCARD_SKILL, 0);
  EXPECT_FALSE(half()) << "no skill, nothing to dim";
  // The calls list skill 5 and 6 only: without a skill the card does not even ask.
  EXPECT_EQ(seam.CallsOf("GmSkIsAvailable"), (std::vector<std::string>{"5", "6"}));
}

TEST_F(GmCtlSkCardTest, DescriptionAtTheOwnersRankOrPlainWithoutOwner) {
  const uint32_t skill = GmSkCardTestRichSkill();
  GmSeamRecorder seam({"GmSkGetDescription", "GmSkGetDescriptionAtRank", "GmSkGetAttributeRank", "GmSkIsAvailable"});
  // The two descriptions get different ids, so the text in the control shows which call it came
  // from.
  seam.AnswerText("GmSkGetDescription", TextFromId(61001));
  seam.AnswerText("GmSkGetDescriptionAtRank", TextFromId(61002));
  seam.Answer("GmSkGetAttributeRank", 12);
  Send(GM_SKCARD_SKILL, skill);
  EXPECT_EQ(TextOf(GM_SKCARD_CHILD_DESC), "61001{}");
  Send(GM_SKCARD_OWNER, kGmSkCardTestOwner);
  EXPECT_EQ(TextOf(GM_SKCARD_CHILD_DESC), "61002{}");
  const std::string s = std::to_string(skill);
  // Setting the owner asks for the rank first, because the ranked description needs it as an
  // argument. Availability is not asked again, since only the owner changed.
  EXPECT_EQ(seam.calls, (std::vector<std::string>{"GmSkIsAvailable(" + s + ")", "GmSkGetDescription(" + s + ")",
                                                  "GmSkGetAttributeRank(" + s + ", 77)",
                                                  "GmSkGetDescriptionAtRank(" + s + ", 12)"}));
  seam.calls.clear();
  // Sending the same owner and skill a second time must stop before any lookup.
  Send(GM_SKCARD_OWNER, kGmSkCardTestOwner);
  Send(GM_SKCARD_SKILL, skill);
  EXPECT_EQ(seam.calls, std::vector<std::string>{}) << "nothing changed";
}

TEST_F(GmCtlSkCardTest, AnnotationShowsWithTheTagFormAndDimmingLeavesTheTexts) {
  RegisterForms();
  // A frame runs first because the new form moves the name only at the next layout.
  const auto nameX = [&] {
    Frame();
    Vec2 pos;
    FrGetGeometry(Kid(GM_SKCARD_CHILD_NAME), &pos, nullptr, nullptr, nullptr);
    return pos.x;
  };
  GmSeamRecorder seam({"GmSkGetDescription", "GmSkIsAvailable"});
  Send(GM_SKCARD_SKILL, GmSkCardTestRichSkill());
  EXPECT_EQ(nameX(), 10);
  struct Case {
    uint32_t flags;
    const char* tag;  // "" hidden
    float nameX;
  };
  // With both tag bits set the first one wins, so the text is 903 and not 904. The last row checks
  // that clearing the bits hides the tag and brings back the form without it.
  const Case cases[] = {{GM_SKCARD_F_TAG_A, "903{}", 50}, {GM_SKCARD_F_TAG_B, "904{}", 50},
                        {GM_SKCARD_F_TAG_A | GM_SKCARD_F_TAG_B, "903{}", 50}, {0, "", 10}};
  for (const Case& c : cases) {
    Send(GM_SKCARD_FLAGS, c.flags);
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(FrIsVisible(Kid(GM_SKCARD_CHILD_TAG)) != 0, *c.tag != 0);
    if (*c.tag) EXPECT_EQ(TextOf(GM_SKCARD_CHILD_TAG), c.tag);
    EXPECT_EQ(nameX(), c.nameX);
  }

  // Only the dimmed bit: the icon's picture is rebuilt, the texts are not. The
  // old models are held, so a rebuilt one cannot come back at a freed address.
  std::vector<HGrModel> held;
  // Each duplicate keeps its model alive until the handles are closed at the end of the test.
  for (HGrModel m : GmSkIconModels(Kid(GM_SKCARD_CHILD_ICON), 5)) held.push_back(HandleDuplicate(m));
  ASSERT_FALSE(held.empty());
  seam.calls.clear();
  Send(GM_SKCARD_FLAGS, GM_SKCARD_F_DIMMED);
  // The flags go from 0 to dimmed only, so neither the description nor the availability may be
  // looked up again.
  EXPECT_EQ(seam.calls, std::vector<std::string>{});
  const std::vector<HGrModel> after = GmSkIconModels(Kid(GM_SKCARD_CHILD_ICON), 5);
  EXPECT_FALSE(after.empty());
  // Every new model is compared with every held one, so a single reused model fails the test.
  for (HGrModel now : after)
    for (HGrModel old : held) EXPECT_NE(now->object, old->object);
  for (HGrModel old : held) HandleClose(old);
}

TEST_F(GmCtlSkCardTest, RefreshesOnlyForItsOwnersAttributeItsTitleAndConciseTexts) {
  const uint32_t skill = GmSkCardTestRichSkill();
  const ConstSkillRec& r = *ConstGetSkill(skill);
  Send(GM_SKCARD_SKILL, skill);
  Send(GM_SKCARD_OWNER, kGmSkCardTestOwner);
  // The recorder starts after skill and owner are set, so their own lookups do not count as a
  // refresh.
  GmSeamRecorder seam({"GmSkGetDescriptionAtRank", "GmSkGetAttributeRank"});
  // Clears the calls, runs the trigger and reports whether the ranked description was fetched
  // again, which is the sign of a refresh.
  const auto refreshed = [&](const std::function<void()>& send) {
    seam.calls.clear();
    send();
    return !seam.CallsOf("GmSkGetDescriptionAtRank").empty();
  };
  // Builds a trigger that sends one attribute change. The values are captured by copy because the
  // outer call has returned by the time the trigger runs.
  const auto attrib = [](uint32_t agent, uint32_t attribute) {
    return [agent, attribute] {
      const AttribSlot slot{attribute, 5, 6, 0, 1};
      // Slot and record are locals, which is enough because the card's reaction is checked as soon
      // as the send returns.
      GameEvtCharAttribSlotRec rec{agent, &slot};
      GameEvtSend<GameEvtCharAttribChanged>(&rec);
    };
  };
  EXPECT_TRUE(refreshed(attrib(kGmSkCardTestOwner, r.attribute)));
  EXPECT_FALSE(refreshed(attrib(kGmSkCardTestOwner + 1, r.attribute))) << "another agent";
  EXPECT_FALSE(refreshed(attrib(kGmSkCardTestOwner, r.attribute + 1))) << "another attribute";
  // A skill whose rank follows a title hears that title's changes.
  const uint32_t titled = GmSkFindSkill([](const ConstSkillRec& t) { return t.title != 48; });
  ASSERT_NE(titled, 0u);
  // The owner is still set, so the new skill also uses the ranked description and the same sign
  // works for titles. Its title is read from the table, and the next title number must leave the
  // card alone.
  Send(GM_SKCARD_SKILL, titled);
  const uint32_t title = ConstGetSkill(titled)->title;
  EXPECT_TRUE(refreshed([&] { GameEvtSend<GameEvtCharTitleChanged>(title); }));
  EXPECT_FALSE(refreshed([&] { GameEvtSend<GameEvtCharTitleChanged>(title + 1); }));
  // The broadcast for preference 50 refreshes the card, and its neighbour 51 must not, so the card
  // has to compare the number and not react to the message alone.
  EXPECT_TRUE(refreshed([] { FrBroadcastMsg(PR_MSG_BOOL_CHANGED, 50, 1); }));
  EXPECT_FALSE(refreshed([] { FrBroadcastMsg(PR_MSG_BOOL_CHANGED, 51, 1); }));
}

TEST_F(GmCtlSkCardTest, SettingASkillScrollsTheDescriptionToTheTop) {
  // The registered form gives the description a view only 60 high, which the content set up below
  // can overflow.
  RegisterForms();
  Send(GM_SKCARD_SKILL, GmSkCardTestRichSkill());
  // No string files here: a content taller than the view stands for a long description.
  const FrId view = Kid(GM_SKCARD_CHILD_DESC);
  FrAddHandler(CtlGetMsg(view, CTL_VIEW_MSG_GET_CONTENT, 0, 0),
               [](const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) -> uint32_t {
                 // The usual answer is worked out first and its height then replaced; the other
                 // way round the control would overwrite the 1000.
                 const uint32_t answer = FrCallNextProc(msg, p1, p2);
                 if (msg->message == FR_MSG_PREFERRED_SIZE)
                   reinterpret_cast<const FrPreferredSizeRec*>(p1)->answer->y = 1000;
                 return answer;
               },
               0);
  // The hook changes the preferred height without the view knowing, so a new layout has to be
  // asked for before there is any room to scroll.
  FrRequestLayout(view);
  Frame();
  CtlViewSetScrollPosV(view, 200);
  Frame();
  // Without this check the final one would pass even if the view had never moved.
  ASSERT_GT(CtlViewGetScrollV(view).position, 0) << "the description scrolls";
  Send(GM_SKCARD_SKILL, 1);
  EXPECT_EQ(CtlViewGetScrollV(view).position, 0);
}

TEST_F(GmCtlSkCardTest, DragAsksTheParentThenCarriesSkillAndOwner) {
  const uint32_t skill = GmSkCardTestRichSkill();
  Send(GM_SKCARD_SKILL, skill);
  Send(GM_SKCARD_OWNER, kGmSkCardTestOwner);
  // Set up before the press, so the target is there to receive the drag.
  CatchSkillDrops();

  notices_.clear();
  input().Press(FrButtonLeft, {150, 150});
  Frame();
  // The order matters: the card asks for permission first and for the size only once it is
  // granted. The notice of the mouse press reaches the parent after both.
  EXPECT_EQ(notices_, (std::vector<uint32_t>{GM_SKCARD_NOTIFY_MAY_DRAG, GM_SKCARD_NOTIFY_DRAG_SIZE,
                                             FR_NOTIFY_MOUSE_DOWN}));
  EXPECT_EQ(presetSize_.x, 56);
  EXPECT_EQ(presetSize_.y, 56);
  ASSERT_NE(Cursor(), 0u);
  EXPECT_EQ(CursorSize().x, 40);
  EXPECT_EQ(CursorSize().y, 30);
  // The data is checked while the drag is over the target, and the drop then has to remove the
  // cursor frame.
  DragOntoTarget();
  EXPECT_EQ(droppedKind, GM_SKILL_DRAG_KIND);
  EXPECT_EQ(dropped.skill, skill);
  EXPECT_EQ(dropped.owner, kGmSkCardTestOwner);
  EXPECT_EQ(dropped.kind, GM_SKILL_DRAG_KIND);
  DropOnTarget();
  EXPECT_EQ(Cursor(), 0u) << "the cursor frame goes with the drag";
}

TEST_F(GmCtlSkCardTest, NoDragWhenRefusedGoneOtherButtonOrNoSkill) {
  struct Case {
    const char* what;
    uint32_t skill, button, may;
    bool destroy;
    std::vector<uint32_t> notices;
  };
  const uint32_t skill = GmSkCardTestRichSkill();
  const std::vector<uint32_t> asked{GM_SKCARD_NOTIFY_MAY_DRAG};
  // In the second case the parent allows the drag but the card is gone, so the size must not be
  // asked for. The right button and the empty card stop even earlier, before the first question.
  const Case cases[] = {
      {"refused", skill, FrButtonLeft, 0, false, asked},
      {"the card died while asking", skill, FrButtonLeft, 1, true, asked},
      {"the right button", skill, FrButtonRight, 1, false, {}},
      {"no skill", 0, FrButtonLeft, 1, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case that destroys the card leaves none for the next one, so it is made again with the
    // same child id and place.
    if (!FrExists(card_)) {
      card_ = FrCreate(parent_, 0, 3, GmCtlSkCardProc, 0, nullptr);
      FrSetRect(card_, {100, 100}, {300, 200});
    }
    Send(GM_SKCARD_SKILL, c.skill);
    // Cleared after the skill is set, so only notices from the press are looked at. The two
    // answers are set anew for each case and do not carry over.
    notices_.clear();
    mayDrag_ = c.may;
    destroyOnAsk_ = c.destroy;
    input().Press(c.button, {150, 150});
    std::vector<uint32_t> codes;
    // The parent also hears of other events, such as the press itself; only the two drag questions
    // are compared.
    for (uint32_t n : notices_)
      if (n == GM_SKCARD_NOTIFY_MAY_DRAG || n == GM_SKCARD_NOTIFY_DRAG_SIZE) codes.push_back(n);
    EXPECT_EQ(codes, c.notices);
    EXPECT_EQ(Cursor(), 0u);
    // The button is released in every case, even where the card has died, so the next press starts
    // from a button that is up.
    input().Release(c.button, {150, 150});
    Frame();
  }
}

}  // namespace
