// The one-line edit control driven through the frame test kit: characters,
// keys and the mouse arrive as platform events, the parent records the
// notifications, and drawing is read back from the frame's content layers.
#include "support/TestAssert.h"
#include "support/controls/CtlEditKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Puts a one-line edit through typing, keys, clipboard, mouse, focus and drawing, and checks the
// stored text, the selection, the notifications and the quads that come out. The character filter
// is tested apart from any control, by calling it directly with a style and two neighbours. The
// other tests create an edit, send it events and read the result back, running a frame first where
// they look at drawing. Selections are pairs with the caret first and the anchor second, so (1, 4)
// and (4, 1) cover the same characters but extend from different ends. Notifications pile up in
// the fixture's `notes`, so a test clears them before the step whose notifications it checks.
class CtlEditTest : public CtlEditKit {};

using Notes = std::vector<uint32_t>;
using SelPair = std::pair<uint32_t, uint32_t>;

// ---- The filter ------------------------------------------------------------------------

TEST(CtlEditFilter, StyleBitsDecideWhatIsStoredAndWhatIsRefused) {
  // Single blanks are combined with letters because the class query refuses them alone (see
  // MisuseIsFatal). The pair also shows that the blank rule wins over the letters rule: a space
  // between letters passes here, while letters and digits without single blanks refuse it.
  constexpr uint32_t kMulti = CTL_EDIT_MULTI_LINE, kSingle = CTL_EDIT_SINGLE_BLANKS | CTL_EDIT_LETTERS;
  // Control characters turn into spaces before the blank rules look at them: character 13 under
  // CTL_EDIT_NO_BLANKS becomes a space and is then refused. The line feed of a multi-line edit is
  // the exception and stays 10, unless CTL_EDIT_NO_LINE_FEED refuses it.
  struct Case {
    const char* what;
    uint32_t style;
    // `before` and `after` are the neighbours at the place of insertion, with 0 for an edge of the
    // text. Title case looks only at `before`; single blanks need both, since a space is refused
    // next to a blank on either side.
    wchar c, before, after;
    wchar want;  // 0: refused
  } cases[] = {
      {"control character becomes a space", 0, 7, u'a', u'b', u' '},
      {"delete becomes a space", 0, 127, 0, 0, u' '},
      {"a tab becomes a space", 0, 9, u'a', 0, u' '},
      {"a line feed becomes a space on one line", 0, 10, u'a', 0, u' '},
      {"a line feed stays in a multi-line edit", kMulti, 10, u'a', 0, 10},
      {"no style: anything else passes", 0, 0x4E00, 0, 0, 0x4E00},
      {"lower case", CTL_EDIT_LOWER, u'Q', u'a', 0, u'q'},
      {"lower case leaves non-ASCII letters", CTL_EDIT_LOWER, 0xC4, 0, 0, 0xC4},
      {"upper case", CTL_EDIT_UPPER, u'q', u'a', 0, u'Q'},
      {"title case at the start", CTL_EDIT_TITLE, u'q', 0, 0, u'Q'},
      {"title case after a blank", CTL_EDIT_TITLE, u'q', u' ', 0, u'Q'},
      {"title case after a tab", CTL_EDIT_TITLE, u'q', 9, 0, u'Q'},
      {"title case inside a word", CTL_EDIT_TITLE, u'Q', u'x', 0, u'q'},
      {"title case after a digit", CTL_EDIT_TITLE, u'Q', u'1', 0, u'q'},
      {"no line feed refuses it", kMulti | CTL_EDIT_NO_LINE_FEED, 10, u'a', 0, 0},
      {"no line feed keeps other blanks", kMulti | CTL_EDIT_NO_LINE_FEED, u' ', u'a', 0, u' '},
      {"no blanks refuses a space", CTL_EDIT_NO_BLANKS, u' ', u'a', u'b', 0},
      {"no blanks refuses a control character turned space", CTL_EDIT_NO_BLANKS, 13, u'a', u'b', 0},
      {"no blanks keeps a letter", CTL_EDIT_NO_BLANKS, u'x', u'a', u'b', u'x'},
      {"single blanks: between letters", kSingle, u' ', u'a', u'b', u' '},
      {"single blanks: a tab is stored as a space", kSingle, 9, u'a', u'b', u' '},
      {"single blanks: not at the start", kSingle, u' ', 0, u'b', 0},
      {"single blanks: not after a blank", kSingle, u' ', u' ', u'b', 0},
      {"single blanks: not before a blank", kSingle, u' ', u'a', u' ', 0},
      {"single blanks: at the end", kSingle, u' ', u'a', 0, u' '},
      {"letters only: a letter", CTL_EDIT_LETTERS, u'z', 0, 0, u'z'},
      {"letters only: a Cyrillic letter", CTL_EDIT_LETTERS, 0x0416, 0, 0, 0x0416},
      {"letters only: a digit", CTL_EDIT_LETTERS, u'5', 0, 0, 0},
      {"letters only: punctuation", CTL_EDIT_LETTERS, u'-', 0, 0, 0},
      {"digits only: a digit", CTL_EDIT_DIGITS, u'5', 0, 0, u'5'},
      {"digits only: a letter", CTL_EDIT_DIGITS, u'z', 0, 0, 0},
      {"digits only: a full-width digit", CTL_EDIT_DIGITS, 0xFF15, 0, 0, 0},
      {"both: a letter", CTL_EDIT_LETTERS | CTL_EDIT_DIGITS, u'z', 0, 0, u'z'},
      {"both: a digit", CTL_EDIT_LETTERS | CTL_EDIT_DIGITS, u'5', 0, 0, u'5'},
      {"both: a space", CTL_EDIT_LETTERS | CTL_EDIT_DIGITS, u' ', u'a', u'b', 0},
      {"title case then letters only", CTL_EDIT_TITLE | CTL_EDIT_LETTERS, u'q', 0, 0, u'Q'},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CtlEditFilterChar(c.style, c.c, c.before, c.after), c.want) << c.what;
}

// ---- Text, counts and the maximum -------------------------------------------------------

TEST_F(CtlEditTest, AnEmptyEditHoldsOnlyItsTerminator) {
  FrId e = Edit();
  // The stored count includes the terminator and the reported length does not, so an empty edit
  // has 1 and 0.
  EXPECT_EQ(Obj(e)->text.Count(), 1u);
  EXPECT_EQ(CtlEditGetTextLength(e), 0u);
  // One round presses End, the other Ctrl+A. With no characters, selecting everything must give
  // the empty range at 0 and must not take in the terminator.
  for (uint32_t mods : {0u, kCtrl}) {
    Down(mods ? OS_KEY_A : OS_KEY_END, mods);
    EXPECT_EQ(Sel(e), SelPair(0, 0));
  }
  // Filled with letters beforehand, so the 0 checked below can only come from the call.
  wchar buffer[4] = {u'x', u'x', u'x', u'x'};
  CtlEditGetText(e, 4, buffer);
  EXPECT_EQ(buffer[0], 0);
}

// The maximum counts the terminator too: 21 leaves room for 20 characters, and the later 4 leaves
// room for three.
TEST_F(CtlEditTest, TheMaximumCountHoldsForTypingPastingAndSetting) {
  FrId e = Edit();
  FrSendMsg(e, CTL_EDIT_MSG_SET_MAX, 21, 0);
  Type(u"abcdefghijklmnopqrst");  // 20
  EXPECT_EQ(CtlEditGetTextLength(e), 20u);
  Type(u"u");
  EXPECT_EQ(Text(e), u"abcdefghijklmnopqrst") << "the 21st character is refused";
  // One notification for each accepted character; the refused 21st adds none.
  EXPECT_EQ(notes, Notes(20, CTL_NOTIFY_EDIT_CHANGED));

  // A paste takes only the room there is.
  CtlEditSetText(e, u"abcdefghijklmno");  // 15
  ClipboardSetText(u"0123456789");
  // Fifteen characters are stored and 20 fit, so the first five digits go in, the other five are
  // dropped, and the caret ends behind the last one inserted.
  Down(kKeyV, kCtrl);
  EXPECT_EQ(Text(e), u"abcdefghijklmno01234");
  EXPECT_EQ(Sel(e), SelPair(20, 20));

  // A pasted text replaces the selection, and the selection counts as room.
  CtlEditSetSelection(e, 20, 5);
  // The selection from 5 to 20 goes first, leaving five characters and room for 15, so all ten
  // digits fit this time.
  Down(kKeyV, kCtrl);
  EXPECT_EQ(Text(e), u"abcde0123456789");

  // A smaller maximum cuts the text at once, without a notification.
  notes.clear();
  // The caret stood at 15 after the paste. Cutting the text must pull caret and anchor back to the
  // new end at 3, or they would point beyond the text.
  FrSendMsg(e, CTL_EDIT_MSG_SET_MAX, 4, 0);
  EXPECT_EQ(Text(e), u"abc");
  EXPECT_EQ(Sel(e), SelPair(3, 3));
  EXPECT_TRUE(notes.empty());
  // A text that is too long is cut to the maximum, not refused as a whole.
  CtlEditSetText(e, u"wxyz");
  EXPECT_EQ(Text(e), u"wxy");
}

TEST_F(CtlEditTest, SingleBlanksKeepOneSpaceBetweenWordsAndReadBackWithoutATrailingOne) {
  FrId e = Edit(CTL_EDIT_SINGLE_BLANKS | CTL_EDIT_LETTERS);
  // The leading space has no character before it and the second middle space follows a blank; both
  // are refused and "a b" remains.
  Type(u" a  b");
  EXPECT_EQ(Stored(e), u"a b");
  Type(u" ");
  EXPECT_EQ(Stored(e), u"a b ");
  // The trailing space is stored, because a next word may follow it, but it is left out of the
  // length and of the text read back: four characters stored, three reported.
  EXPECT_EQ(CtlEditGetTextLength(e), 3u);
  EXPECT_EQ(Text(e), u"a b");
  // Deleting the letter between two blanks leaves one.
  CtlEditSetSelection(e, 3, 3);
  // Removing the "b" from "a b " brings two spaces together, so a deletion has to apply the blank
  // rule again where the two sides meet.
  Down(OS_KEY_BACKSPACE);
  EXPECT_EQ(Stored(e), u"a ");
  // A set text is filtered whole.
  CtlEditSetText(e, u"  x \t y1  ");
  // The leading blanks go, the tab and the space after the first blank go, "1" is not a letter,
  // and of the two final spaces the first stays.
  EXPECT_EQ(Stored(e), u"x y ");
}

TEST_F(CtlEditTest, TitleCaseShapesPastedAndTypedWords) {
  FrId e = Edit(CTL_EDIT_TITLE);
  ClipboardSetText(u"hELLO wORLD,  Again-ÄND x");
  // Each letter is shaped by the character stored before it: "A" follows a blank and stays upper,
  // "N" follows a letter and becomes lower. "Ä" follows a hyphen, which is no blank, yet keeps its
  // case because only ASCII letters are changed.
  Down(kKeyV, kCtrl);
  EXPECT_EQ(Text(e), u"Hello World,  Again-Änd X");
  Down(OS_KEY_HOME);
  // The insertion also reshapes what follows it: the old "H" now has a letter before it and
  // becomes "h".
  Type(u"Q");
  EXPECT_EQ(Text(e), u"Qhello World,  Again-Änd X") << "the word's first letter stays upper, the rest lower";
}

TEST_F(CtlEditTest, MessagesReadAndSetTheFlagsTheTextAndTheSelection) {
  FrId e = Edit();
  CtlEditSetText(e, u"hello");
  EXPECT_EQ(Sel(e), SelPair(5, 5)) << "setting the text puts the caret at its end";
  EXPECT_EQ(CtlGetMsg(e, CTL_EDIT_MSG_GET_READ_ONLY, 0, 7), 0u);
  CtlSendMsg75(e, 1);
  EXPECT_EQ(CtlGetMsg(e, CTL_EDIT_MSG_GET_READ_ONLY, 0, 7), 1u);
  // The size passed to the call includes the terminator, so three places return two characters of
  // "hello".
  wchar small[3];
  CtlEditGetText(e, 3, small);
  EXPECT_EQ(std::u16string(small), u"he");
  CtlEditSetSelection(e, 1, 4);
  EXPECT_EQ(Sel(e), SelPair(1, 4));
  EXPECT_TRUE(notes.empty()) << "setting text, selection or maximum never notifies";

  // One mark value per character of "hello", passed as a count and a pointer. The edit must hold
  // the same five values in the same order.
  const uint32_t marks[] = {0, 2, 2, 0, 1};
  CtlSendMsg73Pair(e, 5, reinterpret_cast<uintptr_t>(marks));
  EXPECT_EQ(std::vector<uint32_t>(Obj(e)->marks.begin(), Obj(e)->marks.end()),
            std::vector<uint32_t>(marks, marks + 5));
}

TEST_F(CtlEditTest, MisuseIsFatal) {
  FrId e = Edit();
  CtlEditSetText(e, u"abc");
  // Since the maximum counts the terminator, 0 would leave no room even for an empty text.
  EXPECT_XQ_ASSERT(CtlSendMsg74(e, 0), "maximum 0");
  // For "abc" the valid positions are 0 to 3, the last being the end of the text. Caret and anchor
  // are checked separately, hence the two calls.
  EXPECT_XQ_ASSERT(CtlEditSetSelection(e, 4, 0), "selection beyond");
  EXPECT_XQ_ASSERT(CtlEditSetSelection(e, 0, 4), "selection beyond");
  // Sent as a raw message so that the null pointer gets to the handler along with a nonzero size.
  EXPECT_XQ_ASSERT(FrSendMsg(e, CTL_EDIT_MSG_GET_TEXT, 4, 0), "null buffer");
  EXPECT_XQ_ASSERT(CtlEditSetText(e, nullptr), "null");
  EXPECT_XQ_ASSERT(FrSendMsg(e, CTL_EDIT_MSG_GET_LENGTH, 0, 0), "null result");
  const FrRect r = {0, 0, 1, 1};
  EXPECT_XQ_ASSERT(FrDrawBackground(e, 2, 0, &r, 4, nullptr), "kind 2");

  // The class query refuses forbidden style combinations and makes the edit a tab stop.
  struct Case {
    uint32_t style;
    const char* fault;  // null: accepted
  } cases[] = {
      {CTL_EDIT_IME | CTL_EDIT_PASSWORD, "input method in a password"},
      {CTL_EDIT_SINGLE_BLANKS, "single blanks without"},
      {CTL_EDIT_SINGLE_BLANKS | CTL_EDIT_DIGITS | CTL_EDIT_NO_BLANKS, "single blanks and no blanks"},
      {CTL_EDIT_SINGLE_BLANKS | CTL_EDIT_DIGITS, nullptr},
      {CTL_EDIT_PASSWORD | CTL_EDIT_LETTERS, nullptr},
  };
  for (const Case& c : cases) {
    // The class query writes the tab stop bit back through the pointer it is given. A copy keeps
    // the table's style unchanged for the comparison below.
    uint32_t style = c.style;
    FrProc base = nullptr;
    uint32_t baseFlags = 0;
    uintptr_t baseData = 0;
    // The query is built by hand and handed straight to the procedure, so the style rules are
    // tested without creating a frame. The base procedure and the changed style come back through
    // the pointers in this record.
    const FrClassQueryRec query = {0, &style, 0, &base, &baseFlags, &baseData};
    const FrMsgRec msg = {0, FR_MSG_CLASS_QUERY, nullptr, 0, 0, 0};
    if (c.fault) {
      EXPECT_XQ_ASSERT(CtlEditProc(&msg, reinterpret_cast<uintptr_t>(&query), 0), c.fault);
    } else {
      CtlEditProc(&msg, reinterpret_cast<uintptr_t>(&query), 0);
      EXPECT_EQ(base, &CtlDefTabStopProc);
      EXPECT_EQ(style, c.style | CTL_STYLE_TAB_STOP);
    }
  }
}

// ---- Keys --------------------------------------------------------------------------------

TEST_F(CtlEditTest, EditingKeysMoveTheCaretAndChangeTheText) {
  // Texts are given before and after the key, selections with the caret first. In the notes, 6 is
  // expected after Backspace and Delete even if nothing was deleted, and 9, 10 and 11 after Enter,
  // Escape and Tab; moving the caret must leave the list empty.
  struct Case {
    const char* what;
    const char16_t* text;
    uint32_t caret, anchor, key, mods;
    const char16_t* want;
    uint32_t wantCaret, wantAnchor;
    Notes notes;
  } cases[] = {
      {"Backspace at 0 deletes nothing and still notifies", u"ab cd", 0, 0, OS_KEY_BACKSPACE, 0, u"ab cd", 0, 0, {6}},
      {"Backspace deletes the character before", u"ab cd", 2, 2, OS_KEY_BACKSPACE, 0, u"a cd", 1, 1, {6}},
      {"Backspace deletes the selection", u"ab cd", 4, 1, OS_KEY_BACKSPACE, 0, u"ad", 1, 1, {6}},
      {"Delete at the end deletes nothing and still notifies", u"ab cd", 5, 5, OS_KEY_DELETE, 0, u"ab cd", 5, 5, {6}},
      {"Delete deletes the character after", u"ab cd", 2, 2, OS_KEY_DELETE, 0, u"abcd", 2, 2, {6}},
      {"Delete deletes the selection", u"ab cd", 1, 4, OS_KEY_DELETE, 0, u"ad", 1, 1, {6}},
      {"Ctrl+Left from a word's start", u"ab cd ef", 6, 6, OS_KEY_LEFT, kCtrl, u"ab cd ef", 3, 3, {}},
      {"Ctrl+Left from inside a word", u"ab cd ef", 4, 4, OS_KEY_LEFT, kCtrl, u"ab cd ef", 3, 3, {}},
      {"Ctrl+Left at 0", u"ab cd", 0, 0, OS_KEY_LEFT, kCtrl, u"ab cd", 0, 0, {}},
      {"Ctrl+Right to the next word's start", u"ab cd ef", 3, 3, OS_KEY_RIGHT, kCtrl, u"ab cd ef", 6, 6, {}},
      {"Ctrl+Right from the last word", u"ab cd", 3, 3, OS_KEY_RIGHT, kCtrl, u"ab cd", 5, 5, {}},
      {"Ctrl+Shift+Right extends", u"ab cd ef", 0, 0, OS_KEY_RIGHT, kCtrl | kShift, u"ab cd ef", 3, 0, {}},
      {"Shift+Left extends", u"ab cd", 3, 3, OS_KEY_LEFT, kShift, u"ab cd", 2, 3, {}},
      {"Shift+Home extends", u"ab cd", 3, 4, OS_KEY_HOME, kShift, u"ab cd", 0, 4, {}},
      {"Left collapses a selection to its start", u"ab cd", 4, 1, OS_KEY_LEFT, 0, u"ab cd", 1, 1, {}},
      {"Right collapses a selection to its end", u"ab cd", 1, 4, OS_KEY_RIGHT, 0, u"ab cd", 4, 4, {}},
      {"Right at the end stays", u"ab", 2, 2, OS_KEY_RIGHT, 0, u"ab", 2, 2, {}},
      {"Home", u"ab cd", 3, 3, OS_KEY_HOME, 0, u"ab cd", 0, 0, {}},
      {"End", u"ab cd", 1, 3, OS_KEY_END, 0, u"ab cd", 5, 5, {}},
      {"Alt+Left does nothing", u"ab cd", 3, 3, OS_KEY_LEFT, kAlt, u"ab cd", 3, 3, {}},
      {"Alt+Backspace does nothing", u"ab cd", 3, 3, OS_KEY_BACKSPACE, kAlt, u"ab cd", 3, 3, {}},
      {"Ctrl+A selects everything", u"ab cd", 2, 2, OS_KEY_A, kCtrl, u"ab cd", 5, 0, {}},
      {"A without Ctrl does nothing", u"ab cd", 2, 2, OS_KEY_A, 0, u"ab cd", 2, 2, {}},
      {"Enter", u"ab", 1, 1, OS_KEY_ENTER, 0, u"ab", 1, 1, {9}},
      {"keypad Enter", u"ab", 1, 1, OS_KEY_PAD_ENTER, 0, u"ab", 1, 1, {9}},
      {"Escape", u"ab", 1, 1, OS_KEY_ESC, 0, u"ab", 1, 1, {10}},
      {"Tab", u"ab", 1, 1, OS_KEY_TAB, 0, u"ab", 1, 1, {11}},
  };
  // One edit serves the whole table, so each round sets up its own state. The text has to come
  // before the selection, because setting it moves the caret to the end.
  FrId e = Edit();
  for (const Case& c : cases) {
    CtlEditSetText(e, c.text);
    CtlEditSetSelection(e, c.caret, c.anchor);
    notes.clear();
    // Example: caret 4 and anchor 1 in "ab cd" select the characters at 1, 2 and 3, so Backspace
    // leaves "ad" with both ends at 1, the selection's start.
    Down(c.key, c.mods);
    EXPECT_EQ(Text(e), c.text == c.want ? std::u16string(c.text) : std::u16string(c.want)) << c.what;
    EXPECT_EQ(Sel(e), SelPair(c.wantCaret, c.wantAnchor)) << c.what;
    EXPECT_EQ(notes, c.notes) << c.what;
  }
}

TEST_F(CtlEditTest, AHandlerThatDestroysTheEditEndsTheKey) {
  // Names the edit the handler below is to destroy. While it is 0 the handler does nothing, which
  // lets an edit be created and filled before the trap is set.
  FrId e = 0;
  Script(0, FR_MSG_CHILD_NOTIFY, [&](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    const uint32_t code = reinterpret_cast<const FrNotifyRec*>(p1)->code;
    // Codes below the program range are passed over, so only the edit's own notifications set off
    // the destruction.
    if (code < FR_NOTIFY_FIRST_PROGRAM || !e) return 0u;
    notes.push_back(code);
    FrDestroy(e);
    // Disarms the handler, so that a later notification cannot lead to a second destruction of the
    // same frame.
    e = 0;
    return 0u;
  }, parent);
  ClipboardSetText(u"x");
  // The three keys notify by different routes: a deletion, Enter alone, and a paste. After each
  // notification the key's handling has to stop, since the edit it was working on is gone.
  for (uint32_t key : {uint32_t(OS_KEY_BACKSPACE), uint32_t(OS_KEY_ENTER), kKeyV}) {
    // The handle is kept in a second variable because the handler sets `e` to 0, and the existence
    // check below still needs it.
    const FrId edit = Edit();
    CtlEditSetText(edit, u"abc");
    e = edit;
    Down(key, key == kKeyV ? kCtrl : 0);
    EXPECT_FALSE(FrExists(edit)) << key;
    // Exactly one: the key must send nothing more after its first notification.
    EXPECT_EQ(notes.size(), 1u) << key;
    notes.clear();
    Frame();
  }
}

TEST_F(CtlEditTest, CharactersAreTypedOverTheSelection) {
  FrId e = Edit();
  Type(u"hello");
  CtlEditSetSelection(e, 1, 4);
  // "E" replaces "ell" and collapses the selection behind itself at 2; "Y" is then a plain
  // insertion that leaves the caret at 3.
  Type(u"EY");
  EXPECT_EQ(Text(e), u"hEYo");
  EXPECT_EQ(Sel(e), SelPair(3, 3));
  Event(EVT_KEY_DOWN, {OS_KEY_OTHER, 0, 0});
  // Stored characters are 16 bits wide. The value has to be dropped whole; cutting it to its low
  // 16 bits would insert some other character.
  Event(EVT_CHAR, {0x1F600, 0, 0});  // beyond 16 bits
  Event(EVT_KEY_UP, {OS_KEY_OTHER, 0, 0});
  EXPECT_EQ(Text(e), u"hEYo");
  // Five characters of "hello" and two typed over the selection make seven; the refused one does
  // not notify.
  EXPECT_EQ(notes, Notes(7, CTL_NOTIFY_EDIT_CHANGED));
}

// ---- Clipboard -----------------------------------------------------------------------------

TEST_F(CtlEditTest, CopyCutAndPasteGoThroughTheClipboard) {
  FrId e = Edit();
  CtlEditSetText(e, u"one two");
  CtlEditSetSelection(e, 3, 0);
  ClipboardSetText(u"before");
  // Caret 3 and anchor 0 copy the characters 0 to 2. Copying leaves the text alone and so sends no
  // notification.
  Down(kKeyC, kCtrl);
  EXPECT_EQ(Clipboard(), u"one");
  EXPECT_TRUE(notes.empty());

  CtlEditSetSelection(e, 3, 3);
  ClipboardSetText(u"kept");
  Down(kKeyC, kCtrl);
  EXPECT_EQ(Clipboard(), u"kept") << "nothing selected: nothing copied";
  // Cutting deletes only after a copy was made. With an empty selection, both the clipboard and
  // the text stay as they were.
  Down(kKeyX, kCtrl);
  EXPECT_EQ(Text(e), u"one two") << "nothing copied: nothing cut";
  EXPECT_TRUE(notes.empty());

  CtlEditSetSelection(e, 7, 3);
  Down(kKeyX, kCtrl);
  EXPECT_EQ(Clipboard(), u" two");
  EXPECT_EQ(Text(e), u"one");
  EXPECT_EQ(notes, Notes{CTL_NOTIFY_EDIT_CHANGED});

  Down(kKeyV, kCtrl);
  EXPECT_EQ(Text(e), u"one two");
  // Pasted control characters are filtered like typed ones.
  ClipboardSetText(u"\r\n!");
  Down(kKeyV, kCtrl);
  // The carriage return and the line feed each become a space, so two spaces stand before the
  // exclamation mark.
  EXPECT_EQ(Text(e), u"one two  !");
  notes.clear();
  ClipboardSetText(u"");
  Down(kKeyV, kCtrl);
  EXPECT_TRUE(notes.empty()) << "an empty clipboard pastes nothing";
  Down(kKeyV, kAlt | kCtrl);
  EXPECT_EQ(Text(e), u"one two  !") << "Alt with any key is ignored";
}

TEST_F(CtlEditTest, TypingALongTextMovesItsBufferOnlyAFewTimes) {
  // Every move copies and wipes the whole text: one per key would be quadratic.
  FrId e = Edit(CTL_EDIT_PASSWORD);
  // The address of the text's storage. A change of address is taken as one move of the buffer.
  const wchar* block = Obj(e)->text.Data();
  uint32_t moves = 0;
  for (int i = 0; i < 2000; ++i) {
    Type(u"p");
    if (Obj(e)->text.Data() != block) ++moves, block = Obj(e)->text.Data();
  }
  EXPECT_EQ(Stored(e), std::u16string(2000, u'p'));
  // The bound calls for growth in proportion to the size. For example, doubling from 16 places
  // reaches 2048 in seven moves, enough for 2000 characters and the terminator, while growth by a
  // fixed small amount would need far more.
  EXPECT_LE(moves, 8u);
}

TEST_F(CtlEditTest, APasswordShowsStarsAndNeverReachesTheClipboard) {
  FrId e = Edit(CTL_EDIT_PASSWORD);
  Type(u"secret");
  Frame();
  ASSERT_FALSE(drawn.empty());
  // One star per stored character. Only the drawing is masked; the text itself stays readable
  // through the object, as the check further down shows.
  EXPECT_EQ(drawn.back(), u"******");
  ClipboardSetText(u"kept");
  Down(OS_KEY_A, kCtrl);
  Down(kKeyC, kCtrl);
  // The cut must not delete either: its text could not be copied, so deleting it would lose it.
  Down(kKeyX, kCtrl);
  EXPECT_EQ(Clipboard(), u"kept");
  EXPECT_EQ(Stored(e), u"secret");
  // Pasting into a password field is allowed.
  ClipboardSetText(u"123");
  // Ctrl+A left the whole password selected, so the paste replaces it instead of adding to it.
  Down(kKeyV, kCtrl);
  EXPECT_EQ(Stored(e), u"123");
}

TEST_F(CtlEditTest, NoPasteStyleRefusesPaste) {
  FrId e = Edit(CTL_EDIT_NO_PASTE);
  ClipboardSetText(u"abc");
  // Only the paste is refused; the same style still accepts typed characters.
  Down(kKeyV, kCtrl);
  EXPECT_EQ(Text(e), u"");
  Type(u"x");
  EXPECT_EQ(Text(e), u"x");
}

TEST_F(CtlEditTest, AReadOnlyEditIgnoresEditingButPressesMoveTheCaret) {
  // Created without the focus, so that the edit is already read-only when the focus arrives. An
  // editable one would be selected whole at that moment.
  FrId e = Edit(0, 200, false);
  CtlEditSetText(e, u"abcdef");
  CtlSendMsg75(e, 1);
  FrSetFocus(e);
  EXPECT_EQ(Sel(e), SelPair(6, 6)) << "a read-only edit is not selected on focus";
  // Drops the notification sent for gaining the focus, so that the list stays empty if none of the
  // editing attempts below gets through.
  notes.clear();
  ClipboardSetText(u"zz");
  Type(u"q");
  Down(OS_KEY_BACKSPACE);
  Down(OS_KEY_DELETE);
  Down(kKeyV, kCtrl);
  CtlEditSetSelection(e, 0, 3);
  Down(kKeyX, kCtrl);
  EXPECT_EQ(Text(e), u"abcdef");
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(Clipboard(), u"zz") << "a cut that cannot delete does not copy either";
  Down(kKeyC, kCtrl);
  EXPECT_EQ(Clipboard(), u"abc") << "copying is allowed";
  // 21 is nearest to the boundary at 20, which is position 2; the press also collapses the
  // selection.
  Click(21);
  EXPECT_EQ(Sel(e), SelPair(2, 2));
}

// ---- Mouse --------------------------------------------------------------------------------

TEST_F(CtlEditTest, APressPutsTheCaretAtTheNearerBoundary) {
  FrId e = Edit();
  CtlEditSetText(e, u"abcdef");  // advance 10: boundaries at 0, 10, 20 ...
  // A press exactly halfway takes the left boundary: 5 gives 0 and 55 gives 5, while 6 already
  // gives 1. Anything right of the text gives its end.
  struct Case {
    float x;
    uint32_t caret;
  } cases[] = {{0, 0}, {4, 0}, {5, 0}, {6, 1}, {14, 1}, {16, 2}, {55, 5}, {58, 6}, {60, 6}, {150, 6}, {199, 6}};
  for (const Case& c : cases) {
    Click(c.x);
    EXPECT_EQ(Sel(e), SelPair(c.caret, c.caret)) << c.x;
  }
  // The last press of the table left the anchor at 6. The two Shift presses move only the caret,
  // first to 3 and then to 1.
  Click(31, 10, 0, kShift);
  Click(11, 10, 0, kShift);
  EXPECT_EQ(Sel(e), SelPair(1, 6)) << "Shift keeps the anchor";
}

TEST_F(CtlEditTest, ADoubleClickSelectsTheWordAndTheBlanksAfterIt) {
  FrId e = Edit();
  CtlEditSetText(e, u"ab  cde f");
  // The words start at 0, 4 and 8, and the caret lands at the end of the selected stretch. 41
  // falls in "cde" and selects 4 to 8 with its blank; 31 falls on a blank and takes the word
  // before it; 88 is nearest to the end of the text and still selects the last word.
  struct Case {
    float x;
    SelPair sel;
  } cases[] = {{41, {8, 4}}, {31, {4, 0}}, {9, {4, 0}}, {88, {9, 8}}};
  for (const Case& c : cases) {
    // A plain click comes first, as with a real mouse, and the second press carries the
    // double-click flag.
    Click(c.x);
    Click(c.x, 10, OS_INPUT_DOUBLE_CLICK);
    EXPECT_EQ(Sel(e), c.sel) << c.x;
  }
}

TEST_F(CtlEditTest, ADragExtendsTheSelection) {
  FrId e = Edit();
  CtlEditSetText(e, u"abcdefgh");
  Press(21);
  // The press at 21 set the anchor at 2. The last argument tells that the button is held; the
  // caret follows to 5 and then across the anchor to 0.
  Mouse(EVT_MOUSE_MOVE, 0, 52, 10, 1);
  EXPECT_EQ(Sel(e), SelPair(5, 2));
  Mouse(EVT_MOUSE_MOVE, 0, 2, 10, 1);
  EXPECT_EQ(Sel(e), SelPair(0, 2));
  Release(2);
  Mouse(EVT_MOUSE_MOVE, 0, 70, 10, 0);
  EXPECT_EQ(Sel(e), SelPair(0, 2)) << "no button held: no drag";
}

TEST_F(CtlEditTest, APressDuringACompositionOnlyCompletesIt) {
  FrId e = Edit();
  CtlEditSetText(e, u"abcdef");
  CtlEditSetSelection(e, 1, 1);
  // Set by hand in place of a real composition. While it is set, neither the click nor the drag
  // may move the caret away from 1.
  Obj(e)->composing = 1;
  Click(41);
  Mouse(EVT_MOUSE_MOVE, 0, 52, 10, 1);
  EXPECT_EQ(Sel(e), SelPair(1, 1));
  Obj(e)->composing = 0;
  Click(41);
  EXPECT_EQ(Sel(e), SelPair(4, 4));
}

// ---- Focus --------------------------------------------------------------------------------

TEST_F(CtlEditTest, FocusSelectsEverythingAndLosingItCollapsesTheSelection) {
  // Each edit starts with caret 1 and anchor 3. Gaining the focus selects the whole text unless
  // the edit is read-only or keeps its selection; losing it collapses to the caret, which is 4
  // after selecting everything but 1 for the read-only edit.
  struct Case {
    uint32_t style;
    bool readOnly;
    SelPair gained, lost;
  } cases[] = {
      {0, false, {4, 0}, {4, 4}},
      {0, true, {1, 3}, {1, 1}},
      {CTL_EDIT_KEEP_SELECTION, false, {1, 3}, {1, 3}},
  };
  for (const Case& c : cases) {
    // Created without the focus, so the selection is in place before the focus comes and exactly
    // one gain and one loss are recorded.
    FrId e = Edit(c.style, 200, false);
    CtlEditSetText(e, u"abcd");
    CtlSendMsg75(e, c.readOnly);
    CtlEditSetSelection(e, 1, 3);
    FrSetFocus(e);
    EXPECT_EQ(Sel(e), c.gained) << c.style << c.readOnly;
    // The input method follows the focus in all three cases, the read-only one included.
    EXPECT_EQ(CtlEditImeOwner(), e);
    FrSetFocus(0);
    EXPECT_EQ(Sel(e), c.lost) << c.style << c.readOnly;
    EXPECT_EQ(CtlEditImeOwner(), 0u);
    EXPECT_EQ(notes, (Notes{CTL_NOTIFY_EDIT_FOCUS_GAINED, CTL_NOTIFY_EDIT_FOCUS_LOST}));
    notes.clear();
    FrDestroy(e);
  }
}

// ---- Drawing ----------------------------------------------------------------------------

TEST_F(CtlEditTest, TheTextScrollsInStepsOf80AsTheCaretPassesTheEdges) {
  FrId e = Edit();  // 200 units wide, advance 10
  CtlEditSetText(e, u"0123456789012345678901234567890123456789");
  // The scroll offset carries over from row to row, so the order matters. With 21 characters
  // before it the caret would be at 210, beyond 200, so the text moves to -80 and the caret to
  // 130, its 2-wide bar starting at 129. At the end, whole steps would reach -240, but 400 units
  // of text in a 200-wide field stop at -200.
  struct Step {
    const char* what;
    uint32_t key, times;
    float textLeft, caretLeft;
  } steps[] = {
      {"set: the end at the right edge, the caret moved inwards", 0, 0, -200, 198},
      {"Home: back to the start, the caret moved inwards", OS_KEY_HOME, 1, 0, 0},
      {"up to the right edge: no scrolling", OS_KEY_RIGHT, 20, 0, 198},
      {"one past it: one step", OS_KEY_RIGHT, 1, -80, 129},
      {"past it again: another step", OS_KEY_RIGHT, 8, -160, 129},
      {"back past the left edge: one step back", OS_KEY_LEFT, 14, -80, 69},
      {"End: the text's end stays at the right edge", OS_KEY_END, 1, -200, 198},
  };
  for (const Step& s : steps) {
    for (uint32_t i = 0; i < s.times; ++i) Down(s.key);
    Frame();
    const std::vector<HGrModel> text = LayerModels(e, 6);
    ASSERT_EQ(text.size(), 1u) << s.what;
    // The leftmost vertex gives the text's origin even when it lies outside the field, so a
    // negative value reads directly as the scroll offset.
    float left = INFINITY;
    for (const FrKitVertex& v : ModelVertices(text[0])) left = std::min(left, v.x);
    EXPECT_FLOAT_EQ(left, s.textLeft) << s.what;
    const std::vector<Quad> caret = Quads(e, 7);
    ASSERT_EQ(caret.size(), 1u) << s.what;
    ExpectQuad(caret[0], s.caretLeft, 0, s.caretLeft + 2, 20, 0xFFF0F0F0, s.what);
  }
  EXPECT_EQ(drawnFlags.back(), FR_TEXT_SINGLE_LINE | FR_TEXT_VCENTRE);
  EXPECT_FLOAT_EQ(drawnRects.back().x1, 200);
}

TEST_F(CtlEditTest, HighlightMarksAndClausesLandOnTheirLayersInTheDefaultColours) {
  FrId e = Edit();
  CtlEditSetText(e, u"abcdefgh");
  CtlEditSetSelection(e, 3, 1);
  const uint32_t marks[] = {0, 1, 1, 2, 3, 3};  // kind 3, kind 4 (no default look), kind 5
  CtlSendMsg73Pair(e, 6, reinterpret_cast<uintptr_t>(marks));
  // A clause over the characters 6 and 7, put straight into the object because no composition is
  // running.
  Obj(e)->clauses.Add({6, 8, 1});  // kind 6
  Frame();

  const std::vector<Quad> highlight = Quads(e, 8);
  ASSERT_EQ(highlight.size(), 1u);
  ExpectQuad(highlight[0], 10, 0, 30, 20, 0x60A096DC, "selection");
  EXPECT_TRUE(Quads(e, 7).empty()) << "no caret with a selection";
  const std::vector<Quad> runs = Quads(e, 4);
  // Neighbouring equal marks merge into one run, so characters 1 and 2 share a quad, as do 4 and
  // 5. Mark 2 at character 3 draws nothing, and the clause adds the third quad.
  ASSERT_EQ(runs.size(), 3u);
  ExpectQuad(runs[0], 10, -1, 30, 21, 0x80FA3232, "mark 1");
  ExpectQuad(runs[1], 40, -1, 60, 21, 0x80C8C832, "mark 3");
  // The clause covers 60 to 80 and is drawn one unit shorter at each side, which keeps adjoining
  // clauses apart; the marks use their full width.
  ExpectQuad(runs[2], 61, -1, 79, 21, 0xFF64C864, "clause of attribute 1");

  // A highlight is cut at the content's edges.
  CtlEditSetText(e, u"0123456789012345678901234567890123456789");
  CtlEditSetSelection(e, 40, 0);
  Frame();
  // The text is scrolled to -200, so the selection would run from -200 to 200; only the part from
  // 0 on is drawn.
  ExpectQuad(Quads(e, 8).at(0), 0, 0, 200, 20, 0x60A096DC, "whole text scrolled");
}

TEST_F(CtlEditTest, TheFieldIsLighterWhileItTakesInput) {
  FrId e = Edit(0, 200, false);
  struct Case {
    bool focused, readOnly;
    uint32_t argb;
  } cases[] = {{false, false, 0xFF464646}, {true, false, 0xFF555555}, {true, true, 0xFF464646}};
  for (const Case& c : cases) {
    CtlSendMsg75(e, c.readOnly);
    FrSetFocus(c.focused ? e : 0);
    Frame();
    const std::vector<Quad> field = Quads(e, 0);
    ASSERT_EQ(field.size(), 1u);
    // The field reaches 3 units beyond the 200 by 20 content on every side.
    ExpectQuad(field[0], -3, -3, 203, 23, c.argb, c.focused ? "focused" : "not focused");
  }
}

TEST_F(CtlEditTest, TheInputMethodIndicatorTakesRoomBeforeTheText) {
  FrId e = Edit();
  CtlEditSetText(e, u"abc");
  Obj(e)->imeStatus = 1;
  // The status was written directly into the object, which does not ask for a redraw by itself, so
  // the frame is invalidated by hand.
  FrInvalidate(e);
  Frame();
  ASSERT_FALSE(drawnRects.empty());
  EXPECT_FLOAT_EQ(drawnRects.back().x0, 24) << "1.2 line heights";
  // A press left of the text's start puts the caret at 0.
  Click(20);
  EXPECT_EQ(Sel(e), SelPair(0, 0));
  // The text starts at 24, so 45 is 21 units into it and nearest to the boundary at 20. Hit
  // testing has to subtract the indicator's width just as drawing adds it.
  Click(45);
  EXPECT_EQ(Sel(e), SelPair(2, 2));
}

TEST_F(CtlEditTest, ThePreferredSizeIsTheShownText) {
  FrId e = Edit(CTL_EDIT_PASSWORD);
  // An empty text has no width of its own; the line height of 20 stands in for it, so the field
  // does not shrink to its margins.
  Vec2 size = FrGetPreferredSize(e, {0, 0});
  EXPECT_EQ(size.x, 20 + 2 * kMargin) << "empty: one line height";
  EXPECT_EQ(size.y, 20 + 2 * kMargin);
  Type(u"abcd");
  // Asked again straight after typing, with no frame in between: the size must follow the current
  // text, four stars of 10 units each.
  size = FrGetPreferredSize(e, {0, 0});
  EXPECT_EQ(size.x, 40 + 2 * kMargin) << "the stars' width";
  EXPECT_EQ(size.y, 20 + 2 * kMargin);
}

}  // namespace
