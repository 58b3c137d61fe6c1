// String files and the text cache: records turned into templates, the checks
// on files from outside, the polling of pending files and the purge.
#include "Engine/Text/TextCacheTestSupport.h"
#include "support/TestAssert.h"

namespace {

using TextFiles::PackCodes;
using TextFiles::PackText;
using TextFiles::PlainRecord;
using TextFiles::RawRecord;

constexpr uint64_t kKey = 0x0123456789ABCDEFull;

// --- records ----------------------------------------------------------------------------------

class TextRecord : public TextCacheTest {
 protected:
  std::u16string Template(const Bytes& record, uint64_t key = 0) {
    return TextCacheTemplate(&Context()->cache, record.data(), key);
  }
};

TEST_F(TextRecord, RecordsBecomeTemplates) {
  std::vector<uint32_t> all31;
  for (uint32_t c = 1; c < 32; ++c) all31.push_back(c);
  const struct {
    const char* name;
    Bytes record;
    uint64_t key;
    std::u16string shown;
  } cases[] = {
      {"the alphabet", PackCodes(all31, 0, 5), 0, u"0123456strnum()[]<>%#/:-'\" ,.!\n"},
      {"base + code - 32", PackCodes({32, 33, 100, 27, 0x3FF}, 0x3040, 10), 0, u"\x3040\x3041\x3084 \x341F"},
      {"text ends at code 0", PackCodes({40, 0, 41}, 0x20, 7), 0, u"("},
      {"plain UTF-16, even count", PlainRecord(u"Hello \xAC00!"), 0, u"Hello \xAC00!"},
      // An odd count is unpacked as 16-bit codes: 0x0048 and then 0x0069 from the last byte alone.
      {"base 0, 16 bits, odd count", RawRecord(9, 0, 16, {0x48, 0x00, 0x69}), 0, u"(I"},
      {"6-byte empty record", RawRecord(6, 0x20, 8, {}), 0, u""},
      {"keyed, packed", PackText(u"Secret door", 0x20, 7, kKey), kKey, u"Secret door"},
      {"keyed, plain", PlainRecord(u"\xD55C\xAE00", kKey), kKey, u"\xD55C\xAE00"},
      // Characters below 0x0A cannot stand in a template: they are marked invalid.
      {"plain control characters", PlainRecord(u"a\x05" u"b\x01"), 0, u"a\x1A" u"b\x1A"},
      {"small base", PackCodes({37, 32 + 0x41}, 0, 8), 0, u"\x1A" u"A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Template(c.record, c.key), c.shown);
  }
  EXPECT_EQ(std::u16string(TextCacheTemplate(&Context()->cache, nullptr, 0)), u"") << "no record: the empty template";
}

TEST_F(TextRecord, EveryBitWidthUnpacks) {
  for (uint32_t bits = 1; bits <= 16; ++bits) {
    SCOPED_TRACE(bits);
    // Codes the width can hold, from the alphabet and, when wide enough, past it.
    std::vector<uint32_t> codes;
    std::u16string shown;
    const char16_t* alphabet = u"0123456strnum()[]<>%#/:-'\" ,.!\n";
    for (uint32_t i = 0; i < 40; ++i) {
      const uint32_t code = 1 + (i * 7919u) % ((1u << bits) - 1);
      codes.push_back(code);
      shown += code < 32 ? alphabet[code - 1] : char16_t(0x100 + code - 32);
    }
    EXPECT_EQ(Template(PackCodes(codes, 0x100, bits)), shown);
  }
}

TEST_F(TextRecord, AWrongKeyGivesOtherText) {
  const Bytes record = PackText(u"Secret door", 0x20, 7, kKey);
  EXPECT_NE(Template(record, kKey + 1), u"Secret door");
  EXPECT_NE(Template(record, 0), u"Secret door");
}

// --- files from outside -------------------------------------------------------------------------

class TextFileChecks : public TextCacheTest {};

TEST_F(TextFileChecks, ABadRecordKeepsTheOnesBeforeAndEndsTheRest) {
  const Bytes zero = Plain(u"zero");
  const Bytes one = Plain(u"one");
  const struct {
    const char* name;
    Bytes bad;
  } cases[] = {
      {"length past the end", RawRecord(200, 0x20, 8, {1, 2, 3})},
      {"0 bits", RawRecord(8, 0x20, 0, {1, 2})},
      {"17 bits", RawRecord(8, 0x20, 17, {1, 2})},
      {"length below 6", RawRecord(5, 0x20, 8, {1, 2, 3, 4})},
      {"header cut short", Bytes{9, 0, 0x20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Language(0, {TextFiles::Join({zero, one, c.bad, Plain(u"three")})}, false);
    for (uint32_t id = 0; id < 4; ++id) Decode(TextFromId(id), id);
    m_archive.SetReady(StringFileId(0, 0), 0, true);
    LogLines();
    TextCacheUpdate(32);
    EXPECT_EQ(LogLines(), std::vector<std::string>{"Invalid text string file data at language 0 string 2"});
    EXPECT_EQ(Got(0), std::vector<std::u16string>{u"zero"});
    EXPECT_EQ(Got(1), std::vector<std::u16string>{u"one"});
    EXPECT_EQ(Got(2), std::vector<std::u16string>{u""});
    EXPECT_EQ(Got(3), std::vector<std::u16string>{u""});
    EXPECT_EQ(ListCount(Context()->decodes.active), 0u);
    // The records before the bad one stay cached.
    ASSERT_TRUE(Entry(1, 0));
    EXPECT_TRUE(Entry(1, 0)->record);
    // A repaired file is read again by the next request of an id it lacked.
    m_archive.Add(StringFileId(0, 0), 0, FileWith({{3, Plain(u"three")}}));
    Decode(TextFromId(3), 30);
    EXPECT_EQ(Got(30), std::vector<std::u16string>{u"three"});
    Reset();
  }
}

TEST_F(TextFileChecks, AFileLargerThanItsRecordsCanBeIsNotRead) {
  TextSetCacheCallback(&Requested, 2);  // two records: at most 2 x 65,535 bytes
  Bytes file = TextFiles::Join({Plain(u"a"), Plain(u"b")});
  file.resize(2 * 0xFFFF + 1);
  Language(0, {file});
  LogLines();
  Decode(TextFromId(1), 1);
  EXPECT_EQ(Got(1), std::vector<std::u16string>{u""});
  EXPECT_EQ(LogLines(), std::vector<std::string>{"Invalid text string file data at language 0 string 0"});
  // Trailing bytes within the bound are allowed.
  file.resize(2 * 0xFFFF);
  m_archive.Add(StringFileId(0, 0), 0, file);
  Decode(TextFromId(1), 2);
  EXPECT_EQ(Got(2), std::vector<std::u16string>{u"b"});
}

TEST_F(TextFileChecks, AnUnreadableFileEndsItsDecodesEmpty) {
  Language(0, {FileWith({{1, Plain(u"one")}})}, false);
  m_archive.FailReads(StringFileId(0, 0), 0, true);
  Decode(TextFromId(1), 1);
  m_archive.SetReady(StringFileId(0, 0), 0, true);
  TextCacheUpdate(32);
  EXPECT_EQ(Got(1), std::vector<std::u16string>{u""});
}

// Whether an id has a text, asked without waiting: read from its file when the
// file is at hand, assumed while it is not, denied when the file is missing.
TEST_F(TextFileChecks, HasStringAnswersAtOnce) {
  const Bytes first = FileWith({{1, Plain(u"one")}, {5, Plain(u"five")}});
  const Bytes second = FileWith({{3, Plain(u"x")}}, 4);  // a short file: ids past it have nothing
  const struct {
    const char* name;
    uint32_t id;
    bool has;
  } cases[] = {
      {"a text", 1, true},
      {"a text after empty records", 5, true},
      {"an empty record", 2, false},
      {"the second file", 1024 + 3, true},
      {"past the short file's records", 1024 + 10, false},
      {"past the files", 2 * 1024, false},
      {"no text", TextIdNone, false},
  };
  Language(0, {first, second});
  for (const auto& c : cases) EXPECT_EQ(TextHasString(c.id), c.has) << c.name;
  EXPECT_TRUE(s_requested.empty()) << "asking reads the file; it asks the download layer for nothing";

  // The first file's texts, cached by a decode, are answered without the file.
  Decode(TextFromId(1), 1);
  ASSERT_EQ(Got(1), std::vector<std::u16string>{u"one"});
  ASSERT_TRUE(m_archive.Remove(StringFileId(0, 0), 0));
  ASSERT_TRUE(m_archive.Remove(StringFileId(0, 1), 0));
  EXPECT_TRUE(TextHasString(5));
  EXPECT_FALSE(TextHasString(1024 + 3)) << "a file missing from the archive holds no text";
  m_archive.Add(StringFileId(0, 1), 0, second, false);
  EXPECT_TRUE(TextHasString(1024 + 1)) << "a file still on its way is assumed to hold it";
}

// --- polling -------------------------------------------------------------------------------------

class TextPolling : public TextCacheTest {};

TEST_F(TextPolling, PendingFilesArePolledAtOnceThenEvery32ThenEvery128Ms) {
  // The file turns up (or becomes ready) just after the clock reads `after`;
  // it is read at the next poll: at once, at the next frame (the time polled
  // is still 0 after a poll at 0 ms), then on every new 32-ms step to 256 ms,
  // then on every new 128-ms step.
  const struct {
    uint32_t after;
    bool absent;  // missing from the archive until then, rather than not ready
    uint32_t read;
  } cases[] = {
      {0, false, 8}, {8, false, 32}, {40, false, 64}, {248, false, 256},
      {256, false, 384}, {400, false, 512}, {96, true, 128}, {296, true, 384},
  };
  const Bytes file = FileWith({{7, Plain(u"seven")}});
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "after " << c.after << (c.absent ? ", absent" : ", not ready"));
    Language(0, {file}, false);
    if (c.absent) m_archive.Remove(StringFileId(0, 0), 0);
    Decode(TextFromId(7), 7);
    uint32_t clock = 0;
    uint32_t read = 0;
    while (clock < 600 && Got(7).empty()) {
      if (clock == c.after) m_archive.Add(StringFileId(0, 0), 0, file, true);
      TextCacheUpdate(8);
      clock += 8;
      read = clock;
    }
    EXPECT_EQ(read, c.read);
    EXPECT_EQ(Got(7), std::vector<std::u16string>{u"seven"});
    // Asked for once, however often it was polled.
    EXPECT_EQ(s_requested, std::vector<uint32_t>{StringFileId(0, 0)});
    Reset();
  }
}

TEST_F(TextPolling, TheCallbackIsMadeOncePerArchiveFileAndNeverForDiskFiles) {
  Language(0, {FileWith({{1, Plain(u"a")}}), FileWith({{1, Plain(u"b")}})});
  Decode(TextFromId(1), 1);
  Decode(TextFromId(1024 + 1), 2);
  EXPECT_EQ(s_requested, (std::vector<uint32_t>{StringFileId(0, 0), StringFileId(0, 1)}));
  // Purged and read again: no second request.
  TextCacheUpdate(TEXT_PURGE_AFTER_MS + 1);
  ASSERT_FALSE(Entry(1, 0));
  Decode(TextFromId(1), 3);
  EXPECT_EQ(Got(3), std::vector<std::u16string>{u"a"});
  EXPECT_EQ(s_requested.size(), 2u);

  TextFiles::DiskLanguage disk;
  disk.Register(2, {FileWith({{4, Plain(u"disk")}})});
  TextSetLanguage(2);
  Decode(TextFromId(4), 4);
  EXPECT_EQ(Got(4), std::vector<std::u16string>{u"disk"});
  EXPECT_EQ(s_requested.size(), 2u);
}

TEST_F(TextPolling, AnEmptyDiskFileIsABadFile) {
  TextFiles::DiskLanguage disk;
  disk.Register(0, {FileWith({{4, Plain(u"disk")}})});
  disk.Rewrite(0, 0, {});
  Decode(TextFromId(4), 4);
  EXPECT_EQ(Got(4), std::vector<std::u16string>{u""});
  EXPECT_EQ(LogLines(), std::vector<std::string>{"Invalid text string file data at language 0 string 0"});
}

// --- the entry index -----------------------------------------------------------------------------

TEST(TextEntryIndexTest, FindsWhatIsLeftAfterRemovalsInAnyOrder) {
  // Ids of two languages that crowd each other's runs, removed in a shuffled
  // order: every removal must keep the rest of the run findable.
  std::vector<TextStringEntry> entries(3000);
  for (uint32_t i = 0; i < entries.size(); ++i) {
    entries[i].id = (i / 2) * 1024 + i % 7;
    entries[i].language = i % 2 ? 17 : 0;
  }
  TextEntryIndex index;
  for (auto& e : entries) index.Add(&e);
  std::vector<uint32_t> order(entries.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = (i * 7919u) % uint32_t(order.size());
  std::vector<bool> gone(entries.size());
  for (uint32_t n = 0; n < order.size(); ++n) {
    index.Remove(&entries[order[n]]);
    gone[order[n]] = true;
    if (n % 97 != 0 && n + 1 != order.size()) continue;
    for (uint32_t i = 0; i < entries.size(); ++i) {
      ASSERT_EQ(index.Find(entries[i].id, entries[i].language), gone[i] ? nullptr : &entries[i]) << n << " " << i;
    }
  }
  EXPECT_EQ(index.Count(), 0u);
}

// --- purge ---------------------------------------------------------------------------------------

class TextPurge : public TextCacheTest {};

TEST_F(TextPurge, EntriesUnusedForAMinuteAreFreed) {
  Language(0, {FileWith({{1, Plain(u"one")}, {2, Plain(u"two")}})});
  Decode(TextFromId(1), 1);
  EXPECT_EQ(EntryCount(), 2u) << "the records longer than 6 bytes";
  TextCacheUpdate(1000);
  Decode(TextFromId(2), 2);  // used again 1 s later
  TextCacheUpdate(TEXT_PURGE_AFTER_MS - 1000);
  EXPECT_TRUE(Entry(1, 0)) << "used 60,000 ms ago";
  TextCacheUpdate(1);
  EXPECT_FALSE(Entry(1, 0)) << "used 60,001 ms ago";
  EXPECT_TRUE(Entry(2, 0));
  TextCacheUpdate(1000);
  EXPECT_EQ(EntryCount(), 0u);
}

TEST_F(TextPurge, AtMost128EntriesGoPerUpdate) {
  std::map<uint32_t, Bytes> records;
  for (uint32_t id = 0; id < 300; ++id) records[id] = Plain(u"text");
  Language(0, {FileWith(records)});
  Decode(TextFromId(5), 1);
  EXPECT_EQ(EntryCount(), 300u);
  TextCacheUpdate(TEXT_PURGE_AFTER_MS + 1);
  EXPECT_EQ(EntryCount(), 300u - 128u);
  TextCacheUpdate(0);
  EXPECT_EQ(EntryCount(), 300u - 256u);
  TextCacheUpdate(0);
  EXPECT_EQ(EntryCount(), 0u);
}

TEST_F(TextPurge, AnEntryStillAwaitedStopsTheWalk) {
  Language(0, {FileWith({{1, Plain(u"one")}}), FileWith({})});
  m_archive.SetReady(StringFileId(0, 1), 0, false);
  Decode(TextFromId(1024 + 9), 9);  // waits for file 1
  Decode(TextFromId(1), 1);         // file 0 is read and its entry used after
  TextCacheUpdate(TEXT_PURGE_AFTER_MS + 1);
  EXPECT_TRUE(Entry(1, 0)) << "behind the awaited entry in the order";
  TextCancelDecode(&Decoded, 9);
}

}  // namespace
