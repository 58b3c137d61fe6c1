// Loading archives from outside bytes: each rule of the recorded header,
// table and directory broken alone, and archives of other block sizes.
#include "Archive/ArchiveTestUtil.h"

#include <functional>

namespace {

// Two files, one of three streams with a second id, and the indices of their entries.
struct Base {
  std::vector<uint8_t> image;
  ArchiveModel model;
  // Entry indices come from what Write returns, so the rows below can aim at a given entry without
  // knowing its number. The edits to these entries rely on the first file's chain running headA,
  // a2, a1, with a1 last.
  uint32_t headA, a1, a2, headB;
};

// Writes both files through the core, completes the queued disk work and closes the archive before
// copying the disk. The image is therefore a finished archive, and the model holds the ids and
// streams that any successful load must show.
Base MakeBase() {
  Base base;
  ArchiveRig rig;
  CreateSettled(&rig);
  base.headA = rig.Write(1, 0, Bytes(700, 1));
  // The last argument marks 8 of these 100 bytes as the trailer. The row on trailer length later
  // raises that to 101, one more than the stream holds.
  base.a1 = rig.Write(1, 1, Bytes(100, 2), 8);
  base.a2 = rig.Write(1, 2, Bytes(30, 3));
  rig.Link(2, 1);
  base.headB = rig.Write(3, 0, Bytes(1500, 4));
  rig.RunAll();
  rig.Close();
  base.image = rig.disk.file;
  base.model = rig.model;
  return base;
}

// What an open makes of the broken file, once the scan can find no table but
// the recorded one (at its place).
enum Outcome {
  kNoTable,    // no usable table: read-only none, writable a new archive
  kRepaired,   // the table is still good at its place: the scan or the sweep keeps every file
               // (also behind a damaged header)
};

// One way to break the base image, with what both a read-only and a writable open must then make
// of it.
struct Refusal {
  const char* name;
  const char* why;  // what the load logs; "" for none
  // Gets the image split into header, table and directory, plus the Base for its entry indices. It
  // should break one rule only, so that the logged reason is the one named in the row.
  std::function<void(ArchiveImageParts&, const Base&)> edit;
  // True recomputes the checksums after the edit, so the load gets past them to the rule under
  // test. The three rows about a CRC itself pass false, since recomputing would undo or hide their
  // damage.
  bool fixCrcs;
  Outcome outcome;
};

const std::vector<Refusal>& Refusals() {
  using P = ArchiveImageParts;
  using B = Base;
  // Rows that damage only the header expect kRepaired, because the table still lies intact at its
  // place. Rows that damage the table or directory expect kNoTable. Some sizes at work: a table
  // entry takes 24 bytes, so 15 * 24 = 360 is a proper multiple but one entry short of the 16
  // reserved ones, and taking 8 off a valid size leaves no multiple of 24. Setting a1's next to a2
  // makes a cycle because a2 already leads to a1; clearing a2's next leaves a1 in use but
  // unreachable.
  static const std::vector<Refusal> rows = {
      {"magic", "", [](P& p, const B&) { p.header.magic ^= 0x100; }, true, kRepaired},
      {"header size 31", "", [](P& p, const B&) { p.header.headerSize = 31; }, true, kRepaired},
      {"block size 3", "", [](P& p, const B&) { p.header.blockSize = 3; }, true, kRepaired},
      {"block size 131072", "", [](P& p, const B&) { p.header.blockSize = 131072; }, true, kRepaired},
      {"header CRC", "", [](P& p, const B&) { p.header.headerCrc ^= 1; }, false, kRepaired},
      {"repair requested", "", [](P& p, const B&) { p.header.flags |= ARCHIVE_FLAG_REPAIR; }, true, kRepaired},
      {"table beyond the file", "table beyond the file", [](P& p, const B&) { p.header.tableOffset = 1u << 20; }, true, kRepaired},
      {"table size not a multiple of 24", "table size", [](P& p, const B&) { p.header.tableSize -= 8; }, true, kRepaired},
      {"table of 15 entries", "table size", [](P& p, const B&) { p.header.tableSize = 15 * 24; }, true, kRepaired},
      {"entry count mismatch", "table header",
       [](P& p, const B&) { ArchiveImageSetCount(&p.mft, ArchiveImageCount(p.mft) + 1); }, true, kNoTable},
      {"table magic", "table header", [](P& p, const B&) { reinterpret_cast<uint8_t*>(p.mft.data())[0] ^= 1; }, true, kNoTable},
      {"entry 3 not at the recorded place", "table entry", [](P& p, const B&) { p.mft[3].offset += 512; }, true, kNoTable},
      {"entry 3 of another size", "table entry", [](P& p, const B&) { p.mft[3].size += 24; }, true, kNoTable},
      {"entry 1 not the header", "header entry", [](P& p, const B&) { p.mft[1].size = 64; }, true, kNoTable},
      {"entry 1 with a CRC", "header entry", [](P& p, const B&) { p.mft[1].crc = 5; }, true, kNoTable},
      {"reserved entry with a stream", "reserved entry", [](P& p, const B&) { p.mft[2].stream = 1; }, true, kNoTable},
      {"reserved entry 7 in use", "unused reserved entry", [](P& p, const B&) { p.mft[7].flags = 1; }, true, kNoTable},
      {"table CRC", "table CRC", [](P& p, const B& b) { p.mft[b.headB].crc ^= 1; }, false, kNoTable},
      {"misaligned extent", "extents", [](P& p, const B& b) { p.mft[b.headB].offset += 1; }, true, kNoTable},
      {"overlapping extents", "extents", [](P& p, const B& b) { p.mft[b.headB].offset = p.mft[b.headA].offset; }, true, kNoTable},
      {"extent outside the file", "extents", [](P& p, const B& b) { p.mft[b.headB].offset = 1u << 20; }, true, kNoTable},
      {"extent past the file's end", "extents", [](P& p, const B& b) { p.mft[b.headB].size = 1u << 20; }, true, kNoTable},
      {"next link out of range", "next link",
       [](P& p, const B& b) { p.mft[b.a1].next = uint32_t(p.mft.size()); }, true, kNoTable},
      {"next link to a reserved entry", "next link", [](P& p, const B& b) { p.mft[b.a1].next = 5; }, true, kNoTable},
      {"cycle of next links", "entry in two chains or a cycle", [](P& p, const B& b) { p.mft[b.a1].next = b.a2; }, true, kNoTable},
      {"cycle back to the head", "entry in two chains or a cycle", [](P& p, const B& b) { p.mft[b.a1].next = b.headA; }, true, kNoTable},
      {"entry in two chains", "entry in two chains or a cycle", [](P& p, const B& b) { p.mft[b.headB].next = b.a1; }, true, kNoTable},
      {"stream twice in a chain", "stream twice in a chain", [](P& p, const B& b) { p.mft[b.a1].stream = 0; }, true, kNoTable},
      {"used entry in no chain", "entry outside any chain", [](P& p, const B& b) { p.mft[b.a2].next = 0; }, true, kNoTable},
      {"entry flags", "entry flags", [](P& p, const B& b) { p.mft[b.headB].flags |= 4; }, true, kNoTable},
      {"trailer longer than the stream", "trailer longer",
       [](P& p, const B& b) { p.mft[b.a1].trailerLength = uint16_t(p.mft[b.a1].size + 1); }, true, kNoTable},
      {"directory CRC", "directory CRC", [](P& p, const B&) { p.slots[0].fileId ^= 0x10000; }, false, kNoTable},
      {"directory size not a multiple of 8", "directory size", [](P& p, const B&) { p.mft[2].size -= 4; }, true, kNoTable},
      {"directory missing", "directory size", [](P& p, const B&) { p.mft[2].size = 0; }, true, kNoTable},
      {"id in two slots", "file id in two slots", [](P& p, const B&) { p.slots[1].fileId = p.slots[0].fileId; }, true, kNoTable},
      {"slot names an entry outside the table", "directory slot outside the table",
       [](P& p, const B&) { p.slots[0].entry = uint32_t(p.mft.size()) + 3; }, true, kNoTable},
  };
  return rows;
}

TEST(ArchiveLoad, EachBrokenRuleRefusesTheArchive) {
  Base base = MakeBase();
  {
    // The control case: if the unbroken image did not load, every refusal below would pass or fail
    // for the wrong reason.
    ArchiveRig rig(base.image);
    rig.disk.readOnly = true;
    ASSERT_EQ(rig.Open(false), 0u);
    ASSERT_NE(rig.core, nullptr) << "the unbroken base must load";
    EXPECT_INVARIANTS(rig.core);
  }
  // Taken from the unbroken base, since one row overwrites the offset in the header while the
  // table itself stays where it was.
  const uint64_t recorded = ArchiveImageRead(base.image).header.tableOffset;
  for (const Refusal& row : Refusals()) {
    SCOPED_TRACE(row.name);
    std::vector<uint8_t> image = base.image;
    ArchiveImagePatch(&image, [&](ArchiveImageParts& p) { row.edit(p, base); }, row.fixCrcs);
    // Catches a row whose edit changes nothing, such as one that sets a field to the value it
    // already has.
    ASSERT_NE(image, base.image);
    // Older tables of the base would let the repair's scan find an older state.
    ArchiveImageKeepTables(&image, 512, {recorded});

    ArchiveRig readOnly(image);
    readOnly.disk.readOnly = true;
    {
      LogCollector log;
      // Finding no usable table is not an error for a read-only open: it returns 0 in both
      // outcomes, and only the null core tells them apart.
      EXPECT_EQ(readOnly.Open(false), 0u);
      // Rows with an empty reason skip the log check, so nothing is claimed there about what gets
      // logged.
      if (*row.why) {
        EXPECT_TRUE(log.Has(std::string("cannot be used as recorded: ") + row.why)) << (log.texts().empty() ? "" : log.texts().back());
      }
    }
    if (row.outcome == kRepaired) {
      ASSERT_NE(readOnly.core, nullptr);
      EXPECT_EQ(ArchiveCompare(readOnly.core, base.model, nullptr, nullptr), "");
    } else {
      EXPECT_EQ(readOnly.core, nullptr);
    }
    // A read-only open must leave the file byte for byte as it was, even when it repaired the
    // archive in memory.
    EXPECT_EQ(readOnly.disk.file, image);

    ArchiveRig writable(image);
    // The same broken image, now opened for writing. This must give a working core in both
    // outcomes: with the base's files after a repair, or with no files when no table was usable,
    // hence the empty model in the comparison.
    ASSERT_EQ(writable.Open(true), 0u);
    ASSERT_NE(writable.core, nullptr);
    writable.RunAll();
    EXPECT_INVARIANTS(writable.core);
    EXPECT_EQ(ArchiveCompare(writable.core, row.outcome == kRepaired ? base.model : ArchiveModel{}, nullptr, nullptr), "");
  }
}

// Unlike a broken table, which lets a writable open start a new archive, a read error says nothing
// about the contents. Starting afresh then would destroy an archive that may be intact, so the
// file must stay unchanged.
TEST(ArchiveLoad, FailedReadFailsTheOpenAndCreatesNothing) {
  Base base = MakeBase();
  // The header read, the table read and the directory read, in turn.
  for (size_t failAt = 0; failAt < 3; ++failAt) {
    SCOPED_TRACE(failAt);
    ArchiveRig rig(base.image);
    size_t reads = 0;
    rig.disk.fail = [&](const FakeDiskOp& op, size_t) -> uint32_t {
      // The kind is tested first, so the counter advances on immediate reads only. With failAt 1
      // the first read sees 0 and succeeds, and the second sees 1 and gets error 5.
      return op.kind == FakeDiskOpKind::ReadNow && reads++ == failAt ? 5 : 0;
    };
    EXPECT_EQ(rig.Open(true), 5u);
    EXPECT_EQ(rig.core, nullptr);
    EXPECT_EQ(rig.disk.file, base.image);
  }
  // A short read is a failure too, not a file without an archive.
  ArchiveRig rig(base.image);
  uint32_t error = 0;
  ArchiveProcs procs = rig.disk.Procs();
  // The disk is cut to 100 bytes after the rig is made, while the open below is still told the
  // full size, so a read runs past the real end.
  rig.disk.file.resize(100);
  EXPECT_EQ(ArchiveOpen(true, &procs, base.image.size(), nullptr, &error), nullptr);
  EXPECT_EQ(error, FAKE_DISK_SHORT_READ);
  EXPECT_EQ(rig.disk.file.size(), 100u);
}

TEST(ArchiveLoad, BlockSize4096AllocatesWholeBlocks) {
  ArchiveRig rig(ArchiveImageEmpty(4096));
  ASSERT_EQ(rig.Open(true), 0u);
  ASSERT_NE(rig.core, nullptr);
  // Even without files the archive takes up two whole blocks, 8192 bytes.
  EXPECT_EQ(rig.core->space.end, 4096u + 4096u);
  uint32_t a = rig.Write(1, 0, Bytes(100, 1));
  // 5000 bytes do not fit one block of 4096, so this stream needs two, while the 100 bytes above
  // need one.
  uint32_t b = rig.Write(2, 0, Bytes(5000, 2));
  rig.RunAll();
  EXPECT_EQ(rig.core->mft[a].offset % 4096, 0u);
  EXPECT_EQ(rig.core->mft[b].offset % 4096, 0u);
  EXPECT_EQ(rig.core->space.end % 4096, 0u);
  EXPECT_INVARIANTS(rig.core);
  rig.Close();
  // The block size must survive the commits and the close, not fall back to another value when the
  // header is rewritten.
  EXPECT_EQ(ArchiveImageRead(rig.disk.file).header.blockSize, 4096u);
  EXPECT_EQ(ArchiveCheckClosed(rig), "");
}

TEST(ArchiveLoad, AnArchiveWithoutFilesIgnoresItsDirectory) {
  // Entries from 16 up unused: the directory is not read at all.
  std::vector<uint8_t> image = ArchiveImageEmpty(512);
  // A size of 12 is no multiple of 8 and would be refused as a directory size if the archive had
  // files. The offset 1024 is a multiple of the 512-byte block, so alignment gives no other reason
  // to refuse.
  ArchiveImagePatch(&image, [](ArchiveImageParts& p) { p.mft[2].size = 12; p.mft[2].offset = 1024; });
  // Makes the file long enough to contain the directory's extent at 1024, so that the extent rule
  // does not refuse the table first.
  image.resize(2048);
  ArchiveRig rig(image);
  rig.disk.readOnly = true;
  ASSERT_EQ(rig.Open(false), 0u);
  ASSERT_NE(rig.core, nullptr);
  EXPECT_EQ(rig.core->dir.usedSlots, 0u);
}

}  // namespace
