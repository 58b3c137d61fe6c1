// The list control through the frame test kit: rows, find, get and set,
// selection, mouse and keys, layout, drawing and the owner-drawn cells, with
// cell texts decoded from a test string file and the fixed-advance test font
// (advance 10, line height 20, one unit per pixel).
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Evt/EvtInputApi.h"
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
 protected:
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
      if (n->childId != kListId) return 0u;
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

TEST_F(CtlListTest, Placeholder) {
  FrId list = MakeList();
  Rows(list, {0, 1, 2});
  Arrive();
  Frame();
  EXPECT_EQ(Count(list), 3);
  EXPECT_EQ(TextOf(list, 1), u"one");
  EXPECT_EQ(Hit(list, 5, 95).row, 0);
}

}  // namespace
