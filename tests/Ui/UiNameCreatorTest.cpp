// The name creator: the kinds a territory offers, the rule rows each kind
// and use shows with their texts, the check of a typed name (the edit's
// marks, the rows' marks, the result line, the valid flag), the messages the
// dialogs read, enable, focus and layout, and the rows' shared mark list.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Connection/GcAccountInternal.h"
#include "Platform/Os/OsInputApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiArtApi.h"
#include "support/TestAssert.h"
#include "support/ui/UiKit.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// A row as shown: its number and its text's source (id and number parameter, if any).
struct NcRowSeen {
  uint32_t row;
  std::u16string text;
  bool operator==(const NcRowSeen&) const = default;
};

std::u16string NcEncoded(uint32_t id) { return TextFromId(id); }
std::u16string NcEncoded(uint32_t id, uint32_t number) { return TextFormatId(id, 1, number, 0); }

class UiNameCreatorTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    UseUiStrings(0);
  }
  void TearDown() override {
    NcSetTerritory(0);
    UiKit::TearDown();
  }
  static void NcSetTerritory(int32_t territory) {
    GcLoginRecord rec{};
    rec.territory = territory;
    GcAccountLoginSucceeded(rec, 0, nullptr);
  }
  // A name creator of `use` for an account of `territory`, laid out.
  FrId NcMake(uint32_t use, int32_t territory) {
    NcSetTerritory(territory);
    const FrId creator = FrCreate(host, 0, 0, UiNameCreatorProc, use, u"Name");
    FrSetRect(creator, {40, 40}, {500, 700});
    Frame();
    return creator;
  }
  static FrId NcChild(FrId creator, int32_t id) { return FrGetChild(creator, id); }
  static FrId NcEdit(FrId creator) { return NcChild(creator, 1); }
  static FrId NcKinds(FrId creator) { return NcChild(creator, 0); }
  // The shown rule rows in their order, with their texts' sources.
  static std::vector<NcRowSeen> NcRows(FrId creator) {
    std::vector<NcRowSeen> rows;
    for (const FrId child : UiKitChildren(creator)) {
      const int32_t id = FrGetChildId(child);
      if (id < 5 || !FrIsVisible(child)) continue;
      rows.push_back({uint32_t(id - 5), NcSource(FrGetChild(child, 1))});
    }
    return rows;
  }
  // The cell each shown row's mark shows, by row order.
  static std::vector<uint32_t> NcMarks(FrId creator) {
    std::vector<uint32_t> cells;
    for (const FrId child : UiKitChildren(creator)) {
      if (FrGetChildId(child) < 5 || !FrIsVisible(child)) continue;
      uint32_t cell = 99;
      CtlImageListGetImage(FrGetChild(child, 0), nullptr, &cell);
      cells.push_back(cell);
    }
    return cells;
  }
  static std::u16string NcSource(FrId text) {
    Array<wchar> source;
    FrSendMsg(text, 70, 0, reinterpret_cast<uintptr_t>(&source));
    return source.Count() ? std::u16string(source.Data()) : std::u16string();
  }
  static std::u16string NcResult(FrId creator) {
    Array<wchar> source;
    CtlTextMlGetSourceText(NcChild(creator, 4), &source);
    return source.Count() ? std::u16string(source.Data()) : std::u16string();
  }
  static std::vector<uint32_t> NcKindValues(FrId creator) {
    std::vector<uint32_t> kinds;
    const FrId list = NcKinds(creator);
    for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i) kinds.push_back(CtlDropListGetItemData(list, int32_t(i)));
    return kinds;
  }
  // Chooses the next (or previous) kind of the list as the player does: the
  // list opened, Down (Up), then Enter. The notifications heard are those of
  // the choice alone (the edit may speak as it loses the focus).
  void NcChooseKind(FrId creator, uint32_t key) {
    const FrId list = NcKinds(creator);
    FrSetFocus(list);
    CtlDropListOpen(list);
    Frame();
    UiKitNotes().clear();
    for (const uint32_t k : {key, uint32_t(OS_KEY_ENTER)})
      Event(EVT_KEY_DOWN, {k, 0, 0}), Event(EVT_KEY_UP, {k, 0, 0});
    Frame();
  }
  // The notifications of code 6 and up the host heard from the creator.
  std::vector<uint32_t> NcHeard(FrId creator) const {
    std::vector<uint32_t> codes;
    for (const UiKitNote& n : UiKitNotes())
      if (n.frame == host && n.from == creator && n.code >= FR_NOTIFY_FIRST_PROGRAM) codes.push_back(n.code);
    return codes;
  }
  // Records the marks the creator gives its edit (message 73) through scripted procedure 1.
  void NcWatchMarks(FrId creator) {
    const FrId edit = NcEdit(creator);
    ScriptPassOn(1, edit);
    Script(
        1, CTL_EDIT_MSG_SET_MARKS,
        [this](const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
          const auto* rec = reinterpret_cast<const CtlPairRec*>(p1);
          const auto* values = reinterpret_cast<const uint32_t*>(rec->second);
          marks.assign(values, values + rec->first);
          return FrCallNextProc(msg, p1, p2);
        },
        edit);
    FrAddHandler(edit, Proc(1), 0);
  }
  static std::vector<uint32_t> NcFlags(const std::string& pattern) {
    std::vector<uint32_t> flags;
    for (const char c : pattern) flags.push_back(c == '#' ? 1 : 0);
    return flags;
  }
  static uint32_t NcValid(FrId creator) {
    uint32_t valid = 9;
    FrSendMsg(creator, 72, 0, reinterpret_cast<uintptr_t>(&valid));
    return valid;
  }

  std::vector<uint32_t> marks;
};

TEST_F(UiNameCreatorTest, RowsHintAndKindsByUseTerritoryAndKind) {
  // An empty name: too short, and missing what its script needs (one word
  // for Latin, own characters otherwise); the rows show the failed or passed
  // text accordingly.
  const struct {
    const char* what;
    uint32_t use;
    int32_t territory;
    std::vector<uint32_t> kinds;  // offered, the first chosen
    uint32_t hint;                // 0: hidden
    std::vector<NcRowSeen> rows;
  } cases[] = {
      {"Latin name", 0, 0, {2}, 1176,
       {{0, NcEncoded(1180, 19)}, {1, NcEncoded(1181, 3)}, {4, NcEncoded(1191)}, {2, NcEncoded(1198)}}},
      {"a territory past the table counts as the first", 0, 8, {2}, 1176,
       {{0, NcEncoded(1180, 19)}, {1, NcEncoded(1181, 3)}, {4, NcEncoded(1191)}, {2, NcEncoded(1198)}}},
      {"the unknown territory too", 0, -1, {2}, 1176,
       {{0, NcEncoded(1180, 19)}, {1, NcEncoded(1181, 3)}, {4, NcEncoded(1191)}, {2, NcEncoded(1198)}}},
      {"Korean name", 0, 1, {4, 2}, 1178,
       {{0, NcEncoded(1180, 19)}, {1, NcEncoded(1181, 3)}, {3, NcEncoded(1189)}, {2, NcEncoded(1202)}}},
      {"Korean guild name", 1, 1, {4, 2}, 1178,
       {{0, NcEncoded(1180, 31)}, {1, NcEncoded(1181, 3)}, {3, NcEncoded(1189)}, {2, NcEncoded(1202)}}},
      {"traditional Chinese name", 0, 3, {1, 2}, 1175,
       {{0, NcEncoded(1180, 16)},
        {1, NcEncoded(1181, 3)},
        {3, NcEncoded(1185)},
        {5, NcEncoded(1206)},
        {2, NcEncoded(1196)}}},
      {"Japanese name", 0, 4, {3, 2}, 1177,
       {{0, NcEncoded(1180, 16)},
        {1, NcEncoded(1181, 4)},
        {3, NcEncoded(1187)},
        {5, NcEncoded(1206)},
        {2, NcEncoded(1200)}}},
      {"simplified Chinese name", 0, 5, {0, 2}, 0,
       {{0, NcEncoded(1180, 16)},
        {1, NcEncoded(1181, 4)},
        {3, NcEncoded(18430)},
        {5, NcEncoded(1206)},
        {2, NcEncoded(1194)}}},
      {"Latin guild tag", 2, 0, {2}, 0,
       {{0, NcEncoded(1180, 4)}, {1, NcEncoded(1181, 2)}, {5, NcEncoded(1206)}, {2, NcEncoded(1198)}}},
      {"Korean guild tag", 2, 1, {4}, 0,
       {{0, NcEncoded(1180, 4)}, {1, NcEncoded(1181, 2)}, {5, NcEncoded(1206)}, {2, NcEncoded(1204)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const FrId creator = NcMake(c.use, c.territory);
    EXPECT_EQ(NcKindValues(creator), c.kinds);
    EXPECT_EQ(CtlDropListGetSelection(NcKinds(creator)), 0);
    const bool choice = c.kinds.size() > 1;
    EXPECT_EQ(FrIsVisible(NcKinds(creator)) != 0, choice);
    EXPECT_EQ(FrIsVisible(NcChild(creator, 3)) != 0, choice) << "the label goes with the list";
    EXPECT_EQ(NcSource(NcChild(creator, 3)), NcEncoded(1165));
    const FrId hint = NcChild(creator, 2);
    EXPECT_EQ(FrIsVisible(hint) != 0, c.hint != 0);
    if (c.hint) EXPECT_EQ(NcSource(hint), NcEncoded(c.hint));
    EXPECT_EQ(NcRows(creator), c.rows);
    EXPECT_EQ(FrTestStyle(NcEdit(creator), 0x92E300), c.use == 2 ? 0x922300u : 0x92E300u);
    EXPECT_EQ(NcValid(creator), 0u) << "an empty name is not valid";
    FrDestroy(creator);
  }
}

TEST_F(UiNameCreatorTest, ChoosingAKindRebuildsRowsAndHintAndTellsTheParent) {
  const FrId creator = NcMake(0, 5);
  Type(NcEdit(creator), u"Ab");
  NcChooseKind(creator, OS_KEY_DOWN);
  ASSERT_EQ(CtlDropListGetSelection(NcKinds(creator)), 1);
  // Latin: rows 3 and 5 go, row 4 comes, row 2 speaks of Latin; the name
  // was checked again by the new kind's rules (two letters, one word).
  EXPECT_EQ(NcRows(creator), (std::vector<NcRowSeen>{{0, NcEncoded(1180, 19)},
                                                     {1, NcEncoded(1181, 3)},
                                                     {4, NcEncoded(1191)},
                                                     {2, NcEncoded(1198)}}));
  EXPECT_FALSE(FrIsVisible(NcChild(creator, 5 + 3)));
  EXPECT_FALSE(FrIsVisible(NcChild(creator, 5 + 5)));
  EXPECT_EQ(NcSource(NcChild(creator, 2)), NcEncoded(1176));
  EXPECT_TRUE(FrIsVisible(NcChild(creator, 2)));
  EXPECT_EQ(NcHeard(creator), (std::vector<uint32_t>{6}));
  // And back: the rows the first kind showed come back in its order.
  NcChooseKind(creator, OS_KEY_UP);
  EXPECT_EQ(NcHeard(creator), (std::vector<uint32_t>{6}));
  std::vector<uint32_t> order;
  for (const NcRowSeen& r : NcRows(creator)) order.push_back(r.row);
  EXPECT_EQ(order, (std::vector<uint32_t>{0, 1, 3, 5, 2}));
  EXPECT_FALSE(FrIsVisible(NcChild(creator, 5 + 4)));
  EXPECT_FALSE(FrIsVisible(NcChild(creator, 2))) << "no hint for kind 0";
  FrDestroy(creator);
}

TEST_F(UiNameCreatorTest, TypedNamesAreCheckedOnEveryChange) {
  // A Latin character name: 3 to 19 letters in at least two words, no digits.
  const struct {
    const char* what;
    std::u16string typed;
    std::string flags;          // '#' where the edit marks the character
    std::u16string result;      // the result line
    std::vector<uint32_t> rows; // mark cells of rows 0, 1, 4, 2 (1 passed, 3 failed)
    uint32_t valid;
  } cases[] = {
      {"accepted", u"Ada Lovelace", "............", NcEncoded(1171, 7), {1, 1, 1, 1}, 1},
      {"too short and one word", u"Al", "..", NcEncoded(1171, 17), {1, 3, 3, 1}, 0},
      {"a digit at the end", u"Ada Lovelac3", "...........#", NcEncoded(1171, 7), {1, 1, 1, 3}, 0},
      {"a digit in the middle", u"Ada Lo7elace", "......#.....", NcEncoded(1171, 7), {1, 1, 1, 3}, 0},
      {"exactly the longest", u"Abcdefghi Klmnopqrs", "...................", NcEncoded(1172), {1, 1, 1, 1}, 1},
      // Over the longest: everything from the twentieth character is
      // marked, and what lies past the 33 characters checked too; the digit
      // there is never judged.
      {"longer than the check", u"Abcdefghi Klmnopqrs Uvwxyzabcdefgh Ij9kl",
       "...................#####################", NcEncoded(1173), {3, 1, 1, 1}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const FrId creator = NcMake(0, 0);
    NcWatchMarks(creator);
    UiKitNotes().clear();
    Type(NcEdit(creator), c.typed);
    Frame();
    EXPECT_EQ(NcHeard(creator), std::vector<uint32_t>(c.typed.size(), 6)) << "one notification per change";
    EXPECT_EQ(marks, NcFlags(c.flags));
    EXPECT_EQ(NcResult(creator), c.result);
    EXPECT_EQ(NcMarks(creator), c.rows);
    EXPECT_EQ(NcValid(creator), c.valid);
    EXPECT_EQ(FrSendMsg(creator, 72, 0, 0), c.valid) << "answered as well";
    FrDestroy(creator);
  }
}

TEST_F(UiNameCreatorTest, RowTextsFollowThePassFlag) {
  const FrId creator = NcMake(0, 0);
  Type(NcEdit(creator), u"Ada Lovelace");
  Frame();
  EXPECT_EQ(NcRows(creator), (std::vector<NcRowSeen>{{0, NcEncoded(1180, 19)},
                                                     {1, NcEncoded(1182, 3)},
                                                     {4, NcEncoded(1192)},
                                                     {2, NcEncoded(1198)}}));
  // Over the longest: row 0 fails with its own text.
  Type(NcEdit(creator), u" Abcdefghij");
  Frame();
  EXPECT_EQ(NcRows(creator)[0], (NcRowSeen{0, NcEncoded(1179, 19)}));
  FrDestroy(creator);
}

TEST_F(UiNameCreatorTest, MessagesHandTheNameOverCutToTheCallersBuffer) {
  const FrId creator = NcMake(0, 0);
  Type(NcEdit(creator), u"Ada Lovelace");
  EXPECT_EQ(FrSendMsg(creator, 71, 0, 0), 12u);
  uint32_t length = 0;
  FrSendMsg(creator, 71, 0, reinterpret_cast<uintptr_t>(&length));
  EXPECT_EQ(length, 12u);
  const struct {
    uint32_t count;
    std::u16string want;
  } copies[] = {{64, u"Ada Lovelace"}, {13, u"Ada Lovelace"}, {4, u"Ada"}, {1, u""}};
  for (const auto& c : copies) {
    SCOPED_TRACE(c.count);
    std::u16string buffer(70, u'x');
    FrSendMsg(creator, 70, c.count, reinterpret_cast<uintptr_t>(buffer.data()));
    EXPECT_EQ(std::u16string(buffer.c_str()), c.want);
    EXPECT_EQ(buffer[c.count], u'x') << "nothing written past the count";
  }
  XqInstallThrowingAssertHook();
  EXPECT_XQ_ASSERT(FrSendMsg(creator, 70, 10, 0), "no buffer");
  FrDestroy(creator);
}

TEST_F(UiNameCreatorTest, EnableReachesEveryChildAndFocusGoesToTheEdit) {
  const FrId creator = NcMake(0, 1);
  for (const int enabled : {0, 1}) {
    SCOPED_TRACE(enabled);
    FrEnable(creator, enabled);
    for (const FrId child : UiKitChildren(creator)) EXPECT_EQ(FrIsEnabled(child) != 0, enabled != 0);
  }
  FrSetFocus(creator);
  EXPECT_EQ(FrGetFocus(), NcEdit(creator));
  FrDestroy(creator);
}

TEST_F(UiNameCreatorTest, ColumnFromTheTopWithTheRowsInset) {
  const FrId creator = NcMake(0, 3);
  // Top down: label, list, edit, result, hint, rows; y grows upwards.
  std::vector<FrId> column = {NcChild(creator, 3), NcKinds(creator), NcEdit(creator), NcChild(creator, 4),
                              NcChild(creator, 2)};
  for (const int32_t row : {0, 1, 3, 5, 2}) column.push_back(NcChild(creator, 5 + row));
  const float inset = FrGetLineHeight(creator) / 2;
  float top = 700, height = 0;
  for (size_t i = 0; i < column.size(); ++i) {
    SCOPED_TRACE(i);
    Vec2 pos = {}, size = {};
    FrGetGeometry(column[i], &pos, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(pos.y + size.y, top) << "right below the one before";
    EXPECT_GT(size.y, 0);
    EXPECT_FLOAT_EQ(pos.x, i >= 5 ? inset : 0);
    if (column[i] == NcEdit(creator)) EXPECT_FLOAT_EQ(size.x, 250);
    top = pos.y, height += size.y;
  }
  const Vec2 preferred = FrGetPreferredSize(creator, {500, 0});
  EXPECT_FLOAT_EQ(preferred.y, height);
  EXPECT_GE(preferred.x, 250);
  FrDestroy(creator);
}

TEST_F(UiNameCreatorTest, RowMarksComeFromOneListMadeOnceForTheClass) {
  const FrId creator = NcMake(0, 0), second = NcMake(2, 0);
  HFrameImageList a = nullptr, b = nullptr;
  CtlImageListGetImage(FrGetChild(NcChild(creator, 5), 0), &a, nullptr);
  CtlImageListGetImage(FrGetChild(NcChild(second, 5 + 2), 0), &b, nullptr);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(HandleGetObject(a, 0), HandleGetObject(b, 0));
  Vec2 cell = {};
  FrImgListGetCellSize(a, &cell);
  EXPECT_EQ((std::pair{cell.x, cell.y}), (std::pair{32.0f, 32.0f}));
  HandleClose(a), HandleClose(b);
  const std::vector<HGrModel> shown = LayerModels(FrGetChild(NcChild(creator, 5), 0), 5);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(ShowsArt(shown[0], UI_ART_NAME_RULE_MARKS));
  EXPECT_EQ(CellShown(shown[0], {32, 32}, {64, 64}), 1u) << "row 0 of an empty name passes";
  XqInstallThrowingAssertHook();
  const FrMsgRec firstUse = {0, FR_MSG_CLASS_FIRST_USE, nullptr, 0, 0, 0};
  EXPECT_XQ_ASSERT(UiNameCreatorRowProc(&firstUse, 0, 0), "made twice");
  // A new life of the class table: the list went with the last frame, so
  // the first row of the new life makes its own without complaint.
  Restart();
  const FrId again = FrCreate(0, 0, 0, UiNameCreatorProc, 0, u"Name");
  FrSetRect(again, {40, 40}, {500, 700});
  Frame();
  HFrameImageList fresh = nullptr;
  CtlImageListGetImage(FrGetChild(NcChild(again, 5), 0), &fresh, nullptr);
  EXPECT_NE(fresh, nullptr);
  HandleCloseSafe(fresh);
  FrDestroy(again);
}

TEST_F(UiNameCreatorTest, BrokenCallsAreFatal) {
  XqInstallThrowingAssertHook();
  // On records made by hand, so no frame is left half made.
  uintptr_t slot = 0, use = 3;
  const FrMsgRec attach = {0, FR_MSG_ATTACH, &slot, 0, 0, 0};
  EXPECT_XQ_ASSERT(UiNameCreatorProc(&attach, uintptr_t(&use), 0), "unknown use");
  const CtlPairRec rowSeven = {6, 0}, tagUse = {0, 3};
  uintptr_t spec = uintptr_t(&rowSeven);
  EXPECT_XQ_ASSERT(UiNameCreatorRowProc(&attach, uintptr_t(&spec), 0), "above 5");
  spec = uintptr_t(&tagUse);
  EXPECT_XQ_ASSERT(UiNameCreatorRowProc(&attach, uintptr_t(&spec), 0), "unknown use");
  EXPECT_EQ(slot, 0u) << "no object made";
  // A row told of a kind it has no text for.
  const CtlPairRec ownRow = {3, 0};
  const FrId row = FrCreate(host, 0, 7, UiNameCreatorRowProc, uintptr_t(&ownRow), u"Row");
  EXPECT_EQ(NcSource(FrGetChild(row, 1)), NcEncoded(3)) << "no kind yet: the placeholder";
  EXPECT_XQ_ASSERT(FrSendMsg(row, 70, 2, 0), "own-character");
  EXPECT_XQ_ASSERT(FrSendMsg(row, 70, 6, 0), "unknown kind");
  FrDestroy(row);
}

}  // namespace
