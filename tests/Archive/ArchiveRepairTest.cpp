// Repairing an archive at open: the scan for the newest table, the sweep that
// drops files with damaged streams, progress, and read failures.
#include "Archive/ArchiveTestUtil.h"
#include "Base/rtl/CrcApi.h"

#include <cstring>
#include <random>

namespace {

constexpr uint64_t kMiB = 1 << 20;

std::vector<std::pair<uint32_t, uint32_t>>& ProgressCalls() {
  static std::vector<std::pair<uint32_t, uint32_t>> calls;
  return calls;
}

void RecordProgress(uint32_t done, uint32_t total) { ProgressCalls().push_back({done, total}); }

// Opens `image` on the rig's disk with the progress recorded.
uint32_t OpenWithProgress(ArchiveRig* rig, bool writable) {
  ProgressCalls().clear();
  uint32_t error = 0;
  ArchiveProcs procs = rig->disk.Procs();
  rig->core = ArchiveOpen(writable, &procs, rig->disk.file.size(), RecordProgress, &error);
  return error;
}

void SetHeader(std::vector<uint8_t>* image, const std::function<void(ArchiveHeader&)>& edit) {
  ArchiveHeader h;
  memcpy(&h, image->data(), sizeof(h));
  edit(h);
  memcpy(image->data(), &h, sizeof(h));
}

// Two files of three and one stream (the first with a second id), a third
// file; every stream's entry.
struct Files {
  std::vector<uint8_t> image;
  ArchiveModel model;
  uint32_t a0, a1, a2, b0, c0;
};

Files MakeFiles() {
  Files f;
  ArchiveRig rig;
  CreateSettled(&rig);
  f.a0 = rig.Write(1, 0, Bytes(3000, 1));
  f.a1 = rig.Write(1, 1, Bytes(100, 2), 8);
  f.a2 = rig.Write(1, 2, Bytes(0, 0));
  rig.Link(2, 1);
  f.b0 = rig.Write(3, 0, Bytes(5000, 4));
  f.c0 = rig.Write(4, 0, Bytes(700, 5));
  rig.RunAll();
  rig.Close();
  f.image = rig.disk.file;
  f.model = rig.model;
  return f;
}

uint64_t OffsetOf(const std::vector<uint8_t>& image, uint32_t entry) {
  return ArchiveImageRead(image).mft[entry].offset;
}

TEST(ArchiveRepair, RequestedRepairOfAGoodTableDropsTheFileOfAFlippedByte) {
  Files f = MakeFiles();
  for (uint32_t flipped : {f.a1, f.a0}) {
    SCOPED_TRACE(flipped);
    std::vector<uint8_t> image = f.image;
    image[OffsetOf(image, flipped) + 5] ^= 0x40;
    SetHeader(&image, [](ArchiveHeader& h) { h.flags |= ARCHIVE_FLAG_REPAIR; });
    ArchiveModel expected = f.model;
    expected.Delete(1);
    expected.Delete(2);

    // Read-only: repaired in memory, the file still asks for a repair.
    {
      ArchiveRig rig(image);
      rig.disk.readOnly = true;
      LogCollector log;
      ASSERT_EQ(OpenWithProgress(&rig, false), 0u);
      ASSERT_NE(rig.core, nullptr);
      EXPECT_TRUE(log.Has("1:Repairing corrupt archive"));
      EXPECT_EQ(ArchiveCompare(rig.core, expected, [](void* d) { static_cast<FakeDisk*>(d)->RunAll(); }, &rig.disk), "");
      EXPECT_INVARIANTS(rig.core);
      EXPECT_EQ(rig.disk.file, image);
    }
    // Writable: no scan, so the total is the sweep's ten units; committed at once.
    ArchiveRig rig(image);
    ASSERT_EQ(OpenWithProgress(&rig, true), 0u);
    ASSERT_NE(rig.core, nullptr);
    ASSERT_FALSE(ProgressCalls().empty());
    for (auto [done, total] : ProgressCalls()) EXPECT_EQ(total, 10u);
    EXPECT_EQ(ProgressCalls().front().first, 0u);
    EXPECT_EQ(ProgressCalls().back().first, 10u);
    EXPECT_EQ(rig.core->commitState, ARCHIVE_COMMIT_TABLE_WRITTEN);
    rig.RunAll();
    EXPECT_EQ(rig.disk.file[28], 0);
    EXPECT_INVARIANTS(rig.core);
    uint32_t generation = ArchiveCheckGeneration(rig.core);
    rig.Close();
    EXPECT_EQ(ArchiveCheckImage(rig.disk.file, generation, {{generation, expected}}), "");
  }
}

TEST(ArchiveRepair, AZeroedHeaderSectorKeepsEveryCommittedFile) {
  ArchiveRig rig;
  CreateSettled(&rig);
  for (uint32_t id = 1; id <= 20; ++id) {
    rig.Write(id, 0, Bytes(200 + 37 * id, uint8_t(id)));
    rig.RunAll();
  }
  rig.Close();
  std::vector<uint8_t> image = rig.disk.file;
  std::fill(image.begin(), image.begin() + FAKE_DISK_SECTOR, 0);
  auto compare = [](ArchiveRig* r, const ArchiveModel& model) {
    return ArchiveCompare(r->core, model, [](void* d) { static_cast<FakeDisk*>(d)->RunAll(); }, &r->disk);
  };

  // Read-only: the files in memory, the file untouched.
  {
    ArchiveRig readOnly(image);
    readOnly.disk.readOnly = true;
    LogCollector log;
    ASSERT_EQ(readOnly.Open(false), 0u);
    ASSERT_NE(readOnly.core, nullptr);
    EXPECT_TRUE(log.Has("1:Archive header damaged"));
    EXPECT_EQ(compare(&readOnly, rig.model), "");
    EXPECT_INVARIANTS(readOnly.core);
    EXPECT_EQ(readOnly.disk.file, image);
  }
  // Writable: the header is written anew and the next open trusts it.
  ArchiveRig writable(image);
  ASSERT_EQ(writable.Open(true), 0u);
  ASSERT_NE(writable.core, nullptr);
  writable.RunAll();
  EXPECT_EQ(compare(&writable, rig.model), "");
  EXPECT_INVARIANTS(writable.core);
  writable.model = rig.model;
  writable.Close();
  const ArchiveHeader header = ArchiveImageRead(writable.disk.file).header;
  EXPECT_TRUE(ArchiveHeaderValid(&header));
  EXPECT_EQ(header.flags, 0u);
  EXPECT_EQ(ArchiveCheckClosed(writable), "");

  // A crash before the commit completes leaves a header that asks for the
  // repair again: every prefix of the writes opens with the 20 files.
  ArchiveRig crashed(image);
  ASSERT_EQ(crashed.Open(true), 0u);
  crashed.RunAll();
  crashed.Close();
  for (size_t prefix = 0; prefix <= crashed.disk.completed.size(); ++prefix) {
    SCOPED_TRACE(prefix);
    ArchiveRig again(FakeDiskImageAfter(crashed.disk, prefix));
    again.disk.readOnly = true;
    ASSERT_EQ(again.Open(false), 0u);
    ASSERT_NE(again.core, nullptr);
    EXPECT_EQ(compare(&again, rig.model), "");
  }
}

// A run of commits whose tables stay in the file; the models of the commits
// by their place on disk.
struct History {
  std::vector<uint8_t> image;
  std::map<uint64_t, ArchiveModel> byTable;
  std::map<uint64_t, uint32_t> generationOf;
};

// `generations` are set before each commit begins (the commit raises them by one).
History MakeHistory(const std::vector<uint32_t>& generations) {
  History h;
  ArchiveRig rig;
  CreateSettled(&rig);
  uint32_t id = 10;
  for (uint32_t g : generations) {
    ArchiveMftSetGeneration(rig.core, g);
    rig.Write(id, 0, Bytes(600 + id, uint8_t(id)));
    rig.RunAll();
    h.byTable[rig.core->header.tableOffset] = rig.model;
    h.generationOf[rig.core->header.tableOffset] = ArchiveCheckGeneration(rig.core);
    ++id;
  }
  rig.Close();
  h.image = rig.disk.file;
  return h;
}

TEST(ArchiveRepair, TheScanTakesTheNewestTableInTheFile) {
  struct Row {
    const char* name;
    std::vector<uint32_t> generations;
    uint32_t expected;  // generation of the table the scan must take
  };
  const Row rows[] = {
      {"newest by count", {5, 6, 7}, 8},
      {"1 is newer than 0xFFFFFFFF", {0xFFFFFFFD, 0xFFFFFFFE, 0xFFFFFFFF}, 1},
      {"a tie keeps the lower offset", {20, 20}, 21},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    History h = MakeHistory(row.generations);
    ASSERT_EQ(h.byTable.size(), row.generations.size()) << "each commit's table has a place of its own";
    std::vector<uint64_t> keep;
    for (auto& [offset, model] : h.byTable) keep.push_back(offset);
    std::vector<uint8_t> image = h.image;
    ArchiveImageKeepTables(&image, 512, keep);
    // The header points past the end of the file.
    SetHeader(&image, [](ArchiveHeader& hd) { hd.tableOffset = 1u << 30; });
    uint64_t chosen = 0;
    for (auto& [offset, g] : h.generationOf) {
      if (g == row.expected && !chosen) chosen = offset;  // the lowest offset of that generation
    }
    ASSERT_NE(chosen, 0u);

    ArchiveRig rig(image);
    rig.disk.readOnly = true;
    ASSERT_EQ(rig.Open(false), 0u);
    ASSERT_NE(rig.core, nullptr);
    EXPECT_EQ(ArchiveCheckGeneration(rig.core), row.expected);
    EXPECT_EQ(rig.core->header.tableOffset, chosen);
    EXPECT_EQ(ArchiveCompare(rig.core, h.byTable[chosen], [](void* d) { static_cast<FakeDisk*>(d)->RunAll(); }, &rig.disk), "");
    EXPECT_INVARIANTS(rig.core);
  }
}

TEST(ArchiveRepair, AFileOf5MiBReportsFiveScanUnitsAndTenSweepUnits) {
  ArchiveRig rig;
  CreateSettled(&rig);
  for (uint32_t id = 1; id <= 42; ++id) rig.Write(id, 0, Bytes(100 * 1024, uint8_t(id)));
  rig.RunAll();
  rig.Close();
  std::vector<uint8_t> image = rig.disk.file;
  ASSERT_LT(image.size(), 5 * kMiB);
  ASSERT_GT(image.size(), 4 * kMiB);
  image.resize(5 * kMiB);
  SetHeader(&image, [](ArchiveHeader& h) { h.tableSize = 0; });

  ArchiveRig again(image);
  ASSERT_EQ(OpenWithProgress(&again, true), 0u);
  ASSERT_NE(again.core, nullptr);
  const auto& calls = ProgressCalls();
  ASSERT_GE(calls.size(), 6u);
  for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(calls[k], std::make_pair(k, 15u));
  for (size_t k = 5; k < calls.size(); ++k) {
    EXPECT_EQ(calls[k].second, 15u);
    EXPECT_GT(calls[k].first, calls[k - 1].first) << "at most one report per unit";
  }
  EXPECT_EQ(calls.back(), std::make_pair(15u, 15u));
  again.RunAll();
  EXPECT_EQ(ArchiveCompare(again.core, rig.model, [](void* d) { static_cast<FakeDisk*>(d)->RunAll(); }, &again.disk), "");
}

TEST(ArchiveRepair, AStreamEndingInsideTheLastBlockOfTheFileSurvives) {
  // A crash during a write at the end leaves the file ending inside the
  // stream's last block: its stored bytes are all there.
  ArchiveRig rig;
  CreateSettled(&rig);
  for (uint32_t id = 1; id <= 4; ++id) {
    rig.Write(id, 0, Bytes(300, uint8_t(id)));
    rig.RunAll();
  }
  uint32_t last = rig.Write(9, 0, Bytes(40000 + 77, 9));
  rig.RunAll();
  const MftEntry tail = rig.core->mft[last];
  rig.Close();
  std::vector<uint8_t> image = rig.disk.file;
  std::vector<MftEntry> mft = ArchiveImageRead(image).mft;
  for (size_t i = 1; i < mft.size(); ++i) {
    const MftEntry& e = mft[i];
    ASSERT_LE(e.offset + e.size, tail.offset + tail.size) << "the stream must be the last extent";
  }
  image.resize(tail.offset + tail.size);
  ASSERT_NE(image.size() % 512, 0u);
  SetHeader(&image, [](ArchiveHeader& h) { h.flags |= ARCHIVE_FLAG_REPAIR; });

  ArchiveRig again(image);
  ASSERT_EQ(again.Open(true), 0u);
  ASSERT_NE(again.core, nullptr);
  again.RunAll();
  EXPECT_EQ(ArchiveCompare(again.core, rig.model, [](void* d) { static_cast<FakeDisk*>(d)->RunAll(); }, &again.disk), "");
  EXPECT_INVARIANTS(again.core);
}

// An empty table of the given generation placed at `offset` of a file whose
// header records no table.
std::vector<uint8_t> LoneTable(uint32_t blockSize, uint64_t offset, uint64_t fileSize, uint32_t generation) {
  ArchiveImageParts parts = ArchiveImageRead(ArchiveImageEmpty(512));
  std::vector<MftEntry> mft = parts.mft;
  memcpy(reinterpret_cast<uint8_t*>(mft.data()) + 4, &generation, 4);
  mft[3].offset = offset;
  mft[3].crc = ArchiveMftCrc(mft.data(), uint32_t(mft.size()));
  std::vector<uint8_t> image(fileSize, 0);
  ArchiveHeader h = parts.header;
  h.blockSize = blockSize;
  h.headerCrc = Crc32(0, &h, 12);
  h.tableOffset = 0;
  h.tableSize = 0;
  memcpy(image.data(), &h, sizeof(h));
  memcpy(image.data() + offset, mft.data(), mft.size() * sizeof(MftEntry));
  return image;
}

TEST(ArchiveRepair, TheScanTestsBlockBoundariesOfEachChunk) {
  struct Row {
    const char* name;
    uint32_t blockSize;
    uint64_t offset;
    bool found;
  };
  const Row rows[] = {
      {"24 bytes before a chunk's end", 8, kMiB - 24, true},
      {"16 bytes before a chunk's end", 8, kMiB - 16, false},
      {"straddling two chunks", 512, kMiB - 512, true},
      {"inside the second chunk", 512, kMiB + 4096, true},
      {"block size 65536", 65536, 17 * 65536, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<uint8_t> image = LoneTable(row.blockSize, row.offset, 2 * kMiB + 100, 7);
    ArchiveRig rig(image);
    rig.disk.readOnly = true;
    ASSERT_EQ(rig.Open(false), 0u);
    EXPECT_EQ(rig.core != nullptr, row.found);
    if (rig.core) {
      EXPECT_EQ(ArchiveCheckGeneration(rig.core), 7u);
      EXPECT_EQ(rig.core->space.blockSize, row.blockSize);
      EXPECT_INVARIANTS(rig.core);
    }
  }
  // Files too short for a table: none read-only, a new archive writable.
  for (size_t size : {size_t(0), size_t(31), size_t(32)}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> image = ArchiveImageEmpty(512);
    SetHeader(&image, [](ArchiveHeader& h) { h.tableSize = 0; });
    image.resize(size);
    ArchiveRig readOnly(image);
    readOnly.disk.readOnly = true;
    EXPECT_EQ(readOnly.Open(false), 0u);
    EXPECT_EQ(readOnly.core, nullptr);
    ArchiveRig writable(image);
    ASSERT_EQ(writable.Open(true), 0u);
    ASSERT_NE(writable.core, nullptr);
    EXPECT_EQ(ArchiveCheckGeneration(writable.core), 1u);
  }
}

// A crafted file: from block 1 on, every block starts a table that claims
// the rest of the file, with entries 1-3 well formed and only its CRC wrong.
// Loading each would read the square of the file's size.
TEST(ArchiveRepair, TheScanReadsASmallMultipleOfTheFile) {
  const uint32_t fileSize = 256 * 1024;
  std::vector<uint8_t> image = LoneTable(512, 512, fileSize, 1);
  for (uint64_t at = 512; at + 4 * sizeof(MftEntry) <= fileSize; at += 512) {
    const uint32_t count = uint32_t((fileSize - at) / sizeof(MftEntry));
    MftEntry head[4] = {};
    const uint32_t words[4] = {ARCHIVE_MFT_MAGIC, uint32_t(at / 512), 0, count};
    memcpy(head, words, sizeof(words));
    for (uint32_t e = 1; e <= 3; ++e) head[e].flags = MFT_FLAG_USED | MFT_FLAG_HEAD;
    head[1].size = ARCHIVE_HEADER_SIZE;
    head[3].offset = at;
    head[3].size = count * uint32_t(sizeof(MftEntry));
    memcpy(image.data() + at, head, sizeof(head));
  }
  for (bool writable : {false, true}) {
    SCOPED_TRACE(writable);
    ArchiveRig rig(image);
    rig.disk.readOnly = !writable;
    LogCollector log;
    ASSERT_EQ(rig.Open(writable), 0u);
    EXPECT_EQ(rig.core != nullptr, writable) << "no table loads: a new archive when writable";
    uint64_t read = 0;
    for (const FakeDiskOp& op : rig.disk.ops) {
      if (op.kind == FakeDiskOpKind::ReadNow) read += op.size;
    }
    EXPECT_LE(read, 4u * fileSize);
    EXPECT_TRUE(log.Has("1:Archive repair: the tables tried have read twice the file"));
  }
}

TEST(ArchiveRepair, AReadFailureInTheScanOrTheSweepFailsTheOpen) {
  Files f = MakeFiles();
  struct Row {
    const char* name;
    bool scan;
    size_t failedRead;  // among the immediate reads of the open
  };
  // Scan: the header, then the first chunk, then a candidate table. Sweep:
  // the header, the table, the directory, then the streams.
  const Row rows[] = {{"scan chunk", true, 1}, {"scan candidate", true, 2}, {"sweep stream", false, 4}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<uint8_t> image = f.image;
    SetHeader(&image, [&](ArchiveHeader& h) {
      if (row.scan) h.tableOffset = 1u << 30;
      else h.flags |= ARCHIVE_FLAG_REPAIR;
    });
    for (bool writable : {false, true}) {
      ArchiveRig rig(image);
      size_t reads = 0;
      rig.disk.fail = [&](const FakeDiskOp& op, size_t) -> uint32_t {
        return op.kind == FakeDiskOpKind::ReadNow && reads++ == row.failedRead ? 5 : 0;
      };
      EXPECT_EQ(rig.Open(writable), 5u);
      EXPECT_EQ(rig.core, nullptr);
      EXPECT_EQ(rig.disk.file, image);
    }
  }
}

// A file of about 1 MiB built by a script of writes, links and deletes with
// many commits, and the model of each commit.
struct Big {
  std::vector<uint8_t> image;
  std::map<uint32_t, ArchiveModel> commits;
};

Big MakeBig() {
  Big big;
  ArchiveRig rig;
  CreateSettled(&rig);
  std::mt19937 rng(5);
  while (rig.core->space.end < kMiB) {
    uint32_t id = 1 + rng() % 60;
    uint32_t action = rng() % 10;
    if (action < 7) rig.Write(id, uint8_t(rng() % 3), Bytes(rng() % 20000, uint8_t(rng())), 0);
    else if (action < 8) rig.Link(id, 1 + rng() % 60);
    else rig.Delete(id);
    if (rng() % 4 == 0) rig.RunAll();
  }
  rig.RunAll();
  rig.Close();
  big.image = rig.disk.file;
  big.commits = rig.commits;
  return big;
}

// Opens the damaged image writable and checks that it opens, keeps its
// invariants, and that every file it keeps holds the bytes that the commit
// of the table it chose held.
std::string CheckDamaged(const std::vector<uint8_t>& image, const std::map<uint32_t, ArchiveModel>& commits) {
  ArchiveRig rig(image);
  if (uint32_t error = rig.Open(true)) return "open failed with " + std::to_string(error);
  if (!rig.core) return "no archive";
  std::string problem = ArchiveCheckInvariants(rig.core);
  if (!problem.empty()) return problem;
  // The repair's commit has begun with the chosen generation raised by one.
  uint32_t generation = ArchiveCheckGeneration(rig.core);
  uint32_t chosen = generation == 1 ? 0xFFFFFFFF : generation - 1;
  if (rig.core->commitState == ARCHIVE_COMMIT_IDLE) chosen = generation;  // the recorded table, trusted
  auto it = commits.find(chosen);
  if (it == commits.end()) {
    if (rig.core->dir.usedSlots) return "files from a table of unknown generation " + std::to_string(chosen);
    return "";
  }
  const ArchiveModel& model = it->second;
  // What is kept: exactly the model's files that still have every id.
  ArchiveModel kept;
  for (const auto& [id, key] : model.ids) {
    if (ArchiveDirFind(&rig.core->dir, id) >= 0) kept.ids[id] = key;
  }
  for (const auto& [id, key] : kept.ids) kept.files[key] = model.files.at(key);
  rig.RunAll();
  return ArchiveCompare(rig.core, kept, [](void* d) { static_cast<FakeDisk*>(d)->RunAll(); }, &rig.disk);
}

TEST(ArchiveRepair, CutsAndFlippedBytesNeverLoseTheBytesOfAKeptFile) {
  Big big = MakeBig();
  for (size_t cut = 4096; cut < big.image.size(); cut += 4096) {
    std::vector<uint8_t> image(big.image.begin(), big.image.begin() + cut);
    ASSERT_EQ(CheckDamaged(image, big.commits), "") << "cut at " << cut;
  }
  std::mt19937 rng(9);
  for (int n = 0; n < 150; ++n) {
    std::vector<uint8_t> image = big.image;
    size_t at = rng() % image.size();
    image[at] ^= uint8_t(1 + rng() % 255);
    // Damage in a stream is found by a repair only (the file-system layer
    // asks for one when a read finds it).
    SetHeader(&image, [](ArchiveHeader& h) { h.flags |= ARCHIVE_FLAG_REPAIR; });
    ASSERT_EQ(CheckDamaged(image, big.commits), "") << "byte " << at;
  }
}

}  // namespace
