// The vote dialog: the answer shown from the stored preference (with its
// fallbacks), each answer's value and explanation, the preference written on
// a click, the send decoded at the server half, cancel, and the size.
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Dialogs/GmDialogsApi.h"
#include "Platform/Pr/PrApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gameui/GmUiKit.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kVoteTestChild = int32_t(GM_CHILD_WINDOW_FIRST) + 56;

// Fixture that holds the dialog opened last in vote_, so the helpers below act on that one. A
// second Open replaces the id without closing the earlier dialog, so a test that reopens must
// first end the old one by cancel or send.
class GmVoteTest : public GmUiKit {
 protected:
  void SetUp() override {
    GmUiKit::SetUp();
    prefs_ = std::make_unique<PrDefaultsScope>();
  }
  void TearDown() override {
    // The dialog goes before the preference scope, while the kit still stands. Send and cancel
    // destroy the dialog themselves, hence the FrExists check.
    if (vote_ && FrExists(vote_)) FrDestroy(vote_);
    prefs_.reset();
    GmUiKit::TearDown();
  }
  // The record is a local whose address travels as the creation parameter. It stays alive through
  // the first Frame() and is gone once Open returns.
  FrId Open(uint32_t flag, const wchar* name = u"Rowan") {
    const GameEvtCharNotice254Rec rec{flag, name};
    vote_ = view().Open(kVoteTestChild, VoteProc, reinterpret_cast<uintptr_t>(&rec));
    Frame();
    return vote_;
  }
  FrId Kid(int32_t id) const { return FrGetChild(vote_, id); }
  // The checked answer buttons, "0" or "0 3".
  std::string Checked() const {
    std::string out;
    for (int32_t i = GM_VOTE_ANSWER_FIRST; i <= GM_VOTE_ANSWER_LAST; ++i) {
      uint32_t checked = 0;
      // Message 72 writes the button's state through the pointer. Since checked starts at 0, a
      // button that writes nothing counts as unchecked.
      FrSendMsg(Kid(i), 72, 0, reinterpret_cast<uintptr_t>(&checked));
      if (checked) out += (out.empty() ? "" : " ") + std::to_string(i);
    }
    return out;
  }
  std::string Explanation() const {
    Array<wchar> text;
    CtlTextMlGetSourceText(Kid(GM_VOTE_EXPLANATION), &text);
    // An empty text array gives "" without its data pointer being read.
    return text.Count() ? GmTextSpy(text.Data()) : "";
  }
  static std::string Id(uint32_t id) { return GmTextSpy(TextFromId(id)); }
  // Sends notification 6 to the dialog in the child's name, so no mouse position or hit test is
  // involved.
  void Click(int32_t id) { FrNotifyParent(Kid(id), 6, 0, 0); }

  FrId vote_ = 0;

 private:
  std::unique_ptr<PrDefaultsScope> prefs_;
};

TEST_F(GmVoteTest, EachAnswerStoresItsValueAndShowsItsExplanation) {
  Open(1);
  EXPECT_EQ(Checked(), "3") << "the default value 0 is button 3's";
  for (uint32_t i = 0; i < GM_VOTE_ANSWERS; ++i) {
    SCOPED_TRACE(i);
    // The button's child id is also its index in the answer table, which is what ties value and
    // explanation to the button here.
    Click(int32_t(i));
    EXPECT_EQ(PrGetValue(GM_VOTE_PREF), GM_VOTE_ANSWER_TABLE[i].value);
    EXPECT_EQ(Checked(), std::to_string(i));
    EXPECT_EQ(Explanation(), Id(GM_VOTE_ANSWER_TABLE[i].explanation));
  }
  // The answer is kept at once, even when the dialog is then cancelled.
  Click(1);
  Click(GM_VOTE_CANCEL);
  EXPECT_FALSE(FrExists(vote_));
  EXPECT_EQ(PrGetValue(GM_VOTE_PREF), 1u);
  EXPECT_TRUE(SentOf(199).empty());
  // The reopened dialog can only know the answer from the preference: value 1 belongs to button 1.
  Open(1);
  EXPECT_EQ(Checked(), "1");
}

TEST_F(GmVoteTest, TheStoredAnswerAndItsFallbacks) {
  struct Row {
    const char* what;
    uint32_t flag, stored;
    std::string checked;
    uint32_t sent;
  };
  // Value 3 belongs to button 5, the last answer, which flag 0 disables. Button 0 is then shown
  // and its own value 2 is sent, not the stored 3. Value 4 belongs to button 2, so flag 0 leaves
  // it alone.
  const Row rows[] = {
      {"open vote, stored 3", 1, 3, "5", 3},
      {"flag 0, stored 3: the first answer, sending what it shows", 0, 3, "0", 2},
      {"a stored value above 5", 1, 9, "0", 2},
      {"flag 0, stored 4", 0, 4, "2", 4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    PrSetValue(GM_VOTE_PREF, r.stored);
    Open(r.flag);
    EXPECT_EQ(FrIsEnabled(Kid(GM_VOTE_ANSWER_LAST)) != 0, r.flag != 0);
    EXPECT_EQ(FrHasTooltip(Kid(GM_VOTE_ANSWER_LAST)) != 0, r.flag == 0);
    EXPECT_EQ(Checked(), r.checked);
    // With a single button checked the string is just its id, so stoul yields the table index.
    EXPECT_EQ(Explanation(), Id(GM_VOTE_ANSWER_TABLE[std::stoul(r.checked)].explanation));
    Click(GM_VOTE_SEND);
    EXPECT_FALSE(FrExists(vote_));
    Expect(199, {{1, "\"Rowan\""}, {2, std::to_string(r.sent)}});
  }
}

TEST_F(GmVoteTest, TheNameIsCutToTheFieldByTheSender) {
  const std::u16string longName(40, u'n');
  Open(1, longName.c_str());
  Click(GM_VOTE_SEND);
  // Of the 40 letters 31 arrive. The second field is 0 because no answer was clicked and the
  // default preference is 0.
  Expect(199, {{1, "\"" + std::string(31, 'n') + "\""}, {2, "0"}});
}

TEST_F(GmVoteTest, PreferredSizeAtTwoLineHeights) {
  Open(1);
  for (uint32_t style : {0u, 8u}) {
    SCOPED_TRACE(style);
    FrSetTextStyle(vote_, style);
    Frame();
    // The gaps are multiples of half a line, so g has to be read again after each style change.
    const float g = FrGetLineHeight(vote_) / 2;
    const Vec2 none{0, 0};
    // The content is at least 450 wide. The widest answer plus 4 g, or the two buttons side by
    // side plus g, can push it further.
    float inner = 450;
    for (int32_t i = 0; i < 6; ++i) inner = std::max(inner, FrGetPreferredSize(Kid(i), none).x + 4 * g);
    inner = std::max(inner, FrGetPreferredSize(Kid(GM_VOTE_CANCEL), none).x +
                                FrGetPreferredSize(Kid(GM_VOTE_SEND), none).x + g);
    // Heights are asked for at the final inner width, since wrapped text changes height with it.
    // This must follow the width steps above.
    float height = FrGetPreferredSize(Kid(GM_VOTE_NAME), Vec2{inner, 0}).y + g;
    for (int32_t i = 0; i < 6; ++i) height += g + FrGetPreferredSize(Kid(i), Vec2{inner, 0}).y;
    // The explanation keeps at least 80 of height, so a short text does not shrink the dialog.
    height += g + std::max(80.0f, FrGetPreferredSize(Kid(GM_VOTE_EXPLANATION), Vec2{inner, 0}).y) + 2 * g +
              FrGetPreferredSize(Kid(GM_VOTE_SEND), none).y;
    const Vec2 size = FrGetPreferredSize(vote_, none);
    const FrRect m = FrGetMargins(vote_);
    // Margins are taken off first, as they belong to the frame. What remains is the inner width
    // plus g and a fixed 56.
    EXPECT_FLOAT_EQ(size.x - m.x0 - m.x1, inner + g + 56);
    EXPECT_FLOAT_EQ(size.y - m.y0 - m.y1, height);
  }
}

}  // namespace
