// The drop list through the frame test kit: entries decoded from a string
// file of the test language, keys and the mouse as the framework delivers
// them, the open list (a list control) placed below or above the field, and
// sorting by the caller's comparison.
#include "Engine/Controls/CtlDropListInternal.h"
#include "Platform/Os/OsInputApi.h"
#include "support/TestAssert.h"
#include "support/controls/CtlKit.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// String ids of the test language's file.
enum Word : uint32_t { kApple, kBanana, kCherry, kApricot, kAvocado, kBigFig, kBigApple, kAbba, kBlueberry, kWords };
// Indexed by Word, so both lists must keep the same order: Encoded(kCherry) stands for "Cherry"
// only while that text sits at index 2. A text left out at the end would leave a null pointer,
// from which SetUp cannot build a string.
const char16_t* const kTexts[kWords] = {u"Apple",   u"Banana",  u"Cherry",    u"apricot",  u"Avocado",
                                        u"Big Fig", u"Big Apple", u"Abba", u"Blueberry"};

// What a skin above the drop list saw and answers.
struct Skin {
  // Grows by one text per request and is not reset by a frame, so a test clears it before the step
  // it wants to see alone.
  std::vector<std::u16string> drawn;  // texts of request 84
  bool answerLook = false;
  CtlDropListPopupLook look = {};
};
// SkinProc is a plain function and gets no fixture pointer, so it reaches the running test's skin
// through this one.
Skin* s_skin = nullptr;

// Make pushes this handler on top of CtlDropListProc, so it sees a message first. Text requests
// are recorded and then passed on, which keeps the list's normal drawing in the test.
uint32_t SkinProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == 84) {
    const auto* rec = reinterpret_cast<const FrTextRec*>(p1);
    s_skin->drawn.emplace_back(rec->text, rec->length);
  }
  // p2 points at the asker's record. Returning here without calling the next handler keeps the
  // skin's answer as the final one. With answerLook false the message passes down like the others.
  if (msg->message == 75 && s_skin->answerLook) {
    *reinterpret_cast<CtlDropListPopupLook*>(p2) = s_skin->look;
    return 0;
  }
  return FrCallNextProc(msg, p1, p2);
}

// Display texts come first in code order; an entry without one is never "after".
uint32_t ByText(const wchar* a, uint32_t, const wchar* b, uint32_t) {
  // Answers 1 when a has to stand after b. "Apple" against "Abba" gives 1, since p follows b;
  // equal texts give 0 both ways. The lengths are ignored, so both texts have to end in a zero.
  return std::u16string_view(a) > std::u16string_view(b) ? 1 : 0;
}

// A notice cut down to what the tests compare. The value is signed, so that an index of -1 would
// read as -1 and not as a huge number.
struct Note {
  uint32_t code;
  int32_t value;
  bool operator==(const Note&) const = default;
};
// Lets a failed comparison print the codes and values in place of raw bytes.
std::ostream& operator<<(std::ostream& os, const Note& n) { return os << "{" << n.code << ", " << n.value << "}"; }
using Notes = std::vector<Note>;

class CtlDropListTest : public CtlKit {
 protected:
  // The strings and the skin pointer have to be in place before a test calls Make: entries are
  // encoded from the string file, and SkinProc follows s_skin without checking it.
  void SetUp() override {
    CtlKit::SetUp();
    UseStrings(std::vector<std::u16string>(std::begin(kTexts), std::end(kTexts)));
    s_skin = &skin;
    parent = WatchingParent();
  }
  // The pointer is cleared last, so a message that reaches SkinProc while the kit is shutting down
  // still finds the skin.
  void TearDown() override {
    CtlKit::TearDown();
    s_skin = nullptr;
  }

  // The notifications of the drop lists to the parent, code and value.
  Notes Got() const {
    Notes out;
    for (const Notice& n : notices) out.push_back({n.code, int32_t(n.value)});
    return out;
  }
  // A drop list at (100, y) of 200 x 20 in the parent, with these entries
  // as its creation datum and the skin pushed on it.
  FrId Make(const std::vector<uint32_t>& ids, uint32_t style = 0, float y = 400) {
    // A deque does not move its elements when it grows at the end, so the data pointers handed to
    // earlier lists stay valid when another list is made.
    std::vector<wchar>& datum = m_datums.emplace_back();
    // The datum is the encoded texts end to end, closed by one 0. It must be complete before
    // data() is taken below, because a growing vector moves its storage.
    for (uint32_t id : ids) {
      const wchar* e = Encoded(id);
      datum.insert(datum.end(), e, TextTermOf(e));
    }
    datum.push_back(0);
    // Without ids the datum is 0 and not a pointer to a lone terminator, so the list starts with
    // no entries and no selection.
    FrId list = FrCreate(parent, style, 1, CtlDropListProc, ids.empty() ? 0 : uintptr_t(datum.data()), nullptr);
    // Pushed after creation, so messages sent while the list is being created do not pass through
    // the skin.
    FrAddHandler(list, SkinProc, 0);
    FrSetRect(list, {100, y}, {200, 20});
    Frame();
    return list;
  }
  // An empty drop list given `count` entries by message 70 (selection -1).
  FrId MakeAdded(uint32_t count, uint32_t style = 0) {
    // The entries are added after creation, which leaves the selection at -1, whereas entries in
    // the datum select the first. The index doubles as string id, so count must not exceed kWords.
    // Entry 2 carries the datum 102.
    FrId list = Make({}, style);
    for (uint32_t i = 0; i < count; ++i) CtlDropListAddItem(list, Encoded(i), 100 + i);
    return list;
  }
  // Gives an empty string for an entry whose text has not arrived yet; an index past the end is
  // fatal.
  static std::u16string ItemText(FrId list, int32_t index) {
    wchar buffer[64];
    CtlDropListGetItemText(list, index, 64, buffer);
    return buffer;
  }
  // The open list is child 0 of the drop list. The helpers that go through it are called with the
  // list open.
  static FrId Popup(FrId list) { return FrGetChild(list, 0); }
  static int32_t PopupSelection(FrId list) {
    // -2 is neither a row nor the -1 of no selection, so an unanswered message cannot pass for
    // either.
    int32_t row = -2;
    FrSendMsg(Popup(list), CTL_LIST_GET_SELECTION, reinterpret_cast<uintptr_t>(&row), 0);
    return row;
  }
  static std::u16string PopupRowText(FrId list, int32_t row) {
    // Zeroed, so a request that writes nothing reads as an empty text. The flag below asks for the
    // text, which goes to textOut within textCapacity.
    wchar buffer[64] = {};
    CtlListItem item = {};
    item.flags = CTL_LIST_ITEM_TEXT;
    item.row = row;
    item.textCapacity = 64;
    item.textOut = buffer;
    FrSendMsg(Popup(list), CTL_LIST_GET, reinterpret_cast<uintptr_t>(&item), 0);
    return buffer;
  }
  // Root point of the middle of an open list's row, checked with the list's own hit test.
  Vec2 RowPoint(FrId list, int32_t row) {
    Vec2 pos = {}, size = {};
    FrGetGeometry(Popup(list), &pos, &size, nullptr, nullptr);
    // y counts from the bottom, so the scan runs from the top edge down in steps of 2: a list 45
    // high is probed at 44, 42 and so on to 2. The first hit wins, so the point is centred across
    // the row but near its top.
    for (float y = size.y - 1; y > 0; y -= 2) {
      // The row starts at -1, so a probe that meets no row cannot match the wanted one.
      CtlListHitRec hit = {size.x / 2, y, -1, -1};
      FrSendMsg(Popup(list), CTL_LIST_HIT_TEST, reinterpret_cast<uintptr_t>(&hit), 0);
      if (hit.row == row) return FrMapPoint(Popup(list), {size.x / 2, y}, 0);
    }
    // Records the failure without ending the test; the caller goes on with the root's corner.
    ADD_FAILURE() << "no point of row " << row;
    return {0, 0};
  }
  // The mask says which buttons are held during the move: 0 is hovering, 1 is dragging with the
  // left button.
  void Move(Vec2 p, uint32_t buttons = 0) { MouseAt(EVT_MOUSE_MOVE, p.x, p.y, buttons); }
  void Press(Vec2 p) { MouseAt(EVT_MOUSE_DOWN, p.x, p.y, 1); }
  void Release(Vec2 p) { MouseAt(EVT_MOUSE_UP, p.x, p.y, 0); }
  // The release follows at once, so the same key can be typed twice in a row, as in the letters A,
  // B, B.
  void Down(uint32_t key) { Event(EVT_KEY_DOWN, {key, 0, 0}), Event(EVT_KEY_UP, {key, 0, 0}); }

  // The field spans x 100 to 300 and y 400 to 420, so this point lies well left of the square,
  // which starts at x 280.
  static constexpr Vec2 kField = {150, 410};  // inside a drop list made at y 400
  FrId parent = 0;
  Skin skin;

 private:
  std::deque<std::vector<wchar>> m_datums;  // kept in place while the lists read them
};

TEST_F(CtlDropListTest, CreatedWithEntriesItSelectsTheFirstAndShowsItOnceItsTextArrives) {
  FrId list = Make({kApple, kBlueberry, kCherry});
  EXPECT_EQ(CtlDropListGetSelection(list), 0);
  EXPECT_EQ(ItemText(list, 1), u"") << "not decoded yet";
  // Make has already run a frame, so this shows that drawing without a text sends no request 84.
  EXPECT_EQ(skin.drawn, std::vector<std::u16string>{}) << "nothing to show before the text arrives";

  Arrive();
  Frame();
  EXPECT_EQ(skin.drawn, std::vector<std::u16string>{u"Apple"});
  EXPECT_EQ(ItemText(list, 1), u"Blueberry");
  EXPECT_EQ(CtlGetMsg(list, 74, 0, 0), 3u) << "the count answered into the result word";
  // Preferred size: the widest entry and one line, plus the arrow's margin.
  EXPECT_EQ(FrGetPreferredSize(list, {0, 0}).x, 90 + 16);
  // The width of 90 above belongs to Blueberry, nine letters at 10 each. The shown entry, Apple,
  // would need only 50, so the size does not depend on the selection.
  EXPECT_EQ(FrGetPreferredSize(list, {0, 0}).y, 20);

  // Message 81 selects without telling anyone; -1 names the last entry.
  skin.drawn.clear();
  CtlSendMsg81(list, uintptr_t(1));
  Frame();
  EXPECT_EQ(CtlDropListGetSelection(list), 1);
  EXPECT_EQ(skin.drawn, std::vector<std::u16string>{u"Blueberry"});
  // The cast through intptr_t keeps the sign, giving a word of all ones. With three entries it
  // lands on index 2.
  CtlSendMsg81(list, uintptr_t(intptr_t(-1)));
  EXPECT_EQ(CtlDropListGetSelection(list), 2);
  EXPECT_EQ(Got(), Notes{});

  // New fonts: the display texts are asked for again and come back.
  skin.drawn.clear();
  // No second Arrive is needed here: one frame brings the texts back. That frame is also the first
  // since the selection moved to Cherry, so a single drawn text covers both changes.
  FrSetFontSet(0, 0);
  Frame();
  EXPECT_EQ(ItemText(list, 0), u"Apple");
  EXPECT_EQ(skin.drawn, std::vector<std::u16string>{u"Cherry"});

  FrId empty = Make({});
  EXPECT_EQ(CtlDropListGetSelection(empty), -1);
}

TEST_F(CtlDropListTest, ArrowAndEnterKeysMoveTheSelectionOpenAndClose) {
  // Once the strings have arrived, lists made later have their texts without another Arrive.
  Arrive();
  struct Case {
    const char* what;
    bool open;
    uint32_t key;
    int32_t start;  // -1: none
    uint32_t count;
    int32_t want;
    // The codes seen here: 8 when a key opens the list, 6 with the new index when the selection
    // moves, 7 when the list closes. A key that changes nothing sends nothing.
    Notes notes;
    bool openAfter;
  } cases[] = {
      {"Down on a closed list opens it and keeps the selection", false, OS_KEY_DOWN, 1, 3, 1, {{8, 0}}, true},
      {"Up on a closed list does nothing", false, OS_KEY_UP, 1, 3, 1, {}, false},
      {"Escape on a closed list does nothing", false, OS_KEY_ESC, 1, 3, 1, {}, false},
      {"Down moves to the next entry", true, OS_KEY_DOWN, 0, 3, 1, {{6, 1}}, true},
      {"Right does as Down", true, OS_KEY_RIGHT, 1, 3, 2, {{6, 2}}, true},
      {"Down on the last entry keeps it", true, OS_KEY_DOWN, 2, 3, 2, {}, true},
      {"Down from no selection takes the first", true, OS_KEY_DOWN, -1, 3, 0, {{6, 0}}, true},
      {"Up from no selection takes the last", true, OS_KEY_UP, -1, 3, 2, {{6, 2}}, true},
      {"Left moves to the previous entry", true, OS_KEY_LEFT, 2, 3, 1, {{6, 1}}, true},
      {"Up on the first entry keeps it", true, OS_KEY_UP, 0, 3, 0, {}, true},
      {"Down without entries keeps none", true, OS_KEY_DOWN, -1, 0, -1, {}, true},
      {"Up without entries keeps none", true, OS_KEY_UP, -1, 0, -1, {}, true},
      {"Escape closes an open list", true, OS_KEY_ESC, 1, 3, 1, {{7, 0}}, false},
      {"Enter closes an open list", true, OS_KEY_ENTER, 1, 3, 1, {{7, 0}}, false},
      {"keypad Enter closes an open list", true, OS_KEY_PAD_ENTER, 1, 3, 1, {{7, 0}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrId list = MakeAdded(c.count);
    // -1 cannot be sent to ask for no selection, since message 81 reads it as the last entry.
    // Those cases rely on MakeAdded leaving the selection empty.
    if (c.start >= 0) CtlSendMsg81(list, uintptr_t(c.start));
    FrSetFocus(list);
    if (c.open) CtlDropListOpen(list);
    Frame();
    // Cleared after the setup, so that what follows comes from the key alone.
    notices.clear();
    Down(c.key);
    Frame();
    EXPECT_EQ(CtlDropListGetSelection(list), c.want);
    EXPECT_EQ(Got(), c.notes);
    EXPECT_EQ(CtlDropListIsOpen(list), c.openAfter ? 1 : 0);
    // Holds for an empty list too, where both selections are -1.
    if (c.openAfter) EXPECT_EQ(PopupSelection(list), c.want) << "the open list shows the selection";
    FrDestroy(list);
  }
}

TEST_F(CtlDropListTest, TypingSelectsTheFirstEntryStartingWithTheLettersUntilASecondPasses) {
  Arrive();
  FrId list = Make({kBanana, kApple, kAbba, kBigFig, kBigApple, kAvocado}, CTL_STYLE_TAB_STOP);
  // Types the keys, then lets msAfter pass before answering. That time is the pause ahead of the
  // next call's first key, which is what the one-second limit is measured against.
  auto type = [&](const std::vector<uint32_t>& keys, uint32_t msAfter = 100) {
    for (uint32_t k : keys) Down(k);
    Frame(msAfter);
    return CtlDropListGetSelection(list);
  };
  // The letter codes run on from OS_KEY_A in alphabetical order, so V is A + 21.
  constexpr uint32_t A = OS_KEY_A, B = A + 1, F = A + 5, G = A + 6, I = A + 8, V = A + 21;

  // The letter is not kept for later either: the A typed after opening finds Apple at 1, the first
  // entry that begins with it.
  EXPECT_EQ(type({A}), 0) << "closed: typing does nothing";
  CtlDropListOpen(list);
  EXPECT_EQ(FrGetFocus(), list) << "opening a tab stop gives it the focus";
  EXPECT_EQ(type({A}, 600), 1) << "Apple";
  EXPECT_EQ(type({B}, 600), 2) << "AB: Abba, case ignored";
  // 1.2 s after the first key but 0.6 s after the last: the letters go on.
  EXPECT_EQ(type({B}, 1100), 2) << "ABB: still Abba, not a fresh B for Banana";
  // The call before waited 1100 ms, past the limit, so this B stands alone and finds Banana.
  // Continued, the letters would have been ABBB, which no entry matches.
  EXPECT_EQ(type({B}), 0) << "a second later it starts afresh: Banana";
  Frame(1000);
  // The first B finds Banana, already selected, and sends nothing. BI moves to Big Fig at 3, and
  // the remaining letters still match it, so the whole word costs one notice.
  EXPECT_EQ(type({B, I, G, OS_KEY_SPACE, F}), 3) << "Space is a space: Big Fig";
  Frame(1000);
  EXPECT_EQ(type({OS_KEY_SHIFT, A, V}), 5) << "a modifier key types nothing: Avocado";
  // One notice per real move, including the passing stop at Apple before V leads on to Avocado.
  // CtlDropListOpen adds no {8, 0}; that notice comes when a key or a press opens the list.
  EXPECT_EQ(Got(), (Notes{{6, 1}, {6, 2}, {6, 0}, {6, 3}, {6, 1}, {6, 5}}));
  EXPECT_EQ(PopupSelection(list), 5);

  // Without the tab-stop style letters are not the drop list's.
  FrId plain = Make({kBanana, kApple});
  // Set by hand, because this list lacks the style with which opening takes the focus. The letter
  // therefore does reach it, and Apple at 1 would be the match if typing worked.
  FrSetFocus(plain);
  CtlDropListOpen(plain);
  Down(A);
  EXPECT_EQ(CtlDropListGetSelection(plain), 0);
}

// Five ways to close, each expected to send exactly one {7, 0}. That includes closing by message,
// unlike opening by call, which sends nothing.
TEST_F(CtlDropListTest, EverythingThatClosesTheOpenListTellsTheParent) {
  Arrive();
  struct Case {
    const char* what;
    std::function<void(FrId)> close;
  } cases[] = {
      {"message 73", [](FrId list) { CtlDropListClose(list); }},
      {"the focus goes", [](FrId) { FrSetFocus(0); }},
      {"the field is hidden", [](FrId list) { FrShow(list, 0); }},
      {"a second press on the field", [this](FrId) { Press(kField), Release(kField); }},
      {"message 72 empties it", [](FrId list) { CtlSendMsg(list, 72, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrId list = Make({kApple, kBanana});
    // The case that takes the focus away needs the list to have it first.
    FrSetFocus(list);
    CtlDropListOpen(list);
    Frame();
    ASSERT_TRUE(CtlDropListIsOpen(list));
    notices.clear();
    c.close(list);
    Frame();
    EXPECT_FALSE(CtlDropListIsOpen(list));
    EXPECT_EQ(Got(), (Notes{{7, 0}}));
    FrDestroy(list);
  }
}

TEST_F(CtlDropListTest, MessagesSeventyTwoAndSeventyFourClearAndCount) {
  FrId list = Make({});
  CtlDropListAddItem(list, Encoded(kApple), 7);
  CtlDropListAddItemFlagged(list, Encoded(kCherry), 8);
  // Starts at a value no count can have, so an unanswered message shows up.
  int32_t count = -1;
  FrSendMsg(list, 74, reinterpret_cast<uintptr_t>(&count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(CtlDropListGetItemData(list, 1), 8u);
  // -1 names the last entry here as well, index 1 of two, which the next line reads back by its
  // real index.
  CtlDropListSetItemData(list, -1, 9);
  EXPECT_EQ(CtlDropListGetItemData(list, 1), 9u);
  // An entry is selected first, so that the -1 after clearing shows a reset and not the starting
  // state.
  CtlSendMsg81(list, uintptr_t(1));

  CtlSendMsg(list, 72, 0);
  EXPECT_EQ(CtlGetMsg(list, 74, 0, 5), 0u);
  EXPECT_EQ(CtlDropListGetSelection(list), -1);
  // The texts asked for before the clearing arrive for entries that are gone.
  Arrive();
  Frame();
  EXPECT_EQ(CtlGetMsg(list, 74, 0, 5), 0u);
  EXPECT_EQ(skin.drawn, std::vector<std::u16string>{});
}

TEST_F(CtlDropListTest, TheOpenListsRowsCarryHowEachEntryWasAddedAndTheRowStyle) {
  Arrive();
  for (uint32_t style : {0u, 0x2000u}) {
    SCOPED_TRACE(style);
    FrId list = Make({}, style);
    CtlDropListAddItem(list, Encoded(kApple), 0);
    CtlDropListAddItemFlagged(list, Encoded(kBanana), 0);
    CtlDropListOpen(list);
    // The row style applies to both rows, while the unselectable flag follows the entry. With the
    // style on, row 0 carries one flag and row 1 both; without it, row 0 carries none.
    const uint32_t oneLine = style ? CTL_LIST_CELL_ONE_LINE : 0;
    for (int32_t row : {0, 1}) {
      CtlListItem item = {};
      item.flags = CTL_LIST_ITEM_CELL_FLAGS;
      item.row = row;
      FrSendMsg(Popup(list), CTL_LIST_GET, reinterpret_cast<uintptr_t>(&item), 0);
      EXPECT_EQ(item.cellFlags, oneLine | (row ? CTL_LIST_CELL_UNSELECTABLE : 0)) << row;
    }
    EXPECT_EQ(PopupRowText(list, 1), u"Banana");
    FrDestroy(list);
  }
}

TEST_F(CtlDropListTest, TheFieldIsDrawnAsADarkBoxWithASquareAtTheRightLitWhileOpen) {
  FrId list = Make({kApple});
  // Reduces each model of layer 0 to its smallest x and its first texel, sorted by x. The field at
  // 0 therefore comes before the square, whatever order the models are in.
  auto boxes = [&] {
    std::vector<std::pair<float, uint32_t>> out;  // left edge, colour of the first texel
    for (HGrModel m : LayerModels(list, 0)) {
      const std::vector<FrKitVertex> v = ModelVertices(m);
      float left = v.at(0).x;
      for (const FrKitVertex& p : v) left = std::min(left, p.x);
      uint32_t w = 0, h = 0;
      out.push_back({left, ModelTexels(m, &w, &h).at(0)});
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  // Colours are read with red at bit 16 and blue at bit 0, so 0xFF2060C0 gives red 0x20 and blue
  // 0xC0.
  auto channel = [](uint32_t argb, int shift) { return int((argb >> shift) & 0xFF); };
  // Closed has to come first: both rounds use the same list, and nothing closes it again.
  for (bool open : {false, true}) {
    SCOPED_TRACE(open);
    if (open) CtlDropListOpen(list);
    Frame();
    const auto b = boxes();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].first, 0);
    // The field is 200 wide and 20 high, so a square of 20 starts at 180.
    EXPECT_EQ(b[1].first, 180) << "a square as high as the field at the right edge";
    EXPECT_LT(channel(b[0].second, 16), 0x30) << "the field is dark";
    // The difference tells a tint from a grey, whose channels are nearly equal, without fixing the
    // exact colours.
    const int blueOverRed = channel(b[1].second, 0) - channel(b[1].second, 16);
    if (open)
      EXPECT_GT(blueOverRed, 0x40) << "lit while open";
    else
      EXPECT_LT(std::abs(blueOverRed), 0x10) << "grey while closed";
  }
}

TEST_F(CtlDropListTest, TheOpenListHangsBelowTheFieldOrAboveItNearTheBottom) {
  Arrive();
  struct Case {
    const char* what;
    float y;
    bool look;
    CtlDropListPopupLook adjust;
    float maxHeight;
    bool above;
  } cases[] = {
      {"below", 400, false, {}, 2000, false},
      {"above near the bottom", 30, false, {}, 2000, true},
      {"below, shifted and widened", 400, true, {nullptr, 5, 10, -3, 4}, 2000, false},
      {"above, shifted and widened", 30, true, {nullptr, 5, 10, -3, 4}, 2000, true},
      {"below, no taller than the largest height", 400, false, {}, 45, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set before the list opens. In the cases without a look the adjustments are zero, so the same
    // expectations below describe the plain placement.
    skin.answerLook = c.look;
    skin.look = c.adjust;
    FrId list = Make({kApple, kBanana, kCherry, kAbba}, 0, c.y);
    CtlDropListSetMaxHeight(list, c.maxHeight);
    CtlDropListOpen(list);
    Frame();
    Vec2 pos = {}, size = {};
    FrGetGeometry(Popup(list), &pos, &size, nullptr, nullptr);
    // The height is asked of the list itself under the same limits, so the test does not depend on
    // how high a row is.
    const float h = FrGetPreferredSize(Popup(list), {200, c.maxHeight}).y;
    EXPECT_GT(h, 0);
    EXPECT_LE(h, c.maxHeight);
    // left and right move the two edges separately: a positive left narrows the list, a positive
    // right widens it.
    EXPECT_EQ(size.x, 200 - c.adjust.left + c.adjust.right);
    EXPECT_EQ(size.y, h);
    EXPECT_EQ(pos.x, c.adjust.left);
    // The position is relative to the field's lower left corner. Above, the list stands on the
    // field's top edge at 20; below, its top meets 0, so a list 40 high sits at -40. The skin's
    // shift is added to either.
    EXPECT_EQ(pos.y, c.above ? 20 + c.adjust.above : -h + c.adjust.below);
    FrDestroy(list);
  }
  // A new largest height lays the open list out again.
  skin.answerLook = false;
  FrId list = Make({kApple, kBanana, kCherry, kAbba});
  CtlDropListOpen(list);
  Frame();
  // The list stays open through the change, so the next frame has to apply the new limit to it.
  CtlDropListSetMaxHeight(list, 30);
  Frame();
  Vec2 size = {};
  FrGetGeometry(Popup(list), nullptr, &size, nullptr, nullptr);
  EXPECT_LE(size.y, 30);
}

TEST_F(CtlDropListTest, TheMouseOpensHighlightsChoosesAndCloses) {
  Arrive();
  FrId list = Make({kApple, kBanana, kCherry});
  // A press opens, a release on the field keeps it open, a second press closes.
  Press(kField), Release(kField);
  EXPECT_TRUE(CtlDropListIsOpen(list));
  Frame();
  Press(kField), Release(kField);
  EXPECT_FALSE(CtlDropListIsOpen(list));
  // Each release on the field adds nothing: there is one notice for the opening press and one for
  // the closing press.
  EXPECT_EQ(Got(), (Notes{{8, 0}, {7, 0}}));

  // Press on the field, drag over the rows, release on one: chosen and closed.
  notices.clear();
  Press(kField);
  // RowPoint asks the open list for its size and rows, so a frame has to lay it out first.
  Frame();
  Move(RowPoint(list, 2), 1);
  EXPECT_EQ(PopupSelection(list), 2) << "dragging highlights";
  // The highlight belongs to the open list alone; the drop list's own selection waits for the
  // release.
  EXPECT_EQ(CtlDropListGetSelection(list), 0);
  Move(RowPoint(list, 1), 1);
  EXPECT_EQ(PopupSelection(list), 1);
  Release(RowPoint(list, 1));
  EXPECT_EQ(CtlDropListGetSelection(list), 1);
  EXPECT_FALSE(CtlDropListIsOpen(list));
  // Row 2 was only passed over and leaves no notice. The choice is told before the closing, so a
  // parent hears the new index first.
  EXPECT_EQ(Got(), (Notes{{8, 0}, {6, 1}, {7, 0}}));

  // Opened, the row under the mouse is highlighted without a button; a click on a row chooses it.
  notices.clear();
  CtlDropListOpen(list);
  Frame();
  Move(RowPoint(list, 2));
  EXPECT_EQ(PopupSelection(list), 2) << "hovering highlights";
  EXPECT_EQ(CtlDropListGetSelection(list), 1);
  // RowPoint runs again for the release, and it can find the row only if the press has left the
  // list open.
  Press(RowPoint(list, 0)), Release(RowPoint(list, 0));
  EXPECT_EQ(CtlDropListGetSelection(list), 0);
  EXPECT_FALSE(CtlDropListIsOpen(list));
  // There is no {8, 0} at the front, because the list was opened by call and not by a press.
  EXPECT_EQ(Got(), (Notes{{6, 0}, {7, 0}}));
}

TEST_F(CtlDropListTest, SortedEntriesKeepTheChosenOneChosenAndOpenInOrder) {
  FrId list = Make({kCherry, kBlueberry, kApple, kBigFig, kAbba, kBanana});
  // Selected by index while the entries have no texts to compare, so the selection must follow the
  // entry itself as sorting moves it from 0 to 5.
  CtlSendMsg81(list, uintptr_t(0));  // Cherry, chosen before any text arrived
  CtlSendMsg82(list, reinterpret_cast<uintptr_t>(ByText));
  Arrive();
  Frame();
  const std::vector<std::u16string> sorted = {u"Abba", u"Apple", u"Banana", u"Big Fig", u"Blueberry", u"Cherry"};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(ItemText(list, i), sorted[size_t(i)]);
  EXPECT_EQ(CtlDropListGetSelection(list), 5);
  EXPECT_EQ(skin.drawn.back(), u"Cherry") << "the field shows the entry chosen";
  // The index changed from 0 to 5, but the chosen entry did not, so the parent is told nothing.
  EXPECT_EQ(Got(), Notes{});

  // New fonts: the texts come back at once from the cache, each re-sorting
  // the entries while the others are still being asked for.
  FrSetFontSet(0, 0);
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(ItemText(list, i), sorted[size_t(i)]);
  EXPECT_EQ(CtlDropListGetSelection(list), 5);

  // Entries added later join in order; the open list shows them sorted.
  CtlDropListAddItem(list, Encoded(kAvocado), 0);
  CtlDropListOpen(list);
  Frame();
  EXPECT_EQ(PopupRowText(list, 2), u"Avocado");
  EXPECT_EQ(PopupRowText(list, 6), u"Cherry");
  EXPECT_EQ(PopupSelection(list), 6);
}

TEST(CtlDropListSortTest, OrdersAnyCountAndSurvivesAComparisonThatContradictsItself) {
  // A fixed seed makes the same words on each run, so a failure can be repeated.
  std::mt19937 random(120);
  for (uint32_t n : {0u, 1u, 2u, 3u, 17u, 500u}) {
    SCOPED_TRACE(n);
    CDropList d;
    for (uint32_t i = 0; i < n; ++i) {
      CtlDropListItem* item = d.items.AddNew();
      item->serial = i + 1;
      // The starting index serves as the entry's identity. Two-letter words can repeat, so texts
      // alone would not show a lost or doubled entry.
      item->value = i;
      item->text.SetSource(u"x");
      const wchar word[3] = {wchar(u'a' + random() % 26), wchar(u'a' + random() % 26), 0};
      item->text.AppendDecoded(word);
    }
    // The middle entry is the chosen one: index 8 of 17, 250 of 500, and none when there are no
    // entries.
    d.selected = n ? int32_t(n / 2) : -1;
    const uint32_t chosenValue = n ? d.items[n / 2].value : 0;
    d.compare = ByText;
    CtlDropListSort(&d);
    std::vector<uint32_t> values;
    for (uint32_t i = 0; i < n; ++i) {
      values.push_back(d.items[i].value);
      if (i) EXPECT_LE(std::u16string_view(d.items[i - 1].Display()), std::u16string_view(d.items[i].Display()));
    }
    // Sorted by value, the identities must read 0 to n - 1 again; a gap or a repeat would mean an
    // entry was lost or copied.
    std::sort(values.begin(), values.end());
    for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(values[i], i) << "a permutation";
    // The selected index may differ after sorting, but it has to lead to the same entry.
    if (n) EXPECT_EQ(d.items[uint32_t(d.selected)].value, chosenValue);

    // Every answer "after": the bounds hold and nothing is lost.
    d.compare = [](const wchar*, uint32_t, const wchar*, uint32_t) { return 1u; };
    // With each pair called "after" in both directions no order can satisfy the comparison, so
    // only termination and the count are checked.
    CtlDropListSort(&d);
    EXPECT_EQ(d.items.Count(), n);
  }
}

TEST_F(CtlDropListTest, MisuseIsFatal) {
  Arrive();
  FrId list = Make({kApple, kBanana});
  EXPECT_XQ_ASSERT(CtlDropListAddItem(list, nullptr, 0), "null text");
  EXPECT_XQ_ASSERT(CtlDropListAddItemFlagged(list, nullptr, 0), "null text");
  // With two entries the valid indexes are 0 and 1, so 2 is the first one past the end.
  EXPECT_XQ_ASSERT(ItemText(list, 2), "beyond");
  EXPECT_XQ_ASSERT(CtlDropListGetItemData(list, 2), "beyond");
  EXPECT_XQ_ASSERT(CtlSendMsg81(list, uintptr_t(2)), "beyond");
  EXPECT_XQ_ASSERT(CtlDropListSetItemData(list, 2, 0), "beyond");
  EXPECT_XQ_ASSERT(CtlDropListIsOpen(0), "frame id 0");
  // The refused selection of entry 2 has left the starting one in place.
  EXPECT_EQ(CtlDropListGetSelection(list), 0);
}

}  // namespace
