// The list control through the frame test kit: rows, find, get and set,
// selection, mouse and keys, layout, drawing and the owner-drawn cells, with
// cell texts decoded from a test string file and the fixed-advance test font
// (advance 10, line height 20, one unit per pixel).
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Image/ImgApi.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Evt/EvtInputApi.h"
#include "Platform/Os/OsInputApi.h"
#include "support/TestAssert.h"
#include "support/chain/GrChain.h"
#include "support/controls/CtlKit.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The strings of the test file, by id.
const char16_t* const kStrings[] = {u"zero", u"one", u"two", u"three", u"four", u"five", u"six", u"seven",
                                    u"a long text that wraps", u"Name", u"Level", u"Kind", u"Ayla", u"Borin", u"Cade",
                                    u"a text far longer than any name or number in a list"};
// Both constants are positions in kStrings, counted from 0, so a string added or removed before
// them shifts what they name. kLong is 22 characters and wraps in a column of 100 at 10 units a
// character. kVeryLong is 51 characters, which still fits the 64 that TextOf reads.
constexpr uint32_t kLong = 8;
constexpr uint32_t kVeryLong = 15;

// One notification the parent heard.
struct Note {
  uint32_t code;
  int64_t value;                  // codes 7 and 17
  // Twelve words are 48 bytes. The fixture copies RecordBytes(code) bytes in here without checking
  // the size, so a record that grows past 48 bytes needs a longer array. Int and Float read a word
  // by its index, which ties the tests to the field order of the records.
  std::array<uint32_t, 12> rec{};  // the record of the others, word by word
  int32_t Int(size_t i) const { return int32_t(rec[i]); }
  float Float(size_t i) const {
    float f;
    std::memcpy(&f, &rec[i], 4);
    return f;
  }
};

// Gives the number of bytes to copy from the notification's p1. A result of 0 means that p1 is not
// to be read as a record: for codes 7 and 17 it holds a plain number, and copying from it would
// follow a row index as if it were an address.
size_t RecordBytes(uint32_t code) {
  switch (code) {
    case CTL_NOTIFY_LIST_DOUBLE_CLICK: return sizeof(CtlListClickRec);
    case CTL_NOTIFY_LIST_PRESS: return sizeof(CtlListPressRec);
    case CTL_NOTIFY_LIST_ACTIVATE:
    case CTL_NOTIFY_LIST_CONTEXT: return sizeof(CtlListActivateRec);
    case CTL_NOTIFY_LIST_HOVER_ENTER:
    case CTL_NOTIFY_LIST_HOVER_LEAVE: return sizeof(CtlListHoverRec);
    default: return code >= CTL_NOTIFY_LIST_DRAG_END && code <= CTL_NOTIFY_LIST_DRAG_OVER ? sizeof(CtlListDragRec) : 0;
  }
}

// Column comes first and row second, the opposite of the usual "row, column", so {1, 0} is the
// second column of the first row. A point outside the cells is expected as {-1, -1}.
struct At {
  int32_t column, row;
  bool operator==(const At&) const = default;
};
// Lets the test framework print the column and row when a comparison of two hits fails, rather
// than raw bytes.
std::ostream& operator<<(std::ostream& os, const At& a) { return os << "{" << a.column << ", " << a.row << "}"; }

// A skin above the list: answers the metrics query from `metrics`.
CtlListMetrics metrics = {};
// Answers the query by itself and overwrites the whole record, so the procedures below it do not
// see this message. The values are read at each query: a test can change metrics later and the
// next query returns the new numbers. Every list with this handler shares the one global.
uint32_t SkinProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message != CTL_LIST_METRICS) return FrCallNextProc(msg, p1, p2);
  *reinterpret_cast<CtlListMetrics*>(p2) = metrics;
  return 0;
}
// A skin that accepts every drop.
uint32_t AcceptDropsProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // The answer field of the drag record holds an address as a number. The 1 is written before the
  // message goes on to the next procedure.
  if (msg->message == FR_MSG_DRAG_OVER)
    *reinterpret_cast<int32_t*>(reinterpret_cast<const FrDragMsgRec*>(p1)->answer) = 1;
  return FrCallNextProc(msg, p1, p2);
}

// A list class of a window: the list with a skin that pushes SkinnedBarProc on its bar.
uint32_t SkinnedBarProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return FrCallNextProc(msg, p1, p2); }
// Acts as a complete list class. At the class query it names CtlListProc as its base, so that what
// it passes on with FrCallNextProc reaches the list's own code. For the metrics query it fills in
// barProc alone and leaves the other fields as the sender set them.
uint32_t SkinnedListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_CLASS_QUERY) CtlClassSetBase(p1, CtlListProc);
  if (msg->message == CTL_LIST_METRICS) {
    reinterpret_cast<CtlListMetrics*>(p2)->barProc = SkinnedBarProc;
    return 0;
  }
  return FrCallNextProc(msg, p1, p2);
}

// A cell as a test writes it.
struct C {
  // The defaults stand for "field not given": Item sets a field's flag when its text id is 0 or
  // more, its flags or user value are not zero, or its images are not empty. A user value of 0
  // therefore cannot be set or searched for through C, which is why the tests use values such as
  // 100 and up.
  int32_t text = -1;  // string id; -1: no text
  uint32_t flags = 0;
  uint32_t user = 0;
  std::vector<uint32_t> images = {};
};

// Holds one parent frame whose child notifications end up in notes. The helpers build lists with
// the id the parent listens for, send them messages and turn the answers into values that compare
// easily. A typical test fills a list, calls Arrive so that texts are decoded, calls Frame so that
// the layout exists, and then sends input or asks for hits.
class CtlListTest : public CtlKit {
 public:
  void SetUp() override {
    CtlKit::SetUp();
    UseStrings(std::vector<std::u16string>(std::begin(kStrings), std::end(kStrings)));
    parent = Create(0, 0);
    FrSetRect(parent, {0, 0}, {1200, 900});
    Script(0, FR_MSG_CHILD_NOTIFY, [this](const FrMsgRec*, uintptr_t p1, uintptr_t) {
      const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
      // Notifications of other children and codes below FR_NOTIFY_FIRST_PROGRAM are not recorded.
      // A list made with another id, such as the one with id 6 further down, is silent here.
      if (n->childId != kListId || n->code < FR_NOTIFY_FIRST_PROGRAM) return 0u;
      Note note{n->code, int64_t(intptr_t(n->p1))};
      // The record is copied while the notification is being handled, so the tests can look at it
      // afterwards without relying on the sender's memory.
      if (size_t bytes = RecordBytes(n->code)) std::memcpy(note.rec.data(), reinterpret_cast<const void*>(n->p1), bytes);
      notes.push_back(note);
      // The note is stored before the hook runs. A hook that destroys the list, or writes an
      // answer into the record, therefore still leaves the notification in notes, in the order it
      // came.
      if (onNote) onNote(n);
      return 0u;
    }, parent);
  }
  void TearDown() override {
    CtlKit::TearDown();
    // The global outlives the fixture object, so it goes back to zeros here and one test's skin
    // values do not reach the next test.
    metrics = {};
  }

  // A second language whose strings are the first's in capitals, made current.
  void SpeakCapitals() {
    std::vector<std::u16string> upper;
    for (const char16_t* s : kStrings) {
      std::u16string u(s);
      // Lower and upper case ASCII letters lie 32 apart, as 'a' is 97 and 'A' is 65. Spaces and
      // capitals are kept, so "Name" becomes "NAME". The ids stay the same in both languages,
      // which lets one encoded string decode to either text.
      for (char16_t& c : u) c = c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
      upper.push_back(u);
    }
    UseLanguageStrings(1, upper);
    // This changes the current language but tells the frames nothing. Lists go on showing their
    // old texts until the caller follows with FrSetFontSet, whose broadcast makes them decode
    // again.
    TextSetLanguage(1);
  }

  // A list of `columns` equal columns at (10, 10) in the parent.
  FrId MakeList(uint32_t style = 0, uint32_t columns = 1, Vec2 size = {200, 100}, std::vector<C> header = {}) {
    // The last column takes the remainder, so it gets no fraction: four columns give three times
    // 0.25, which is 50 units each in a width of 200. One column gives an empty vector. The count
    // must be at least 1, because 0 - 1 would wrap round to a huge unsigned size.
    std::vector<float> fractions(columns - 1, 1.0f / float(columns));
    std::vector<CtlListItem> items;
    for (const C& c : header) items.push_back(Item(c));
    // The setup points into two local vectors that end with this function, so the list can use
    // these pointers only during FrCreate. Without header cells the item pointer is null, which is
    // a valid setup as long as the style does not ask for a header.
    const CtlListSetup setup = {columns, fractions.data(), items.empty() ? nullptr : items.data()};
    FrId list = FrCreate(parent, style, kListId, CtlListProc, reinterpret_cast<uintptr_t>(&setup), nullptr);
    FrSetRect(list, {10, 10}, size);
    return list;
  }
  // Builds the message form of a cell, setting a flag for each field that C gives. The same item
  // serves to insert, set and find; for the last two the caller fills in row or column afterwards,
  // which start as 0.
  CtlListItem Item(const C& c) {
    CtlListItem item = {};
    if (c.text >= 0) item.flags |= CTL_LIST_ITEM_TEXT, item.text = Encoded(uint32_t(c.text));
    if (c.flags) item.flags |= CTL_LIST_ITEM_CELL_FLAGS, item.cellFlags = c.flags;
    if (c.user) item.flags |= CTL_LIST_ITEM_USER, item.userValue = c.user;
    if (!c.images.empty()) {
      // The item keeps a bare pointer to the image numbers, so they need an owner that lives
      // longer than this call. When m_images grows, its inner vectors are moved and keep their
      // buffers, so pointers given out earlier stay valid.
      m_images.push_back(c.images);
      item.flags |= CTL_LIST_ITEM_IMAGES, item.imageCount = uint32_t(c.images.size()), item.images = m_images.back().data();
    }
    return item;
  }
  // Takes one C for each column of the list: the message carries a pointer without a count, so too
  // few cells would let the list read past the end of the vector.
  void Insert(FrId list, std::vector<C> cells, int32_t at = -1) {
    std::vector<CtlListItem> items;
    for (const C& c : cells) items.push_back(Item(c));
    // The target row is given on the first cell alone and counts for the whole row. The default of
    // -1 leaves the flag off, and the row goes to the end.
    if (at >= 0) items[0].flags |= CTL_LIST_ITEM_AT_ROW, items[0].row = at;
    FrSendMsg(list, CTL_LIST_INSERT, reinterpret_cast<uintptr_t>(items.data()), 0);
  }
  // Rows of one cell with the string ids given (user value = id + 100).
  void Rows(FrId list, std::vector<int32_t> ids) {
    // Adding 100 keeps the user value of string 0 away from zero, which Item would treat as not
    // given. Users can then tell the rows apart even before any text is decoded.
    for (int32_t id : ids) Insert(list, {{id, 0, uint32_t(id + 100)}});
  }

  static int32_t Query(FrId list, uint32_t msg) {
    // -7 is a value no test expects as an answer. If the list leaves the message unanswered the
    // result is -7, which cannot be mistaken for -1, the answer for "no selection".
    int32_t v = -7;
    FrSendMsg(list, msg, reinterpret_cast<uintptr_t>(&v), 0);
    return v;
  }
  static int32_t Selection(FrId list) { return Query(list, CTL_LIST_GET_SELECTION); }
  static int32_t FirstRow(FrId list) { return Query(list, CTL_LIST_GET_FIRST_ROW); }
  static int32_t RowCount(FrId list) { return Query(list, CTL_LIST_GET_COUNT); }
  // The user values of column 0, row by row.
  static std::vector<uint32_t> Users(FrId list) {
    // Asks for one row after another up to the current count. A header counts as row 0, so it
    // gives the first entry, which is 0 when the header cell was made without a user value.
    std::vector<uint32_t> out;
    for (int32_t r = 0; r < RowCount(list); ++r) {
      CtlListItem item = {};
      item.flags = CTL_LIST_ITEM_USER, item.row = r;
      FrSendMsg(list, CTL_LIST_GET, reinterpret_cast<uintptr_t>(&item), 0);
      out.push_back(item.userValue);
    }
    return out;
  }
  static std::u16string TextOf(FrId list, int32_t row, int32_t column = 0) {
    wchar buffer[64] = {};  // a cell that does not exist reads empty
    CtlListItem item = {};
    // The capacity of 64 includes the terminator, and the string that is returned ends at the
    // first zero. The result is empty for a text not yet decoded as well as for a missing cell, so
    // an empty result alone does not tell the two apart.
    item.flags = CTL_LIST_ITEM_TEXT, item.row = row, item.column = column, item.textCapacity = 64, item.textOut = buffer;
    FrSendMsg(list, CTL_LIST_GET, reinterpret_cast<uintptr_t>(&item), 0);
    return buffer;
  }
  static At Hit(FrId list, float x, float y) {
    // The point is in list coordinates with y going up. In a list 100 high with rows of 20, y = 95
    // is the first row, y = 75 the second and y = 5 the fifth. The -7 shows when the message was
    // not answered.
    CtlListHitRec rec = {x, y, -7, -7};
    FrSendMsg(list, CTL_LIST_HIT_TEST, reinterpret_cast<uintptr_t>(&rec), 0);
    return {rec.column, rec.row};
  }
  static FrId Bar(FrId list) { return FrGetChild(list, 0); }
  static CtlScrollRange BarRange(FrId list) { return CtlScrollGetRange(Bar(list)); }

  // Codes (and values of 7 and 17) heard, in order; cleared.
  std::vector<std::pair<uint32_t, int64_t>> Heard() {
    // Codes other than 7 and 17 carry an address in value, which differs from run to run, so they
    // are reported with 0. A table can then expect {10, 0}. Because notes is emptied, a second
    // call returns just what came since the first.
    std::vector<std::pair<uint32_t, int64_t>> out;
    for (const Note& n : notes)
      out.push_back({n.code, n.code == CTL_NOTIFY_LIST_DELETING || n.code == CTL_NOTIFY_LIST_SELECTION ? n.value : 0});
    notes.clear();
    return out;
  }

  // Mouse events at a point of the list (list coordinates, y up).
  void MouseIn(uint32_t type, FrId list, uint32_t value, Vec2 p, uint32_t buttons, uint32_t flags = 0) {
    // Mouse events carry their position as a fraction of the screen, so the point is first mapped
    // to the root frame and then divided by the screen size. The way through fractions can leave
    // small rounding errors, which is why the drag test compares with a tolerance.
    const Vec2 root = FrMapPoint(list, p, 0);
    const Vec2 screen = FrGetScreenSize();
    MouseEvent(type, {value, flags, root.x / screen.x, root.y / screen.y, buttons, 0});
  }

  // An image list of 16 x 16 cells, cell i solid in colours[i]; the caller closes it.
  static HFrameImageList Icons(const std::vector<uint32_t>& colours) {
    HFrameImageList icons = FrImgListCreate(PIXEL_ARGB8888, 7, 0, 16, 16, 0);
    for (uint32_t argb : colours) {
      // Each colour passes through three owners: 16 x 16 pixels in memory, a texture made from
      // them, and a cell of the image list. The pixels are freed and the texture closed as soon as
      // the next step has taken its copy, so the list handle is all that remains to be closed.
      ImgLevelTable mem = ImgMemAlloc(PIXEL_ARGB8888, {16, 16}, 1, nullptr);
      std::fill_n(static_cast<uint32_t*>(mem[0]), 16 * 16, argb);
      HGrTexture texture = GrTextureCreate(mem, PIXEL_ARGB8888, {16, 16}, 1, GR_TEX_MODIFIABLE | GR_TEX_ONE_LEVEL);
      MemFree(mem);
      FrImgListCopyTexture(icons, FrImgListAlloc(icons), texture, {0, 0}, 0, 0);
      HandleClose(texture);
    }
    return icons;
  }

  // Pushes a skin on the list that answers the metrics query.
  void Skin(FrId list, CtlListMetrics given) {
    FrAddHandler(list, SkinProc, 0);
    metrics = given;
  }

  static constexpr int32_t kListId = 5;
  FrId parent = 0;
  std::vector<Note> notes;
  // A hook usually captures locals of the test body, while lists left alive go later, in TearDown,
  // and announce their rows then. A test must therefore set this back to nullptr before its locals
  // end.
  std::function<void(const FrNotifyRec*)> onNote;  // sees each notification as it comes

 private:
  std::vector<std::vector<uint32_t>> m_images;
};

using Codes = std::vector<std::pair<uint32_t, int64_t>>;

// ---- Rows ---------------------------------------------------------------------------

TEST_F(CtlListTest, InsertDeleteAndMoveKeepTheSelectionOnItsRow) {
  // The selection belongs to a row and not to an index. When rows shift around it, the index
  // follows without code 17; that code comes only when the selected row itself is deleted. A move
  // names the old row and the row's final index: {4, 1} turns 100..104 into 100, 104, 101, 102,
  // 103, and a selection on 102 goes from 2 to 3.
  struct Case {
    const char* what;
    int32_t selected;  // before
    std::function<void(CtlListTest*, FrId)> op;
    std::vector<uint32_t> users;  // after
    int32_t selection;            // after
    Codes heard;
  } cases[] = {
      {"insert above the selection", 2, [](CtlListTest* t, FrId l) { t->Insert(l, {{7, 0, 107}}, 1); },
       {100, 107, 101, 102, 103, 104}, 3, {}},
      {"insert at the end", 2, [](CtlListTest* t, FrId l) { t->Insert(l, {{7, 0, 107}}); },
       {100, 101, 102, 103, 104, 107}, 2, {}},
      {"insert at a row beyond the last goes to the end", 2, [](CtlListTest* t, FrId l) { t->Insert(l, {{7, 0, 107}}, 9); },
       {100, 101, 102, 103, 104, 107}, 2, {}},
      {"delete above the selection", 3, [](CtlListTest*, FrId l) { FrSendMsg(l, CTL_LIST_DELETE, 1, 0); },
       {100, 102, 103, 104}, 2, {{7, 1}}},
      {"delete below the selection", 1, [](CtlListTest*, FrId l) { FrSendMsg(l, CTL_LIST_DELETE, 3, 0); },
       {100, 101, 102, 104}, 1, {{7, 3}}},
      {"delete the selection: the row moving in", 2, [](CtlListTest*, FrId l) { FrSendMsg(l, CTL_LIST_DELETE, 2, 0); },
       {100, 101, 103, 104}, 2, {{7, 2}, {17, 2}}},
      {"delete -1 is the selection", 1, [](CtlListTest*, FrId l) { FrSendMsg(l, CTL_LIST_DELETE, uintptr_t(-1), 0); },
       {100, 102, 103, 104}, 1, {{7, 1}, {17, 1}}},
      {"delete the selected last row: the one above", 4, [](CtlListTest*, FrId l) { FrSendMsg(l, CTL_LIST_DELETE, 4, 0); },
       {100, 101, 102, 103}, 3, {{7, 4}, {17, 3}}},
      {"delete a row out of range", 1, [](CtlListTest*, FrId l) { FrSendMsg(l, CTL_LIST_DELETE, 5, 0); },
       {100, 101, 102, 103, 104}, 1, {}},
      {"move the selection up", 3, [](CtlListTest*, FrId l) { const int32_t m[2] = {3, 1}; FrSendMsg(l, CTL_LIST_MOVE, uintptr_t(m), 0); },
       {100, 103, 101, 102, 104}, 1, {}},
      {"move up over the selection", 2, [](CtlListTest*, FrId l) { const int32_t m[2] = {4, 1}; FrSendMsg(l, CTL_LIST_MOVE, uintptr_t(m), 0); },
       {100, 104, 101, 102, 103}, 3, {}},
      {"move the selection down", 1, [](CtlListTest*, FrId l) { const int32_t m[2] = {1, 3}; FrSendMsg(l, CTL_LIST_MOVE, uintptr_t(m), 0); },
       {100, 102, 103, 101, 104}, 3, {}},
      {"move down over the selection", 2, [](CtlListTest*, FrId l) { const int32_t m[2] = {0, 3}; FrSendMsg(l, CTL_LIST_MOVE, uintptr_t(m), 0); },
       {101, 102, 103, 100, 104}, 1, {}},
      {"move outside the span", 4, [](CtlListTest*, FrId l) { const int32_t m[2] = {0, 2}; FrSendMsg(l, CTL_LIST_MOVE, uintptr_t(m), 0); },
       {101, 102, 100, 103, 104}, 4, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrId list = MakeList();
    Rows(list, {0, 1, 2, 3, 4});
    FrSendMsg(list, CTL_LIST_SELECT, uintptr_t(c.selected), 0);
    // Drops whatever was heard while the list was filled, so that the comparison covers the
    // operation alone.
    notes.clear();
    c.op(this, list);
    EXPECT_EQ(Users(list), c.users);
    EXPECT_EQ(Selection(list), c.selection);
    EXPECT_EQ(Heard(), c.heard);
    // Destroying the list announces each row still in it with code 7. Those notes are thrown away,
    // or they would appear in the next case.
    FrDestroy(list);
    notes.clear();
  }
}

// The search starts at the index of the deleted row, or at the new last row when the last one was
// deleted. It goes back first and then forward. With {U, U, 0, U, 0} and row 2 deleted, {U, U, U,
// 0} remains: rows 2, 1 and 0 are refused, and row 3 is taken.
TEST_F(CtlListTest, DeletingTheSelectionLooksBackThenForwardForASelectableRow) {
  constexpr uint32_t U = CTL_LIST_CELL_UNSELECTABLE;
  struct Case {
    const char* what;
    std::vector<uint32_t> flags;  // column 0 of each row
    int32_t selected, deleted;
    int32_t selection;
  } cases[] = {
      {"the row moving in is not selectable: back", {0, 0, 0, U, 0}, 2, 2, 1},
      {"nothing selectable before: forward", {U, U, 0, U, 0}, 2, 2, 3},
      {"the last row, the one above not selectable", {0, 0, U, 0}, 3, 3, 1},
      {"nothing selectable left", {U, 0, U}, 1, 1, -1},
      {"the only row", {0}, 0, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrId list = MakeList();
    for (uint32_t f : c.flags) Insert(list, {{0, f}});
    FrSendMsg(list, CTL_LIST_SELECT, uintptr_t(c.selected), 0);
    notes.clear();
    FrSendMsg(list, CTL_LIST_DELETE, uintptr_t(c.deleted), 0);
    EXPECT_EQ(Selection(list), c.selection);
    // Code 7 carries the index the row had before it went, and code 17, which follows, an index in
    // the shortened list. Code 17 also comes when nothing selectable is left, with -1.
    EXPECT_EQ(Heard(), (Codes{{7, c.deleted}, {17, c.selection}}));
    FrDestroy(list);
    notes.clear();
  }
}

TEST_F(CtlListTest, EveryRowIsAnnouncedBeforeItGoesByClearOrDestruction) {
  FrId list = MakeList(CTL_LIST_HEADER, 2, {200, 100}, {{9}, {10}});
  for (int i = 0; i < 3; ++i) Insert(list, {{i}, {i}});
  FrSendMsg(list, CTL_LIST_SELECT, 2, 0);
  notes.clear();
  // Rows go from the last to the first, so each index announced is still right at the time it is
  // told. The selected row 2 is among them, yet the selection ends at -1 without a code 17.
  FrSendMsg(list, CTL_LIST_CLEAR, 0, 0);
  EXPECT_EQ(Heard(), (Codes{{7, 3}, {7, 2}, {7, 1}})) << "the header stays";
  EXPECT_EQ(RowCount(list), 1);
  EXPECT_EQ(Selection(list), -1);
  EXPECT_EQ(BarRange(list).maximum, 0);
  Insert(list, {{1}, {2}});
  Insert(list, {{1}, {2}});
  notes.clear();
  FrDestroy(list);
  // Destruction, unlike clearing, takes the header as well: two data rows and the header give 2,
  // 1, 0.
  EXPECT_EQ(Heard(), (Codes{{7, 2}, {7, 1}, {7, 0}}));
}

// The parent hears of the list's new placement at an insert and at each text
// that arrives later; texts that answer at once, while their row is being
// inserted, are told once with the row whole.
TEST_F(CtlListTest, PlacementChangesAreToldAsRowsAndLateTextsCome) {
  FrId list = MakeList(0, 2);
  using Texts = std::vector<std::u16string>;
  std::vector<Texts> told;  // the last row's texts at each notification
  Script(0, FR_MSG_CHILD_NOTIFY, [&](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
    if (n->childId != kListId || n->code != FR_NOTIFY_PLACEMENT) return 0u;
    // The texts are read inside the notification, so they show what the row held at that moment
    // and not what it holds at the end of the test.
    const int32_t last = RowCount(list) - 1;
    told.push_back({TextOf(list, last, 0), TextOf(list, last, 1)});
    return 0u;
  }, parent);
  Insert(list, {{1}, {2}});
  EXPECT_EQ(told, (std::vector<Texts>{{u"", u""}})) << "not decoded yet";
  Arrive();  // every string of the file answers at once from now on
  // The insert told the parent once, with both texts still empty. The two texts that arrived told
  // it once each, which makes 1 + 2 = 3.
  ASSERT_EQ(told.size(), 3u) << "one for each text that came";
  EXPECT_EQ(told.back(), (Texts{u"one", u"two"}));
  told.clear();
  Insert(list, {{3}, {4}});
  EXPECT_EQ(told, (std::vector<Texts>{{u"three", u"four"}}));
  // The script refers to told and list, which end with this body. Destroying the list afterwards
  // could call it again, so it has to be taken off first.
  Unscript(0, FR_MSG_CHILD_NOTIFY, parent);  // the list goes after this body's locals
}

TEST_F(CtlListTest, AHeaderRowStaysRowZeroAndTheBarCountsDataRowsOnly) {
  FrId list = MakeList(CTL_LIST_HEADER, 2, {200, 100}, {{9}, {10, CTL_LIST_CELL_ONE_LINE}});
  CtlListItem got = {};
  got.flags = CTL_LIST_ITEM_CELL_FLAGS, got.row = 0, got.column = 1;
  FrSendMsg(list, CTL_LIST_GET, uintptr_t(&got), 0);
  // The setup gave this header cell only the one-line flag. The list added the unselectable flag
  // on its own, and the flags given are kept beside it.
  EXPECT_EQ(got.cellFlags, CTL_LIST_CELL_UNSELECTABLE | CTL_LIST_CELL_ONE_LINE) << "header cells are never selectable";
  EXPECT_EQ(BarRange(list).maximum, 0);
  for (int i = 0; i < 3; ++i) Insert(list, {{i, 0, uint32_t(i + 100)}, {i}});
  // Row 1 is the topmost place a data row can take in a list with a header. The new row pushes the
  // three others down, and the header keeps index 0 with a user value of 0.
  Insert(list, {{7, 0, 107}, {7}}, 1);
  EXPECT_EQ(Users(list), (std::vector<uint32_t>{0, 107, 100, 101, 102}));
  EXPECT_EQ(BarRange(list).minimum, 0);
  // The bar counts from 0, so its maximum is the number of data rows less one: four rows give 3,
  // and 2 after the delete. The plain list at the end has no header to leave out, and its three
  // rows give 2 as well.
  EXPECT_EQ(BarRange(list).maximum, 3) << "four data rows";
  FrSendMsg(list, CTL_LIST_DELETE, 4, 0);
  EXPECT_EQ(BarRange(list).maximum, 2);
  EXPECT_XQ_ASSERT(Insert(list, {{7}, {7}}, 0), "above the header");
  EXPECT_XQ_ASSERT(FrSendMsg(list, CTL_LIST_DELETE, 0, 0), "header");
  // Source row 2 exists, so it is the target, the header's row, that makes this move invalid.
  const int32_t move[2] = {2, 0};
  EXPECT_XQ_ASSERT(FrSendMsg(list, CTL_LIST_MOVE, uintptr_t(move), 0), "header");

  FrId plain = MakeList();
  Rows(plain, {0, 1, 2});
  EXPECT_EQ(BarRange(plain).maximum, 2);
}

// ---- Find, get and set --------------------------------------------------------------

TEST_F(CtlListTest, FindMatchesEveryFieldTheFlagsName) {
  FrId list = MakeList(0, 2);
  const uint8_t data[3][4] = {{1, 2, 3, 4}, {1, 2, 9, 9}, {5, 5, 5, 5}};
  for (int32_t r = 0; r < 3; ++r) {
    // The values overlap on purpose, so that a search can have several candidates. User values are
    // 10, 11, 10. The images are {7, 0}, {7, 1}, {7, 2}, which share the first number and differ
    // in the second. Rows 0 and 1 also share their first two data bytes.
    CtlListItem cells[2] = {Item({r, uint32_t(r == 1 ? CTL_LIST_CELL_ONE_LINE : 0), uint32_t(10 + r % 2), {7u, uint32_t(r)}}),
                            Item({r + 3, 0, uint32_t(20 + r)})};
    cells[0].flags |= CTL_LIST_ITEM_DATA | CTL_LIST_ITEM_COLOR;
    cells[0].dataSize = 4, cells[0].data = data[r];
    cells[0].color = r == 2 ? 0xFF00FF00u : 0xFFFFFFFFu, cells[0].format = 8;
    FrSendMsg(list, CTL_LIST_INSERT, uintptr_t(cells), 0);
  }
  // Searching by text needs decoded cells, so the strings must have arrived before the first case
  // runs.
  Arrive();
  const uint32_t images[2] = {7, 1};
  struct Case {
    const char* what;
    CtlListItem item;
    int32_t row;
  } cases[] = {
      {"text", [&] { CtlListItem i = Item({2}); return i; }(), 2},
      {"text of column 1", [&] { CtlListItem i = Item({4}); i.column = 1; return i; }(), 1},
      {"cell flags", [] { CtlListItem i = {}; i.flags = CTL_LIST_ITEM_CELL_FLAGS, i.cellFlags = CTL_LIST_CELL_ONE_LINE; return i; }(), 1},
      {"user value: the first of two", [] { CtlListItem i = {}; i.flags = CTL_LIST_ITEM_USER, i.userValue = 10; return i; }(), 0},
      {"first image only", [] { static const uint32_t one = 7; CtlListItem i = {}; i.flags = CTL_LIST_ITEM_IMAGES, i.imageCount = 1, i.images = &one; return i; }(), 0},
      {"both images", [&] { CtlListItem i = {}; i.flags = CTL_LIST_ITEM_IMAGES, i.imageCount = 2, i.images = images; return i; }(), 1},
      {"first two data bytes", [&] { CtlListItem i = {}; i.flags = CTL_LIST_ITEM_DATA, i.dataSize = 2, i.data = data[1]; return i; }(), 0},
      {"all data bytes", [&] { CtlListItem i = {}; i.flags = CTL_LIST_ITEM_DATA, i.dataSize = 4, i.data = data[1]; return i; }(), 1},
      {"colour and format", [] { CtlListItem i = {}; i.flags = CTL_LIST_ITEM_COLOR, i.color = 0xFF00FF00u, i.format = 8; return i; }(), 2},
      {"the format must match too", [] { CtlListItem i = {}; i.flags = CTL_LIST_ITEM_COLOR, i.color = 0xFF00FF00u, i.format = 0; return i; }(), -1},
      {"user and data together", [&] { CtlListItem i = {}; i.flags = CTL_LIST_ITEM_USER | CTL_LIST_ITEM_DATA, i.userValue = 10, i.dataSize = 4, i.data = data[2]; return i; }(), 2},
      {"text and user that belong to different rows", [&] { CtlListItem i = Item({0, 0, 11}); return i; }(), -1},
  };
  // Each case is copied because the list writes its answer into the item's row: the first match
  // from the top, or -1. All fields named by the flags must match in the same row. Text "zero" is
  // in row 0 and user value 11 in row 1, so asking for both finds nothing.
  for (Case c : cases) {
    SCOPED_TRACE(c.what);
    FrSendMsg(list, CTL_LIST_FIND, uintptr_t(&c.item), 0);
    EXPECT_EQ(c.item.row, c.row);
  }
}

TEST_F(CtlListTest, ATextIsFoundOnlyOnceDecodedThoughTheEncodedStringIsCompared) {
  // The header holds the same string as row 2. A search that included the header would answer 0,
  // so the 2 expected below proves that it is left out.
  FrId list = MakeList(CTL_LIST_HEADER, 1, {200, 100}, {{2}});
  Rows(list, {1, 2});
  CtlListItem find = Item({2});
  FrSendMsg(list, CTL_LIST_FIND, uintptr_t(&find), 0);
  EXPECT_EQ(find.row, -1) << "not decoded yet";
  EXPECT_EQ(TextOf(list, 2), u"") << "an undecoded text reads empty";
  Arrive();
  FrSendMsg(list, CTL_LIST_FIND, uintptr_t(&find), 0);
  EXPECT_EQ(find.row, 2) << "the header row is not searched";
  EXPECT_EQ(TextOf(list, 2), u"two");
  std::u16string display = u"two";
  // The item now points to the plain word instead of the encoded string. The cell displays exactly
  // this word, and the search still fails.
  find.text = display.c_str();
  FrSendMsg(list, CTL_LIST_FIND, uintptr_t(&find), 0);
  EXPECT_EQ(find.row, -1) << "the display text is not what is compared";
}

TEST_F(CtlListTest, GetCopiesWhatFitsTheCallersBuffers) {
  FrId list = MakeList();
  const uint8_t data[5] = {1, 2, 3, 4, 5};
  CtlListItem cell = Item({3, 0, 42, {11, 12, 13}});
  cell.flags |= CTL_LIST_ITEM_DATA, cell.dataSize = 5, cell.data = data;
  FrSendMsg(list, CTL_LIST_INSERT, uintptr_t(&cell), 0);
  Arrive();
  FrSendMsg(list, CTL_LIST_SELECT, 0, 0);

  uint32_t images[8] = {};
  uint8_t bytes[8] = {};
  wchar text[4] = {u'x', u'x', u'x', u'x'};
  CtlListItem get = {};
  get.flags = CTL_LIST_ITEM_IMAGES | CTL_LIST_ITEM_DATA | CTL_LIST_ITEM_TEXT | CTL_LIST_ITEM_USER;
  get.row = -1;  // the selection
  // The counts are the room in the caller's buffers on the way in and the number copied on the way
  // out. Of three images two are copied, and imageCount stays 2. The five data bytes fit into 8,
  // and dataSize becomes 5. The text buffer of 4 holds three characters and the terminator.
  get.imageCount = 2, get.imagesOut = images, get.dataSize = 8, get.dataOut = bytes, get.textCapacity = 4, get.textOut = text;
  FrSendMsg(list, CTL_LIST_GET, uintptr_t(&get), 0);
  EXPECT_EQ(get.imageCount, 2u);
  // One element beyond the copied part is compared too, so a write past the two images allowed
  // would show up in place of the 0.
  EXPECT_EQ(std::vector<uint32_t>(images, images + 3), (std::vector<uint32_t>{11, 12, 0}));
  EXPECT_EQ(get.dataSize, 5u) << "the cell holds fewer bytes than the buffer";
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 6), (std::vector<uint8_t>{1, 2, 3, 4, 5, 0}));
  EXPECT_EQ(std::u16string(text), u"thr") << "cut and terminated";
  EXPECT_EQ(get.userValue, 42u);

  get.row = 3;
  FrSendMsg(list, CTL_LIST_GET, uintptr_t(&get), 0);
  EXPECT_EQ(get.row, -1) << "a row out of range";
  CtlListItem noBuffer = {};
  noBuffer.flags = CTL_LIST_ITEM_IMAGES, noBuffer.imageCount = 1;
  EXPECT_XQ_ASSERT(FrSendMsg(list, CTL_LIST_GET, uintptr_t(&noBuffer), 0), "without a buffer");
}

// Cells of one row with images, extra data of odd sizes and texts of their
// own: each gives back exactly its own, also after a text that outgrew its room.
TEST_F(CtlListTest, TheCellsOfARowKeepTheirOwnImagesDataAndTexts) {
  struct Want {
    int32_t text;
    std::vector<uint32_t> images;
    std::vector<uint8_t> data;
  };
  // Neighbouring cells differ in which parts they have and in the size of each: 5, 1, 0 and 3 data
  // bytes, and 3, 0, 1 and 2 images. A mistake in where one cell's part ends would therefore show
  // in the next cell. The second column also takes a long text that arrives after the row was
  // made.
  const std::vector<Want> wants = {
      {3, {11, 12, 13}, {1, 2, 3, 4, 5}}, {kVeryLong, {}, {6}}, {-1, {21}, {}}, {7, {31, 32}, {7, 8, 9}}};
  FrId list = MakeList(0, uint32_t(wants.size()));
  std::vector<CtlListItem> items;
  for (const Want& w : wants) {
    CtlListItem item = Item({w.text, 0, 0, w.images});
    if (!w.data.empty())
      item.flags |= CTL_LIST_ITEM_DATA, item.dataSize = uint32_t(w.data.size()), item.data = w.data.data();
    items.push_back(item);
  }
  FrSendMsg(list, CTL_LIST_INSERT, uintptr_t(items.data()), 0);
  Insert(list, {{1}, {2}, {4}, {5}});
  Arrive();
  for (int32_t column = 0; column < int32_t(wants.size()); ++column) {
    const Want& w = wants[size_t(column)];
    uint32_t images[4] = {};
    uint8_t bytes[8] = {};
    CtlListItem get = {};
    get.flags = CTL_LIST_ITEM_IMAGES | CTL_LIST_ITEM_DATA;
    get.row = 0, get.column = column, get.imageCount = 4, get.imagesOut = images, get.dataSize = 8, get.dataOut = bytes;
    FrSendMsg(list, CTL_LIST_GET, uintptr_t(&get), 0);
    // The range ends at the count the list wrote back. A cell without images must therefore bring
    // the 4 down to 0; if the count were left alone, four zeros would be compared with an empty
    // vector.
    EXPECT_EQ(std::vector<uint32_t>(images, images + get.imageCount), w.images) << column;
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + get.dataSize), w.data) << column;
    EXPECT_EQ(TextOf(list, 0, column), w.text < 0 ? u"" : kStrings[w.text]) << column;
  }
  // With the first row and its long text gone, the second row becomes row 0. Its last cell must
  // still read its own string.
  FrSendMsg(list, CTL_LIST_DELETE, 0, 0);
  EXPECT_EQ(TextOf(list, 0, 3), u"five");
}

TEST_F(CtlListTest, SetReplacesTheNamedFieldsAndDecodesANewText) {
  FrId list = MakeList();
  Insert(list, {{1, 0, 5, {11, 12}}});
  Arrive();
  CtlListItem set = Item({3, 0, 6, {21}});
  set.row = 0;
  // Three fields are replaced at once. The cell was made with two images and the item names one,
  // so only the first is replaced: {11, 12} becomes {21, 12}, which is checked at the end.
  FrSendMsg(list, CTL_LIST_SET, uintptr_t(&set), 0);
  EXPECT_EQ(TextOf(list, 0), u"three") << "cached strings arrive at once";
  CtlListItem longer = Item({kVeryLong});
  longer.row = 0;
  FrSendMsg(list, CTL_LIST_SET, uintptr_t(&longer), 0);
  EXPECT_EQ(TextOf(list, 0), kStrings[kVeryLong]) << "a display text longer than the encoded one";
  // Goes back to a short text after the long one, so the cell's text has both grown and shrunk
  // before the later checks.
  FrSendMsg(list, CTL_LIST_SET, uintptr_t(&set), 0);
  EXPECT_EQ(TextOf(list, 0), u"three");
  Insert(list, {{}});
  CtlListItem named = Item({kVeryLong});
  named.row = 1;
  FrSendMsg(list, CTL_LIST_SET, uintptr_t(&named), 0);
  EXPECT_EQ(TextOf(list, 1), kStrings[kVeryLong]) << "a cell made without a text";
  CtlListItem find = Item({kVeryLong});
  // Row 0 held this same long text for a while. The answer 1, and not 0, shows that its old
  // encoded string went when the text was replaced.
  FrSendMsg(list, CTL_LIST_FIND, uintptr_t(&find), 0);
  EXPECT_EQ(find.row, 1) << "the encoded string kept beside the long display text";
  FrSendMsg(list, CTL_LIST_DELETE, 1, 0);
  uint32_t images[2] = {};
  CtlListItem get = {};
  get.flags = CTL_LIST_ITEM_IMAGES | CTL_LIST_ITEM_USER, get.row = 0, get.imageCount = 2, get.imagesOut = images;
  FrSendMsg(list, CTL_LIST_GET, uintptr_t(&get), 0);
  EXPECT_EQ(std::vector<uint32_t>(images, images + 2), (std::vector<uint32_t>{21, 12}));
  EXPECT_EQ(get.userValue, 6u);
  // The cell has two images and an item may name at most that many, so three are refused. The next
  // check moves the item to row 1, which no longer exists because it was deleted above.
  CtlListItem tooMany = Item({-1, 0, 0, {1, 2, 3}});
  EXPECT_XQ_ASSERT(FrSendMsg(list, CTL_LIST_SET, uintptr_t(&tooMany), 0), "more images");
  tooMany.row = 1;
  EXPECT_XQ_ASSERT(FrSendMsg(list, CTL_LIST_SET, uintptr_t(&tooMany), 0), "row that does not exist");
}

// Texts still on their way when a cell's text is replaced, its row deleted or
// the language changed: each cell shows only the text it was last given, and
// the late answers to the old requests change nothing.
TEST_F(CtlListTest, TextsOnTheirWayGiveWayToNewerTextsDeletionsAndLanguages) {
  FrId list = MakeList(0, 2);
  Insert(list, {{1}, {2}});
  Insert(list, {{3}, {4}});
  Insert(list, {{5}, {6}});
  CtlListItem set = Item({7});
  set.row = 0;
  FrSendMsg(list, CTL_LIST_SET, uintptr_t(&set), 0);
  // All six texts are still on their way at this point. What remains are the rows {7, 2} and {5,
  // 6}: the first cell was given string 7, and the row of strings 3 and 4 is gone.
  FrSendMsg(list, CTL_LIST_DELETE, 1, 0);
  using Rows = std::vector<std::vector<std::u16string>>;
  auto texts = [&] { return Rows{{TextOf(list, 0, 0), TextOf(list, 0, 1)}, {TextOf(list, 1, 0), TextOf(list, 1, 1)}}; };
  EXPECT_EQ(texts(), (Rows{{u"", u""}, {u"", u""}}));
  SpeakCapitals();  // its strings answer at once
  FrSetFontSet(0, 1);
  EXPECT_EQ(texts(), (Rows{{u"SEVEN", u"TWO"}, {u"FIVE", u"SIX"}}));
  // The answers to the first requests come now, in small letters and partly for cells that have
  // been replaced or deleted. The capitals must stay as they are.
  Arrive();  // the first language's answers to the first requests
  EXPECT_EQ(texts(), (Rows{{u"SEVEN", u"TWO"}, {u"FIVE", u"SIX"}}));
  Frame();
  // Two rows of two columns make four models. A late answer that drew a text of its own would add
  // to the number.
  EXPECT_EQ(LayerModels(list, 6).size(), 4u);
}

// ---- Selection and keys -------------------------------------------------------------

TEST_F(CtlListTest, OnlyARowWhoseFirstCellIsSelectableIsSelected) {
  FrId list = MakeList(0, 2);
  Insert(list, {{0}, {0}});
  Insert(list, {{1, CTL_LIST_CELL_UNSELECTABLE}, {1}});
  FrSendMsg(list, CTL_LIST_SELECT, 0, 0);
  EXPECT_EQ(Selection(list), 0);
  // Row 1 has a selectable second cell, but the first cell decides for the whole row. The refused
  // request does not keep the old selection: it goes from 0 to -1.
  FrSendMsg(list, CTL_LIST_SELECT, 1, 0);
  EXPECT_EQ(Selection(list), -1) << "the row's first cell is not selectable";
  EXPECT_TRUE(notes.empty()) << "message 88 does not notify";
  EXPECT_XQ_ASSERT(FrSendMsg(list, CTL_LIST_SELECT, 2, 0), "beyond the last row");

  FrId none = MakeList(CTL_LIST_NO_SELECTION);
  Rows(none, {0, 1});
  // The click below needs a laid-out list, so that it really lands on row 0. Without these two
  // steps the test could pass simply because no row was under the point.
  Arrive();
  Frame();
  FrSendMsg(none, CTL_LIST_SELECT, 1, 0);
  FrSetFocus(none);
  Event(EVT_KEY_DOWN, {OS_KEY_DOWN, 0, 0});
  MouseIn(EVT_MOUSE_DOWN, none, FrButtonLeft, {5, 95}, 1);
  EXPECT_EQ(Selection(none), -1);
}

TEST_F(CtlListTest, ArrowKeysSkipUnselectableRowsAndEveryKeyNotifies) {
  constexpr uint32_t U = CTL_LIST_CELL_UNSELECTABLE;
  FrId list = MakeList();
  // Only rows 1 and 4 can be selected. From no selection, Down stops at 1 and Right goes on to 4,
  // past two rows that cannot be selected. Another Down finds only row 5, which is refused, and
  // stays at 4. Up and Left work the same way upwards.
  for (uint32_t f : {U, 0u, U, U, 0u, U}) Insert(list, {{0, f}});
  Arrive();
  Frame();
  FrSetFocus(list);
  struct Step {
    uint32_t key;
    int32_t selection;
  } steps[] = {
      {OS_KEY_DOWN, 1}, {OS_KEY_RIGHT, 4}, {OS_KEY_DOWN, 4}, {OS_KEY_HOME, 4}, {OS_KEY_UP, 1}, {OS_KEY_LEFT, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.key);
    notes.clear();
    Event(EVT_KEY_DOWN, {s.key, 0, 0});
    Event(EVT_KEY_UP, {s.key, 0, 0});
    EXPECT_EQ(Selection(list), s.selection);
    EXPECT_EQ(Heard(), (Codes{{17, s.selection}})) << "also when the key changed nothing";
  }
  // Clears the selection so that Up has no row to start from. It then begins at the end, where row
  // 5 is refused and row 4 is taken.
  FrSendMsg(list, CTL_LIST_SELECT, uintptr_t(-1), 0);
  Event(EVT_KEY_DOWN, {OS_KEY_UP, 0, 0});
  EXPECT_EQ(Selection(list), 4) << "Up without a selection starts from the last row";
}

// ---- Creation and life ---------------------------------------------------------------

TEST_F(CtlListTest, ColumnsShareTheWidthAndTheLastTakesWhatIsLeft) {
  const float fractions[2] = {0.5f, 0.25f};
  const CtlListSetup setup = {3, fractions, nullptr};
  FrId list = FrCreate(parent, 0, kListId, CtlListProc, reinterpret_cast<uintptr_t>(&setup), nullptr);
  FrSetRect(list, {10, 10}, {200, 100});
  Insert(list, {{0}, {1}, {2}});
  Arrive();
  Frame();
  // In a width of 200 the fractions give column 0 the units from 0 to 99 and column 1 those from
  // 100 to 149. The last column, which has no fraction, gets the rest, from 150 to 199. The points
  // lie on both sides of the first border and on the start and end of the last column.
  EXPECT_EQ(Hit(list, 99, 95).column, 0);
  EXPECT_EQ(Hit(list, 100, 95).column, 1);
  EXPECT_EQ(Hit(list, 150, 95).column, 2);
  EXPECT_EQ(Hit(list, 199, 95).column, 2);

  FrId plain = FrCreate(parent, 0, 6, CtlListProc, 0, nullptr);  // no setup: one column
  FrSetRect(plain, {300, 10}, {200, 100});
  Insert(plain, {{0}});
  Frame();
  EXPECT_EQ(Hit(plain, 199, 99), (At{0, 0}));
}

TEST_F(CtlListTest, ASetupThatCannotBeBuiltIsRefused) {
  // Three columns take two fractions, and 0.7 + 0.5 = 1.2 would leave the last column less than
  // nothing. The header of the last case is properly given, so that case fails for its combination
  // of styles alone.
  const float over[2] = {0.7f, 0.5f}, negative[1] = {-0.1f};
  const CtlListItem header[1] = {};
  struct Case {
    const char* what;
    uint32_t style;
    CtlListSetup setup;
  } cases[] = {
      {"no columns", 0, {0, nullptr, nullptr}},
      {"fractions above 1", 0, {3, over, nullptr}},
      {"a negative fraction", 0, {2, negative, nullptr}},
      {"a header without its items", CTL_LIST_HEADER, {1, nullptr, nullptr}},
      {"a header in a bottom-up list", CTL_LIST_HEADER | CTL_LIST_BOTTOM_UP, {1, nullptr, header}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case leaves a half-made frame behind, and Restart follows at once. The list is made
    // under frame 0, so no case needs the fixture's parent to exist after the restart of the case
    // before.
    EXPECT_XQ_ASSERT(FrCreate(0, c.style, 0, CtlListProc, reinterpret_cast<uintptr_t>(&c.setup), nullptr), "CtlList");
    Restart();  // the half-made frame goes with the framework
  }
}

TEST_F(CtlListTest, ASkinAnswersTheMetricsAndPushesItsBarProcedure) {
  const CtlListSetup setup = {1, nullptr, nullptr};
  FrId list = FrCreate(parent, 0, kListId, SkinnedListProc, reinterpret_cast<uintptr_t>(&setup), nullptr);
  // There are two ways for the procedure to reach the bar: here through barProc in the answer to
  // the metrics query, and for the second list through a message. The check in between shows that
  // a list without this skin starts without the procedure.
  EXPECT_TRUE(FrHasHandler(Bar(list), SkinnedBarProc)) << "pushed when the list was created";
  FrId other = MakeList();
  EXPECT_FALSE(FrHasHandler(Bar(other), SkinnedBarProc));
  // The message takes the procedure itself in p1: the & before a function name gives the
  // function's address, not the address of a pointer to it.
  FrSendMsg(other, CTL_LIST_PUSH_BAR_PROC, reinterpret_cast<uintptr_t>(&SkinnedBarProc), 0);
  EXPECT_TRUE(FrHasHandler(Bar(other), SkinnedBarProc));
}

TEST_F(CtlListTest, TheTextsAreDecodedAgainWhenTheLanguageChanges) {
  FrId list = MakeList(CTL_LIST_HEADER, 2, {200, 100}, {{9}, {10}});
  Insert(list, {{1}, {2}});
  Arrive();
  EXPECT_EQ(TextOf(list, 1, 1), u"two");
  SpeakCapitals();
  EXPECT_EQ(TextOf(list, 1, 1), u"two") << "nothing changes before the broadcast";
  FrSetFontSet(0, 1);  // broadcast 64
  EXPECT_EQ(TextOf(list, 0, 0), u"NAME");
  EXPECT_EQ(TextOf(list, 1, 1), u"TWO");
  CtlListItem find = Item({2});
  find.column = 1;
  FrSendMsg(list, CTL_LIST_FIND, uintptr_t(&find), 0);
  EXPECT_EQ(find.row, 1) << "still found by the encoded string";
}

TEST_F(CtlListTest, PreferredSizeStacksRowsThatFitTheOffer) {
  FrId list = MakeList();
  // The margins alone make 4 by 6, which is the answer when no row fits. Each row is 20 high, and
  // each row after the first adds 4 of spacing, hence the 24. Three rows give 20 + 24 + 24 + 6 =
  // 74 and two give exactly 50, so an offer of 50 holds two. The width is the widest text plus the
  // margins, 40 + 4.
  Skin(list, {nullptr, 1, 2, 3, 4, 4, 0});
  Rows(list, {0, 1, 2});  // 40, 30 and 30 wide
  Arrive();
  struct Case {
    Vec2 offer, answer;
  } cases[] = {
      {{300, 0}, {44, 20 + 24 + 24 + 6}},  // unlimited height: every row, spacing between
      {{300, 50}, {44, 20 + 24 + 6}},      // room for two rows
      {{300, 5}, {4, 6}},                  // not even one
  };
  for (const Case& c : cases) {
    const Vec2 answer = FrGetPreferredSize(list, c.offer);
    EXPECT_EQ(answer.x, c.answer.x) << c.offer.y;
    EXPECT_EQ(answer.y, c.answer.y) << c.offer.y;
  }
}

// Measurements are kept from paint to paint; a new size or text style
// measures every cell again.
TEST_F(CtlListTest, ANewSizeOrTextStyleMeasuresEveryCellAgain) {
  FrId list = MakeList(CTL_LIST_OWNER_DRAWN, 2);
  std::vector<int32_t> measured;
  onNote = [&](const FrNotifyRec* n) {
    // The hook sees every notification of the list, and only the measure record has the layout
    // read below. The answer goes straight into the sender's record, so it has to be given before
    // the hook returns.
    if (n->code != CTL_NOTIFY_LIST_MEASURE_CELL) return;
    const auto* rec = reinterpret_cast<const CtlListMeasureCellRec*>(n->p1);
    *rec->answer = {10, 10};
    if (rec->column == 0) measured.push_back(rec->row);
  };
  for (int i = 0; i < 3; ++i) Insert(list, std::vector<C>(2));
  Frame();
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"nothing", [] {}},
      {"a new size", [&] { FrSetRect(list, {10, 10}, {260, 100}); }},
      {"a text style", [&] { FrSetTextStyle(list, 0); }},
  };
  for (const auto& [what, change] : changes) {
    measured.clear();
    change();
    Frame();
    std::sort(measured.begin(), measured.end());
    // A row may be asked for more than once in a frame. Only the set of rows matters here, so
    // repeats are taken out after sorting.
    measured.erase(std::unique(measured.begin(), measured.end()), measured.end());
    const std::vector<int32_t> all = {0, 1, 2};
    // The case named "nothing" is recognised by its first letter, as the other names start with
    // 'a'. A new case whose name starts with 'n' would be expected to measure no row.
    EXPECT_EQ(measured, *what == 'n' ? std::vector<int32_t>() : all) << what;
  }
  // The hook refers to measured, which ends with this body, while the list lives on until
  // TearDown.
  onNote = nullptr;
}

TEST_F(CtlListTest, InvalidatedCellsAreMeasuredAgainAtTheNextPaint) {
  struct Case {
    uint32_t columns;
    int32_t row, column;
    // -1 stands for every row or every column. Naming column 1 still measures column 0, because
    // the whole row is done again. Row 5 does not exist and changes nothing. In a list of one
    // column the column number has no effect, so 7 there works like any other.
    std::vector<int32_t> rows;  // the rows measured again (a row is measured whole)
  } cases[] = {
      {2, -1, -1, {0, 1, 2}}, {2, 1, -1, {1}}, {2, -1, 1, {0, 1, 2}}, {2, 2, 0, {2}}, {2, 5, -1, {}},
      {1, -1, 7, {0, 1, 2}},  {1, 1, 7, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.columns << " columns, " << c.row << ", " << c.column);
    FrId list = MakeList(CTL_LIST_OWNER_DRAWN, c.columns);
    std::vector<int32_t> measured;
    onNote = [&](const FrNotifyRec* n) {
      if (n->code != CTL_NOTIFY_LIST_MEASURE_CELL) return;
      const auto* rec = reinterpret_cast<const CtlListMeasureCellRec*>(n->p1);
      *rec->answer = {10, 10};
      if (rec->column == 0) measured.push_back(rec->row);
    };
    for (int i = 0; i < 3; ++i) Insert(list, std::vector<C>(c.columns));
    Frame();
    measured.clear();
    const int32_t which[2] = {c.row, c.column};
    FrSendMsg(list, CTL_LIST_INVALIDATE, uintptr_t(which), 0);
    Frame();
    std::sort(measured.begin(), measured.end());
    // Repeats are not removed here, so a row measured twice in the same frame also fails the
    // comparison.
    EXPECT_EQ(measured, c.rows);
    onNote = nullptr;
    FrDestroy(list);
  }
}

// ---- Mouse --------------------------------------------------------------------------

TEST_F(CtlListTest, APressSelectsAndTellsWhereAndAReleaseActivates) {
  FrId list = MakeList(0, 2);
  for (uint32_t i = 0; i < 3; ++i) Insert(list, {{int32_t(i), 0, 100 + i}, {int32_t(i), CTL_LIST_CELL_UNSELECTABLE, 200 + i}});
  Arrive();
  Frame();
  // Rows are 20 high from the top; the list lies at (10, 10) in its parent.
  MouseIn(EVT_MOUSE_DOWN, list, FrButtonLeft, {5, 75}, FrMaskLeft);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].code, 17u);
  // The new selection is told before the press, so the parent already knows the selected row when
  // code 8 comes.
  EXPECT_EQ(notes[0].value, 1);
  const Note& press = notes[1];
  EXPECT_EQ(press.code, 8u);
  // The point (5, 75) lies in row 1, which covers y from 60 to 80. In the parent that is (15, 85),
  // as the list starts at (10, 10), and in the cell it is (5, 15). The cell's width of 30 is that
  // of the text "one", not the 100 of its column.
  EXPECT_EQ(std::vector<int32_t>({press.Int(0), press.Int(1), press.Int(2)}), (std::vector<int32_t>{1, 0, 101}));
  EXPECT_EQ(std::vector<float>({press.Float(3), press.Float(4), press.Float(5), press.Float(6), press.Float(7), press.Float(8)}),
            (std::vector<float>{15, 85, 5, 15, 30, 20}))
      << "parent point, point in the cell, the cell's measured width and its row's height";
  EXPECT_EQ(press.rec[9], FrMaskLeft);
  notes.clear();
  MouseIn(EVT_MOUSE_UP, list, FrButtonLeft, {5, 75}, 0);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].code, 10u);
  EXPECT_EQ(std::vector<float>({float(notes[0].Int(0)), notes[0].Float(2), notes[0].Float(3)}), (std::vector<float>{1, 15, 85}));

  notes.clear();
  MouseIn(EVT_MOUSE_DOWN, list, FrButtonLeft, {150, 95}, FrMaskLeft);
  EXPECT_TRUE(notes.empty()) << "a cell that is not selectable takes no press";
  // The press on the unselectable cell left row 1 selected, so this release may still tell the
  // parent something. What it tells is not looked at here and is dropped.
  MouseIn(EVT_MOUSE_UP, list, FrButtonLeft, {150, 95}, 0);
  notes.clear();
  MouseIn(EVT_MOUSE_DOWN, list, FrButtonLeft, {5, 55}, FrMaskLeft, OS_INPUT_DOUBLE_CLICK);
  ASSERT_EQ(notes.size(), 2u);
  // A double click selects like a press, but code 6 takes the place of code 8. The record starts
  // with row and column, followed by the point in the parent: (5, 55) becomes (15, 65).
  EXPECT_EQ(notes[1].code, 6u);
  EXPECT_EQ(std::vector<float>({float(notes[1].Int(0)), float(notes[1].Int(1)), notes[1].Float(2), notes[1].Float(3)}),
            (std::vector<float>{2, 0, 15, 65}));
  MouseIn(EVT_MOUSE_UP, list, FrButtonLeft, {5, 55}, 0);
  notes.clear();
  MouseIn(EVT_MOUSE_DOWN, list, FrButtonRight, {5, 55}, FrMaskRight);
  MouseIn(EVT_MOUSE_UP, list, FrButtonRight, {5, 55}, 0);
  // Row 2 was already selected by the double click, so this also shows that a press tells code 17
  // when the selection stays the same.
  EXPECT_EQ(Heard(), (Codes{{17, 2}, {16, 0}})) << "a right press selects without code 8; its release is code 16";

  FrSendMsg(list, CTL_LIST_SELECT, uintptr_t(-1), 0);
  MouseIn(EVT_MOUSE_UP, list, FrButtonLeft, {5, 5}, 0);
  EXPECT_TRUE(Heard().empty()) << "no release code without a selection";
  // The same record is sent three times. Row 1 exists and gives the one code 10. Row 3 is past the
  // end. Row -1 means the selection, which was cleared above, so there is no row to tell about.
  CtlListActivateRec rec = {1, 0, 0, 0};
  FrSendMsg(list, CTL_LIST_ACTIVATE, uintptr_t(&rec), 0);
  rec.row = 3;
  FrSendMsg(list, CTL_LIST_CONTEXT, uintptr_t(&rec), 0);
  rec.row = -1;
  FrSendMsg(list, CTL_LIST_ACTIVATE, uintptr_t(&rec), 0);
  EXPECT_EQ(Heard(), (Codes{{10, 0}})) << "a row that does not exist, or no selection, tells nothing";
}

TEST_F(CtlListTest, AParentThatDestroysTheListOnSelectionEndsThePress) {
  FrId list = MakeList(0, 1);
  for (uint32_t i = 0; i < 3; ++i) Insert(list, {{int32_t(i), 0, 100 + i}});
  Arrive();
  Frame();
  onNote = [&](const FrNotifyRec* n) {
    // The list disappears in the middle of its own press handling, after telling code 17 and
    // before code 8. Its code must therefore not go on as if the frame still existed once the
    // parent's handler returns.
    if (n->code == CTL_NOTIFY_LIST_SELECTION) FrDestroy(list);
  };
  MouseIn(EVT_MOUSE_DOWN, list, FrButtonLeft, {5, 75}, FrMaskLeft);
  onNote = nullptr;
  EXPECT_FALSE(FrExists(list));
  const Codes heard = Heard();
  ASSERT_FALSE(heard.empty());
  // Only the first code is fixed. The destruction may add the announcements of the rows, so the
  // loop below just looks for a code 8 among whatever follows.
  EXPECT_EQ(heard[0], (std::pair<uint32_t, int64_t>{17, 1}));
  for (const auto& [code, value] : heard) EXPECT_NE(code, 8u) << "no press is told for a list that went";
}

TEST_F(CtlListTest, HoverTellsTheCellLeftThenTheCellEntered) {
  FrId list = MakeList();
  Rows(list, {0, 1});
  Arrive();
  Frame();
  MouseIn(EVT_MOUSE_MOVE, list, 5, {5, 95}, 0);
  MouseIn(EVT_MOUSE_MOVE, list, 5, {8, 92}, 0);
  MouseIn(EVT_MOUSE_MOVE, list, 5, {5, 75}, 0);
  MouseIn(EVT_MOUSE_MOVE, list, 5, {5, 5}, 0);  // in the list, below the rows
  MouseIn(EVT_MOUSE_MOVE, list, 5, {5, 95}, 0);
  MouseIn(EVT_MOUSE_MOVE, list, 5, {5, 150}, 0);  // out of the list
  std::vector<std::pair<uint32_t, int32_t>> seen;
  for (const Note& n : notes) seen.push_back({n.code, n.Int(0)});
  // Two rows cover y from 60 to 100. The second move stays within row 0 and tells nothing.
  // Crossing to row 1 tells 19 for row 0 and then 18 for row 1. Leaving the rows tells 19 alone,
  // whether the pointer is still in the list or outside it, so every 18 is paired with a 19.
  EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, int32_t>>{{18, 0}, {19, 0}, {18, 1}, {19, 1}, {18, 0}, {19, 0}}));
  // This is the entry into row 1. Its third word is the user value, followed by the point in the
  // parent and the point within the cell, for (5, 75) again (15, 85) and (5, 15).
  const Note& enter = notes[2];
  EXPECT_EQ(enter.rec[2], 101u);
  EXPECT_EQ(std::vector<float>({enter.Float(3), enter.Float(4), enter.Float(5), enter.Float(6)}),
            (std::vector<float>{15, 85, 5, 15}));
}

TEST_F(CtlListTest, DragsTellTheRowUnderThePointAndItsFirstCell) {
  FrId list = MakeList(0, 2);
  for (uint32_t i = 0; i < 3; ++i) Insert(list, {{int32_t(i), 0, 100 + i}, {int32_t(i), 0, 200 + i}});
  Arrive();
  FrSetMouseMask(list, FrMaskDrop, 0);
  FrAddHandler(list, AcceptDropsProc, 0);
  // The layout has to exist before the pointer moves, since each drag notification is tied to the
  // row under the point.
  Frame();
  MouseIn(EVT_MOUSE_MOVE, list, 5, {150, 75}, 0);
  MouseIn(EVT_MOUSE_DOWN, list, FrButtonLeft, {150, 75}, FrMaskLeft);
  FrBeginDrag(list, FrButtonLeft, 0, 1, nullptr, 0);
  MouseIn(EVT_MOUSE_MOVE, list, 5, {150, 55}, FrMaskLeft);
  MouseIn(EVT_MOUSE_UP, list, FrButtonLeft, {150, 55}, 0);
  std::vector<std::pair<uint32_t, int32_t>> drags;
  for (const Note& n : notes)
    if (n.code >= 12 && n.code <= 15) {
      drags.push_back({n.code, n.Int(0)});
      EXPECT_EQ(n.rec[1], 100u + n.rec[0]) << "the user value of column 0";
      // The pointer is in column 1, which starts at 100, and a distance from that cell would be
      // 50. The 150 shows that the drag record measures from the row's first cell, in line with
      // the user value it carries.
      EXPECT_NEAR(n.Float(4), 150, 0.01) << "the point from column 0's corner";
      EXPECT_NEAR(n.Float(2), 160, 0.01) << "the parent's x";
    }
  // The source hears 37 at the start and on each move, the target 40 on each move; 38 and 36 end it.
  ASSERT_GE(drags.size(), 4u);
  EXPECT_EQ(drags[0], (std::pair<uint32_t, int32_t>{15, 1}));
  EXPECT_EQ(drags[1], (std::pair<uint32_t, int32_t>{13, 1}));
  // The number of repeats on a move is left open, so the test asks only that row 2 turns up
  // somewhere. The two notes at the start and the two at the end must come in exactly this order.
  EXPECT_NE(std::find(drags.begin(), drags.end(), std::pair<uint32_t, int32_t>{15, 2}), drags.end());
  EXPECT_EQ(std::vector(drags.end() - 2, drags.end()), (std::vector<std::pair<uint32_t, int32_t>>{{14, 2}, {12, 2}}));
}

TEST_F(CtlListTest, TheWheelAndTheBarScrollAPageByTheRowsShownLessOne) {
  struct Case {
    uint32_t style;
    int32_t forward;  // the sign of a forward step on the first row
  } cases[] = {{0, 1}, {CTL_LIST_BOTTOM_UP, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    FrId list = MakeList(c.style);
    // Twenty rows of 20 in a height of 100 leave five in view and a last page that starts at row
    // 15. Starting from row 10 there is room for a whole page either way.
    Rows(list, {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3});
    Arrive();
    FrSendMsg(list, CTL_LIST_SET_FIRST_ROW, 10, 0);
    Frame();
    const FrId bar = Bar(list);
    FrNotifyParent(bar, CTL_NOTIFY_SCROLL_PAGE_FORWARD, 0, 0);
    // A page is 5 - 1 = 4 rows, so one row of the old page stays in view. From 10 this gives 14,
    // or 6 in a bottom-up list, where a forward step lowers the first row.
    EXPECT_EQ(FirstRow(list), 10 + 4 * c.forward) << "five rows shown";
    Frame();
    FrNotifyParent(bar, CTL_NOTIFY_SCROLL_PAGE_BACK, 0, 0);
    EXPECT_EQ(FirstRow(list), 10) << "back by as many";
    FrNotifyParent(bar, CTL_NOTIFY_SCROLL_LINE_FORWARD, 0, 0);
    EXPECT_EQ(FirstRow(list), 10 + c.forward);
    FrNotifyParent(bar, CTL_NOTIFY_SCROLL_LINE_BACK, 0, 0);
    EXPECT_EQ(FirstRow(list), 10);
    // The wheel's turn is a signed number sent through an unsigned field, -120 being one notch. It
    // moves the list by one row, in the same direction as a line forward.
    MouseIn(EVT_MOUSE_WHEEL, list, uint32_t(-120), {5, 50}, 0);
    EXPECT_EQ(FirstRow(list), 10 + c.forward) << "the wheel turned towards the user";
    // The bar's position runs the other way in a bottom-up list; code 10 maps back alike.
    const int32_t pos = CtlGetMsg73(bar);
    // In a bottom-up list the position is the row count less the rows shown less the first row: 20
    // - 5 - 9 = 6. Moving the bar to 8 then gives the first row 20 - 5 - 8 = 7.
    EXPECT_EQ(pos, c.forward > 0 ? 11 : 20 - 5 - 9);
    FrNotifyParent(bar, CTL_NOTIFY_SCROLL_TO, uintptr_t(pos + 2), 0);
    EXPECT_EQ(FirstRow(list), c.forward > 0 ? 13 : 20 - 5 - 8);
    EXPECT_EQ(int32_t(CtlGetMsg73(bar)), pos + 2);
    FrNotifyParent(bar, CTL_NOTIFY_SCROLL_TO, 100, 0);
    // A position of 100 lies past the end. It is held at 15, the last start that fills the page;
    // seen from the other direction, that same end is first row 0.
    EXPECT_EQ(FirstRow(list), c.forward > 0 ? 15 : 0) << "clamped to the last page";
    FrDestroy(list);
  }
}

// ---- Layout -------------------------------------------------------------------------

TEST_F(CtlListTest, TheBarShowsOnlyWhenRowsOverflowAndNarrowsTheColumns) {
  struct Case {
    const char* what;
    uint32_t style;
    uint32_t rows;
    bool bar;
    float column1;  // where column 1 begins
  } cases[] = {
      {"all rows fit", 0, 5, false, 100},
      {"one row more", 0, 6, true, 92},  // (200 - 12 - 0.25 x 20) / 2, snapped
      {"always shown", CTL_LIST_BAR_ALWAYS, 1, true, 92},
      {"at the left", CTL_LIST_BAR_LEFT, 6, true, 17 + 92},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrId list = MakeList(c.style, 2);
    for (uint32_t i = 0; i < c.rows; ++i) Insert(list, {{0}, {1}});
    Arrive();
    Frame();
    EXPECT_EQ(FrIsVisible(Bar(list)) != 0, c.bar);
    // Five rows of 20 fill the height of 100 exactly and need no bar; the sixth brings it in. The
    // bar and its gap take 12 + 5 = 17 units, and half of the remaining 183 is 91.5, which becomes
    // 92. With the bar at the left everything moves right by 17, so column 1 starts at 109.
    EXPECT_EQ(Hit(list, c.column1, 95), (At{1, 0}));
    EXPECT_EQ(Hit(list, c.column1 - 1, 95).column, 0);
    Vec2 pos, size;
    FrGetGeometry(Bar(list), &pos, &size, nullptr, nullptr);
    // The place is checked only when the bar is shown. At the right it starts at 200 - 12 = 188.
    if (c.bar) EXPECT_EQ(pos.x, c.style & CTL_LIST_BAR_LEFT ? 0 : 188) << "the bar at its edge";
    FrDestroy(list);
  }
}

TEST_F(CtlListTest, ARowIsAsTallAsItsTallestCellAndItsHitAreaTakesTheSpacing) {
  FrId list = MakeList(0, 2);
  Skin(list, {nullptr, 0, 0, 0, 0, 4, 0});
  Insert(list, {{int32_t(kLong)}, {1}});  // three lines in 100: 20, then 22 a line
  Insert(list, {{2}, {3}});
  Arrive();
  Frame();
  // The first row is 20 + 22 + 22 = 64 high and covers y from 36 to 100. The spacing takes 32 to
  // 36 and the second row 12 to 32. So 37 is still row 0, 35 is in the spacing, 12 is the lowest
  // point of row 1 and 11 is below it.
  EXPECT_EQ(Hit(list, 150, 37), (At{1, 0})) << "the short cell is as tall as the row";
  EXPECT_EQ(Hit(list, 150, 35), (At{1, 1})) << "the spacing above row 1 is row 1's";
  EXPECT_EQ(Hit(list, 150, 12), (At{1, 1}));
  EXPECT_EQ(Hit(list, 150, 11), (At{-1, -1}));

  // A cell that shrinks lowers its row, though its neighbour was measured at the old height.
  CtlListItem set = Item({0});
  set.row = 0;
  FrSendMsg(list, CTL_LIST_SET, uintptr_t(&set), 0);
  Frame();
  // With one line left, row 0 covers 80 to 100. The points 81 and 79 lie on either side of its new
  // lower edge.
  EXPECT_EQ(Hit(list, 150, 81), (At{1, 0}));
  EXPECT_EQ(Hit(list, 150, 79), (At{1, 1}));
}

TEST_F(CtlListTest, TheHeaderStaysAtTheTopWhileDataRowsScroll) {
  FrId list = MakeList(CTL_LIST_HEADER, 1, {200, 100}, {{9}});
  for (int32_t i = 0; i < 10; ++i) Insert(list, {{i % 8, 0, uint32_t(100 + i)}});
  Arrive();
  // The first row is counted among the data rows, so 3 means row 4 of the list. The header takes
  // the top 20 units, and the other 80 show rows 4 to 7.
  FrSendMsg(list, CTL_LIST_SET_FIRST_ROW, 3, 0);
  Frame();
  EXPECT_EQ(Hit(list, 5, 95), (At{0, 0}));
  EXPECT_EQ(Hit(list, 5, 75), (At{0, 4})) << "the first data row shown is first + 1";
  EXPECT_EQ(Hit(list, 5, 5), (At{0, 7}));
  EXPECT_EQ(CtlGetMsg72(Bar(list)), 4u) << "the page counts data rows under the header";
  EXPECT_EQ(int32_t(CtlGetMsg73(Bar(list))), 3);

  // Keys bring the selection into view under the header, either way.
  FrSetFocus(list);
  FrSendMsg(list, CTL_LIST_SELECT, 4, 0);
  Event(EVT_KEY_DOWN, {OS_KEY_UP, 0, 0});
  Event(EVT_KEY_UP, {OS_KEY_UP, 0, 0});
  EXPECT_EQ(Selection(list), 3);
  // Row 3 is data row 2 and was just above the view, so the list scrolls back by one. Going down
  // from row 6 to row 7 later needs one step the other way: first row 2 shows rows 3 to 6, and 3
  // shows rows 4 to 7.
  EXPECT_EQ(FirstRow(list), 2);
  Frame();
  EXPECT_EQ(Hit(list, 5, 75), (At{0, 3}));
  FrSendMsg(list, CTL_LIST_SELECT, 6, 0);
  Event(EVT_KEY_DOWN, {OS_KEY_DOWN, 0, 0});
  Event(EVT_KEY_UP, {OS_KEY_DOWN, 0, 0});
  EXPECT_EQ(FirstRow(list), 3);
  EXPECT_XQ_ASSERT(FrSendMsg(list, CTL_LIST_SET_FIRST_ROW, 11, 0), "beyond the last");
}

TEST_F(CtlListTest, ABottomUpListPutsItsFirstRowAtTheBottom) {
  FrId list = MakeList(CTL_LIST_BOTTOM_UP);
  // The 6 is the margin below the rows. Row 0 then covers y from 6 to 26 and row 1 from 26 to 46,
  // so the three points are one unit above the margin, one unit into row 1 and just inside the
  // margin.
  Skin(list, {nullptr, 0, 6, 0, 0, 0, 0});
  Rows(list, {0, 1, 2});
  Arrive();
  Frame();
  EXPECT_EQ(Hit(list, 5, 7), (At{0, 0}));
  EXPECT_EQ(Hit(list, 5, 27), (At{0, 1}));
  EXPECT_EQ(Hit(list, 5, 5), (At{-1, -1})) << "the bottom margin";
}

TEST_F(CtlListTest, APaintAfterTheMetricsChangedLaysOutAgain) {
  FrId list = MakeList();
  Skin(list, {nullptr, 0, 0, 0, 0, 0, 0});
  Rows(list, {0, 1});
  Arrive();
  Frame();
  EXPECT_EQ(Hit(list, 5, 95), (At{0, 0}));
  metrics.top = 10;  // the skin changes; only a repaint is asked for
  // A repaint does not by itself mean a new size, yet the paint has to ask for the metrics again
  // and notice the difference. With 10 units above, row 0 moves from 80..100 to 70..90, so y = 95
  // now misses and 85 hits.
  FrInvalidate(list);
  Frame();
  EXPECT_EQ(Hit(list, 5, 95), (At{-1, -1}));
  EXPECT_EQ(Hit(list, 5, 85), (At{0, 0}));
}

// ---- Drawing ------------------------------------------------------------------------

TEST_F(CtlListTest, AnUndecodedCellIsABlackLineInARowThreeUnitsTall) {
  FrId list = MakeList(0, 2);
  Insert(list, {{0}, {0}});
  Insert(list, {{1}, {2}});
  // Arrive has not been called, so this frame is painted with no text decoded. Each row is 3 high:
  // row 0 covers 97 to 100 and row 1 covers 94 to 97.
  Frame();
  EXPECT_EQ(Hit(list, 5, 97), (At{0, 0}));
  EXPECT_EQ(Hit(list, 5, 96), (At{0, 1}));
  const std::vector<HGrModel> models = LayerModels(list, 6);
  ASSERT_EQ(models.size(), 4u) << "one per cell";
  std::vector<float> xs, ys;
  for (const FrKitVertex& v : ModelVertices(models[0])) xs.push_back(v.x), ys.push_back(v.y);
  // The vertices are in the cell's own coordinates. The line fills the middle unit, 1 to 2, of the
  // three, leaving one free above and one below.
  EXPECT_EQ(*std::min_element(ys.begin(), ys.end()), 1);
  EXPECT_EQ(*std::max_element(ys.begin(), ys.end()), 2);
  EXPECT_EQ(*std::max_element(xs.begin(), xs.end()), 100) << "the column's width";
  uint32_t w = 0, h = 0;
  for (uint32_t texel : ModelTexels(models[0], &w, &h)) EXPECT_EQ(texel, 0xFF000000u);
  Arrive();
  Frame();
  EXPECT_EQ(Hit(list, 5, 81), (At{0, 0})) << "decoded: a line high";
}

TEST_F(CtlListTest, ImagesThatDoNotFitAreLeftOutButTheTextIsIndentedByAll) {
  HFrameImageList images = Icons({0xFFFF0000, 0xFF00FF00, 0xFF0000FF});
  FrId list = MakeList(0, 4);  // columns of 50
  FrSendMsg(list, CTL_LIST_SET_IMAGE_LIST, uintptr_t(images), 0);
  HandleClose(images);  // the list holds its own
  Insert(list, {{1, CTL_LIST_CELL_ONE_LINE, 0, {0, 1, 2}}, {2}, {3}, {4}});
  Arrive();
  Frame();
  const std::vector<HGrModel> models = LayerModels(list, 6);
  // Images are drawn as high as a line, 20 by 20. Two take 40 of the column's 50 units, and the
  // third would end at 60.
  ASSERT_EQ(models.size(), 4u + 2u) << "four texts and the two images that fit in 50";
  float textLeft = 1e9f;
  for (const FrKitVertex& v : ModelVertices(models[0])) textLeft = std::min(textLeft, v.x);
  // The text starts after the room for 3 x 20 = 60 units, although the third image is not drawn
  // and the column is only 50 wide. The indent thus depends on the number of images and not on how
  // many fit.
  EXPECT_EQ(textLeft, 60) << "three images of a line's height";
  FrSendMsg(list, CTL_LIST_SET_IMAGE_LIST, 0, 0);
  Frame();
  EXPECT_EQ(LayerModels(list, 6).size(), 4u) << "without an image list only the texts";
}

TEST_F(CtlListTest, TheSelectionBackgroundIsDrawnOnlyUnderADrawnDataRow) {
  FrId list = MakeList(CTL_LIST_HEADER, 1, {200, 100}, {{9}});
  for (int32_t i = 0; i < 10; ++i) Insert(list, {{i % 8}});
  Arrive();
  FrSendMsg(list, CTL_LIST_SELECT, 2, 0);
  Frame();
  const std::vector<HGrModel> bars = LayerModels(list, 4);
  ASSERT_EQ(bars.size(), 1u);
  std::vector<float> ys;
  for (const FrKitVertex& v : ModelVertices(bars[0])) ys.push_back(v.y);
  // From the top at 100 the header takes 80 to 100, row 1 takes 60 to 80 and row 2 takes 40 to 60.
  // The background covers exactly that last span.
  EXPECT_EQ(*std::min_element(ys.begin(), ys.end()), 40) << "row 2 under the header and row 1";
  EXPECT_EQ(*std::max_element(ys.begin(), ys.end()), 60);
  FrSendMsg(list, CTL_LIST_SET_FIRST_ROW, 2, 0);  // rows 3 to 6 under the header
  Frame();
  // Row 2 is still selected but has scrolled away under the header, so its layout from the earlier
  // frame must not be used for the background.
  EXPECT_TRUE(LayerModels(list, 4).empty()) << "row 2 is not drawn: no background at its old place";
}

TEST_F(CtlListTest, OwnerDrawnCellsAreMeasuredAndDrawnByTheParent) {
  FrId list = MakeList(CTL_LIST_OWNER_DRAWN, 2);
  std::vector<std::pair<uint32_t, int32_t>> asked;
  // The hook stands in for an owner that draws the cells. It is set before the row is inserted, so
  // that the first measurement already gets an answer.
  onNote = [&](const FrNotifyRec* n) {
    if (n->code == CTL_NOTIFY_LIST_MEASURE_CELL) {
      const auto* rec = reinterpret_cast<const CtlListMeasureCellRec*>(n->p1);
      EXPECT_EQ(rec->availWidth, 100);
      *rec->answer = {40, rec->column ? 30.0f : 10.0f};
    }
    if (n->code == CTL_NOTIFY_LIST_DRAW_CELL) {
      const auto* rec = reinterpret_cast<const CtlListDrawCellRec*>(n->p1);
      // Column 0 asked for a height of 10 and column 1 for 30. The row takes the larger, and both
      // cells are given a rectangle of that full height.
      EXPECT_EQ(rec->rect.y1, 30) << "the row's height";
      const float box[4] = {rec->rect.x0, rec->rect.y0, rec->rect.x1, rec->rect.y1};
      FrAddText(FrGetChild(parent, kListId), u"x", 1, box, 0, -1, 0, 0, nullptr, rec->models, 6);
    }
    // Reads the first word of the record for every code that comes, taking p1 as an address. That
    // holds for measure and draw, but a code such as 7 carries a plain row number there.
    asked.push_back({n->code, int32_t(reinterpret_cast<const int32_t*>(n->p1)[0])});
  };
  Insert(list, {{0}, {0}});
  Frame();
  EXPECT_NE(std::find(asked.begin(), asked.end(), std::pair<uint32_t, int32_t>{11, 0}), asked.end());
  EXPECT_NE(std::find(asked.begin(), asked.end(), std::pair<uint32_t, int32_t>{9, 0}), asked.end());
  // The cells do have texts of their own, yet there are only two models, one from each draw
  // request. In an owner-drawn list the cell texts are not drawn as well.
  EXPECT_EQ(LayerModels(list, 6).size(), 2u) << "what the parent drew";
  EXPECT_EQ(Hit(list, 5, 71), (At{0, 0})) << "30 high";
  // Has to happen before the list is destroyed: its code 7 would make the hook read a row number
  // as an address, and asked would be gone by then.
  onNote = nullptr;
}

}  // namespace

namespace {

// The whole chain into pixels: a three-column list with a header, a selected
// row, an undecoded cell and image cells (two fit their column, one does not).
uint32_t SlateBackdropProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const auto* rec = reinterpret_cast<const FrBackgroundRec*>(p1);
  // The message is tested before rec is used, because p1 points to a background record only for
  // this message. Other layers go on to the next procedure, which keeps the selection background
  // as the list draws it.
  if (msg->message != FR_MSG_DRAW_BACKGROUND || rec->layer != 0) return FrCallNextProc(msg, p1, p2);
  HGrMaterial slate = GrBuildSolidMaterial(0xFF405068, 0x3E0, 0);
  FrAddSolidRect(msg->frameId, &rec->rect, slate, {1, 1}, {0, 0}, 0, rec->out);
  // The handle made above is released once the rectangle has been added, so each painting of the
  // backdrop creates and closes its own material.
  HandleClose(slate);
  return 0;
}

// Takes over the parent, the strings and the helpers of the list tests and changes only what
// OnScreen answers, for the comparison with a stored picture.
class CtlListGoldenTest : public CtlListTest {
 protected:
  bool OnScreen() const override { return true; }
};

TEST_F(CtlListGoldenTest, HeaderSelectionSeparatorAndImages) {
  HFrameImageList icons = Icons({0xFFE03020, 0xFF20C040, 0xFF3060F0});
  // Columns of 80 less the bar's share: the last row does not fit.
  FrId list = MakeList(CTL_LIST_HEADER, 3, {240, 150}, {{9}, {10}, {11}});
  FrAddHandler(list, SlateBackdropProc, 0);  // so the black separator shows
  FrSendMsg(list, CTL_LIST_SET_IMAGE_LIST, uintptr_t(icons), 0);
  HandleClose(icons);
  Insert(list, {{12}, {1}, {0, 0, 0, {0, 1, 2, 0, 1}}});  // the fifth image does not fit
  Insert(list, {{13}, {2}, {}});                      // no text: a separator
  Insert(list, {{14}, {3, 0, 0, {2}}, {4}});
  Insert(list, {{int32_t(kLong)}, {5}, {6}});
  Arrive();
  // Row 3 is the third data row, as the header is row 0. It comes right after the row with the
  // separator, so the picture shows the selection background beside both kinds of cell.
  FrSendMsg(list, CTL_LIST_SELECT, 3, 0);
  Frame();
  // The picture covers the whole drawing at once, so any intended change to spacing, colours or
  // image placement also needs a new stored picture.
  GrChain::ExpectGolden(device, "tests/Engine/Controls/data/ListHeaderSelection.png");
}

}  // namespace
