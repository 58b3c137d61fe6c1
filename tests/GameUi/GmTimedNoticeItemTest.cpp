// The rules every timed notice item shares, as one table over the hint, the
// notify text, the unlock blurb and the agent dialogue: invisible until its
// time is known and its queue allows it, a second's fade in, timer 0 at the
// time plus the fade, the quiet hide of message 71, and the closing press.
#include "Client/Event/GameEventApi.h"
#include "support/gameui/GmTimedNoticeKit.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Puts four notice procs through the same timing checks. A helper fills a record held in the
// fixture and hosts the proc's frame on it; the tests then advance time with Run and read the
// frame's opacity and the codes collected by the kit's queue. Items() turns the four helpers into
// table rows with a common signature. The rows of a test share one queue, so the loops clear its
// codes before making the next item. The last test leaves the table aside and calls the click
// helper on bare frames.
class GmTimedNoticeItemTest : public GmTimedNoticeKit {
 protected:
  // Each item with a text of n characters and a record time (0: from the text).
  struct Item {
    const char* name;
    std::function<FrId(GmTimedNoticeItemTest&, uint32_t n, uint32_t ms, bool shown)> make;
    float withText40;  // seconds from showing to timer 0 with 40 characters and no record time
    bool recordTime;   // the record carries milliseconds
  };

  FrId Hint(uint32_t n, uint32_t ms, bool shown) {
    hint = GameEvtCharNotice122Rec{1, Literal(std::u16string(n, u'h')), 0, ms, 18};
    return Host(GmHintProcOwn, &hint, shown);
  }
  // The record has no field for a time, so the milliseconds argument is left unnamed and dropped.
  FrId Notify(uint32_t n, uint32_t, bool shown) {
    notify = GmNotifyTextRec{Literal(std::u16string(n, u'n'))};
    return Host(GmNotifyTextProcOwn, &notify, shown);
  }
  FrId Unlock(uint32_t n, uint32_t, bool shown) {
    portrait = GmUnlockPortraitData{0, Literal(u"Name"), Literal(std::u16string(n, u'u')), 5};
    unlock = GmUnlockBlurbRec{1, &portrait};
    return Host(GmUnlockBlurbProcOwn, &unlock, shown);
  }
  FrId Dialogue(uint32_t n, uint32_t ms, bool shown) {
    dialogue = GameEvtCharAgentSaysNamedRec{7, Literal(u"Speaker"), Literal(std::u16string(n, u'd')), ms, 1};
    return Host(GmAgentDialogueProcOwn, &dialogue, shown);
  }

  static std::vector<Item> Items() {
    return {
        {"hint", [](GmTimedNoticeItemTest& t, uint32_t n, uint32_t ms, bool s) { return t.Hint(n, ms, s); }, 5, true},
        {"notify text", [](GmTimedNoticeItemTest& t, uint32_t n, uint32_t ms, bool s) { return t.Notify(n, ms, s); }, 5,
         false},
        {"unlock blurb", [](GmTimedNoticeItemTest& t, uint32_t n, uint32_t ms, bool s) { return t.Unlock(n, ms, s); }, 7,
         false},
        {"agent dialogue", [](GmTimedNoticeItemTest& t, uint32_t n, uint32_t ms, bool s) { return t.Dialogue(n, ms, s); },
         5, true},
    };
  }

  // Members rather than locals, so the addresses given to Host, and the portrait address inside
  // the unlock record, stay valid after the helper returns.
  GameEvtCharNotice122Rec hint{};
  GmNotifyTextRec notify{};
  GmUnlockPortraitData portrait{};
  GmUnlockBlurbRec unlock{};
  GameEvtCharAgentSaysNamedRec dialogue{};
};

TEST_F(GmTimedNoticeItemTest, ShowsOnceItsTimeIsKnownFadesInAndEndsWithTimerZero) {
  for (const Item& item : Items()) {
    queue.codes.clear();
    const FrId f = item.make(*this, 40, 0, true);
    EXPECT_EQ(FrGetOpacity(f), 0.0f) << item.name << ": opacity 0 at the start";
    Frame(10);  // the text arrives and is measured
    Run(0.5f);
    EXPECT_NEAR(FrGetOpacity(f), 0.5f, 0.2f) << item.name << ": half way through the fade in";
    // Brings the measured time to 0.2 s before the end: for 5 s, 0.5 + 4.3 = 4.8, and the next
    // step of 0.4 reaches 5.2.
    Run(item.withText40 - 0.7f);
    EXPECT_EQ(FrGetOpacity(f), 1.0f) << item.name;
    EXPECT_EQ(queue.Codes(), "") << item.name << ": still within its time";
    Run(0.4f);
    EXPECT_EQ(queue.Codes(), "7") << item.name << ": timer 0 hides and tells the queue";
    Run(0.5f);
    EXPECT_LT(FrGetOpacity(f), 0.7f) << item.name << ": fading out";
    Run(1.0f);
    // The item has released itself by now, so this loop needs no FrDestroy.
    EXPECT_FALSE(FrExists(f)) << item.name << ": released after the fade";
  }
}

TEST_F(GmTimedNoticeItemTest, ARecordTimeNeedsNoText) {
  for (const Item& item : Items()) {
    // Rows without a record time ignore ms, so 2000 would have no effect on them.
    if (!item.recordTime) continue;
    queue.codes.clear();
    const FrId f = item.make(*this, 200, 2000, true);
    // 2 s of record time plus 1 s of fade is 3 s; the checks fall at 2.9 and 3.1.
    Run(2.9f);
    EXPECT_EQ(queue.Codes(), "") << item.name;
    Run(0.2f);
    EXPECT_EQ(queue.Codes(), "7") << item.name << ": 2 s from the record and the fade, whatever the text's length";
    FrDestroy(f);
  }
}

TEST_F(GmTimedNoticeItemTest, ARefusingQueueKeepsTheItemInvisibleUntilMessage70) {
  for (const Item& item : Items()) {
    queue.codes.clear();
    // The refusal has to be in place before the item is made, and again for the next row, because
    // the loop ends with allow at 1.
    queue.allow = 0;
    const FrId f = item.make(*this, 40, 0, false);
    Run(2.0f);
    EXPECT_EQ(FrGetOpacity(f), 0.0f) << item.name;
    queue.allow = 1;
    FrSendMsg(f, GM_TIMED_MSG_SHOW, 0, 0);
    Run(1.1f);
    EXPECT_EQ(FrGetOpacity(f), 1.0f) << item.name << ": the queue's turn shows it";
    FrDestroy(f);
  }
}

TEST_F(GmTimedNoticeItemTest, Message71HidesQuietlyAndAnswersZero) {
  for (const Item& item : Items()) {
    queue.codes.clear();
    const FrId f = item.make(*this, 40, 0, true);
    Run(1.2f);
    // Starts at 1 so that a 0 afterwards can only have been written by the handler.
    uint32_t keep = 1;
    FrSendMsg(f, GM_TIMED_MSG_HIDE, 1, reinterpret_cast<uintptr_t>(&keep));
    EXPECT_EQ(keep, 0u) << item.name << ": still visible while it fades";
    Run(0.5f);
    EXPECT_LT(FrGetOpacity(f), 0.7f) << item.name;
    // 7.7 s in all, past the longest row's 7 s, so a timer still running would have left its code
    // in the queue.
    Run(6.0f);
    EXPECT_EQ(queue.Codes(), "") << item.name << ": the queue asked; it is not told again";
  }
}

TEST_F(GmTimedNoticeItemTest, OnlyAModifierPressOfButtonZeroWithButtonsHeldCloses) {
  struct Case {
    const char* what;
    uint32_t button, held, modifiers;
    bool closes;
  };
  // The last row has modifiers 5, which is 4 + 1: bit 0 decides, not equality with 1.
  const Case cases[] = {
      {"button 0 held with the modifier", 0, 1, 1, true},
      {"without the modifier", 0, 1, 0, false},
      {"another button", 1, 2, 1, false},
      {"no buttons held", 0, 0, 1, false},
      {"the modifier among others", 0, 1, 5, true},
  };
  for (const Case& c : cases) {
    const FrId f = view().Open(300, nullptr);
    FrMouseMsgRec press{};
    press.value = c.button, press.held = c.held, press.modifiers = c.modifiers;
    GmNoticeItemCloseOnClick(f, &press);
    // A close may take effect at once or be pending, and both count as closed.
    EXPECT_EQ(!FrExists(f) || FrIsDestroying(f), c.closes) << c.what;
    if (FrExists(f)) FrDestroy(f);
  }
}

}  // namespace
