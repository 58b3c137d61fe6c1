// The skill capture dialog: the offered skills in the record's order with
// known ones as state 3, the status line, the capture button's rule and tip,
// a skill learnt while it is open, the requests decoded at the server half,
// and the mends of a broken offer.
#include "Client/Character/ChCliSkillInternal.h"
#include "Client/Event/GameEventApi.h"
#include "Game/Windows/Dialogs/GmSkillDialogsApi.h"
#include "support/gameui/GmSkListKit.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr int32_t kCaptureTestChild = int32_t(GM_CHILD_WINDOW_FIRST) + 43;

class GmSkillCaptureTest : public GmSkListKit {
 protected:
  // All bits of maskW1 are set so that skills of a chapter count as available. The test of an
  // unavailable chapter clears them again.
  void SetUp() override {
    GmSkListKit::SetUp();
    MsCliGetContext()->maskW1 = ~0u;
    MsCliGetContext()->maskW3 = 0;
  }
  // Some tests have already closed or destroyed the dialog, so its id alone does not prove that it
  // still exists.
  void TearDown() override {
    if (capture_ && FrExists(capture_)) FrDestroy(capture_);
    GmSkListKit::TearDown();
  }
  // The lists move into members because the record only points at them, and so they outlive this
  // call. The record itself is a local, so its address must not be used once Open has returned.
  FrId Open(std::vector<uint32_t> agents, std::vector<uint32_t> skills) {
    agents_ = std::move(agents), skills_ = std::move(skills);
    GameEvtCharServiceListsBARec rec{uint32_t(agents_.size()), agents_.data(), uint32_t(skills_.size()),
                                     skills_.data()};
    capture_ = view().Open(kCaptureTestChild, DlgSkillCaptureProc, reinterpret_cast<uintptr_t>(&rec));
    FrSetRect(capture_, {100, 100}, {520, 520});
    Frame();
    return capture_;
  }
  FrId Kid(int32_t id) const { return FrGetChild(capture_, id); }
  // Writes one copy straight into the character's known skills. A test that wants an open dialog
  // to hear of it sends the event itself.
  static void Know(uint32_t skill) { SkillKnownSetCopies(&ChCliGetContext()->skills, skill, 1); }
  uint32_t Listed(uint32_t skill) const {
    uint32_t count = 0;
    FrSendMsg(Kid(GM_CAPTURE_LIST), GM_SKLIST_COUNT, skill, reinterpret_cast<uintptr_t>(&count));
    return count;
  }
  // The frame between the two messages lets the dialog react, so callers can check the button
  // right after this returns.
  GmSkListRecord Select(uint32_t skill) {
    FrSendMsg(Kid(GM_CAPTURE_LIST), GM_SKLIST_SELECT, skill, 0);
    Frame();
    GmSkListRecord rec{0, 0};
    FrSendMsg(Kid(GM_CAPTURE_LIST), GM_SKLIST_SELECTION, reinterpret_cast<uintptr_t>(&rec), 0);
    return rec;
  }
  std::string Status() const {
    Array<wchar> text;
    CtlTextMlGetSourceText(Kid(GM_CAPTURE_STATUS), &text);
    return text.Count() ? GmTextSpy(text.Data()) : "";
  }
  static std::string Id(uint32_t id) { return GmTextSpy(TextFromId(id)); }
  // Walks the list from its first entry, each step starting from the id of the entry before, until
  // no frame comes back.
  uint32_t Agents() const {
    uint32_t n = 0;
    for (FrId e = CtlFrameListStep(Kid(GM_CAPTURE_AGENTS), CTL_FLIST_FIRST, 0, nullptr); e;
         e = CtlFrameListStep(Kid(GM_CAPTURE_AGENTS), CTL_FLIST_NEXT, FrGetChildId(e), nullptr))
      ++n;
    return n;
  }
  void Click(int32_t id) { FrNotifyParent(Kid(id), 6, 0, 0); }
  // Finds the nth usable skill with a campaign of 0, or with a nonzero one if chapter is set. Id 0
  // means none was found; that fails the test but does not stop it.
  static uint32_t Pick(uint32_t nth, bool chapter = false) {
    const uint32_t id = GmSkListPick([&](const ConstSkillRec& s) { return s.usable && (s.campaign != 0) == chapter; }, nth);
    EXPECT_NE(id, 0u);
    return id;
  }

  FrId capture_ = 0;
  std::vector<uint32_t> agents_, skills_;
};

TEST_F(GmSkillCaptureTest, TheStatusLineAndTheKnownSkills) {
  const uint32_t a = Pick(0), b = Pick(1);
  struct Row {
    const char* what;
    std::vector<uint32_t> skills;
    bool knowA;
    uint32_t status;
  };
  const Row rows[] = {
      {"a new skill among them", {a, b}, true, GM_CAPTURE_TEXT_NEW},
      {"every offered skill known", {a}, true, GM_CAPTURE_TEXT_ALL_KNOWN},
      {"none offered", {}, false, GM_CAPTURE_TEXT_NONE},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The known skills outlast a row, so a is forgotten first and each row starts from the same
    // state.
    SkillKnownRemove(&ChCliGetContext()->skills, a);
    if (r.knowA) Know(a);
    Open({kOwn + 1, kOwn + 2}, r.skills);
    EXPECT_EQ(Agents(), 2u);
    EXPECT_EQ(Status(), Id(r.status));
    for (uint32_t s : r.skills) {
      const GmSkListRecord sel = Select(s);
      const bool known = r.knowA && s == a;
      EXPECT_EQ(sel.flags, known ? GM_SKILL_DIALOG_STATE_KNOWN : 0u) << s;
      EXPECT_EQ(FrIsEnabled(Kid(GM_CAPTURE_CAPTURE)) != 0, !known) << s;
    }
    // The next row opens its dialog under the same child id, so this one has to go first.
    FrDestroy(capture_);
  }
}

// The agents' names stand half a line under the prompt, indented by 20, and
// the skill list a line under the names.
TEST_F(GmSkillCaptureTest, TheNamesStandApartFromThePromptAndTheList) {
  Open({kOwn + 1, kOwn + 2}, {Pick(0)});
  const float half = FrGetLineHeight(capture_) / 2;
  Vec2 prompt{0, 0}, names{0, 0}, namesSize{0, 0}, list{0, 0}, listSize{0, 0};
  FrGetGeometry(Kid(GM_CAPTURE_PROMPT), &prompt, nullptr, nullptr, nullptr);
  FrGetGeometry(Kid(GM_CAPTURE_AGENTS), &names, &namesSize, nullptr, nullptr);
  FrGetGeometry(Kid(GM_CAPTURE_LIST), &list, &listSize, nullptr, nullptr);
  // Positions are bottom edges with y growing upwards, so position plus height is the top edge:
  // the names' top lies half a line below the prompt's bottom.
  EXPECT_FLOAT_EQ(names.y + namesSize.y, prompt.y - half);
  EXPECT_FLOAT_EQ(names.x, 20);
  EXPECT_FLOAT_EQ(list.y + listSize.y, names.y - 2 * half);
}

TEST_F(GmSkillCaptureTest, AnUnavailableChapterDisablesCaptureWithATip) {
  const uint32_t plain = Pick(0), chapter = Pick(0, true);
  Open({kOwn + 1}, {plain, chapter});
  // Cleared after the dialog opened, yet the next selection must already follow it.
  MsCliGetContext()->maskW1 = 0;
  Select(chapter);
  EXPECT_FALSE(FrIsEnabled(Kid(GM_CAPTURE_CAPTURE)));
  EXPECT_TRUE(FrHasTooltip(Kid(GM_CAPTURE_CAPTURE)));
  Select(plain);
  EXPECT_TRUE(FrIsEnabled(Kid(GM_CAPTURE_CAPTURE)));
  EXPECT_FALSE(FrHasTooltip(Kid(GM_CAPTURE_CAPTURE)));
  // A known skill of that chapter is not capturable either, but not for want of the chapter.
  Know(chapter);
  Select(chapter);
  FrDestroy(capture_);
  // Opened anew so that the list is built with the skill already known. The mask is still 0, so
  // only the known state can explain the missing tip.
  Open({kOwn + 1}, {plain, chapter});
  Select(chapter);
  EXPECT_FALSE(FrIsEnabled(Kid(GM_CAPTURE_CAPTURE)));
  EXPECT_FALSE(FrHasTooltip(Kid(GM_CAPTURE_CAPTURE)));
}

TEST_F(GmSkillCaptureTest, ASkillLearntWhileOpenTurnsKnown) {
  const uint32_t a = Pick(0), b = Pick(1);
  Open({kOwn + 1}, {a, b});
  Select(a);
  EXPECT_TRUE(FrIsEnabled(Kid(GM_CAPTURE_CAPTURE)));
  Know(a);
  GameEvtCharSkillCopyGainedRec gained{a, 0, -1};
  GameEvtSend<GameEvtCharSkillCopyGained>(&gained);
  Frame();
  // The row changes in place: a second entry for the skill would count 2.
  EXPECT_EQ(Listed(a), 1u);
  GmSkListRecord sel{0, 0};
  // Read without selecting again, because the selection has to survive the change of state.
  FrSendMsg(Kid(GM_CAPTURE_LIST), GM_SKLIST_SELECTION, reinterpret_cast<uintptr_t>(&sel), 0);
  EXPECT_EQ(sel.skill, a);
  EXPECT_EQ(sel.flags, GM_SKILL_DIALOG_STATE_KNOWN);
  EXPECT_FALSE(FrIsEnabled(Kid(GM_CAPTURE_CAPTURE)));
}

TEST_F(GmSkillCaptureTest, TheRequestsAndTheClose) {
  const uint32_t a = Pick(0);
  Open({kOwn + 1}, {a});
  Select(a);
  Click(GM_CAPTURE_CAPTURE);
  EXPECT_FALSE(FrExists(capture_));
  Expect(97, {{1, std::to_string(a)}});
  EXPECT_TRUE(SentOf(96).empty()) << "a capture is no decline";

  Open({kOwn + 1}, {a});
  Click(GM_CAPTURE_DECLINE);
  EXPECT_FALSE(FrExists(capture_));
  EXPECT_EQ(SentOf(96).size(), 1u);

  Open({kOwn + 1}, {a});
  FrClose(capture_);
  Frame();
  EXPECT_FALSE(FrExists(capture_));
  // One decline for this step alone, although the button's decline above was sent as well.
  EXPECT_EQ(SentOf(96).size(), 1u) << "the close query declines";

  Open({kOwn + 1}, {a});
  GameEvtSend<GameEvtCharService214>();
  Frame();
  EXPECT_FALSE(FrExists(capture_));
  EXPECT_TRUE(SentOf(96).empty()) << "the server's end needs no answer";
}

// An offer without agents still opens, and the ids beyond the skill table are dropped while the
// good one stays and sets the status line. Of the two bad ids only the first, 3422, is logged.
TEST_F(GmSkillCaptureTest, ABrokenOfferIsMended) {
  const uint32_t a = Pick(0);
  Open({}, {a, 3422, 70000});
  EXPECT_EQ(Agents(), 0u);
  EXPECT_EQ(Listed(a), 1u);
  EXPECT_EQ(Status(), Id(GM_CAPTURE_TEXT_NEW));
  EXPECT_EQ(log.Count("DlgSkillCapture: an offer from agents: 0"), 1u);
  EXPECT_EQ(log.Count("DlgSkillCapture: an offered skill beyond the table: 3422"), 1u);
  EXPECT_EQ(log.Count("beyond the table"), 1u) << "logged once";
}

}  // namespace
