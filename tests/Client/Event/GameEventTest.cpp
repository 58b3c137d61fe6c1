#include "Client/Event/GameEventApi.h"
#include "support/frame/FrKit.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

class GameEventTest : public FrKit {
 protected:
  // A frame listening for `number`, on procedure 0.
  FrId Listener(uint32_t number) {
    FrId f = Create(0, 0);
    FrListen(f, number);
    ClearLog();
    return f;
  }
  // The first parameters of the calls of `number`, in order.
  std::vector<uintptr_t> Heard(uint32_t number) const {
    std::vector<uintptr_t> out;
    for (const FrKitCall& c : calls)
      if (c.msg == number) out.push_back(c.p1);
    return out;
  }
};

// What a record's fields are filled with by FillRecord: each field's bytes
// from its index, texts, targets and arrays from storage that the test then
// spoils. An array holds kArrayElements elements, which its count says.
constexpr uint32_t kArrayElements = 3;
struct FilledRecord {
  std::vector<uint8_t> bytes;
  std::vector<std::u16string> texts;
  std::vector<std::vector<uint8_t>> targets;  // targets and arrays, in field order
};

void FillRecord(const GameEvtRow& row, FilledRecord* r) {
  r->bytes.assign(row.recordSize, 0);
  r->texts.reserve(row.fieldCount);
  r->targets.reserve(row.fieldCount);
  for (uint32_t i = 0; i < row.fieldCount; ++i) {
    const GameEvtField& f = row.fields[i];
    const void* p = nullptr;
    if (f.kind == GAME_EVT_FIELD_VALUE) {
      memset(r->bytes.data() + f.offset, 0x11 * (i + 1), f.size);
      continue;
    }
    if (f.kind == GAME_EVT_FIELD_TEXT) {
      r->texts.push_back(u"line " + std::u16string(1, char16_t(u'A' + i)));
      p = r->texts.back().c_str();
    } else {
      const size_t elements = f.kind == GAME_EVT_FIELD_ARRAY ? kArrayElements : 1;
      r->targets.emplace_back(f.size * elements, uint8_t(0x40 + i));
      p = r->targets.back().data();
    }
    memcpy(r->bytes.data() + f.offset, &p, sizeof(p));
  }
  // Counts last: the value fields' filling would overwrite them.
  for (uint32_t i = 0; i < row.fieldCount; ++i)
    if (row.fields[i].kind == GAME_EVT_FIELD_ARRAY)
      memcpy(r->bytes.data() + row.fields[i].countOffset, &kArrayElements, sizeof kArrayElements);
}

// Every record row's copier: the kept record holds the same values and its
// own copies of the texts and targets, which survive the sender's storage.
TEST_F(GameEventTest, EveryRecordRowIsKeptByValue) {
  for (uint32_t n = 0; n < g_GameEvtRowCount; ++n) {
    const GameEvtRow& row = g_GameEvtRows[n];
    if (row.kind != GAME_EVT_KIND_RECORD) continue;
    SCOPED_TRACE(row.name);
    FilledRecord sent;
    FillRecord(row, &sent);
    GameEvtKept kept;
    ASSERT_TRUE(GameEvtKeep(row.number, reinterpret_cast<uintptr_t>(sent.bytes.data()), &kept));
    FilledRecord expect;
    FillRecord(row, &expect);
    // The sender's record and everything it points at are gone or reused.
    for (std::u16string& t : sent.texts) t.assign(t.size(), u'#');
    for (std::vector<uint8_t>& t : sent.targets) t.assign(t.size(), 0xEE);
    sent.bytes.assign(sent.bytes.size(), 0xDD);

    ASSERT_NE(kept.Record(), nullptr);
    EXPECT_EQ(kept.Number(), row.number);
    const uint8_t* rec = static_cast<const uint8_t*>(kept.Record());
    size_t text = 0, target = 0;
    for (uint32_t i = 0; i < row.fieldCount; ++i) {
      const GameEvtField& f = row.fields[i];
      SCOPED_TRACE(f.name);
      if (f.kind == GAME_EVT_FIELD_VALUE) {
        EXPECT_EQ(memcmp(rec + f.offset, expect.bytes.data() + f.offset, f.size), 0);
        continue;
      }
      const void* p;
      memcpy(&p, rec + f.offset, sizeof(p));
      ASSERT_NE(p, nullptr);
      if (f.kind == GAME_EVT_FIELD_TEXT) {
        EXPECT_EQ(std::u16string(static_cast<const char16_t*>(p)), expect.texts[text++]);
      } else {
        const std::vector<uint8_t>& want = expect.targets[target++];
        EXPECT_EQ(memcmp(p, want.data(), want.size()), 0);
      }
    }
  }
}

// Arrays are kept element by element, as many as the record's count says; a
// null text stays null.
struct ArrayTestRec {
  uint32_t count;
  const uint32_t* values;
  const wchar* title;
  const wchar* note;
};
TEST_F(GameEventTest, ArraysAreKeptByElementAndNullTextsStayNull) {
  const GameEvtField fields[] = {
      {"count", GAME_EVT_FIELD_VALUE, offsetof(ArrayTestRec, count), sizeof(uint32_t), 0},
      {"values", GAME_EVT_FIELD_ARRAY, offsetof(ArrayTestRec, values), sizeof(uint32_t),
       offsetof(ArrayTestRec, count)},
      {"title", GAME_EVT_FIELD_TEXT, offsetof(ArrayTestRec, title), sizeof(wchar), 0},
      {"note", GAME_EVT_FIELD_TEXT, offsetof(ArrayTestRec, note), sizeof(wchar), 0},
  };
  const GameEvtRow row = {0x1000FFFE, "ArrayTest", "Test", GAME_EVT_KIND_RECORD, sizeof(ArrayTestRec),
                          fields, 4};
  std::vector<uint32_t> values = {7, 8, 9, 10};
  std::u16string title = u"Title";
  ArrayTestRec sent = {3, values.data(), title.c_str(), nullptr};
  GameEvtKept kept;
  ASSERT_TRUE(GameEvtKeepRow(row, reinterpret_cast<uintptr_t>(&sent), &kept));
  values.assign(values.size(), 0);
  title.assign(title.size(), u'#');

  GameEvtKept moved = std::move(kept);  // the kept pointers stay valid
  const ArrayTestRec* rec = static_cast<const ArrayTestRec*>(moved.Record());
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->count, 3u);
  EXPECT_EQ(std::vector<uint32_t>(rec->values, rec->values + 3), (std::vector<uint32_t>{7, 8, 9}));
  EXPECT_EQ(std::u16string(rec->title), u"Title");
  EXPECT_EQ(rec->note, nullptr);
}

// One broadcast per send: a record passes its own address (no copy), a value
// passes in its place, a "none" event passes null; keeping them gives the
// value back and no record.
TEST_F(GameEventTest, SendPassesTheRecordTheValueOrNull) {
  Listener(GameEvtCinematicTextLine::kNumber);
  Listener(GameEvtAgentViewDestroyed::kNumber);
  Listener(GameEvtCinematicEnded::kNumber);

  GameEvtCinematicTextLineRec line = {u"Hello", 10000};
  GameEvtSend<GameEvtCinematicTextLine>(&line);
  GameEvtSend<GameEvtAgentViewDestroyed>(4711);
  GameEvtSend<GameEvtCinematicEnded>();

  EXPECT_EQ(Heard(GameEvtCinematicTextLine::kNumber), (std::vector<uintptr_t>{reinterpret_cast<uintptr_t>(&line)}));
  EXPECT_EQ(Heard(GameEvtAgentViewDestroyed::kNumber), (std::vector<uintptr_t>{4711}));
  EXPECT_EQ(Heard(GameEvtCinematicEnded::kNumber), (std::vector<uintptr_t>{0}));

  GameEvtKept kept;
  ASSERT_TRUE(GameEvtKeep(GameEvtAgentViewDestroyed::kNumber, 4711, &kept));
  EXPECT_EQ(kept.Value(), 4711u);
  EXPECT_EQ(kept.Record(), nullptr);
  ASSERT_TRUE(GameEvtKeep(GameEvtCinematicEnded::kNumber, 0, &kept));
  EXPECT_EQ(kept.Record(), nullptr);
  EXPECT_EQ(kept.Number(), GameEvtCinematicEnded::kNumber);
  EXPECT_FALSE(GameEvtKeep(0x1000FFFF, 1, &kept));
  EXPECT_EQ(kept.Number(), 0u);
}

// A listener may write into the record during the call: the camera query's
// sender reads the game view's answer from its targets afterwards.
TEST_F(GameEventTest, ListenersWriteTheCameraQuerysTargets) {
  Listener(GameEvtCameraQuery::kNumber);
  Script(0, GameEvtCameraQuery::kNumber, [](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    GameEvtCameraQueryRec* q = GameEvtRecordOf<GameEvtCameraQuery>(p1);
    *q->position = {1, 2, 3};
    *q->lookAt = {4, 5, 6};
    *q->fieldOfView = 0.75f;
    return 0u;
  });
  const float inf = INFINITY;
  Vec3 position = {inf, inf, inf}, lookAt = {inf, inf, inf};
  float fov = inf;
  GameEvtCameraQueryRec query = {&position, &lookAt, &fov};
  GameEvtSend<GameEvtCameraQuery>(&query);
  EXPECT_EQ(position.x, 1);
  EXPECT_EQ(position.z, 3);
  EXPECT_EQ(lookAt.y, 5);
  EXPECT_EQ(fov, 0.75f);

  // Kept, the targets are the kept record's own.
  GameEvtKept kept;
  ASSERT_TRUE(GameEvtKeep(GameEvtCameraQuery::kNumber, reinterpret_cast<uintptr_t>(&query), &kept));
  position = {0, 0, 0};
  const GameEvtCameraQueryRec* rec = kept.RecordAs<GameEvtCameraQuery>();
  ASSERT_NE(rec, nullptr);
  EXPECT_NE(rec->position, &position);
  EXPECT_EQ(rec->position->y, 2);
  EXPECT_EQ(kept.RecordAs<GameEvtCinematicFade>(), nullptr);
}

}  // namespace
