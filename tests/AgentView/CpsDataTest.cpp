/*
 * Checks the loader and lookups of the composite data tables against files built in memory.
 * CpsDataCases pairs built or damaged bytes with the lists and records they must yield; one test
 * loads each of them, another keeps the same bytes as fuzz seeds. Further tests cover what one
 * load leaves for the next: replaced tables, a corrupt file deleted from the archive, and a
 * missing file. The tables belong to the module and not to a test, so every fixture test frees
 * them at its end, before the archive closes.
 */
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "AgentView/CpsDataInternal.h"
#include "support/FuzzSeeds.h"
#include "support/LogLines.h"
#include "support/TestAssert.h"
#include "support/content/ContentCompositeData.h"
#include "support/fakes/MemArchive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The composite data file on an archive in memory, loaded as start-up loads
// it; the tables are emptied again afterwards.
class CpsDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    archiveHandle_ = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_TRUE(archiveHandle_);
    // Load passes only a file id, so the loader finds the file through the default archive set
    // here.
    FileSetDefaultArchive(archiveHandle_);
  }
  void TearDown() override {
    CpsDataFree();
    HandleClose(archiveHandle_);
  }

  // Answers what CpsDataLoad answers: 1 for tables in place, 0 for a refused file. The file is
  // added anew on every call because a failed load deletes it from the archive.
  int Load(const ContentBytes& bytes) {
    archive_.Add(CPS_DATA_FILE_ID, 0, bytes);
    return CpsDataLoad(CPS_DATA_FILE_ID);
  }

  MemArchive archive_;
  HArchive archiveHandle_ = nullptr;
};

// The ids a lookup answers; a null list must come with count 0.
std::vector<uint16_t> CpsDataTestList(uint32_t kind, uint32_t race, uint32_t profession) {
  // A start value no lookup would answer: if the call returns null without writing the count, the
  // check for 0 below fails.
  uint32_t count = 0xDEAD;
  const uint16_t* ids = CpsDataGetPartList(kind, race, profession, &count);
  if (!ids) {
    EXPECT_EQ(count, 0u) << "kind " << kind << " race " << race << " profession " << profession;
    return {};
  }
  return std::vector<uint16_t>(ids, ids + count);
}

uint32_t CpsDataTestRecordCount() {
  uint32_t count = 0xDEAD;
  CpsDataGetRecords(&count);
  return count;
}

// The order here is kind, race, profession, while the builder's lists are written block,
// profession, kind. The built list {0, 3, 14, {1}} is therefore wanted as {14, 0, 3, {1}}.
struct CpsDataListWant {
  uint32_t kind, race, profession;
  std::vector<uint16_t> ids;  // empty: none
};

struct CpsDataRecordWant {
  uint32_t id;
  bool found;
  uint32_t header;
  std::vector<uint32_t> fields;  // all 11 when found
};

struct CpsDataCase {
  const char* name;
  ContentBytes bytes;
  bool loads;
  std::vector<CpsDataListWant> lists;
  std::vector<CpsDataRecordWant> records;
};

// Drops bytes from the end of a copy. The drop must not exceed the size, or the unsigned
// subtraction wraps to a huge length.
ContentBytes CpsDataTestCut(ContentBytes bytes, size_t drop) {
  bytes.resize(bytes.size() - drop);
  return bytes;
}

ContentBytes CpsDataTestWithTrailing(ContentCompositeFile file, ContentBytes trailing) {
  file.trailing = std::move(trailing);
  return ContentCompositeData(file);
}

// One race block with a list and three records: the placeholder, an item
// with a few fields and flags, a body part with every field.
ContentCompositeFile CpsDataTestSmallFile() {
  ContentCompositeFile file;
  file.races = 1;
  file.lists = {{0, 3, 14, {1}}, {0, 3, 4, {2, 1}}};
  // Record ids are positions in the file, so this empty record takes id 0 and the item and the
  // body part become ids 1 and 2.
  file.records.emplace_back();
  file.records.push_back(
      ContentCompositeRecord(ContentCompositeHeader(14, 3, 0x800 | 0x4000 | 0x20000 | 0x1000))
          .Field(0, 0x1001)
          .Field(1, 0x1002)
          .Field(5, 0x1005)
          .Field(10, 0x1010));
  ContentCompositeRecord body(ContentCompositeHeader(4));
  // Each value carries its own field number, 0x2000 to 0x200A, so a value stored under the wrong
  // field shows up in the comparison.
  for (uint32_t field = 0; field < 11; ++field) body.Field(field, 0x2000 + field);
  file.records.push_back(body);
  return file;
}

// Fields the record doesn't carry read as 0, and the stored ones keep their own index: 0x1005
// stands at 5, not directly after 0x1002.
const std::vector<uint32_t> kCpsDataItemFields = {0x1001, 0x1002, 0, 0, 0, 0x1005, 0, 0, 0, 0, 0x1010};
const std::vector<uint32_t> kCpsDataBodyFields = {0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005,
                                                   0x2006, 0x2007, 0x2008, 0x2009, 0x200A};
const std::vector<uint32_t> kCpsDataNoFields(11, 0);

std::vector<CpsDataCase> CpsDataCases() {
  const ContentCompositeFile small = CpsDataTestSmallFile();
  const ContentBytes smallBytes = ContentCompositeData(small);
  // The low bits of a stored header tell which fields follow. Fields 0, 1, 5 and 10 give 0x1 + 0x2
  // + 0x20 + 0x400 = 0x423; all 11 give 0x7FF in the next line.
  const uint32_t itemHeader = ContentCompositeHeader(14, 3, 0x800 | 0x4000 | 0x20000 | 0x1000) | 0x423;
  const uint32_t bodyHeader = ContentCompositeHeader(4) | 0x7FF;
  // Ids come back in file order, not sorted, hence {2, 1}. Profession 2 has no list and must not
  // borrow that of profession 3.
  const std::vector<CpsDataListWant> smallLists = {{14, 0, 3, {1}}, {4, 0, 3, {2, 1}}, {4, 0, 2, {}}};
  // Id 0 is not found although the file has a record there, and id 3 is one past the last record.
  const std::vector<CpsDataRecordWant> smallRecords = {
      {0, false, 0, {}}, {1, true, itemHeader, kCpsDataItemFields}, {2, true, bodyHeader, kCpsDataBodyFields},
      {3, false, 0, {}}};

  ContentCompositeFile bare;
  bare.races = 1;
  bare.records = {ContentCompositeRecord(), ContentCompositeRecord(ContentCompositeHeader(17, 2, 0x800))};

  ContentCompositeFile chapters;  // professions 0-6 chapter 0, 7-8 chapter 2, 9-10 chapter 3
  chapters.races = 3;
  // Block 1's list for profession 7 answers races 0 and 1, while race 2 gets {61} from block 2.
  // Race 0 finds profession 9's {31} in block 2, and race 2 finds profession 3's {41} in block 0.
  chapters.lists = {{1, 7, 14, {21, 22}}, {2, 9, 14, {31}}, {0, 3, 5, {41}}, {2, 7, 14, {61}}};
  ContentCompositeFile shortChapters;  // chapter 3's block does not exist: block 0
  shortChapters.races = 2;
  shortChapters.lists = {{0, 9, 4, {71}}};

  ContentCompositeFile retired = small;
  // A field value with the top bit set reads back as 0. The wanted header stays itemHeader, so the
  // field's bit remains set even though its value is dropped.
  retired.records[1].Field(1, 0x80001002);

  ContentCompositeFile ids;
  ids.races = 1;
  // The case cuts 2 * 218 + 2 = 438 bytes off this file, so that the list's count promises more
  // ids than the bytes still hold.
  ids.lists = {{0, 0, 1, {5, 6, 7}}};

  // A single 0 byte is a valid file with no race blocks, but no bytes at all is a failure. Cutting
  // 2 bytes halves the last field value and cutting 4 removes it while its header bit still
  // announces it; both fail. One or three stray bytes, too few for another 32-bit header, are
  // ignored. Lookups with race 3 of three blocks, profession 11 or kind 0xFFFFFFFF answer no list.
  return {
      {"one byte 0", {0}, true, {{1, 0, 0, {}}, {14, 0, 10, {}}, {1, 2, 7, {}}}, {{0, false, 0, {}}, {1, false, 0, {}}}},
      {"empty", {}, false, {}, {}},
      {"race count only", {1}, false, {}, {}},
      {"count cut short", {1, 0, 0, 0}, false, {}, {}},
      {"ids past the end", CpsDataTestCut(ContentCompositeData(ids), 2 * 218 + 2), false, {}, {}},
      {"field value cut short", CpsDataTestCut(smallBytes, 2), false, {}, {}},
      {"field value missing", CpsDataTestCut(smallBytes, 4), false, {}, {}},
      {"whole", smallBytes, true, smallLists, smallRecords},
      {"one stray byte", CpsDataTestWithTrailing(small, {0xEE}), true, smallLists, smallRecords},
      {"three stray bytes", CpsDataTestWithTrailing(small, {1, 2, 3}), true, smallLists, smallRecords},
      {"header without field bits",
       ContentCompositeData(bare),
       true,
       {},
       {{1, true, ContentCompositeHeader(17, 2, 0x800), kCpsDataNoFields}, {2, false, 0, {}}}},
      {"field naming a retired id", ContentCompositeData(retired), true, smallLists,
       {{1, true, itemHeader, {0x1001, 0, 0, 0, 0, 0x1005, 0, 0, 0, 0, 0x1010}}}},
      {"chapter blocks",
       ContentCompositeData(chapters),
       true,
       {{14, 0, 7, {21, 22}},
        {14, 1, 7, {21, 22}},
        {14, 2, 7, {61}},
        {14, 0, 8, {}},
        {14, 0, 9, {31}},
        {14, 1, 10, {}},
        {5, 2, 3, {41}},
        {5, 1, 8, {}},
        {14, 3, 7, {}},
        {20, 1, 7, {}},
        {14, 1, 11, {}},
        {0xFFFFFFFF, 0, 0, {}}},
       {}},
      {"chapter block past the table", ContentCompositeData(shortChapters), true, {{4, 1, 9, {71}}, {4, 1, 10, {}}}, {}},
  };
}

TEST_F(CpsDataTest, ReadsBuilderFiles) {
  for (const CpsDataCase& c : CpsDataCases()) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Load(c.bytes), c.loads ? 1 : 0);
    // The refused cases follow a file without records, so this shows only that they add nothing.
    // That older tables are dropped is checked by CorruptFileIsDeletedAndCommitted.
    if (!c.loads) {
      EXPECT_EQ(CpsDataTestRecordCount(), 0u);
      EXPECT_TRUE(CpsDataTestList(1, 0, 0).empty());
      continue;
    }
    for (const CpsDataListWant& want : c.lists)
      EXPECT_EQ(CpsDataTestList(want.kind, want.race, want.profession), want.ids)
          << "kind " << want.kind << " race " << want.race << " profession " << want.profession;
    for (const CpsDataRecordWant& want : c.records) {
      SCOPED_TRACE(want.id);
      const CompositeRecord* record = CpsDataGetRecord(want.id);
      // Ends the test on a mismatch; the line after it skips records that are rightly null before
      // their header is read.
      ASSERT_EQ(record != nullptr, want.found);
      if (!record) continue;
      EXPECT_EQ(record->header, want.header);
      EXPECT_EQ(std::vector<uint32_t>(record->fields, record->fields + CPS_FIELD_COUNT), want.fields);
    }
  }
}

// The table's files are the fuzz target's seeds.
TEST(CpsDataSeedTest, SeedsAreTheBuilderFiles) {
  std::vector<FuzzSeed> seeds;
  for (const CpsDataCase& c : CpsDataCases()) {
    // The case name becomes the seed name, "one byte 0" turning into "one-byte-0". Renaming a case
    // or changing its bytes therefore changes the seeds too.
    std::string name = c.name;
    for (char& ch : name)
      if (ch == ' ') ch = '-';
    seeds.emplace_back(name, c.bytes);
  }
  ExpectFuzzSeedsCurrent("CpsData", seeds);
}

TEST_F(CpsDataTest, RecordsAreTheFilesRecordsInOrder) {
  LogLines log;
  ASSERT_EQ(Load(ContentCompositeData(CpsDataTestSmallFile())), 1);
  uint32_t count = 0;
  const CompositeRecord* records = CpsDataGetRecords(&count);
  ASSERT_EQ(count, 3u);
  // The placeholder can be read through the whole table, yet the lookup of id 0 further down
  // answers null and logs a line.
  EXPECT_EQ(records[0].header, 0u);
  // The lookup points into the same array, with the id as index.
  EXPECT_EQ(&records[2], CpsDataGetRecord(2));
  EXPECT_EQ(CpsHeaderKind(records[1].header), 14u);
  EXPECT_EQ(CpsHeaderProfession(records[1].header), 3u);
  EXPECT_TRUE(records[1].header & CPS_HEADER_TINT_SKIN);
  EXPECT_TRUE(records[1].header & CPS_HEADER_KEEP_BASE);
  EXPECT_TRUE(records[1].header & CPS_HEADER_DEVELOPMENT);
  // An id without a record says so once for each lookup.
  EXPECT_EQ(CpsDataGetRecord(3), nullptr);
  EXPECT_EQ(CpsDataGetRecord(0), nullptr);
  EXPECT_EQ(log.Count("CpsDataGetRecord: no composite 3"), 1u);
  EXPECT_EQ(log.Count("CpsDataGetRecord: no composite 0"), 1u);
}

TEST_F(CpsDataTest, SecondLoadReplacesEveryTable) {
  ContentCompositeFile first;
  first.races = 2;
  first.lists = {{0, 0, 1, {1, 2}}, {1, 4, 3, {2}}};
  first.records = {ContentCompositeRecord(), ContentCompositeRecord(ContentCompositeHeader(1)).Field(0, 5),
                   ContentCompositeRecord(ContentCompositeHeader(3)).Field(1, 6)};
  ASSERT_EQ(Load(ContentCompositeData(first)), 1);
  // Shows that race 1's list was really there, so that finding it empty after the second load
  // means something.
  ASSERT_EQ(CpsDataTestList(3, 1, 4), std::vector<uint16_t>{2});

  ContentCompositeFile second;
  second.races = 1;
  second.lists = {{0, 0, 1, {1}}};
  second.records = {ContentCompositeRecord(), ContentCompositeRecord(ContentCompositeHeader(1)).Field(5, 9)};
  ASSERT_EQ(Load(ContentCompositeData(second)), 1);
  EXPECT_EQ(CpsDataTestList(1, 0, 0), std::vector<uint16_t>{1});
  EXPECT_TRUE(CpsDataTestList(3, 1, 4).empty());
  EXPECT_EQ(CpsDataTestRecordCount(), 2u);
  ASSERT_NE(CpsDataGetRecord(1), nullptr);
  // Record 1 had field 0 = 5 in the first file and has only field 5 in the second; a 5 here would
  // be left over from the first load.
  EXPECT_EQ(CpsDataGetRecord(1)->fields[0], 0u);
  EXPECT_EQ(CpsDataGetRecord(1)->fields[5], 9u);
  EXPECT_EQ(CpsDataGetRecord(2), nullptr);
}

// The file keeps no positions; past 65,535 ids in the pool the lists still
// read from where they were stored.
TEST_F(CpsDataTest, PoolPastSixteenBitPositions) {
  ContentCompositeFile file;
  file.races = 1;
  // With the lists stored in this order, the second takes positions 65,000 to 68,999 and {7, 8, 9}
  // starts at 69,000. Kept in 16 bits that start would wrap to 3,464, where the first list holds
  // 3465, so the value patterns reveal a wrong position.
  std::vector<uint16_t> first(65000), second(4000), last(2000);
  for (size_t i = 0; i < first.size(); ++i) first[i] = uint16_t(i + 1);
  for (size_t i = 0; i < second.size(); ++i) second[i] = uint16_t(40000 + i);
  for (size_t i = 0; i < last.size(); ++i) last[i] = uint16_t(60000 + i);
  file.lists = {{0, 0, 0, first}, {0, 0, 1, second}, {0, 1, 3, {7, 8, 9}}, {0, 2, 4, last}};
  ASSERT_EQ(Load(ContentCompositeData(file)), 1);
  EXPECT_EQ(CpsDataTestList(1, 0, 0), second);  // across position 65,535
  EXPECT_EQ(CpsDataTestList(3, 0, 1), (std::vector<uint16_t>{7, 8, 9}));
  EXPECT_EQ(CpsDataTestList(4, 0, 2), last);
  EXPECT_EQ(CpsDataTestList(0, 0, 0), first);
}

// A corrupt copy is deleted from the archive, which commits at once before
// the failure is told; nothing of it is kept, nor of the file read before.
TEST_F(CpsDataTest, CorruptFileIsDeletedAndCommitted) {
  const ContentBytes good = ContentCompositeData(CpsDataTestSmallFile());
  for (const bool unreadable : {false, true}) {
    SCOPED_TRACE(unreadable ? "unreadable contents" : "cut short");
    // A good file is loaded first in each round, so the empty tables at the end prove that the
    // failed load cleared them.
    ASSERT_EQ(Load(good), 1);
    // Turns the immediate commit off again, so that a value of 1 seen later comes from this load
    // and not from an earlier one.
    FileArchiveSetWriteThrough(nullptr, false);
    LogLines log;
    // Stays -1 if the corrupt line is never logged, which fails the check just as a commit that
    // comes too late does.
    int committedAtLine = -1;
    log.onLine = [&](const std::string& line) {
      if (line.find("Failed to parse composite data file (corrupt)") != std::string::npos)
        committedAtLine = archive_.AutoCommit();
    };
    // Load isn't used here because the read failure has to be set between adding the file and
    // loading it. The unreadable round drops 0 bytes, so its contents are whole and only the
    // reading fails.
    archive_.Add(CPS_DATA_FILE_ID, 0, CpsDataTestCut(good, unreadable ? 0 : 3));
    archive_.FailReads(CPS_DATA_FILE_ID, 0, unreadable);
    EXPECT_EQ(CpsDataLoad(CPS_DATA_FILE_ID), 0);
    EXPECT_FALSE(archive_.Has(CPS_DATA_FILE_ID, 0));
    EXPECT_EQ(committedAtLine, 1);
    // The failing path must also release the data it locked and close the file it opened.
    EXPECT_EQ(archive_.LockedData(), 0);
    EXPECT_EQ(archive_.OpenFiles(), 0);
    EXPECT_EQ(CpsDataTestRecordCount(), 0u);
    EXPECT_TRUE(CpsDataTestList(14, 0, 3).empty());
  }
}

TEST_F(CpsDataTest, MissingFileLeavesTheArchiveAlone) {
  ASSERT_EQ(Load(ContentCompositeData(CpsDataTestSmallFile())), 1);
  // A file that can't be opened is not a corrupt one: the tables are emptied as well, but the
  // archive must not be switched to committing at once.
  archive_.Remove(CPS_DATA_FILE_ID, 0);
  FileArchiveSetWriteThrough(nullptr, false);
  LogLines log;
  EXPECT_EQ(CpsDataLoad(CPS_DATA_FILE_ID), 0);
  EXPECT_TRUE(log.Has("Failed to open composite data file"));
  EXPECT_FALSE(log.Has("corrupt"));
  EXPECT_FALSE(archive_.AutoCommit());
  EXPECT_EQ(CpsDataTestRecordCount(), 0u);
}

TEST(CpsDataNameTest, FileNameIsTheArchiveName) {
  for (const uint32_t id : {1u, 65280u, 65281u}) {
    SCOPED_TRACE(id);
    wchar expected[FILE_NAME_CHARS] = {};
    FileIdToName(id, expected);
    // Filled with non-zero characters so that a name written without its terminator would not
    // compare equal.
    wchar name[FILE_NAME_CHARS] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    CpsDataFileName(id, name, FILE_NAME_CHARS);
    EXPECT_EQ(std::u16string(name), std::u16string(expected));
  }
  wchar name[FILE_NAME_CHARS] = {};
  // Id 0, an id with the top bit set and a buffer one character short are each refused by an
  // assertion.
  EXPECT_XQ_ASSERT(CpsDataFileName(0, name, FILE_NAME_CHARS), "CpsDataFileName");
  EXPECT_XQ_ASSERT(CpsDataFileName(0x80000001u, name, FILE_NAME_CHARS), "CpsDataFileName");
  EXPECT_XQ_ASSERT(CpsDataFileName(1, name, FILE_NAME_CHARS - 1), "CpsDataFileName");
}

TEST(CpsDataNameTest, TextureFieldsAreOneToFourAndSixToNine) {
  const uint32_t textures[CPS_FIELD_COUNT] = {0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0};
  for (uint32_t field = 0; field < CPS_FIELD_COUNT; ++field)
    EXPECT_EQ(CpsDataIsTextureField(field), textures[field]) << "field " << field;
  // 11 is the first index past the fields, which run from 0 to 10.
  EXPECT_XQ_ASSERT(CpsDataIsTextureField(11), "CpsDataIsTextureField");
}

}  // namespace
