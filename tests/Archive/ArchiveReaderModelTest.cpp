// Cross-check against the independent reader in tests/support/archive_model.py:
// for each archive file the core's view (ids, links, streams read back
// through the core, known contents) is written as a listing, and the reader
// must list the same from the file alone.
#include "Archive/ArchiveFileApi.h"
#include "Archive/ArchiveTestUtil.h"
#include "Base/compress/CmpApi.h"
#include "Base/rtl/CrcApi.h"
#include "support/archive/FakeDiskPlatform.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>

namespace {

namespace fs = std::filesystem;

// Contents known to the test, by (file id, stream).
using Contents = std::map<std::pair<uint32_t, uint8_t>, std::vector<uint8_t>>;

class Batch {
 public:
  Batch() : dir_(fs::temp_directory_path() / ("xq-archive-model-" + std::to_string(getpid()))) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~Batch() { fs::remove_all(dir_); }

  // Opens the image read-only as the core does and writes both files. With
  // `scan`, the reader is asked to ignore the recorded table and the core is
  // given a copy whose header records none.
  void Add(const std::string& name, const std::vector<uint8_t>& image, bool scan = false,
           const Contents& contents = {}) {
    std::vector<uint8_t> opened = image;
    if (scan && opened.size() >= sizeof(ArchiveHeader)) {
      ArchiveHeader h;
      memcpy(&h, opened.data(), sizeof(h));
      h.tableSize = 0;
      memcpy(opened.data(), &h, sizeof(h));
    }
    std::string base = name + (scan ? ".scan" : "");
    Write(dir_ / (base + ".img"), image);
    std::ofstream(dir_ / (base + ".txt")) << Listing(opened, contents);
  }

  std::string Run() {
    std::string cmd = "python3 tests/support/archive_model.py checkdir '" + dir_.string() + "'";
    return std::system(cmd.c_str()) == 0 ? "" : "the reader disagrees with the core (see above)";
  }

 private:
  static void Write(const fs::path& path, const std::vector<uint8_t>& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  }

  static std::string Listing(const std::vector<uint8_t>& image, const Contents& contents) {
    FakeDisk disk(image);
    disk.readOnly = true;
    ArchiveProcs procs = disk.Procs();
    uint32_t error = 0;
    ArchiveCore* core = ArchiveOpen(false, &procs, image.size(), nullptr, &error);
    EXPECT_EQ(error, 0u);
    if (!core) return "none\n";
    std::string out = "table " + std::to_string(core->header.tableOffset) + " " +
                      std::to_string(ArchiveCheckGeneration(core)) + "\n";
    for (const ArchiveDirSlot& slot : core->dir.slots) {
      if (!slot.fileId) continue;
      uint32_t lo, hi;
      ArchiveIdRange(core, slot.fileId, &lo, &hi);
      out += "id " + std::to_string(slot.fileId) + " " + std::to_string(lo) + " " + std::to_string(hi) + "\n";
      if (slot.fileId != lo) continue;
      for (uint32_t i = slot.entry; i; i = core->mft[i].next) {
        const MftEntry& e = core->mft[i];
        std::vector<uint8_t> bytes(e.size);
        if (e.size) {
          ArchiveReadStream(core, i, bytes.data());
          disk.RunAll();
        }
        std::string key = std::to_string(lo) + " " + std::to_string(e.stream);
        out += "stream " + key + " " + std::to_string(e.size) + " " + std::to_string(e.trailerLength) + " " +
               std::to_string(Crc32(0, bytes.data(), bytes.size())) + "\n";
        auto known = contents.find({lo, e.stream});
        if (known != contents.end()) {
          const std::vector<uint8_t>& c = known->second;
          out += "content " + key + " " + std::to_string(c.size()) + " " +
                 std::to_string(Crc32(0, c.data(), c.size())) + "\n";
        }
      }
    }
    ArchiveClose(core);
    return out;
  }

  fs::path dir_;
};

// The stored form of the file-system layer: compressed with the size record
// when that saves at least the record's 8 bytes, else as is.
std::pair<std::vector<uint8_t>, uint16_t> Stored(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> packed(data.size() + 8);
  uint32_t size = 0;
  CmpCompress(packed.data(), &size, data.data(), uint32_t(data.size()), nullptr, 0, 0);
  if (data.empty() || size + 8 > data.size()) return {data, 0};
  packed.resize(size);
  uint8_t record[8] = {8, 0, 0x01, 0x80};
  uint32_t n = uint32_t(data.size());
  memcpy(record + 4, &n, 4);
  packed.insert(packed.end(), record, record + 8);
  return {packed, 8};
}

std::vector<uint8_t> Text(size_t size, uint32_t seed) {
  static const char* words[] = {"harbour ", "lantern ", "quarry ", "meadow ", "ember ", "tide "};
  std::mt19937 rng(seed);
  std::vector<uint8_t> out;
  while (out.size() < size) {
    const char* w = words[rng() % 6];
    out.insert(out.end(), w, w + strlen(w));
  }
  out.resize(size);
  return out;
}

// A script of writes, links and deletes; streams stored as the file-system
// layer stores them, so their contents are known.
void RunScript(ArchiveRig& rig, uint32_t seed, int steps, Contents* contents) {
  std::mt19937 rng(seed);
  for (int step = 0; step < steps; ++step) {
    uint32_t id = 1 + rng() % 10;
    uint32_t action = rng() % 10;
    if (action < 6) {
      uint8_t stream = uint8_t(rng() % 3);
      std::vector<uint8_t> data = rng() % 2 ? Text(rng() % 9000, rng()) : Bytes(rng() % 3000, uint8_t(rng()));
      auto [stored, trailer] = Stored(data);
      rig.Write(id, stream, stored, trailer);
    } else if (action < 8) {
      rig.Link(id, 1 + rng() % 10);
    } else {
      rig.Delete(id);
    }
    if (rng() % 3 == 0) rig.RunAll();
  }
  rig.RunAll();
  // Contents by the smallest id of each file.
  contents->clear();
  for (const auto& [id, key] : rig.model.ids) {
    uint32_t lo = id;
    for (const auto& [other, otherKey] : rig.model.ids) {
      if (otherKey == key) lo = std::min(lo, other);
    }
    if (lo != id) continue;
    for (const auto& [stream, s] : rig.model.files.at(key)) {
      std::vector<uint8_t> content(s.bytes.begin(), s.bytes.end() - s.trailerLength);
      if (s.trailerLength) {
        uint32_t n;
        memcpy(&n, s.bytes.data() + s.bytes.size() - 4, 4);
        std::vector<uint8_t> plain(n);
        EXPECT_TRUE(CmpDecompress(plain.data(), n, content.data(), uint32_t(content.size()), nullptr, 0));
        content = plain;
      }
      (*contents)[{lo, stream}] = content;
    }
  }
}

TEST(ArchiveReaderModel, TheIndependentReaderAgreesWithTheCore) {
  Batch batch;

  // New archives of other block sizes, and one with a trailer the reader must
  // walk (a record of a low type before the size record).
  batch.Add("new-512", ArchiveImageEmpty(512));
  batch.Add("new-4096-in-64k", [] {
    std::vector<uint8_t> image(64 * 1024);
    auto empty = ArchiveImageEmpty(4096);
    std::copy(empty.begin(), empty.end(), image.begin());
    return image;
  }());
  {
    ArchiveRig rig;
    CreateSettled(&rig);
    std::vector<uint8_t> data = Text(5000, 3);
    auto [stored, trailer] = Stored(data);
    ASSERT_EQ(trailer, 8);
    const uint8_t low[6] = {6, 0, 0x05, 0x00, 0xAA, 0xBB};
    stored.insert(stored.end() - 8, low, low + 6);
    rig.Write(7, 0, stored, 14);
    rig.Write(7, 4, {}, 0);
    rig.Link(70, 7);
    rig.RunAll();
    rig.Close();
    batch.Add("trailer-records", rig.disk.file, false, {{{7, 0}, data}, {{7, 4}, {}}});
  }

  // The core's randomized scripts, each also in scan mode.
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    ArchiveRig rig;
    CreateSettled(&rig);
    Contents contents;
    RunScript(rig, seed, 60, &contents);
    rig.Close();
    batch.Add("script-" + std::to_string(seed), rig.disk.file, false, contents);
    batch.Add("script-" + std::to_string(seed), rig.disk.file, true, contents);
  }

  // Every image of a crash run, also in scan mode (which may find a table
  // newer than the recorded one).
  {
    ArchiveRig rig;
    ASSERT_EQ(rig.Open(true), 0u);
    Contents contents;
    RunScript(rig, 11, 25, &contents);
    rig.Close();
    std::vector<uint8_t> image = rig.disk.Base();
    for (size_t n = 0; n < rig.disk.completed.size(); ++n) {
      FakeDiskApply(&image, rig.disk.ops[rig.disk.completed[n]]);
      batch.Add("crash-" + std::to_string(n), image);
      batch.Add("crash-" + std::to_string(n), image, true);
    }
  }

  // Repaired archives: cut, and with flipped bytes and a repair request.
  {
    ArchiveRig rig;
    CreateSettled(&rig);
    Contents contents;
    RunScript(rig, 21, 80, &contents);
    rig.Close();
    const std::vector<uint8_t>& full = rig.disk.file;
    for (size_t cut = 2048; cut < full.size(); cut += 2048)
      batch.Add("cut-" + std::to_string(cut), std::vector<uint8_t>(full.begin(), full.begin() + cut));
    std::mt19937 rng(4);
    for (int n = 0; n < 40; ++n) {
      std::vector<uint8_t> image = full;
      image[32 + rng() % (image.size() - 32)] ^= 0x20;
      image[28] |= ARCHIVE_FLAG_REPAIR;
      batch.Add("flip-" + std::to_string(n), image);
    }
  }

  EXPECT_EQ(batch.Run(), "");
}

// Copies between archives through the file-system layer (the fake disk in the
// platform's file slots), each destination then read by the independent
// reader: an empty destination, one that holds everything, one that holds
// half the streams of a file, one with leftovers of an interrupted copy, a
// cancel after the third file and a destination that refuses writes.
TEST(ArchiveReaderModel, CopiedArchivesReadTheSameToTheReader) {
  Batch batch;
  struct Case {
    const char* name;
    std::function<void(ExeArchiveFile* dst)> prepare;
    int cancelAfter;     // progress calls before the cancel; 0: none
    bool refuseWrites;
    bool complete;       // every source file ends up in the destination
  };
  auto put = [](ExeArchiveFile* a, uint32_t id, uint32_t stream, const std::vector<uint8_t>& data) {
    uint32_t opened = 0;
    ASSERT_TRUE(ExeArchiveWriteFile(a, id, stream, data.data(), uint32_t(data.size()), 0, &opened));
    ExeArchiveCloseFile(a, id, stream, &opened);
  };
  auto sourceData = [](uint32_t f, uint32_t s) {
    return f % 2 ? Text(2000 + f * 300 + s, f * 7 + s) : Bytes(400 + f * 50 + s, uint8_t(f * 3 + s));
  };
  const Case cases[] = {
      {"empty", nullptr, 0, false, true},
      {"holds-all", nullptr, 0, false, true},  // copied twice: the second copies nothing
      {"holds-half",
       [&](ExeArchiveFile* d) {
         put(d, 0x12, 0, Bytes(10, 99));  // stream 0 only, stale bytes
         put(d, 0x77, 0, Bytes(10, 98));  // a file of the destination's own
       },
       0, false, true},
      {"leftovers",
       [&](ExeArchiveFile* d) {
         put(d, 0x1003 | 0x80000000u, 0, Bytes(50, 1));
         put(d, 0x9999 | 0x80000000u, 2, Bytes(50, 2));
       },
       0, false, true},
      {"cancelled", nullptr, 6, false, false},
      {"refused", nullptr, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDisk srcDisk, dstDisk;
    FakeDiskPlatform platform;
    platform.Add(u"/xq/src.dat", &srcDisk);
    platform.Add(u"/xq/dst.dat", &dstDisk);
    uint32_t error = 0;
    ExeArchiveFile* src = ExeArchiveOpen(u"/xq/src.dat", EXE_ARCHIVE_WRITABLE, &error, nullptr);
    ExeArchiveFile* dst = ExeArchiveOpen(u"/xq/dst.dat", EXE_ARCHIVE_WRITABLE, &error, nullptr);
    ASSERT_TRUE(src && dst);
    Contents want;
    for (uint32_t f = 0; f < 6; ++f) {
      for (uint32_t s : {0u, 2u}) {
        put(src, 0x10 + f, s, sourceData(f, s));
        want[{0x10 + f, uint8_t(s)}] = sourceData(f, s);
      }
      ASSERT_EQ(ExeArchiveLinkFile(src, 0x1000 + f, 0x10 + f), 1);
    }
    if (c.prepare) c.prepare(dst);
    srcDisk.RunAll();
    dstDisk.RunAll();
    if (c.refuseWrites) {
      dstDisk.fail = [](const FakeDiskOp& op, size_t) {
        return op.kind == FakeDiskOpKind::Write ? EXE_ERROR_ACCESS : 0u;
      };
      put(dst, 0x5, 0, Bytes(10, 1));
      dstDisk.RunAll();  // the failed write stops the destination's commits
    }
    static int calls, cancelAfter;
    calls = 0;
    cancelAfter = c.cancelAfter;
    auto progress = [](uintptr_t, uint64_t, uint64_t) { return int(++calls != cancelAfter); };
    bool cancelled = false;
    int copies = std::string(c.name) == "holds-all" ? 2 : 1;
    for (int i = 0; i < copies; ++i) {
      uint32_t result = ExeArchiveCopyFiles(src, dst, progress, 0, &cancelled);
      EXPECT_EQ(result, c.refuseWrites ? EXE_ERROR_ACCESS : 0u);
      EXPECT_EQ(cancelled, c.cancelAfter != 0);
      srcDisk.RunAll();
      dstDisk.RunAll();
    }
    ExeFileRelease(src);
    ExeFileRelease(dst);
    srcDisk.RunAll();
    dstDisk.RunAll();
    dstDisk.fail = nullptr;
    batch.Add(std::string("copy-") + c.name, dstDisk.file, false, c.complete ? want : Contents{});
  }
  EXPECT_EQ(batch.Run(), "");
}

}  // namespace
