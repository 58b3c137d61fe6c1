// The friends list: its table, its local requests and the connection events
// it applies, with the game events the windows hear. Events go straight to the
// handler as the context would deliver them (a posted body and its record).
#include "Client/Chat/CommCliApi.h"
#include "Client/Chat/FriendInternal.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Text/TextApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "support/TestAssert.h"
#include "support/worldstate/WsKit.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace friend_test {

// Building a string from a null pointer is undefined, so null becomes a visible word that a failed
// comparison can print.
std::u16string Words(const wchar* s) { return s ? std::u16string(s) : std::u16string(u"<null>"); }

// Wraps the array so that a key can be returned and passed by value.
struct KeyBytes {
  uint8_t bytes[16];
};
// Sixteen bytes counting up from `first`: KeyOf(1) is 1 to 16 and KeyOf(2) is 2 to 17, so the keys
// of two different calls differ in every byte.
KeyBytes KeyOf(uint8_t first) {
  KeyBytes k{};
  for (int i = 0; i < 16; ++i) k.bytes[i] = uint8_t(first + i);
  return k;
}
// Stands for "no key" in the events below: a lookup by it finds nothing, and an event that carries
// it leaves an entry's key alone.
const KeyBytes kNoKey{};

// Copies at most the field's length and clears the rest. A source as long as the field or longer
// leaves no terminator, which the row about cut names relies on. The parameter is a reference to
// the array, so sizeof gives the whole field and not the size of a pointer.
void Names(wchar (&dst)[GC_CHARACTER_NAME_CHARS], const std::u16string& src) {
  memset(dst, 0, sizeof dst);
  memcpy(dst, src.data(), std::min(src.size(), size_t(GC_CHARACTER_NAME_CHARS)) * 2);
}

// Starts the friends list on top of the world kit and feeds it connection events. List, Rename,
// AuxValue and Notice each fill one kind of record and hand it to Post; Heard and Indexes then
// read back what the windows were told and which places are in use.
class FriendTest : public WsKit {
 protected:
  void SetUp() override {
    MsCliStartup();
    WsKit::SetUp();
    FriendStart();
  }
  // The list is stopped while the kit it was started on is still up, the reverse of the order in
  // SetUp.
  void TearDown() override {
    FriendStop();
    WsKit::TearDown();
  }

  // A posted connection event through the context's handlers; `cut` bytes
  // short of the record.
  template <class R>
  void Post(uint32_t code, const R& record, uint32_t cut = 0) {
    // The body comes first and the record directly after it. `cut` is taken off the end of the
    // record and off the size in the body, so the two agree and only the record's own size is
    // wrong. It must not exceed sizeof(R), or the unsigned size wraps.
    std::vector<uint8_t> data(sizeof(EvtPostBody) + sizeof(R) - cut);
    const EvtPostBody body{code, 0, uint32_t(sizeof(R) - cut)};
    memcpy(data.data(), &body, sizeof body);
    memcpy(data.data() + sizeof body, &record, sizeof(R) - cut);
    EventBytes(EVT_POSTED, data);
  }
  // Sends the answer to a list request. A `result` other than 0 is a refusal, and `kind` travels
  // in the record's value field. Here nameA is the character name and nameB the name; Notice fills
  // the two the other way round.
  void List(uint32_t result, uint32_t kind, const KeyBytes& key, const std::u16string& characterName,
                   const std::u16string& name) {
    GcFriendRecord r{};
    r.result = result;
    r.value = kind;
    memcpy(r.identity, key.bytes, 16);
    Names(r.nameA, characterName);
    Names(r.nameB, name);
    Post(GC_EVENT_FRIEND_LIST, r);
  }
  // The entry is found by its key, as the record has room only for the new name.
  void Rename(uint32_t result, const KeyBytes& key, const std::u16string& name) {
    GcFriendNameRecord r{};
    r.result = result;
    memcpy(r.identity, key.bytes, 16);
    Names(r.name, name);
    Post(GC_EVENT_FRIEND_NAME, r);
  }
  // This record carries no key, so the entry is found by name.
  void AuxValue(const std::u16string& name, uint32_t value) {
    GcPresenceRecord r{};
    Names(r.name, name);
    r.value = value;
    Post(GC_EVENT_PRESENCE_ON, r);
  }
  // The name goes in nameA and the character name in nameB, the opposite of List. Swapping them
  // would look up the entry by the wrong name.
  void Notice(const KeyBytes& key, const std::u16string& name, const std::u16string& characterName,
                     uint32_t status) {
    GcFriendNoticeRecord r{};
    memcpy(r.identity, key.bytes, 16);
    Names(r.nameA, name);
    Names(r.nameB, characterName);
    r.value = status;
    Post(GC_EVENT_FRIEND_NOTICE, r);
  }

  // The friend events heard since the last call, by number.
  std::vector<uint32_t> Heard() {
    // Taking the events empties the whole store, the ones outside the friend range included. A
    // test that wants to look into a record must therefore do so before it calls this. The range
    // check needs the friend events to be numbered in one run from Added to Changed.
    std::vector<uint32_t> numbers;
    for (const GameEvtKept& e : events.Take())
      if (e.Number() >= GameEvtFriendAdded::kNumber && e.Number() <= GameEvtFriendChanged::kNumber)
        numbers.push_back(e.Number());
    return numbers;
  }
  // Walks the table with a cursor that starts at 0, until FriendNext returns null. Freed places do
  // not show up in the result.
  std::vector<uint32_t> Indexes() {
    std::vector<uint32_t> indexes;
    uint32_t cursor = 0;
    while (const FriendEntry* e = FriendNext(&cursor)) indexes.push_back(e->index);
    return indexes;
  }
};

constexpr uint32_t kAdded = GameEvtFriendAdded::kNumber, kRefused = GameEvtFriendRefused::kNumber,
                   kRemoved = GameEvtFriendRemoved::kNumber, kRenamed = GameEvtFriendRenamed::kNumber,
                   kChanged = GameEvtFriendChanged::kNumber;

TEST_F(FriendTest, LocalEntriesTakeFreedPlacesAndAnAddOfAKnownNameReturnsIt) {
  // Null means that a new entry was made; an entry comes back only when the name was already
  // known.
  EXPECT_EQ(FriendAdd(u"CharA", u"A", FRIEND_KIND_LOCAL_A), nullptr);
  EXPECT_EQ(FriendAdd(u"CharB", u"B", FRIEND_KIND_LOCAL_B), nullptr);
  EXPECT_EQ(FriendAdd(u"CharC", u"C", FRIEND_KIND_LOCAL_B), nullptr);
  EXPECT_EQ(Indexes(), (std::vector<uint32_t>{1, 2, 3}));
  const auto added = events.Of<GameEvtFriendAdded>();
  ASSERT_EQ(added.size(), 3u);
  // The second of the three events, so it describes B in place 2. A local add starts with status
  // 1, while a friend added by the server starts as unknown.
  const GameEvtFriendAddedRec* rec = added[1]->RecordAs<GameEvtFriendAdded>();
  EXPECT_EQ(rec->index, 2u);
  EXPECT_EQ(rec->kind, FRIEND_KIND_LOCAL_B);
  EXPECT_EQ(rec->status, 1u);
  EXPECT_EQ(Words(rec->name), u"B");
  EXPECT_EQ(Words(rec->characterName), u"CharB");
  // Drops the three add events, so that the empty list expected further down speaks for the
  // repeated add alone.
  Heard();

  // A kind-3 add of a name held by a kind-4 entry returns that entry.
  const FriendEntry* b = FriendAdd(u"Other", u"B", FRIEND_KIND_LOCAL_A);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->index, 2u);
  EXPECT_EQ(b->kind, FRIEND_KIND_LOCAL_B);
  EXPECT_EQ(Words(b->characterName), u"CharB");
  // The kind and the character name passed with the repeated add are both ignored: no entry moved
  // to the other kind and none was added.
  EXPECT_EQ(FriendGetCount(FRIEND_KIND_LOCAL_A), 1u);
  EXPECT_EQ(FriendGetCount(FRIEND_KIND_LOCAL_B), 2u);
  EXPECT_EQ(Heard(), std::vector<uint32_t>{});

  FriendRemove(2);
  EXPECT_EQ(Heard(), std::vector<uint32_t>{kRemoved});
  EXPECT_EQ(FriendFindByName(u"B"), nullptr);
  EXPECT_EQ(FriendFindByCharacterName(u"CharB"), nullptr);
  // B's place 2 is free while 1 and 3 are in use, so D goes to 2 and not to a new place 4.
  FriendAdd(u"CharD", u"D", FRIEND_KIND_LOCAL_A);
  EXPECT_EQ(FriendFindByName(u"D")->index, 2u) << "the freed place is taken again";
  FriendRemove(3);
  FriendRemove(1);
  FriendAdd(u"CharE", u"E", FRIEND_KIND_LOCAL_A);
  EXPECT_EQ(FriendFindByName(u"E")->index, 1u) << "the place freed last comes first";
  // E is in place 1 and D in place 2; place 3 is still free and is passed over.
  EXPECT_EQ(Indexes(), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(FriendGetCount(FRIEND_KIND_LOCAL_A) + FriendGetCount(FRIEND_KIND_LOCAL_B), 2u);

  FriendClear();
  EXPECT_EQ(Indexes(), std::vector<uint32_t>{});
  for (uint32_t kind = 0; kind < FRIEND_KIND_COUNT; ++kind) EXPECT_EQ(FriendGetCount(kind), 0u);
}

TEST_F(FriendTest, LookupsCompareWholeNamesAndKeys) {
  List(0, FRIEND_KIND_FRIEND, KeyOf(1), u"Ann Char", u"Ann");
  List(0, FRIEND_KIND_IGNORE, kNoKey, u"", u"Bob");
  // Fetched after both adds and compared by address below, so a row passes only if the lookup
  // returns this very entry and not one that looks the same.
  const FriendEntry* ann = FriendFindByName(u"Ann");
  ASSERT_NE(ann, nullptr);
  // The lookups run while the table is being built, before any later event; the loop only compares
  // the pointers.
  const struct {
    const char* what;
    const FriendEntry* got;
    const FriendEntry* expected;
  } kCases[] = {
      {"name", FriendFindByName(u"Ann"), ann},
      {"name in another case", FriendFindByName(u"ann"), nullptr},
      {"a prefix of the name", FriendFindByName(u"An"), nullptr},
      {"character name", FriendFindByCharacterName(u"Ann Char"), ann},
      {"name as character name", FriendFindByCharacterName(u"Ann"), nullptr},
      {"key", FriendFindByKey(KeyOf(1).bytes), ann},
      {"another key", FriendFindByKey(KeyOf(2).bytes), nullptr},
      {"the zero key of the keyless entry", FriendFindByKey(kNoKey.bytes), nullptr},
      {"a name longer than any entry's", FriendFindByName(u"Ann and twenty more letters"), nullptr},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.got, c.expected) << c.what;
  // Only ignore entries by character name: Bob's is his name, as none came.
  EXPECT_TRUE(FriendIsIgnored(u"Bob"));
  // Ann is in the table as a friend, which is not enough: only entries of the ignore kind count.
  EXPECT_FALSE(FriendIsIgnored(u"Ann Char"));
  EXPECT_FALSE(FriendIsIgnored(u"Ann"));
  EXPECT_FALSE(FriendIsIgnored(u"Cy"));
  // Moves Ann to the ignore list. The event has no character name, so she keeps "Ann Char", and
  // that is the name by which she is now ignored.
  List(0, FRIEND_KIND_IGNORE, kNoKey, u"", u"Ann");
  EXPECT_TRUE(FriendIsIgnored(u"Ann Char"));
}

TEST_F(FriendTest, StatusIsUnknownAfterStopAndClear) {
  EXPECT_EQ(FriendGetStatus(), FRIEND_STATUS_UNKNOWN);
  FriendSetStatus(2);
  EXPECT_EQ(FriendGetStatus(), 2u);
  FriendStop();
  EXPECT_EQ(FriendGetStatus(), FRIEND_STATUS_UNKNOWN);
  // Started again so that the second half tests FriendClear on a running list, without help from
  // the stop above.
  FriendStart();
  FriendSetStatus(3);
  FriendClear();
  EXPECT_EQ(FriendGetStatus(), FRIEND_STATUS_UNKNOWN);
}

TEST_F(FriendTest, EventsApplyOnceBetweenStartAndStop) {
  // A second start on top of the one in SetUp. If it registered the handlers again, the lists
  // below would be heard twice.
  FriendStart();
  List(0, FRIEND_KIND_FRIEND, KeyOf(1), u"", u"Ann");
  List(23, FRIEND_KIND_FRIEND, kNoKey, u"", u"Bob");
  EXPECT_EQ(Heard(), (std::vector<uint32_t>{kAdded, kRefused})) << "a second start takes each event once";
  // One stop is enough after the two starts: the next event is neither heard nor applied.
  FriendStop();
  List(0, FRIEND_KIND_FRIEND, KeyOf(2), u"", u"Cy");
  EXPECT_EQ(Heard(), std::vector<uint32_t>{});
  EXPECT_EQ(FriendFindByName(u"Cy"), nullptr);
  FriendStart();
  EXPECT_EQ(FriendFindByName(u"Ann"), nullptr) << "the start cleared the table";
}

// A server that adds without end cannot fill memory; updates still apply.
TEST_F(FriendTest, ServerAddsStopAtTheCap) {
  // Each name is 'n' and one unit counted up from 0x4E00. The names must differ, because an event
  // for a known name updates its entry and would not fill the table.
  for (uint32_t i = 0; i < FRIEND_SERVER_ENTRIES_MAX; ++i)
    List(0, FRIEND_KIND_FRIEND, kNoKey, u"", u"n" + std::u16string(1, char16_t(0x4E00 + i)));
  EXPECT_EQ(FriendGetTotal(), FRIEND_SERVER_ENTRIES_MAX);
  // Drops the events of the filling, so that the check after the update sees only that one.
  events.Take();
  List(0, FRIEND_KIND_FRIEND, kNoKey, u"", u"over");
  EXPECT_EQ(FriendFindByName(u"over"), nullptr);
  EXPECT_TRUE(log.Has("an add is dropped"));
  // The name of the first entry added. Moving it to the ignore list needs no new place, so the
  // full table does not stand in the way.
  List(0, FRIEND_KIND_IGNORE, kNoKey, u"", u"n" + std::u16string(1, char16_t(0x4E00)));
  EXPECT_EQ(Heard(), std::vector<uint32_t>{kChanged});
  EXPECT_EQ(FriendGetCount(FRIEND_KIND_IGNORE), 1u);
}

// A change by key completes with the request's own record, whose name the
// server may leave empty: it adds no nameless entry and changes none.
TEST_F(FriendTest, AListChangeWithoutANameChangesNothing) {
  List(0, FRIEND_KIND_FRIEND, KeyOf(1), u"Pal", u"Pal");
  events.Take();
  // The key and the character name both belong to Pal, but a list event finds its entry by name,
  // and here the name is empty. Matching by key instead would move him to the ignore list.
  List(0, FRIEND_KIND_IGNORE, KeyOf(1), u"Pal", u"");
  EXPECT_EQ(FriendGetTotal(), 1u);
  EXPECT_EQ(FriendFindByName(u"Pal")->kind, FRIEND_KIND_FRIEND);
  EXPECT_EQ(Heard(), std::vector<uint32_t>{});
}

TEST_F(FriendTest, CallersBreakingThePreconditionsStop) {
  // Place 1 is used and then freed, so the "freed place" row passes an index that was once valid,
  // unlike 0 and 7.
  FriendAdd(u"CharA", u"A", FRIEND_KIND_LOCAL_A);
  FriendRemove(1);
  // The calls are stored as functions, so each one runs inside EXPECT_XQ_ASSERT and not while the
  // table is built. `says` is a piece of the expected assert text.
  const struct {
    const char* what;
    std::function<void()> call;
    const char* says;
  } kCases[] = {
      {"empty name", [&] { FriendAdd(u"Char", u"", FRIEND_KIND_LOCAL_A); }, "empty name"},
      {"empty character name", [&] { FriendAdd(u"", u"N", FRIEND_KIND_FRIEND); }, "empty name"},
      {"kind above 4", [&] { FriendAdd(u"C", u"N", 5); }, "kind"},
      {"place 0", [&] { FriendGetByIndex(0); }, "no entry"},
      {"a freed place", [&] { FriendRemove(1); }, "no entry"},
      {"past the table", [&] { FriendMove(7, 1); }, "no entry"},
      {"status above 3", [&] { FriendSetStatus(4); }, "status"},
      {"count of kind 5", [&] { FriendGetCount(5); }, "kind"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_XQ_ASSERT(c.call(), c.says);
  }
}

// Each row starts from two server entries (Fay, a friend with key 1 and the
// status 2; Gil, on the ignore list without a key) and applies one event.
TEST_F(FriendTest, ConnectionEventsUpdateTheTableAndTellTheWindows) {
  // One event and what must follow from it. `heard` lists the friend events in the order they are
  // sent; `check` runs afterwards and may still read the records of those events.
  struct Row {
    const char* what;
    std::function<void()> event;
    std::vector<uint32_t> heard;
    std::function<void()> check;
  };
  // Looks the entry up afresh on each call, since an event may have removed or renamed it; it then
  // returns null.
  auto fay = [&] { return FriendFindByName(u"Fay"); };
  const std::vector<Row> rows = {
      {"38 refused: its text on channel 7",
       [&] { List(36, FRIEND_KIND_FRIEND, kNoKey, u"", u"Zed"); },
       {kRefused},
       [&] {
         const auto posted = events.Of<GameEvtCommText>();
         // Exactly one line of text is posted, and it names the refused Zed, who must not appear
         // in the table either.
         ASSERT_EQ(posted.size(), 1u);
         const GameEvtCommTextRec* rec = posted[0]->RecordAs<GameEvtCommText>();
         EXPECT_EQ(rec->channel, COMM_CHANNEL_FRIEND_RESULT);
         EXPECT_EQ(Words(rec->text), std::u16string(TextFormatId(499, 7, u"Zed", 0)));
         EXPECT_EQ(FriendFindByName(u"Zed"), nullptr);
       }},
      {"38 refused with a code that has no text: still heard",
       [&] { List(99, FRIEND_KIND_IGNORE, kNoKey, u"", u"Zed"); },
       {kRefused},
       [&] { EXPECT_EQ(events.Of<GameEvtCommText>().size(), 1u); }},
      {"38 adds a friend with its key",
       [&] { List(0, FRIEND_KIND_FRIEND, KeyOf(5), u"Hal Char", u"Hal"); },
       {kAdded},
       [&] {
         const FriendEntry* e = FriendFindByKey(KeyOf(5).bytes);
         ASSERT_NE(e, nullptr);
         EXPECT_EQ(Words(e->name), u"Hal");
         EXPECT_EQ(Words(e->characterName), u"Hal Char");
         EXPECT_EQ(e->kind, FRIEND_KIND_FRIEND);
         // The list event carries no status, so a new friend stays unknown until a notice (44)
         // brings one.
         EXPECT_EQ(e->status, FRIEND_STATUS_UNKNOWN);
         // Fay has place 1 and Gil place 2, so the next new entry gets 3.
         EXPECT_EQ(e->index, 3u);
         EXPECT_EQ(FriendGetCount(FRIEND_KIND_FRIEND), 2u);
       }},
      {"38 adds an ignore entry",
       [&] { List(0, FRIEND_KIND_IGNORE, KeyOf(6), u"Ivo Char", u"Ivo"); },
       {kAdded},
       [&] {
         EXPECT_TRUE(FriendIsIgnored(u"Ivo Char"));
         EXPECT_EQ(FriendGetCount(FRIEND_KIND_IGNORE), 2u);
       }},
      {"38 of kind 0, 3 or 7 for an unknown name",
       [&] {
         // Only the friend and ignore kinds create an entry. The other three are passed over
         // without an event, which is why the list of heard events is empty.
         for (uint32_t kind : {0u, 3u, 7u}) List(0, kind, KeyOf(7), u"", u"Zed");
       },
       {},
       [&] { EXPECT_EQ(FriendFindByName(u"Zed"), nullptr); }},
      {"38 moves an entry to kind 0: removed",
       [&] { List(0, FRIEND_KIND_NONE, kNoKey, u"", u"Fay"); },
       {kRemoved},
       [&] {
         EXPECT_EQ(fay(), nullptr);
         // The event's value is the freed place, 1 for Fay. The entry is gone by then, so the
         // number is all a window has to go by.
         EXPECT_EQ(events.Of<GameEvtFriendRemoved>()[0]->Value(), 1u);
         EXPECT_EQ(FriendGetCount(FRIEND_KIND_FRIEND), 0u);
         EXPECT_EQ(FriendFindByKey(KeyOf(1).bytes), nullptr);
       }},
      {"38 moves an entry to kind 2; an empty character name keeps the entry's",
       [&] { List(0, FRIEND_KIND_IGNORE, kNoKey, u"", u"Fay"); },
       {kChanged},
       [&] {
         EXPECT_EQ(fay()->kind, FRIEND_KIND_IGNORE);
         EXPECT_EQ(Words(fay()->characterName), u"Fay Char");
         EXPECT_EQ(FriendFindByKey(KeyOf(1).bytes), fay()) << "a zero key keeps the entry's";
         EXPECT_EQ(FriendGetCount(FRIEND_KIND_FRIEND), 0u);
         EXPECT_EQ(FriendGetCount(FRIEND_KIND_IGNORE), 2u);
         // The record holds the values from before the change, while the entry already has the new
         // ones: the old kind is friend, and the old status is the 2 set by the notice in the loop
         // below.
         const GameEvtFriendChangedRec* rec = events.Of<GameEvtFriendChanged>()[0]->RecordAs<GameEvtFriendChanged>();
         EXPECT_EQ(rec->index, 1u);
         EXPECT_EQ(rec->oldKind, FRIEND_KIND_FRIEND);
         EXPECT_EQ(rec->oldStatus, 2u);
       }},
      {"38 of a kind above 2 for an entry: no kind change, new character name and key",
       [&] { List(0, 9, KeyOf(8), u"Fay New", u"Fay"); },
       {kChanged},
       [&] {
         // Kind 9 leaves the kind as it was, but the rest of the event still applies. The old
         // character name and the old key must stop finding the entry, or two keys would lead to
         // Fay.
         EXPECT_EQ(fay()->kind, FRIEND_KIND_FRIEND);
         EXPECT_EQ(FriendFindByCharacterName(u"Fay New"), fay());
         EXPECT_EQ(FriendFindByCharacterName(u"Fay Char"), nullptr);
         EXPECT_EQ(FriendFindByKey(KeyOf(8).bytes), fay());
         EXPECT_EQ(FriendFindByKey(KeyOf(1).bytes), nullptr);
       }},
      {"39 renames the entry of the key",
       [&] { Rename(0, KeyOf(1), u"Faye"); },
       {kChanged, kRenamed},
       [&] {
         // The entry keeps place 1 under its new name. The windows hear the change of the entry
         // first and the answer to the rename second.
         EXPECT_EQ(fay(), nullptr);
         ASSERT_NE(FriendFindByName(u"Faye"), nullptr);
         EXPECT_EQ(FriendFindByName(u"Faye")->index, 1u);
         const GameEvtFriendRenamedRec* rec = events.Of<GameEvtFriendRenamed>()[0]->RecordAs<GameEvtFriendRenamed>();
         EXPECT_EQ(Words(rec->name), u"Faye");
         EXPECT_EQ(rec->result, 0u);
       }},
      {"39 refused: only the answer",
       [&] { Rename(31, KeyOf(1), u"Faye"); },
       {kRenamed},
       [&] {
         // The refusal passes its code on to the window and leaves the entry's name alone, so no
         // change event is heard.
         EXPECT_NE(fay(), nullptr);
         EXPECT_EQ(events.Of<GameEvtFriendRenamed>()[0]->RecordAs<GameEvtFriendRenamed>()->result, 31u);
       }},
      {"40 sets the auxiliary value",
       [&] {
         AuxValue(u"Fay", 77);
         // No entry is called Zed, so this event is dropped, and the one change heard belongs to
         // Fay.
         AuxValue(u"Zed", 78);
       },
       {kChanged},
       [&] { EXPECT_EQ(fay()->auxValue, 77u); }},
      {"44 sets status, character name and key",
       [&] { Notice(KeyOf(9), u"Fay", u"Fay Other", 3); },
       {kChanged},
       [&] {
         EXPECT_EQ(fay()->status, 3u);
         EXPECT_EQ(Words(fay()->characterName), u"Fay Other");
         EXPECT_EQ(FriendFindByKey(KeyOf(9).bytes), fay());
         // The old status is again the 2 from the setup, while the entry itself already shows 3.
         EXPECT_EQ(events.Of<GameEvtFriendChanged>()[0]->RecordAs<GameEvtFriendChanged>()->oldStatus, 2u);
       }},
      {"44 with status 7 stores 4",
       [&] { Notice(kNoKey, u"Gil", u"", 7); },
       {kChanged},
       [&] {
         // Statuses above 3 are stored as unknown, so 7 from the server does not reach the
         // windows.
         EXPECT_EQ(FriendFindByName(u"Gil")->status, FRIEND_STATUS_UNKNOWN);
         // Gil was added without a character name and took his name for it; the empty one in the
         // notice does not replace that.
         EXPECT_EQ(Words(FriendFindByName(u"Gil")->characterName), u"Gil");
       }},
      {"records short of their size and other sub-codes",
       [&] {
         GcFriendRecord r{};
         // Apart from its length this is a valid add of Zed: the result is 0, the kind is friend
         // and a name is given. Only the missing byte keeps him out.
         r.value = FRIEND_KIND_FRIEND;
         Names(r.nameB, u"Zed");
         Post(GC_EVENT_FRIEND_LIST, r, 1);
         GcPresenceRecord p{};
         Names(p.name, u"Fay");
         p.value = 5;
         // Whole and with a known name, but of the other presence code, so its value 5 must not
         // reach Fay.
         Post(GC_EVENT_PRESENCE_OFF, p);
         // The right code this time, but four bytes short, so it is dropped as well and the
         // auxiliary value stays 0.
         Post(GC_EVENT_PRESENCE_ON, p, 4);
       },
       {},
       [&] {
         EXPECT_EQ(FriendFindByName(u"Zed"), nullptr);
         EXPECT_EQ(fay()->auxValue, 0u);
         EXPECT_TRUE(log.Has("short of its record"));
       }},
      {"names without a terminator are cut to the field",
       [&] { List(0, FRIEND_KIND_FRIEND, kNoKey, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ", u"abcdefghijklmnopqrstuvwxyz"); },
       {kAdded},
       [&] {
         // Of the 26 letters sent, 19 remain, a to s, and the lookup needs exactly that cut name.
         // The character name is cut in the same way.
         const FriendEntry* e = FriendFindByName(u"abcdefghijklmnopqrs");
         ASSERT_NE(e, nullptr);
         EXPECT_EQ(Words(e->characterName), u"ABCDEFGHIJKLMNOPQRS");
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Clearing also makes the places start at 1 again, so every row finds Fay in place 1 and Gil
    // in place 2 whatever the row before it did.
    FriendClear();
    FriendSetStatus(0);
    List(0, FRIEND_KIND_FRIEND, KeyOf(1), u"Fay Char", u"Fay");
    // Sets Fay's status to 2 and nothing else: without a key and a character name, the ones from
    // the list event stay.
    Notice(kNoKey, u"Fay", u"", 2);
    List(0, FRIEND_KIND_IGNORE, kNoKey, u"", u"Gil");
    // The setup sends friend events of its own; they are dropped here so that the row's event is
    // heard alone.
    events.Take();
    row.event();
    std::vector<uint32_t> heard;
    // Reads the events without taking them, unlike Heard, because the row's check still looks up
    // their records.
    for (const GameEvtKept& e : events.Events())
      if (e.Number() >= kAdded && e.Number() <= kChanged) heard.push_back(e.Number());
    EXPECT_EQ(heard, row.heard);
    row.check();
  }
}

}  // namespace friend_test
