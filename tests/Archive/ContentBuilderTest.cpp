// The content builder: archives in each state as the independent reader
// sees them, the staged copy's exact layout, disc sets through the file
// interface and content folders read back.
#include "Archive/ArchiveFileApi.h"
#include "Archive/FcDepApi.h"
#include "Base/compress/CmpApi.h"
#include "Base/rtl/BaseOsApi.h"
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/ProfileApi.h"
#include "Platform/Os/OsPathApi.h"
#include "support/content/Content.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

namespace fs = std::filesystem;

// Set in the ids of retired files and copy leftovers: version 20001 of the retired file 20000 is
// listed under R | 20000 and R | 20001, apart from the present file with the same base.
constexpr uint32_t R = CONTENT_RETIRED_BIT;

// Each test works in its own new folder, which is removed with its contents afterwards, so one
// test can't see the archives of another.
class ContentBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/xq-content-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The independent reader's listing of an archive file, one line each.
  static std::set<std::string> Listing(const std::string& path, bool scan) {
    // The script path is relative, so the tests must be started from the folder that holds tests/.
    // The archive path goes in single quotes and must not contain one itself.
    std::string cmd = "python3 tests/support/archive_model.py dump '" + path + "'" + (scan ? " --scan" : "");
    std::set<std::string> lines;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return lines;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, p)) {
      std::string line = buffer;
      if (!line.empty() && line.back() == '\n') line.pop_back();
      lines.insert(line);
    }
    EXPECT_EQ(pclose(p), 0) << cmd;
    return lines;
  }
  static std::string Content(uint32_t minId, uint32_t stream, const ContentBytes& bytes) {
    // The data is compared by length and CRC-32, so a line stays short however large the stream
    // is. The fields must keep the order in which the script prints them.
    return "content " + std::to_string(minId) + " " + std::to_string(stream) + " " + std::to_string(bytes.size()) +
           " " + std::to_string(Crc32(0, bytes.data(), bytes.size()));
  }
  static std::string Id(uint32_t id, uint32_t lo, uint32_t hi) {
    return "id " + std::to_string(id) + " " + std::to_string(lo) + " " + std::to_string(hi);
  }
  static std::u16string LayerPath(const std::string& path) {
    wchar buffer[OS_MAX_PATH];
    EXPECT_TRUE(OsPathFromPosix(path.c_str(), buffer, OS_MAX_PATH));
    return buffer;
  }
  // Stream contents through the archive layer; `corrupt` when the stream
  // exists and reads as nothing (the builder never writes empty ones here).
  static ContentBytes ReadStream(const std::string& path, uint32_t id, uint32_t stream, bool* corrupt = nullptr) {
    uint32_t error = 0;
    ExeArchiveFile* a = ExeArchiveOpen(LayerPath(path).c_str(), EXE_ARCHIVE_READ_ONLY, &error, nullptr);
    EXPECT_NE(a, nullptr) << error;
    if (!a) return {};
    uint32_t opened = 0, size = 0;
    ContentBytes out;
    if (ExeArchiveOpenFile(a, id, stream, EXE_STREAM_READ, &opened)) {
      auto* p = static_cast<const uint8_t*>(ExeArchiveReadFile(a, id, stream, &size));
      out.assign(p, p + size);
      // Written only once the stream has opened. When the open fails the caller's value stays, so
      // callers start it at false.
      if (corrupt) *corrupt = size == 0 && ExeArchiveHasStream(a, id, stream);
      ExeFileFreeData(p);
      ExeArchiveCloseFile(a, id, stream, &opened);
    }
    // The file may still be open when the release returns. The loop below polls each millisecond,
    // without a time limit, until the path is free, so the next user of the file doesn't meet this
    // handle.
    ExeFileRelease(a);
    while (ExeArchiveIsPathOpen(LayerPath(path).c_str())) usleep(1000);
    return out;
  }

  std::string dir_;
};

TEST_F(ContentBuilderTest, ArchiveStatesReadBackThroughTheIndependentReader) {
  const std::string path = dir_ + "/client.dat";
  const ContentBytes current = ContentPlain(5000, 1), older = ContentPlain(4800, 2);
  const ContentBytes staged = ContentPlain(3000, 3), stagedPlain = ContentAtex(16, 16, 4);
  const ContentBytes leftover = ContentRiff(3, 3, 5), doomed = ContentPlain(2000, 6);
  std::string error;
  auto a = ContentArchive::Create(path, &error);
  ASSERT_TRUE(a) << error;
  EXPECT_TRUE(a->AddPresent(20000, 20002, current));
  EXPECT_TRUE(a->AddRetired(20000, 20001, older));
  EXPECT_TRUE(a->AddStaged(30002, staged, true));
  // The last argument chooses packing: true gives the packed copy expected for 30002, false the
  // plain one for 30012, whose packed size word is 0.
  EXPECT_TRUE(a->AddStaged(30012, stagedPlain, false));
  EXPECT_TRUE(a->AddStagedRaw(30022, {1, 2, 3, 4, 5, 6, 7}));  // cut short
  EXPECT_TRUE(a->AddCopyLeftover(40002, 2, leftover));
  EXPECT_TRUE(a->AddPresent(50000, 50002, doomed));
  ASSERT_TRUE(a->Close(&error)) << error;
  ASSERT_TRUE(ContentDamageStream(path, 50000, 0, &error)) << error;

  const ContentBytes packed = ContentPack(staged);
  ASSERT_LT(packed.size(), staged.size());
  std::set<std::string> lines = Listing(path, false);
  // A file with two ids gives two Id lines with the same lowest and highest id, but its content is
  // listed once, under the lowest. File 50000 is expected by its id alone, since its data has been
  // damaged.
  const std::string expected[] = {
      Id(20000, 20000, 20002),
      Id(20002, 20000, 20002),
      Content(20000, 0, current),
      Id(R | 20000, R | 20000, R | 20001),
      Id(R | 20001, R | 20000, R | 20001),
      Content(R | 20000, 0, older),
      Id(30002, 30002, 30002),
      Content(30002, 255, ContentStagedCopy(30002, staged, &packed)),
      Content(30012, 255, ContentStagedCopy(30012, stagedPlain, nullptr)),
      Content(30022, 255, {1, 2, 3, 4, 5, 6, 7}),
      Id(R | 40002, R | 40002, R | 40002),
      Content(R | 40002, 2, leftover),
      Id(50000, 50000, 50002),
  };
  for (const std::string& line : expected) EXPECT_TRUE(lines.count(line)) << "missing: " << line;
  // Staged copies are stored as they are, without a trailer of the layer.
  for (const std::string& line : lines) {
    if (line.rfind("stream ", 0) == 0 && line.find(" 255 ") != std::string::npos) {
      std::istringstream f(line.substr(7));
      uint32_t id, stream, size, trailer;
      f >> id >> stream >> size >> trailer;
      EXPECT_EQ(trailer, 0u) << line;
    }
  }

  // The damaged file: a repair's scan drops it and keeps the others; the
  // layer reads it as corrupt.
  std::set<std::string> scanned = Listing(path, true);
  // The listing without a scan was expected to hold this same line, so its absence here is the
  // effect of the scan.
  EXPECT_FALSE(scanned.count(Id(50000, 50000, 50002)));
  EXPECT_TRUE(scanned.count(Id(20000, 20000, 20002)));
  EXPECT_TRUE(scanned.count(Content(R | 40002, 2, leftover)));
  bool corrupt = false;
  EXPECT_TRUE(ReadStream(path, 50002, 0, &corrupt).empty());
  EXPECT_TRUE(corrupt);
  EXPECT_EQ(ReadStream(path, 20000, 0), current);
}

// Data, zero padding to a multiple of 4, then checksum (CRC-32 of the plain
// bytes continued over the version id), plain size and packed size.
TEST_F(ContentBuilderTest, AStagedCopyHasExactlyItsLayout) {
  // Four different bytes make a wrong byte order show: stored low byte first, the id is 4, 3, 2,
  // 1.
  const uint32_t version = 0x01020304;
  const ContentBytes plain = {'a', 'b', 'c', 'd', 'e'};
  const uint8_t id[4] = {4, 3, 2, 1};
  const uint32_t crc = Crc32(Crc32(0, plain.data(), plain.size()), id, 4);
  // Five data bytes are padded to 8 and three words of 4 bytes follow, 20 bytes in all. The last
  // word is 0 because the data isn't packed.
  ContentBytes want = {'a', 'b', 'c', 'd', 'e', 0, 0, 0};
  for (uint32_t v : {crc, 5u, 0u}) {
    for (int i = 0; i < 4; ++i) want.push_back(uint8_t(v >> (8 * i)));
  }
  EXPECT_EQ(ContentStagedCopy(version, plain, nullptr), want);
  EXPECT_EQ(ContentChecksum(version, plain), crc);

  // Packed: the packed bytes decompress to the plain ones and their count
  // is the last word.
  const ContentBytes text = ContentPlain(4001, 9);
  const ContentBytes packed = ContentPack(text);
  ContentBytes copy = ContentStagedCopy(version, text, &packed);
  // Rounds the packed size up to a multiple of 4: 10 bytes would take 12, and with the three words
  // the copy would be 24.
  ASSERT_EQ(copy.size(), ((packed.size() + 3) & ~size_t(3)) + 12);
  ContentBytes unpacked(text.size());
  EXPECT_TRUE(CmpDecompress(unpacked.data(), uint32_t(unpacked.size()), copy.data(), uint32_t(packed.size()),
                            nullptr, 0));
  EXPECT_EQ(unpacked, text);
  for (size_t i = packed.size(); i < copy.size() - 12; ++i) EXPECT_EQ(copy[i], 0) << i;
  auto word = [&](size_t fromEnd) {
    // Counts back from the end, since the distance from the start depends on the packed size. The
    // casts come before the shifts so that a top byte above 127 doesn't reach the sign bit of an
    // int.
    const uint8_t* p = copy.data() + copy.size() - fromEnd;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  };
  EXPECT_EQ(word(12), ContentChecksum(version, text));
  EXPECT_EQ(word(8), text.size());
  EXPECT_EQ(word(4), packed.size());

  // In the archive, stream 255 holds exactly these bytes.
  std::string error;
  auto a = ContentArchive::Create(dir_ + "/staged.dat", &error);
  ASSERT_TRUE(a) << error;
  ASSERT_TRUE(a->AddStaged(version, text, true));
  ASSERT_TRUE(a->Close(&error)) << error;
  EXPECT_EQ(ReadStream(dir_ + "/staged.dat", version, CONTENT_STAGED_STREAM), copy);

  // A difference against an older version needs that version to unpack.
  const ContentBytes older = ContentPlain(4001, 10);
  // The older bytes are the base for packing, and the same bytes must be passed again to unpack.
  const ContentBytes diff = ContentPack(text, &older);
  EXPECT_TRUE(CmpDecompress(unpacked.data(), uint32_t(unpacked.size()), diff.data(), uint32_t(diff.size()),
                            older.data(), uint32_t(older.size())));
  EXPECT_EQ(unpacked, text);
}

TEST_F(ContentBuilderTest, DiscSetsOpenReadOnlyThroughTheFileInterface) {
  ContentDiscSet set;
  set.chapter = 3;
  set.discs.resize(2);
  set.discs[0].files = {{0x100, ContentPlain(700, 1)}, {0x101, ContentAtex(8, 8, 2)}};
  set.discs[1].files = {{0x200, ContentPlain(900, 3)}};
  // The files of disc 2 hold 900 bytes, but a value set here replaces the sum, so the description
  // must say 5000. Disc 1 sets none and gets the sum of its files.
  set.discs[1].bytes = 5000;
  const std::string source = dir_ + "/disc/data";

  struct Case {
    uint32_t disc;
    const uint32_t* chapter;
    uint32_t bytes, total, chapterWritten;
  };
  const uint32_t wrong = 4;
  const uint32_t firstBytes = 700 + uint32_t(set.discs[0].files[1].second.size());
  const Case cases[] = {
      {1, nullptr, firstBytes, firstBytes + 5000, 3},
      {2, nullptr, 5000, firstBytes + 5000, 3},
      {2, &wrong, 5000, firstBytes + 5000, 4},
  };
  // The cases share one source folder and run in order, so inserting disc 2 must also take away
  // the Xq.dat that disc 1 left there.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.disc);
    std::string error;
    ASSERT_TRUE(ContentInsertDisc(set, c.disc, source, &error, c.chapter)) << error;
    EXPECT_EQ(fs::exists(source + "/Xq.dat"), c.disc == 1);
    EXPECT_EQ(fs::exists(source + "/Xq2.dat"), c.disc == 2);

    const std::u16string archivePath = LayerPath(source + "/" + ContentDiscArchiveName(set, c.disc));
    uint32_t code = 0;
    HArchive archive = FileOpenArchive(archivePath.c_str(), FILE_OPEN_READ, &code, nullptr);
    ASSERT_NE(archive, nullptr) << code;
    for (const auto& [id, bytes] : set.discs[c.disc - 1].files) {
      HFile f = FileOpenInArchive(archive, id, 0, FILE_OPEN_READ, &code);
      ASSERT_NE(f, nullptr) << code;
      uint32_t size = 0;
      auto* p = static_cast<const uint8_t*>(FileLockData(f, &size));
      EXPECT_EQ(ContentBytes(p, p + size), bytes);
      FileUnlockData(f, p);
      HandleClose(f);
    }
    // Closing may finish after the call returns, so the loop below waits until the path is free
    // before the next case replaces the archive in the folder.
    HandleClose(archive);
    while (ExeArchiveIsPathOpen(archivePath.c_str())) usleep(1000);

    // The description one folder above the source folder, read as profiles are.
    HProfile ini = ProfileCreate();
    ASSERT_EQ(ProfileLoad(ini, LayerPath(dir_ + "/disc/CDROM.ini").c_str()), 1);
    // The last argument picks the value within the entry: Bytes holds this disc's size and then
    // the whole set's, Disc holds its number and then the count of discs.
    EXPECT_EQ(ProfileGetInt(ini, u"CDROM", u"Bytes", 1, 0), c.bytes);
    EXPECT_EQ(ProfileGetInt(ini, u"CDROM", u"Bytes", 1, 1), c.total);
    EXPECT_EQ(ProfileGetInt(ini, u"CDROM", u"Disc", 1, 0), c.disc);
    EXPECT_EQ(ProfileGetInt(ini, u"CDROM", u"Disc", 1, 1), 2u);
    EXPECT_EQ(ProfileGetInt(ini, u"CDROM", u"Chapter", 0, 0), c.chapterWritten);
    HandleClose(ini);
  }
}

// A start-up list naming files the folder already holds (a skill's icon, a
// piece of art) leaves their contents as they are: filler over them made
// pictures no reader knew. The first listed file takes the dependencies
// whether it is filler or held.
TEST_F(ContentBuilderTest, AStartUpListKeepsTheFilesTheFolderHolds) {
  const ContentBytes icon = ContentAttx(8, 8, 4), art = ContentAtex(16, 8, 5);
  struct Case {
    const char* what;
    std::vector<uint32_t> held;
  } cases[] = {{"the first listed file held", {30000, 30002}}, {"only later ones held", {30002}}, {"none held", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ContentFolder folder;
    // Held files get the version that the list would give them, 0x100000 + id, so the version
    // check below fits both kinds and the contents tell them apart.
    for (uint32_t id : c.held) folder.Add(id, 0x100000 + id, id == 30000 ? art : icon);
    const uint32_t ids[3] = {30000, 30001, 30002};
    ContentAddStartupList(&folder, ids, 3, 0x100000, 256, {40000, 40001});
    // With 30000 and 30002 held, just 30001 is added: 2 + 1 = 3. Filler added beside a held file
    // would raise the count.
    EXPECT_EQ(folder.files.size(), 3u) << "no old copy of a held file";
    for (uint32_t id : ids) {
      const ContentFile* f = folder.Current(id);
      ASSERT_TRUE(f) << id;
      EXPECT_EQ(f->versionId, 0x100000 + id);
      const bool held = std::find(c.held.begin(), c.held.end(), id) != c.held.end();
      if (held) EXPECT_EQ(f->bytes, id == 30000 ? art : icon) << id;
      else EXPECT_FALSE(f->bytes.empty()) << id;
      EXPECT_EQ(f->deps, id == 30000 ? std::vector<uint32_t>({40000, 40001}) : std::vector<uint32_t>{}) << id;
    }
  }
}

TEST_F(ContentBuilderTest, AContentFolderReadsBackWithEveryVersionBaseAndDependency) {
  ContentFolder folder;
  folder.Add(20000, 20001, ContentPlain(800, 1));
  folder.Add(30000, 30005, ContentRiff(2, 3, 2));
  // A second version of base 20000 takes over as the current one, and 20001 stays in the folder as
  // an old version. The dependencies name base ids, not versions.
  folder.Add(20000, 20002, ContentPlain(900, 3), {30000, 40000});
  folder.Add(40000, 40000, ContentAttx(8, 8, 4));
  folder.SetProgramImage(379775, ContentPlain(2048, 5));
  folder.MakeDepTable(5000);
  EXPECT_FALSE(folder.Find(20001)->current);
  EXPECT_EQ(folder.Current(20000)->versionId, 20002u);

  std::string error;
  const std::string where = dir_ + "/server";
  ASSERT_TRUE(ContentWriteFolder(where, folder, &error)) << error;
  ContentFolder back;
  ASSERT_TRUE(ContentReadFolder(where, &back, &error)) << error;
  EXPECT_EQ(back.build, 379775u);
  EXPECT_EQ(back.depTableVersion, 5000u);
  ASSERT_EQ(back.files.size(), folder.files.size());
  for (size_t i = 0; i < back.files.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back.files[i].versionId, folder.files[i].versionId);
    EXPECT_EQ(back.files[i].baseId, folder.files[i].baseId);
    EXPECT_EQ(back.files[i].current, folder.files[i].current);
    EXPECT_EQ(back.files[i].deps, folder.files[i].deps);
    EXPECT_EQ(back.files[i].bytes, folder.files[i].bytes);
  }
  EXPECT_EQ(back.Current(CONTENT_IMAGE_BASE)->versionId, 379775u);

  // The table holds the current files other than the image and itself.
  const ContentBytes& table = back.Current(CONTENT_DEP_TABLE_BASE)->bytes;
  EXPECT_EQ(back.Current(CONTENT_DEP_TABLE_BASE)->versionId, 5000u);
  // The dependency table is shared by the whole process. Freeing it first drops what an earlier
  // test may have loaded, and freeing it again below leaves none for the next.
  FcDepFree();
  ASSERT_EQ(FcDepLoad(uint32_t(table.size()), table.data()), FC_DEP_OK);
  Array<FcDepPair> pairs;
  // Asks for base 20000 alone. Expansion puts its two dependencies ahead of it, the later listed
  // 40000 first, and gives each file its current version: 30000 becomes 30005 and 20000 becomes
  // 20002.
  pairs.Add({0, 20000});
  FcDepExpandState* state = nullptr;
  FcDepExpand(&pairs, &state, false);
  FcDepExpandFree(state);
  FcDepFree();
  ASSERT_EQ(pairs.Count(), 3u);
  EXPECT_EQ(pairs[0].versionId, 40000u);
  EXPECT_EQ(pairs[1].versionId, 30005u);
  EXPECT_EQ(pairs[2].versionId, 20002u);

  // A damaged index is refused with the line that is wrong.
  std::ofstream(where + "/index.txt", std::ios::app) << "file 7\n";
  // The line just appended is the tenth of the index. One bad line refuses the whole folder, and
  // the message carries its number and text.
  EXPECT_FALSE(ContentReadFolder(where, &back, &error));
  EXPECT_NE(error.find(":10: bad line 'file 7'"), std::string::npos) << error;
}

}  // namespace
