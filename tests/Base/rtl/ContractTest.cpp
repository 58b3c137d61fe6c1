// The small shared helpers other modules call by name: owned string fields,
// the file-id cache entry, keys without a name, two-word keys and getters.
#include "Base/rtl/ContainerAliasApi.h"
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/RtlHelpersApi.h"
#include "Base/rtl/TokenApi.h"

#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Gives null a text of its own, so a cleared field and a field holding an empty string compare as
// different.
std::u16string Text(const wchar* s) { return s ? std::u16string(s) : u"<null>"; }

TEST(RtlContract, StrFieldSetReplacesFreesAndClears) {
  wchar* field = nullptr;
  struct Step {
    const wchar* text;  // null: clear; kSelf: the field's own string
    const char16_t* want;
  };
  // Only a marker, recognised by its address; its letters are never stored in the field.
  static const wchar kSelf[] = u"self";
  const Step steps[] = {
      {u"first", u"first"}, {u"second, longer", u"second, longer"}, {kSelf, u"second, longer"},
      {nullptr, u"<null>"}, {nullptr, u"<null>"}, {u"", u""},
  };
  for (const Step& s : steps) {
    const wchar* before = field;
    // With the field as its own source, freeing first would copy from freed memory. Old and new
    // string exist together for a moment, so their addresses must differ.
    StrFieldSet(&field, s.text == kSelf ? field : s.text);
    EXPECT_EQ(Text(field), s.want);
    if (s.text && s.text != kSelf) {
      EXPECT_NE(field, s.text) << "a copy, not the caller's text";
    }
    if (s.text == kSelf) {
      EXPECT_NE(field, before) << "the old string was freed after the copy";
    }
  }
  StrFieldSet(&field, nullptr);
  EXPECT_EQ(field, nullptr);
}

// Adds one to the caller's counter when destroyed, which makes the closing of its handle visible;
// the counter must outlive the object.
struct Counted : CHandleObject {
  explicit Counted(int* destroyed) : destroyed(destroyed) {}
  ~Counted() override { ++*destroyed; }
  int* destroyed;
};

TEST(RtlContract, HandleListEntryDestroyClosesAndLeavesTheTable) {
  Hash<HandleListEntry> table(HANDLE_LIST_ENTRY_LINK);
  HandleListEntry entries[3];
  for (uint32_t i = 0; i < 3; ++i) {
    HandleListEntryInit(&entries[i], 1000 + i);
    EXPECT_EQ(entries[i].handle, nullptr);
    EXPECT_EQ(entries[i].loaded, 0);
    EXPECT_FALSE(ListLinkIsLinked(&entries[i].link.all));
    // Filed under the hash of its key, which the Find calls below repeat along with a test of the
    // key itself.
    table.Add(&entries[i], HashDword(entries[i].key));
  }
  int destroyed = 0;
  // The entry holds the only handle to this object, so closing it brings the counter to 1.
  entries[1].handle = HandleCreate(new Counted(&destroyed), "HFile", HandleKey("file"));

  HandleListEntryDestroy(&entries[1], &table);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(entries[1].handle, nullptr);
  EXPECT_EQ(table.Count(), 2u);
  EXPECT_EQ(table.Find(HashDword(1001), [](const HandleListEntry& e) { return e.key == 1001; }), nullptr);
  EXPECT_EQ(table.Find(HashDword(1002), [](const HandleListEntry& e) { return e.key == 1002; }),
            &entries[2]);

  // Emptying the table the way a cache clear does: destroy the first until none is left.
  while (HandleListEntry* e = table.First()) HandleListEntryDestroy(e, &table);
  EXPECT_EQ(table.Count(), 0u);

  HandleListEntry loose;
  HandleListEntryInit(&loose, 7);
  HandleListEntryDestroy(&loose, nullptr);  // in no table: nothing to unlink
  HandleListEntryInit(&loose, 8);
  table.Add(&loose, HashDword(8));
  EXPECT_XQ_ASSERT(HandleListEntryDestroy(&loose, nullptr), "entry is in a table that was not given");
  // loose is declared after the table and so is destroyed before it; it has to leave the table
  // first.
  table.Remove(&loose);
}

TEST(RtlContract, NodeInTwoListsLeavesBoth) {
  struct Node {
    int id;
    ListLink byAge;
    ListLink byName;
  };
  // The nodes outlive the lists, whose destructors unlink what they still hold.
  Node nodes[3] = {{0, {}, {}}, {1, {}, {}}, {2, {}, {}}};
  List<Node> byAge(LIST_LINK_OFFSET(Node, byAge)), byName(LIST_LINK_OFFSET(Node, byName));
  for (Node& n : nodes) {
    ListLinkPairInit(&n.byAge, &n.byName);
    // Adding at the tail gives 0, 1, 2 by age; adding at the head gives 2, 1, 0 by name. With node
    // 1 gone, 0 is followed by 2 in the first list and 2 by 0 in the second.
    byAge.AddTail(&n);
    byName.AddHead(&n);
  }
  ListLinkPairUnlink(&nodes[1].byAge, &nodes[1].byName);
  EXPECT_FALSE(ListLinkIsLinked(&nodes[1].byAge));
  EXPECT_FALSE(ListLinkIsLinked(&nodes[1].byName));
  EXPECT_EQ(byAge.Next(&nodes[0]), &nodes[2]);
  EXPECT_EQ(byName.Next(&nodes[2]), &nodes[0]);
  ListLinkPairUnlink(&nodes[1].byAge, &nodes[1].byName);  // again: nothing
  EXPECT_EQ(byAge.Last(), &nodes[2]);
}

TEST(RtlContract, KeyWithoutANameReadsAsEmpty) {
  // Raw, aligned storage in which TokenKeyInit builds the key; no destructor runs for it on its
  // own, hence the explicit call at the end.
  alignas(TokenKey) unsigned char storage[sizeof(TokenKey)];
  TokenKey* key = TokenKeyInit(storage);
  EXPECT_EQ(Text(key->Name()), u"");
  EXPECT_TRUE(TokenKeyEquals(*key, u""));
  EXPECT_FALSE(TokenKeyEquals(*key, u"a"));
  key->~TokenKey();
}

TEST(RtlContract, FoldedHelpers) {
  // The swapped pair {2, 1} guards against a comparison that ignores order.
  const struct {
    KeyPair a, b;
    bool equal;
  } pairs[] = {{{1, 2}, {1, 2}, true}, {{1, 2}, {1, 3}, false}, {{1, 2}, {0, 2}, false},
               {{1, 2}, {2, 1}, false}};
  for (const auto& c : pairs) {
    EXPECT_EQ(KeyPairEqual(c.a, c.b), c.equal);
    EXPECT_EQ(PairKeyEqual(c.a, c.b), c.equal);
  }

  int a = 1, b = 2;
  struct Rec {
    int* first;
    int* second;
  } rec{&a, &b};
  int* out = nullptr;
  EXPECT_EQ(PtrFirstGetOut(&rec, &out), &a);
  EXPECT_EQ(out, &a);
  EXPECT_EQ(PtrFieldGetOut(&rec, &Rec::second, &out), &b);
  EXPECT_EQ(out, &b);
  // The out pointer is optional: with null the field's value is still returned.
  EXPECT_EQ(PtrFieldGetOut(&rec, &Rec::second, static_cast<int**>(nullptr)), &b);

  // All bits but the lowest are set, so a helper that looked at any other bit would fail here.
  EXPECT_EQ(FlagTestBit0(0xFFFFFFFEu), 0u);
  EXPECT_EQ(FlagTestBit0(3u), 1u);

  ViewPoint point{};
  ViewSetPoint(&point, 1024, -7);
  EXPECT_EQ(point.x, 1024);
  EXPECT_EQ(point.y, -7);

  // The empty procedures fill callback slots of any shape.
  void (*trace)(const wchar*, int) = NoOp;
  void (*slot)() = NoOpB;
  trace(u"printed nowhere", 3);
  slot();
}

}  // namespace
