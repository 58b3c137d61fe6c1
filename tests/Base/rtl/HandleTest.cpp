/*
 * Checks the handle calls from a single thread: key packing, lookup by key, misuse, duplication
 * and the reuse of pool records. A test typically wraps a Counted object in one or more records,
 * closes them and reads from the counter when the object died. The pool is shared by the whole
 * process, so tests that depend on its state either bring it to a known point or skip. Handles
 * left open by one test would change what a later one sees.
 */
#include "Base/rtl/HandleApi.h"

#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The counter belongs to the test and must outlive the last handle to the object.
struct Counted : CHandleObject {
  explicit Counted(std::atomic<int>* destroyed) : destroyed(destroyed) {}
  ~Counted() override { ++*destroyed; }
  std::atomic<int>* destroyed;
};

constexpr uint32_t kFile = HandleKey("file");
constexpr uint32_t kTexture = HandleKey("grtx");

TEST(Handle, AccessKeysPackFirstCharacterHighest) {
  static_assert(HandleKey("file") == 0x66696C65);
  // Three characters leave the top byte zero, whereas the trailing space of "mdl " counts as 0x20.
  static_assert(HandleKey("cmd") == 0x00636D64);
  static_assert(HandleKey("mdl ") == 0x6D646C20);
}

TEST(Handle, LookupChecksTheKey) {
  std::atomic<int> destroyed{0};
  auto* file = new Counted(&destroyed);
  auto* profile = new Counted(&destroyed);
  HandleRec* hFile = HandleCreate(file, "HFile", kFile);
  HandleRec* hProfile = HandleCreate(profile, "HProfile", 0);

  EXPECT_EQ(HandleGetObject(hFile, kFile), file);
  EXPECT_EQ(HandleGetObject(hProfile, kFile), profile) << "a record without key accepts any key";
  EXPECT_EQ(HandleGetObject(nullptr, kFile), nullptr);
  // The message names the requested key first, then the record's. The expected text stops before
  // the object's address, which differs between runs.
  EXPECT_XQ_ASSERT(HandleGetObject(hFile, kTexture),
                   "accessKey (0x67727478) != rec->accessKey (0x66696c65),  recObject (0x");

  HandleClose(hFile);
  HandleClose(hProfile);
  EXPECT_EQ(destroyed, 2);
}

TEST(Handle, ClosedHandleIsCaught) {
  std::atomic<int> destroyed{0};
  HandleRec* h = HandleCreate(new Counted(&destroyed), "HFile", kFile);
  HandleClose(h);
  EXPECT_EQ(destroyed, 1);
  // No handle is created after the close, so the record cannot have been given out again and these
  // calls meet it closed.
  EXPECT_XQ_ASSERT(HandleClose(h), "closed twice");
  EXPECT_XQ_ASSERT(HandleGetObject(h, kFile), "closed");
  EXPECT_XQ_ASSERT(HandleDuplicate(h), "closed");
}

TEST(Handle, MisuseIsProgrammingError) {
  EXPECT_XQ_ASSERT(HandleCreate(nullptr, "HFile", kFile), "object");
  EXPECT_XQ_ASSERT(HandleClose(nullptr), "handle");
  EXPECT_XQ_ASSERT(HandleDuplicate(nullptr), "handle");
  HandleCloseSafe(nullptr);  // nothing

  std::atomic<int> destroyed{0};
  auto* obj = new Counted(&destroyed);
  // No handle was made for this object, so its count is zero. Release must fail without destroying
  // it, as the test still deletes it below.
  EXPECT_XQ_ASSERT(obj->Release(), "no reference");
  delete obj;
}

TEST(Handle, NewRecordIsNotTheOneJustClosed) {
  std::atomic<int> destroyed{0};
  auto* obj = new Counted(&destroyed);
  // Holds a reference to obj until the end, so closing the other handles does not destroy it.
  HandleRec* keep = HandleCreate(obj, "HFile", kFile);
  // Whatever earlier tests left in the pool: hold handles until the records
  // new handles come from outnumber the creations below.
  std::vector<HandleRec*> held;
  // The comma expression refreshes the counts before it tests next. The loop ends at 102 or more,
  // above the 101 creations that follow: closed and the 100 fresh ones.
  for (uint32_t next = 0, recent = 0; HandleTestGetFreeCounts(&next, &recent), next <= 101;) {
    held.push_back(HandleCreate(obj, "HFile", kFile));
  }
  HandleRec* closed = HandleCreate(obj, "HFile", kFile);
  HandleClose(closed);
  for (HandleRec* h : held) HandleClose(h);
  for (int i = 0; i < 100; ++i) {
    HandleRec* fresh = HandleCreate(obj, "HFile", kFile);
    EXPECT_NE(fresh, closed) << "after " << i << " creations";
    HandleClose(fresh);
  }
  HandleClose(keep);
  EXPECT_EQ(destroyed, 1);
}

TEST(Handle, DuplicatesShareTheObject) {
  // Static, because the callbacks below capture nothing and can reach only static storage. They
  // are cleared for the case that the test runs again in the same process.
  static std::vector<std::pair<HandleRec*, HandleRec*>> duplicated;
  static std::vector<HandleRec*> closed;
  duplicated.clear();
  closed.clear();
  std::atomic<int> destroyed{0};
  auto* obj = new Counted(&destroyed);
  HandleRec* first = HandleCreate(
      obj, "HSound", HandleKey("asnd"), [](HandleRec* rec) { closed.push_back(rec); },
      [](HandleRec* rec, HandleRec* dup) { duplicated.push_back({rec, dup}); });
  HandleRec* second = HandleDuplicate(first);

  ASSERT_NE(second, first);
  EXPECT_EQ(HandleGetObject(second, HandleKey("asnd")), obj);
  EXPECT_STREQ(second->typeName, "HSound");
  ASSERT_EQ(duplicated.size(), 1u);
  EXPECT_EQ(duplicated[0], std::make_pair(first, second));
  EXPECT_EQ(obj->RefCount(), 2);

  HandleClose(first);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(HandleGetObject(second, HandleKey("asnd")), obj);
  HandleClose(second);
  EXPECT_EQ(destroyed, 1);
  // The close callback runs for each record in the order of closing, not just for the one that
  // destroys the object.
  EXPECT_EQ(closed, (std::vector<HandleRec*>{first, second}));
}

TEST(Handle, ReleaseIfSetClearsTheSlot) {
  std::atomic<int> destroyed{0};
  HandleRec* slot = HandleCreate(new Counted(&destroyed), "HShadow", 0);
  HandleReleaseIfSet(&slot);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(destroyed, 1);
  HandleReleaseIfSet(&slot);  // empty: nothing
}

TEST(Handle, PoolGrowsByChunksAndKeepsThem) {
  uint32_t chunks, live;
  HandleTestGetPool(&chunks, &live);
  if (chunks || live) GTEST_SKIP() << "needs a fresh pool (ctest runs each test alone)";

  std::atomic<int> destroyed{0};
  auto* obj = new Counted(&destroyed);
  // Without this extra reference, closing the handles at the end of round 0 would destroy obj
  // while round 1 still needs it.
  obj->AddRef();  // keep it alive across the rounds
  std::vector<HandleRec*> handles;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 256; ++i) handles.push_back(HandleCreate(obj, "HFile", kFile));
    HandleTestGetPool(&chunks, &live);
    // 256 records fill one chunk, so in round 0 the 257th handle opens the second. In round 1 both
    // chunks are there from the start.
    EXPECT_EQ(chunks, round == 0 ? 1u : 2u);
    handles.push_back(HandleCreate(obj, "HFile", kFile));
    HandleTestGetPool(&chunks, &live);
    EXPECT_EQ(chunks, 2u);
    EXPECT_EQ(live, 257u);
    for (HandleRec* h : handles) HandleClose(h);
    handles.clear();
    HandleTestGetPool(&chunks, &live);
    EXPECT_EQ(live, 0u);
    // The chunks stay, so the second round allocates none.
    EXPECT_EQ(chunks, 2u);
  }
  obj->Release();
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
