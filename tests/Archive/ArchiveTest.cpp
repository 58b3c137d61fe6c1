// The archive core on the fake disk: the new archive's bytes, streams, links,
// commits and their deferred reuse of space, free space and the directory.
#include "Archive/ArchiveTestUtil.h"
#include "Base/rtl/LogApi.h"
#include "support/TestAssert.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The new archive, byte for byte.
std::vector<uint8_t> NewArchiveFixture() {
  // Two blocks of 512 bytes: the header's, then the table's. The table holds 16 entries of 24
  // bytes, 384 in all, and zeros pad its block up to 1024.
  std::vector<uint8_t> f(1024, 0);
  // Fields are little-endian. The CRC in bytes 12-15 covers the 12 bytes before it, so the table's
  // offset (512), its size (0x180 = 384) and the flags in byte 28 can change without a new CRC.
  const uint8_t header[32] = {
      0x33, 0x51, 0x42, 0x1A,  0x20, 0x00, 0x00, 0x00,  0x00, 0x02, 0x00, 0x00,  0x35, 0x89, 0x01, 0xF8,
      0x00, 0x02, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00,  0x80, 0x01, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00};
  memcpy(f.data(), header, sizeof(header));
  // These 96 bytes are the four reserved entries, 4 x 24. Entries 4-15 are unused and stay zero
  // from the vector's fill, but the entry count of 16 and the size of 384 include them.
  const uint8_t table[96] = {
      // entry 0: table magic, generation 1, zero, 16 entries, zero
      0x4D, 0x66, 0x74, 0x1A, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      // entry 1: the header, offset 0, 32 bytes, flags 3
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      // entry 2: the empty directory, flags 3
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      // entry 3: the table at 512, 384 bytes, flags 3, the table CRC
      0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x9F, 0x70, 0x86, 0x33};
  // The 512 here must agree with the table offset in the header and with the offset in entry 3.
  // Moving the table means changing all three, and the table's CRC with them.
  memcpy(f.data() + 512, table, sizeof(table));
  return f;
}

// Compares the whole file, padding included, so a change to the layout, the first allocation or
// either CRC fails here.
TEST(ArchiveCreate, NewArchiveMatchesFixtureByteForByte) {
  ArchiveRig rig;
  ASSERT_EQ(rig.Open(true), 0u);
  ASSERT_NE(rig.core, nullptr);
  // Before the creating commit completes, the header says changes are under way.
  EXPECT_EQ(rig.disk.file[28], 1);
  // Runs the creating commit to its end. Its last header write clears byte 28, which the fixture
  // holds as 0.
  rig.RunAll();
  EXPECT_INVARIANTS(rig.core);
  rig.Close();
  EXPECT_EQ(rig.disk.file, NewArchiveFixture());

  // It reopens as an empty archive, also read-only.
  for (bool writable : {false, true}) {
    SCOPED_TRACE(writable);
    ArchiveRig again(NewArchiveFixture());
    again.disk.readOnly = !writable;
    ASSERT_EQ(again.Open(writable), 0u);
    ASSERT_NE(again.core, nullptr);
    // A commit raises the generation as it begins, so a 1 here shows that opening an intact
    // archive, even writable, starts none.
    EXPECT_EQ(ArchiveCheckGeneration(again.core), 1u);
    // The table ends at 512 + 384 = 896, which rounds up to the block boundary at 1024.
    EXPECT_EQ(again.core->space.end, 1024u);
    EXPECT_INVARIANTS(again.core);
  }
}

// The three files are an empty one, one a byte short of the 32-byte header, and one long enough to
// hold a header but with no valid one in it.
TEST(ArchiveCreate, ShortOrForeignFileIsReplacedOnlyWhenWritable) {
  const std::vector<std::vector<uint8_t>> files = {
      {}, std::vector<uint8_t>(31, 0), std::vector<uint8_t>(4096, 0xAB)};
  for (const auto& file : files) {
    SCOPED_TRACE(file.size());
    ArchiveRig readOnly(file);
    readOnly.disk.readOnly = true;
    // Error 0 with a null core means that there is no archive here. A failed read gives a nonzero
    // error instead, so callers have to check both results.
    EXPECT_EQ(readOnly.Open(false), 0u);
    EXPECT_EQ(readOnly.core, nullptr);
    EXPECT_EQ(readOnly.disk.file, file);

    ArchiveRig writable(file);
    ASSERT_EQ(writable.Open(true), 0u);
    ASSERT_NE(writable.core, nullptr);
    writable.RunAll();
    writable.Close();
    // What the new archive uses is exactly the fixture's; the bytes between
    // are whatever the file held.
    std::vector<uint8_t> fixture = NewArchiveFixture();
    // Holds for the 4096-byte file too: it is cut down to the 1024 bytes that the new archive
    // uses.
    ASSERT_EQ(writable.disk.file.size(), fixture.size());
    // Compares bytes 0-31, the header, and 512-895, the table's 384 bytes. The gaps after them are
    // not written, so old 0xAB bytes may remain there.
    EXPECT_TRUE(std::equal(fixture.begin(), fixture.begin() + 32, writable.disk.file.begin()));
    EXPECT_TRUE(std::equal(fixture.begin() + 512, fixture.begin() + 896, writable.disk.file.begin() + 512));
  }
}

// ---- The edge cases that the format's rules make easy to get wrong ----

struct EdgeCase {
  const char* name;
  // Gets an open archive with no commit running and must leave it open, because the caller checks,
  // closes and compares it afterwards. It returns void so that ASSERT macros can be used inside.
  void (*run)(ArchiveRig& rig);
};

// The lambdas have to be without captures, since they convert to the plain function pointer in
// EdgeCase. Whatever a case needs comes through the rig.
const EdgeCase kEdgeCases[] = {
    {"same stream twice: first copy reused only after the next commit completes",
     [](ArchiveRig& rig) {
       // With automatic commits on, the write itself begins a commit, which then advances only as
       // the disk's operations complete.
       uint32_t entry = rig.Write(100, 0, Bytes(1000, 1));
       // The first commit is still running when the stream is written again.
       uint64_t first = rig.core->mft[entry].offset;
       EXPECT_EQ(rig.core->commitState, ARCHIVE_COMMIT_TABLE_WRITTEN);
       // The stream keeps its table entry when it is rewritten; what changes is the extent that
       // the entry points to.
       EXPECT_EQ(rig.Write(100, 0, Bytes(1000, 2)), entry);
       // The running commit's table still names the first copy. Writing over it would leave that
       // table pointing at the wrong bytes after a crash.
       EXPECT_NE(rig.core->mft[entry].offset, first);
       // The running commit completes; the next one (holding the rewrite) begins.
       uint32_t generation = ArchiveCheckGeneration(rig.core);
       while (ArchiveCheckGeneration(rig.core) == generation) ASSERT_TRUE(rig.Step());
       // The first copy was freed after the first commit had begun, and that commit's table refers
       // to it, so completing that commit must not release it.
       EXPECT_FALSE(IsFree(rig.core, first));
       // Only its completion makes the first copy's blocks reusable.
       while (rig.core->commitState != ARCHIVE_COMMIT_IDLE) ASSERT_TRUE(rig.Step());
       EXPECT_TRUE(IsFree(rig.core, first));
       uint64_t end = rig.core->space.end;
       uint32_t other = rig.Write(101, 0, Bytes(1000, 3));
       // 1000 bytes take two blocks, 1024 bytes. Ending at or below the old end shows that the
       // extent came from released space and did not grow the file.
       EXPECT_LE(rig.core->mft[other].offset + 1024, end);
     }},
    {"stream 3 before stream 0: 3 is the head, 0 linked behind it",
     [](ArchiveRig& rig) {
       uint32_t three = rig.Write(7, 3, Bytes(10, 1), 4);
       uint32_t zero = rig.Write(7, 0, Bytes(10, 2));
       uint32_t five = rig.Write(7, 5, Bytes(10, 3));
       // The head is the stream that was written first, whatever its number. Directory slots name
       // the head's entry, so a later stream 0 must not take its place.
       EXPECT_EQ(rig.core->mft[three].flags, MFT_FLAG_USED | MFT_FLAG_HEAD);
       EXPECT_EQ(rig.core->mft[zero].flags, MFT_FLAG_USED);
       // The newest stream goes directly behind the head.
       EXPECT_EQ(rig.core->mft[three].next, five);
       // The chain is now 3, 5, 0: each new stream is put between the head and what followed it.
       // The listing below comes out in that same order.
       EXPECT_EQ(rig.core->mft[five].next, zero);
       EXPECT_EQ(ArchiveLookupStream(rig.core, 7, 0), zero);
       Array<ArchiveFileInfo> rows;
       ArchiveListFiles(rig.core, &rows);
       ASSERT_EQ(rows.Count(), 3u);
       EXPECT_EQ(rows[0].stream, 3);
       EXPECT_EQ(rows[1].stream, 5);
       EXPECT_EQ(rows[2].stream, 0);
       // A row's size is the stored size, the trailer counted once.
       EXPECT_EQ(rows[0].size, 10u);
       EXPECT_EQ(rows[0].offset, rig.core->mft[three].offset);
       EXPECT_EQ(rows[0].minId, 7u);
       EXPECT_EQ(rows[0].maxId, 7u);
     }},
    {"deleting one of two linked ids keeps the file, the second frees it",
     [](ArchiveRig& rig) {
       uint32_t head = rig.Write(10, 0, Bytes(600, 1));
       rig.Write(10, 1, Bytes(20, 2));
       EXPECT_EQ(rig.Link(20, 10), 1);
       uint32_t lo, hi;
       // The range covers the ids that share this file, here 10 and 20, and is the same whichever
       // of them is asked for.
       EXPECT_TRUE(ArchiveIdRange(rig.core, 10, &lo, &hi));
       EXPECT_EQ(lo, 10u);
       EXPECT_EQ(hi, 20u);
       EXPECT_EQ(rig.Delete(10), 1);
       // Both ids name the same head, so deleting 10 removes its directory slot and leaves the
       // chain alone. The streams go when the last id does.
       EXPECT_NE(ArchiveLookupStream(rig.core, 20, 1), 0u);
       EXPECT_NE(ArchiveLookupStream(rig.core, 20, 0), 0u);
       EXPECT_EQ(rig.core->mft[head].flags, MFT_FLAG_USED | MFT_FLAG_HEAD);
       EXPECT_EQ(rig.Delete(20), 1);
       // Deleting an id that is already gone is not an error; it returns 0 and changes nothing.
       EXPECT_EQ(rig.Delete(20), 0);
       EXPECT_FALSE(ArchiveIdRange(rig.core, 20, &lo, &hi));
       // lo held 10 from the earlier call, so the 0 shows that a failed lookup still writes its
       // output.
       EXPECT_EQ(lo, 0u);
       // The chain is gone: its entries are unused (or cut off the table's end).
       EXPECT_TRUE(head >= rig.core->mft.Count() || rig.core->mft[head].flags == 0);
     }},
    {"generation 0xFFFFFFFF is followed by 1",
     [](ArchiveRig& rig) {
       // Set while no commit runs, so the write below begins the commit that steps past the
       // largest value.
       ArchiveMftSetGeneration(rig.core, 0xFFFFFFFF);
       rig.Write(5, 0, Bytes(3, 1));
       // Adding one to 0xFFFFFFFF would wrap to 0; the count skips 0 and goes on at 1.
       EXPECT_EQ(ArchiveCheckGeneration(rig.core), 1u);
       rig.RunAll();
       EXPECT_EQ(ArchiveImageGeneration(ArchiveImageRead(rig.disk.file).mft), 1u);
     }},
    {"a size-0 stream has an entry and no extent",
     [](ArchiveRig& rig) {
       size_t ops = rig.disk.ops.size();
       uint32_t entry = rig.Write(9, 0, {});
       ASSERT_NE(entry, 0u);
       EXPECT_EQ(rig.core->mft[entry].size, 0u);
       EXPECT_EQ(rig.core->mft[entry].offset, 0u);
       // No data write: the next writes are the directory's and the table's.
       for (size_t i = ops; i < rig.disk.ops.size(); ++i) {
         const FakeDiskOp& op = rig.disk.ops[i];
         // Writes at offset 16 are the header's changing part, the table's place and the flags,
         // and may come at any point of the commit.
         if (op.kind == FakeDiskOpKind::Write && op.offset != 16) {
           EXPECT_TRUE(op.offset == rig.core->mft[2].offset || op.offset == rig.core->mft[3].offset);
         }
       }
       uint32_t e, size, trailer;
       EXPECT_TRUE(ArchiveStreamInfo(rig.core, 9, 0, &e, &size, &trailer));
       // The lookup succeeds with size 0, which tells an empty stream from one that does not
       // exist.
       EXPECT_EQ(size, 0u);
     }},
    {"rewriting as size 0 frees the old extent",
     [](ArchiveRig& rig) {
       uint32_t entry = rig.Write(9, 0, Bytes(5000, 1));
       rig.RunAll();
       uint64_t old = rig.core->mft[entry].offset;
       rig.Write(9, 0, {});
       // The commit begun by this rewrite is still running, and until it completes the table on
       // disk refers to the old extent.
       EXPECT_FALSE(IsFree(rig.core, old));
       rig.RunAll();
       // Released space at the very end is cut off by lowering the end and does not enter the free
       // trees, so either outcome counts as freed.
       EXPECT_TRUE(IsFree(rig.core, old) || rig.core->space.end <= old);
     }},
};

TEST(ArchiveEdge, Cases) {
  for (const EdgeCase& c : kEdgeCases) {
    SCOPED_TRACE(c.name);
    ArchiveRig rig;
    CreateSettled(&rig);
    c.run(rig);
    // A failed ASSERT inside a case returns from its lambda only. Without this test the loop would
    // go on with an archive in an unknown state.
    if (HasFatalFailure()) return;
    EXPECT_INVARIANTS(rig.core);
    rig.RunAll();
    EXPECT_INVARIANTS(rig.core);
    // What was committed reopens.
    rig.Close();
    EXPECT_EQ(ArchiveCheckClosed(rig), "");
  }
}

// Space shrinks only from the end, and the delete's own commit places its new directory and table
// while the 100 KiB extent is still held. It therefore takes later commits, which move the table
// down, before the end can fall.
TEST(ArchiveEdge, ClosingAfterDeletingTheLastFileShrinksTheFile) {
  ArchiveRig rig;
  CreateSettled(&rig);
  rig.Write(1, 0, Bytes(100 * 1024, 1));
  rig.RunAll();
  uint64_t big = rig.core->space.end;
  rig.Delete(1);
  rig.RunAll();
  // Two more commits: the one releasing the file's extent, then the one
  // releasing the table that still sat behind it.
  rig.Write(2, 0, Bytes(10, 2));
  rig.RunAll();
  rig.Write(2, 0, Bytes(10, 3));
  rig.RunAll();
  // 8192 bytes are 16 blocks, ample for the header, a small directory, a table and one tiny
  // stream, yet far below the 100 KiB that was deleted.
  EXPECT_LT(rig.core->space.end, 8192u);
  EXPECT_INVARIANTS(rig.core);
  rig.Close();
  EXPECT_LT(rig.disk.file.size(), 8192u);
  EXPECT_LT(rig.disk.file.size(), big);
  EXPECT_EQ(ArchiveCheckClosed(rig), "");
}

// ---- Commits ----

TEST(ArchiveCommitTest, AutoCommitOffAccumulatesAndOnCommitsOnce) {
  ArchiveRig rig;
  CreateSettled(&rig);
  rig.SetAutoCommit(false);
  uint32_t generation = ArchiveCheckGeneration(rig.core);
  rig.Write(1, 0, Bytes(100, 1));
  rig.Write(2, 0, Bytes(100, 2));
  rig.Link(3, 1);
  rig.Delete(2);
  // The link and the delete change memory alone, and the flag goes to the header once, at the
  // first change.
  EXPECT_EQ(rig.disk.Pending(), 3u);  // header flag write and two data writes
  rig.RunAll();
  EXPECT_EQ(ArchiveCheckGeneration(rig.core), generation);
  // On disk: still the old table, flagged as changing.
  EXPECT_EQ(rig.disk.file[28], ARCHIVE_FLAG_CHANGING);
  // Changes are waiting, so switching automatic commits back on begins a commit at once. The four
  // changes raise the generation by one together.
  rig.SetAutoCommit(true);
  EXPECT_EQ(ArchiveCheckGeneration(rig.core), generation + 1);
  rig.RunAll();
  EXPECT_EQ(rig.disk.file[28], 0);
  EXPECT_INVARIANTS(rig.core);
  rig.Close();
  EXPECT_EQ(ArchiveCheckImage(rig.disk.file, generation + 1, {{generation + 1, rig.model}}), "");
}

TEST(ArchiveCommitTest, ChangesDuringACommitFollowInTheNextOne) {
  ArchiveRig rig;
  CreateSettled(&rig);
  rig.Write(1, 0, Bytes(100, 1));
  // Read after the first write has begun its commit, so this value already includes that commit's
  // step.
  uint32_t generation = ArchiveCheckGeneration(rig.core);
  rig.Write(2, 0, Bytes(100, 2));  // during the commit: only marks a change
  rig.Link(3, 2);
  EXPECT_EQ(ArchiveCheckGeneration(rig.core), generation);
  rig.RunAll();
  // The write and the link made during the first commit share a single second commit, which starts
  // when the first completes.
  EXPECT_EQ(ArchiveCheckGeneration(rig.core), generation + 1);
  EXPECT_EQ(rig.core->commitState, ARCHIVE_COMMIT_IDLE);
  EXPECT_FALSE(rig.core->changed);
  EXPECT_EQ(rig.disk.file[28], 0);
  rig.Close();
  EXPECT_EQ(ArchiveCheckImage(rig.disk.file, generation + 1, {{generation + 1, rig.model}}), "");
}

TEST(ArchiveCommitTest, TheOrderOfACommitOnDisk) {
  ArchiveRig rig;
  CreateSettled(&rig);
  // Skips the operations of the archive's creation, so that the lists below hold one commit's
  // alone.
  size_t from = rig.disk.ops.size();
  rig.Write(1, 0, Bytes(100, 1));
  rig.RunAll();
  // header flag, data, directory, table, flush | header, flush, marker | header.
  std::vector<FakeDiskOpKind> kinds;
  std::vector<uint64_t> offsets;
  for (size_t i = from; i < rig.disk.ops.size(); ++i) {
    kinds.push_back(rig.disk.ops[i].kind);
    offsets.push_back(rig.disk.ops[i].offset);
  }
  using K = FakeDiskOpKind;
  std::vector<K> expected = {K::Write, K::Write, K::Write, K::Write, K::Flush,
                             K::Write, K::Flush, K::Marker, K::Write};
  // The order is what makes a crash harmless to committed data. The directory and table are
  // flushed before the header names them, and the header is flushed before the last write clears
  // the changing flag. Swapping any of these could leave a header that points at a table not yet
  // on disk.
  EXPECT_EQ(kinds, expected);
  ASSERT_EQ(offsets.size(), expected.size());
  EXPECT_EQ(offsets[0], 16u);
  EXPECT_EQ(offsets[2], rig.core->mft[2].offset);
  EXPECT_EQ(offsets[3], rig.core->mft[3].offset);
  EXPECT_EQ(offsets[5], 16u);
  EXPECT_EQ(offsets[8], 16u);
}

TEST(ArchiveCommitTest, RepairRequestMakesTheNextWritableOpenRepair) {
  for (bool during : {false, true}) {
    SCOPED_TRACE(during);
    ArchiveRig rig;
    CreateSettled(&rig);
    rig.Write(1, 0, Bytes(100, 1));
    // In the other round the commit is still running when the repair is requested, and its
    // remaining header writes must keep the request and not clear it.
    if (!during) rig.RunAll();
    ArchiveRequestRepair(rig.core);
    rig.RunAll();
    EXPECT_EQ(rig.disk.file[28] & ARCHIVE_FLAG_REPAIR, ARCHIVE_FLAG_REPAIR);
    rig.Close();
    ArchiveRig again(rig.disk.file);
    again.model = rig.model;
    ASSERT_EQ(again.Open(true), 0u);
    ASSERT_NE(again.core, nullptr);
    again.RunAll();
    EXPECT_EQ(again.disk.file[28], 0) << "the repair's commit clears the request";
    EXPECT_EQ(ArchiveCompare(again.core, rig.model, nullptr, nullptr), "");
  }
}

// ---- Free space ----

class ArchiveSpaceTest : public testing::Test {
 protected:
  // Blocks are 512 bytes in all these tests; sizes passed to the allocator are rounded up to them.
  void SetUp() override { ArchiveSpaceInit(&space, 512); }
  void TearDown() override { ArchiveSpaceDestroy(&space); }
  // Frees and makes reusable at once, as a completed commit does.
  void Release(uint64_t offset, uint32_t size) {
    // Freed space passes through three stages. ArchiveSpaceFree only notes the extent,
    // ArchiveSpaceBeginCommit hands what was noted to the commit, and ArchiveSpaceReleaseB puts
    // that into the trees. In another order the extent would stay held.
    ArchiveSpaceFree(&space, offset, size);
    ArchiveSpaceBeginCommit(&space);
    ArchiveSpaceReleaseB(&space);
  }
  // Copies the extents out in the tree's own order. The const_cast is there because the iterator
  // takes a non-const tree; nothing is modified.
  std::vector<ArchiveExtent> Free(const BTree& tree) {
    std::vector<ArchiveExtent> items;
    BTreeIter iter;
    for (void* item = BTreeIterFirst(&iter, const_cast<BTree*>(&tree)); item; item = BTreeIterNext(&iter))
      items.push_back(*static_cast<ArchiveExtent*>(item));
    return items;
  }
  // The offset tree runs from high to low, so inserting at the front gives ascending offsets. Both
  // trees must hold the same extents, hence the count check on the other one.
  std::vector<uint64_t> FreeOffsets() {
    std::vector<uint64_t> offsets;
    for (const ArchiveExtent& e : Free(space.byOffset)) offsets.insert(offsets.begin(), e.offset);
    EXPECT_EQ(Free(space.bySize).size(), offsets.size());
    return offsets;
  }
  ArchiveSpace space;
};

TEST_F(ArchiveSpaceTest, BestFitTakesTheExactFitAtTheLowestOffset) {
  // Extents of 1, 2, 3, 2, 1 blocks with used blocks between them.
  uint32_t sizes[] = {512, 1, 1024, 1, 1536, 1, 1024, 1, 512, 1};
  uint64_t at[10];
  for (int i = 0; i < 10; ++i) at[i] = ArchiveSpaceAlloc(&space, sizes[i]);
  // The one-byte allocations at odd places each hold a block, so the released extents cannot
  // merge, and the last of them keeps the end where it is.
  for (int i = 0; i < 10; i += 2) Release(at[i], sizes[i]);
  EXPECT_EQ(ArchiveSpaceAlloc(&space, 1000), at[2]);  // two blocks: the lower of the two exact fits
  EXPECT_EQ(ArchiveSpaceAlloc(&space, 1024), at[6]);
  EXPECT_EQ(ArchiveSpaceAlloc(&space, 1), at[0]);
  EXPECT_EQ(ArchiveSpaceAlloc(&space, 1), at[8]);
  // No fit left below three blocks: four come from the end.
  uint64_t end = space.end;
  // 2000 bytes round up to four blocks, 2048. The one extent still free has three blocks, 1536,
  // and is too small.
  EXPECT_EQ(ArchiveSpaceAlloc(&space, 2000), end);
  EXPECT_EQ(space.end, end + 2048);
}

TEST_F(ArchiveSpaceTest, TheRemainderGoesBackIntoBothTrees) {
  uint64_t big = ArchiveSpaceAlloc(&space, 4096);
  ArchiveSpaceAlloc(&space, 512);
  Release(big, 4096);
  // 600 bytes take two blocks from the front of the eight, which leaves 4096 - 1024 = 3072 bytes
  // starting at big + 1024.
  EXPECT_EQ(ArchiveSpaceAlloc(&space, 600), big);
  auto bySize = Free(space.bySize);
  auto byOffset = Free(space.byOffset);
  ASSERT_EQ(bySize.size(), 1u);
  ASSERT_EQ(byOffset.size(), 1u);
  EXPECT_EQ(bySize[0].offset, big + 1024);
  EXPECT_EQ(bySize[0].size, 3072u);
  EXPECT_EQ(byOffset[0].offset, big + 1024);
}

TEST_F(ArchiveSpaceTest, ReleaseMergesWithBothNeighbours) {
  uint64_t a = ArchiveSpaceAlloc(&space, 512);
  uint64_t b = ArchiveSpaceAlloc(&space, 1024);
  uint64_t c = ArchiveSpaceAlloc(&space, 512);
  ArchiveSpaceAlloc(&space, 512);  // keeps c off the end
  Release(a, 512);
  Release(c, 512);
  EXPECT_EQ(FreeOffsets(), std::vector<uint64_t>({a, c}));
  // b touches a free extent on each side, so the three become one of 512 + 1024 + 512 = 2048
  // bytes, and the separate entries of a and c must leave both trees.
  Release(b, 1024);
  auto merged = Free(space.bySize);
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0].offset, a);
  EXPECT_EQ(merged[0].size, 2048u);
}

TEST_F(ArchiveSpaceTest, ReleasingTheHighestExtentShrinksTheEnd) {
  uint64_t a = ArchiveSpaceAlloc(&space, 512);
  uint64_t b = ArchiveSpaceAlloc(&space, 512);
  uint64_t c = ArchiveSpaceAlloc(&space, 512);
  Release(b, 512);
  // b is free but c is still in use behind it, so the end cannot move yet.
  EXPECT_EQ(space.end, c + 512);
  // c lies at the end; releasing it also takes back the free b before it.
  Release(c, 512);
  EXPECT_EQ(space.end, a + 512);
  EXPECT_TRUE(FreeOffsets().empty());
}

TEST_F(ArchiveSpaceTest, FreedSpaceWaitsForTheCommitThatBeginsAfterIt) {
  uint64_t a = ArchiveSpaceAlloc(&space, 512);
  ArchiveSpaceAlloc(&space, 512);
  ArchiveSpaceFree(&space, a, 512);
  EXPECT_TRUE(FreeOffsets().empty());
  ArchiveSpaceReleaseB(&space);  // a commit that began before the free completes
  // The extent was freed after the last begin, so it does not belong to the commit that completes
  // here. Releasing it now would allow writing over data that the table on disk still names.
  EXPECT_TRUE(FreeOffsets().empty());
  ArchiveSpaceBeginCommit(&space);
  ArchiveSpaceReleaseB(&space);
  EXPECT_EQ(FreeOffsets(), std::vector<uint64_t>({a}));
}

// ---- Directory ----

TEST(ArchiveDirTest, SlotsAreReusedMostRecentlyFreedFirstAndTheLastShortens) {
  ArchiveRig rig;
  CreateSettled(&rig);
  for (uint32_t id = 1; id <= 5; ++id) rig.Write(id, 0, Bytes(10, uint8_t(id)));
  auto slotOf = [&](uint32_t id) { return ArchiveDirFind(&rig.core->dir, id); };
  // Ids 1 to 5 took slots 0 to 4 in order, so id n sits in slot n - 1.
  EXPECT_EQ(slotOf(5), 4);
  rig.Delete(2);
  rig.Delete(4);
  rig.Write(6, 0, Bytes(10, 6));
  EXPECT_EQ(slotOf(6), 3);  // 4's slot, freed last
  rig.Write(7, 0, Bytes(10, 7));
  EXPECT_EQ(slotOf(7), 1);
  rig.Delete(5);
  // Id 5 held slot 4, the last one, so the array is cut from five slots to four. Slot 3 now
  // belongs to id 6, which stops the cut there.
  EXPECT_EQ(rig.core->dir.slots.Count(), 4u);
  EXPECT_INVARIANTS(rig.core);
}

TEST(ArchiveDirTest, SlotsFoundFreeAtLoadAreReusedLastFirst) {
  ArchiveRig rig;
  CreateSettled(&rig);
  for (uint32_t id = 1; id <= 5; ++id) rig.Write(id, 0, Bytes(10, uint8_t(id)));
  rig.Delete(4);
  rig.Delete(2);  // freed last, but the load queues free slots in array order
  rig.RunAll();
  rig.Close();
  ArchiveRig again(rig.disk.file);
  ASSERT_EQ(again.Open(true), 0u);
  ASSERT_NE(again.core, nullptr);
  again.Write(8, 0, Bytes(10, 8));
  // The load queues the free slots as 1, 3 and takes from the back, so 3 comes first. Had the
  // order of the deletes been kept, slot 1 would have come first.
  EXPECT_EQ(ArchiveDirFind(&again.core->dir, 8), 3);
  again.Write(9, 0, Bytes(10, 9));
  EXPECT_EQ(ArchiveDirFind(&again.core->dir, 9), 1);
  EXPECT_INVARIANTS(again.core);
}

TEST(ArchiveDirTest, DirectoryAndTableDisagreeingAtLoadDropBothSides) {
  ArchiveRig rig;
  CreateSettled(&rig);
  uint32_t a = rig.Write(1, 0, Bytes(100, 1));
  rig.Link(2, 1);
  uint32_t b = rig.Write(3, 0, Bytes(2000, 3));
  rig.Write(3, 1, Bytes(50, 4));
  uint32_t c = rig.Write(4, 0, Bytes(10, 5));
  rig.RunAll();
  rig.Close();
  std::vector<uint8_t> image = rig.disk.file;
  // Ids 1 and 2 name an entry that is no head; nothing names the file of id 3.
  ArchiveImagePatch(&image, [&](ArchiveImageParts& p) {
    for (ArchiveDirSlot& s : p.slots) {
      // This leaves entry a a head that no slot names, so it is dropped from the table as well,
      // and ids 1 and 2 are dropped from the directory.
      if (s.fileId == 1 || s.fileId == 2) s.entry = 5;
      if (s.fileId == 3) s = ArchiveDirSlot{};
    }
  });
  // Has to exist before the open, because the messages are logged while the directory and the
  // table are being matched.
  LogCollector log;
  ArchiveRig again(image);
  ASSERT_EQ(again.Open(true), 0u);
  ASSERT_NE(again.core, nullptr);
  EXPECT_TRUE(log.Has("2:Entry 5 exists in directory but not mft"));
  EXPECT_TRUE(log.Has("2:Entry " + std::to_string(b) + " exists in mft but not directory"));
  EXPECT_TRUE(log.Has("2:Entry " + std::to_string(a) + " exists in mft but not directory"));
  uint32_t lo, hi;
  EXPECT_FALSE(ArchiveIdRange(again.core, 1, &lo, &hi));
  EXPECT_FALSE(ArchiveIdRange(again.core, 2, &lo, &hi));
  EXPECT_EQ(ArchiveLookupStream(again.core, 4, 0), c);
  EXPECT_EQ(again.core->dir.usedSlots, 1u);
  EXPECT_INVARIANTS(again.core);
  // The freed chains' space comes back after the next commits.
  again.model.Write(4, 0, Bytes(10, 5), 0);
  // Space of the dropped chains is held like any freed space: this write's commit releases it, and
  // the next write can then allocate from it.
  again.Write(5, 0, Bytes(10, 6));
  again.RunAll();
  again.Write(5, 0, Bytes(10, 7));
  again.RunAll();
  EXPECT_INVARIANTS(again.core);
}

// ---- Programming errors ----

TEST(ArchiveAssert, ProgrammingErrorsAreFatal) {
  ArchiveRig rig;
  CreateSettled(&rig);
  uint32_t entry = rig.Write(1, 0, Bytes(10, 1));
  rig.RunAll();
  std::vector<uint8_t> buffer(64);
  // The count is one past the last valid entry, the smallest index that is out of range at the
  // top.
  EXPECT_XQ_ASSERT(ArchiveReadStream(rig.core, rig.core->mft.Count(), buffer.data()), "out of range");
  // Entries 0-3 are reserved for the table, the header and the directory, so 3 is the highest
  // index that is not a stream.
  EXPECT_XQ_ASSERT(ArchiveReadStream(rig.core, 3, buffer.data()), "out of range");
  EXPECT_XQ_ASSERT(ArchiveWriteStream(rig.core, 0, 0, buffer.data(), 4, 0), "file id 0");
  // The trailer is part of the stored size, so 5 bytes of trailer cannot fit in a stream of 4.
  EXPECT_XQ_ASSERT(ArchiveWriteStream(rig.core, 2, 0, buffer.data(), 4, 5), "trailer");
  EXPECT_XQ_ASSERT(ArchiveLinkId(rig.core, 0, 1), "file id 0");
  // The chain headed by this entry already has a stream 0, and a second one would make lookups by
  // number ambiguous.
  EXPECT_XQ_ASSERT(ArchiveEntryAlloc(rig.core, entry, 0), "stream already in the chain");
  EXPECT_XQ_ASSERT(ArchiveDirAdd(rig.core, 1, entry), "added twice");
  EXPECT_XQ_ASSERT(ArchiveReservedRealloc(rig.core, 16, 0, 0), "reserved entry");
  EXPECT_XQ_ASSERT(ArchiveCommit(rig.core), "no change");
  rig.Write(2, 0, Bytes(10, 2));
  ASSERT_EQ(rig.core->commitState, ARCHIVE_COMMIT_TABLE_WRITTEN);
  // The running commit has already taken the write's change. Setting the flag by hand leaves the
  // running commit as the one thing wrong with the call, so the check for no change cannot fire in
  // its place.
  rig.core->changed = true;
  EXPECT_XQ_ASSERT(ArchiveCommit(rig.core), "during a commit");
  rig.core->changed = false;
  EXPECT_XQ_ASSERT(ArchiveClose(rig.core), "close during a commit");
}

TEST(ArchiveAssert, ReadOnlyArchiveRefusesChanges) {
  // Starts from a finished archive, because a read-only open does not create one and would leave
  // the core null.
  ArchiveRig rig(NewArchiveFixture());
  rig.disk.readOnly = true;
  ASSERT_EQ(rig.Open(false), 0u);
  ASSERT_NE(rig.core, nullptr);
  uint8_t byte = 1;
  EXPECT_XQ_ASSERT(ArchiveWriteStream(rig.core, 1, 0, &byte, 1, 0), "read-only");
}

}  // namespace
