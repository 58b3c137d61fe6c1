// The list control through the frame test kit: rows, find, get and set,
// selection, mouse and keys, layout, drawing and the owner-drawn cells, with
// cell texts decoded from a test string file and the fixed-advance test font
// (advance 10, line height 20, one unit per pixel).
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Evt/EvtInputApi.h"
#include "Platform/Os/OsInputApi.h"
#include "support/TestAssert.h"
#include "support/chain/GrChain.h"
#include "support/fakes/MemArchive.h"
#include "support/fakes/TextStringFiles.h"
#include "support/frame/FrTextKit.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The strings of the test file, by id.
const char16_t* const kStrings[] = {u"zero", u"one", u"two", u"three", u"four", u"five", u"six", u"seven",
                                    u"a long text that wraps", u"Name", u"Level", u"Kind", u"Ayla", u"Borin", u"Cade"};
constexpr uint32_t kLong = 8;

// One notification the parent heard.
struct Note {
  uint32_t code;
  int64_t value;                  // codes 7 and 17
  std::array<uint32_t, 12> rec{};  // the record of the others, word by word
  int32_t Int(size_t i) const { return int32_t(rec[i]); }
  float Float(size_t i) const {
    float f;
    std::memcpy(&f, &rec[i], 4);
    return f;
  }
};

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

struct At {
  int32_t column, row;
  bool operator==(const At&) const = default;
};
std::ostream& operator<<(std::ostream& os, const At& a) { return os << "{" << a.column << ", " << a.row << "}"; }

// A cell as a test writes it.
struct C {
  int32_t text = -1;  // string id; -1: no text
  uint32_t flags = 0;
  uint32_t user = 0;
  std::vector<uint32_t> images = {};
};

class CtlListTest : public FrTextKit {
 public:
  void SetUp() override {
    m_archiveHandle = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ, nullptr, nullptr);
    ASSERT_TRUE(m_archiveHandle);
    FileSetDefaultArchive(m_archiveHandle);
    FrTextKit::SetUp();
    UseTestFont(0, 0, 0, 20);
    Style(0, 0);
    PrepareSlots(1);
    TextSetCacheCallback([](uint32_t) {}, TEXT_STRINGS_PER_FILE);
    std::vector<TextFiles::Bytes> records;
    for (const char16_t* s : kStrings) records.push_back(TextFiles::PlainRecord(s));
    for (size_t i = std::size(kStrings); i < TEXT_STRINGS_PER_FILE; ++i) records.push_back(TextFiles::PlainRecord(u""));
    TextFiles::RegisterArchiveLanguage(&m_archive, 0, kFile, {TextFiles::Join(records)}, false);
    parent = Create(0, 0);
    FrSetRect(parent, {0, 0}, {1200, 900});
    Script(0, FR_MSG_CHILD_NOTIFY, [this](const FrMsgRec*, uintptr_t p1, uintptr_t) {
      const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
      if (n->childId != kListId || n->code < FR_NOTIFY_FIRST_PROGRAM) return 0u;
      Note note{n->code, int64_t(intptr_t(n->p1))};
      if (size_t bytes = RecordBytes(n->code)) std::memcpy(note.rec.data(), reinterpret_cast<const void*>(n->p1), bytes);
      notes.push_back(note);
      if (onNote) onNote(note);
      return 0u;
    }, parent);
  }
  void TearDown() override {
    FrTextKit::TearDown();
    HandleClose(m_archiveHandle);
  }

  // The encoded string of a string id, kept for the test's life.
  const wchar* Encoded(uint32_t id) {
    const wchar* text = TextFormatId(id, 0);
    m_texts.emplace_back(text, TextTermOf(text));
    return m_texts.back().data();
  }
  // The string file arrives: every text asked for so far is decoded.
  void Arrive() {
    m_archive.SetReady(kFile, 0, true);
    TextCacheUpdate(16);
  }

  // A list of `columns` equal columns at (10, 10) in the parent.
  FrId MakeList(uint32_t style = 0, uint32_t columns = 1, Vec2 size = {200, 100}, std::vector<C> header = {}) {
    std::vector<float> fractions(columns - 1, 1.0f / float(columns));
    std::vector<CtlListItem> items;
    for (const C& c : header) items.push_back(Item(c));
    const CtlListSetup setup = {columns, fractions.data(), items.empty() ? nullptr : items.data()};
    FrId list = FrCreate(parent, style, kListId, CtlListProc, reinterpret_cast<uintptr_t>(&setup), nullptr);
    FrSetRect(list, {10, 10}, size);
    return list;
  }
  CtlListItem Item(const C& c) {
    CtlListItem item = {};
    if (c.text >= 0) item.flags |= CTL_LIST_ITEM_TEXT, item.text = Encoded(uint32_t(c.text));
    if (c.flags) item.flags |= CTL_LIST_ITEM_CELL_FLAGS, item.cellFlags = c.flags;
    if (c.user) item.flags |= CTL_LIST_ITEM_USER, item.userValue = c.user;
    if (!c.images.empty()) {
      m_images.push_back(c.images);
      item.flags |= CTL_LIST_ITEM_IMAGES, item.imageCount = uint32_t(c.images.size()), item.images = m_images.back().data();
    }
    return item;
  }
  void Insert(FrId list, std::vector<C> cells, int32_t at = -1) {
    std::vector<CtlListItem> items;
    for (const C& c : cells) items.push_back(Item(c));
    if (at >= 0) items[0].flags |= CTL_LIST_ITEM_AT_ROW, items[0].row = at;
    FrSendMsg(list, CTL_LIST_INSERT, reinterpret_cast<uintptr_t>(items.data()), 0);
  }
  // Rows of one cell with the string ids given (user value = id + 100).
  void Rows(FrId list, std::vector<int32_t> ids) {
    for (int32_t id : ids) Insert(list, {{id, 0, uint32_t(id + 100)}});
  }

  static int32_t Query(FrId list, uint32_t msg) {
    int32_t v = -7;
    FrSendMsg(list, msg, reinterpret_cast<uintptr_t>(&v), 0);
    return v;
  }
  static int32_t Selection(FrId list) { return Query(list, CTL_LIST_GET_SELECTION); }
  static int32_t FirstRow(FrId list) { return Query(list, CTL_LIST_GET_FIRST_ROW); }
  static int32_t Count(FrId list) { return Query(list, CTL_LIST_GET_COUNT); }
  // The user values of column 0, row by row.
  static std::vector<uint32_t> Users(FrId list) {
    std::vector<uint32_t> out;
    for (int32_t r = 0; r < Count(list); ++r) {
      CtlListItem item = {};
      item.flags = CTL_LIST_ITEM_USER, item.row = r;
      FrSendMsg(list, CTL_LIST_GET, reinterpret_cast<uintptr_t>(&item), 0);
      out.push_back(item.userValue);
    }
    return out;
  }
  static std::u16string TextOf(FrId list, int32_t row, int32_t column = 0) {
    wchar buffer[64];
    CtlListItem item = {};
    item.flags = CTL_LIST_ITEM_TEXT, item.row = row, item.column = column, item.textCapacity = 64, item.textOut = buffer;
    FrSendMsg(list, CTL_LIST_GET, reinterpret_cast<uintptr_t>(&item), 0);
    return buffer;
  }
  static At Hit(FrId list, float x, float y) {
    CtlListHitRec rec = {x, y, -7, -7};
    FrSendMsg(list, CTL_LIST_HIT_TEST, reinterpret_cast<uintptr_t>(&rec), 0);
    return {rec.column, rec.row};
  }
  static FrId Bar(FrId list) { return FrGetChild(list, 0); }
  static CtlScrollRange BarRange(FrId list) { return CtlScrollGetRange(Bar(list)); }

  // Codes (and values of 7 and 17) heard, in order; cleared.
  std::vector<std::pair<uint32_t, int64_t>> Heard() {
    std::vector<std::pair<uint32_t, int64_t>> out;
    for (const Note& n : notes)
      out.push_back({n.code, n.code == CTL_NOTIFY_LIST_DELETING || n.code == CTL_NOTIFY_LIST_SELECTION ? n.value : 0});
    notes.clear();
    return out;
  }

  // Mouse events at a point of the list (list coordinates, y up).
  void MouseAt(uint32_t type, FrId list, uint32_t value, Vec2 p, uint32_t buttons, uint32_t flags = 0) {
    const Vec2 root = FrMapPoint(list, p, 0);
    const Vec2 screen = FrGetScreenSize();
    MouseEvent(type, {value, flags, root.x / screen.x, 1 - root.y / screen.y, buttons, 0});
  }

  static constexpr int32_t kListId = 5;
  FrId parent = 0;
  std::vector<Note> notes;
  std::function<void(const Note&)> onNote;

 private:
  static constexpr uint32_t kFile = 1000;
  MemArchive m_archive;
  HArchive m_archiveHandle = nullptr;
  std::vector<std::vector<wchar>> m_texts;
  std::vector<std::vector<uint32_t>> m_images;
};

using Codes = std::vector<std::pair<uint32_t, int64_t>>;

// ---- Rows ---------------------------------------------------------------------------

TEST_F(CtlListTest, InsertDeleteAndMoveKeepTheSelectionOnItsRow) {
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
    notes.clear();
    c.op(this, list);
    EXPECT_EQ(Users(list), c.users);
    EXPECT_EQ(Selection(list), c.selection);
    EXPECT_EQ(Heard(), c.heard);
    FrDestroy(list);
    notes.clear();
  }
}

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
  FrSendMsg(list, CTL_LIST_CLEAR, 0, 0);
  EXPECT_EQ(Heard(), (Codes{{7, 3}, {7, 2}, {7, 1}})) << "the header stays";
  EXPECT_EQ(Count(list), 1);
  EXPECT_EQ(Selection(list), -1);
  EXPECT_EQ(BarRange(list).maximum, 0);
  Insert(list, {{1}, {2}});
  Insert(list, {{1}, {2}});
  notes.clear();
  FrDestroy(list);
  EXPECT_EQ(Heard(), (Codes{{7, 2}, {7, 1}, {7, 0}}));
}

TEST_F(CtlListTest, AHeaderRowStaysRowZeroAndTheBarCountsDataRowsOnly) {
  FrId list = MakeList(CTL_LIST_HEADER, 2, {200, 100}, {{9}, {10, CTL_LIST_CELL_ONE_LINE}});
  CtlListItem got = {};
  got.flags = CTL_LIST_ITEM_CELL_FLAGS, got.row = 0, got.column = 1;
  FrSendMsg(list, CTL_LIST_GET, uintptr_t(&got), 0);
  EXPECT_EQ(got.cellFlags, CTL_LIST_CELL_UNSELECTABLE | CTL_LIST_CELL_ONE_LINE) << "header cells are never selectable";
  EXPECT_EQ(BarRange(list).maximum, 0);
  for (int i = 0; i < 3; ++i) Insert(list, {{i, 0, uint32_t(i + 100)}, {i}});
  Insert(list, {{7, 0, 107}, {7}}, 1);
  EXPECT_EQ(Users(list), (std::vector<uint32_t>{0, 107, 100, 101, 102}));
  EXPECT_EQ(BarRange(list).minimum, 0);
  EXPECT_EQ(BarRange(list).maximum, 3) << "four data rows";
  FrSendMsg(list, CTL_LIST_DELETE, 4, 0);
  EXPECT_EQ(BarRange(list).maximum, 2);
  EXPECT_XQ_ASSERT(Insert(list, {{7}, {7}}, 0), "above the header");
  EXPECT_XQ_ASSERT(FrSendMsg(list, CTL_LIST_DELETE, 0, 0), "header");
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
    CtlListItem cells[2] = {Item({r, uint32_t(r == 1 ? CTL_LIST_CELL_ONE_LINE : 0), uint32_t(10 + r % 2), {7u, uint32_t(r)}}),
                            Item({r + 3, 0, uint32_t(20 + r)})};
    cells[0].flags |= CTL_LIST_ITEM_DATA | CTL_LIST_ITEM_COLOR;
    cells[0].dataSize = 4, cells[0].data = data[r];
    cells[0].color = r == 2 ? 0xFF00FF00u : 0xFFFFFFFFu, cells[0].format = 8;
    FrSendMsg(list, CTL_LIST_INSERT, uintptr_t(cells), 0);
  }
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
  for (Case c : cases) {
    SCOPED_TRACE(c.what);
    FrSendMsg(list, CTL_LIST_FIND, uintptr_t(&c.item), 0);
    EXPECT_EQ(c.item.row, c.row);
  }
}

TEST_F(CtlListTest, ATextIsFoundOnlyOnceDecodedThoughTheEncodedStringIsCompared) {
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
  get.imageCount = 2, get.imagesOut = images, get.dataSize = 8, get.dataOut = bytes, get.textCapacity = 4, get.textOut = text;
  FrSendMsg(list, CTL_LIST_GET, uintptr_t(&get), 0);
  EXPECT_EQ(get.imageCount, 2u);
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

TEST_F(CtlListTest, SetReplacesTheNamedFieldsAndDecodesANewText) {
  FrId list = MakeList();
  Insert(list, {{1, 0, 5, {11, 12}}});
  Arrive();
  CtlListItem set = Item({3, 0, 6, {21}});
  set.row = 0;
  FrSendMsg(list, CTL_LIST_SET, uintptr_t(&set), 0);
  EXPECT_EQ(TextOf(list, 0), u"three") << "cached strings arrive at once";
  uint32_t images[2] = {};
  CtlListItem get = {};
  get.flags = CTL_LIST_ITEM_IMAGES | CTL_LIST_ITEM_USER, get.row = 0, get.imageCount = 2, get.imagesOut = images;
  FrSendMsg(list, CTL_LIST_GET, uintptr_t(&get), 0);
  EXPECT_EQ(std::vector<uint32_t>(images, images + 2), (std::vector<uint32_t>{21, 12}));
  EXPECT_EQ(get.userValue, 6u);
  CtlListItem tooMany = Item({-1, 0, 0, {1, 2, 3}});
  EXPECT_XQ_ASSERT(FrSendMsg(list, CTL_LIST_SET, uintptr_t(&tooMany), 0), "more images");
  tooMany.row = 1;
  EXPECT_XQ_ASSERT(FrSendMsg(list, CTL_LIST_SET, uintptr_t(&tooMany), 0), "row that does not exist");
}

// ---- Selection and keys -------------------------------------------------------------

TEST_F(CtlListTest, OnlyARowWhoseFirstCellIsSelectableIsSelected) {
  FrId list = MakeList(0, 2);
  Insert(list, {{0}, {0}});
  Insert(list, {{1, CTL_LIST_CELL_UNSELECTABLE}, {1}});
  FrSendMsg(list, CTL_LIST_SELECT, 0, 0);
  EXPECT_EQ(Selection(list), 0);
  FrSendMsg(list, CTL_LIST_SELECT, 1, 0);
  EXPECT_EQ(Selection(list), -1) << "the row's first cell is not selectable";
  EXPECT_TRUE(notes.empty()) << "message 88 does not notify";
  EXPECT_XQ_ASSERT(FrSendMsg(list, CTL_LIST_SELECT, 2, 0), "beyond the last row");

  FrId none = MakeList(CTL_LIST_NO_SELECTION);
  Rows(none, {0, 1});
  Arrive();
  Frame();
  FrSendMsg(none, CTL_LIST_SELECT, 1, 0);
  FrSetFocus(none);
  Event(EVT_KEY_DOWN, {OS_KEY_DOWN, 0, 0});
  MouseAt(EVT_MOUSE_DOWN, none, FrButtonLeft, {5, 95}, 1);
  EXPECT_EQ(Selection(none), -1);
}

TEST_F(CtlListTest, ArrowKeysSkipUnselectableRowsAndEveryKeyNotifies) {
  constexpr uint32_t U = CTL_LIST_CELL_UNSELECTABLE;
  FrId list = MakeList();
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
  FrSendMsg(list, CTL_LIST_SELECT, uintptr_t(-1), 0);
  Event(EVT_KEY_DOWN, {OS_KEY_UP, 0, 0});
  EXPECT_EQ(Selection(list), 4) << "Up without a selection starts from the last row";
}

}  // namespace
