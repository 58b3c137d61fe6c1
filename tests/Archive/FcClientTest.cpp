// The file client: request groups, pumping, cancels, and install jobs, fed
// through the interface the server connections use, over a real archive file.
#include "Archive/ArchiveFileApi.h"
#include "Archive/FcClientApi.h"
#include "Archive/FcDepApi.h"
#include "Base/rtl/CrcApi.h"
#include "Platform/Os/OsPathApi.h"
#include "support/content/Content.h"
#include "support/fakes/ContextHarness.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Tests the client with the test itself in the server's place. The client's calls to the server
// land in kOps, which records them in the global rec, and the tests answer through
// FcClientSrvClient() with setServer, onFileData and onCancelAnswer. A typical test starts the
// client over a fresh archive, connects, requests files, serves them and calls FcTestRunJobs,
// which does the install work, before it checks group states and archive contents. The dependency
// table has to be in the archive or be served before other files are asked for.
constexpr uint32_t kRetired = 0x80000000u;
constexpr uint32_t kBaseFile = 0x2000;
constexpr uint32_t kTableVersion = 0x1100;
// Files: base 0x3000 + i, version 0x5000 + i.
uint32_t Base(uint32_t i) { return 0x3000 + i; }
// Bases and versions stay apart as long as i is below 0x2000. The largest table here has 100
// files.
uint32_t Version(uint32_t i) { return 0x5000 + i; }

// What the client asked of the server. A batch is one send call, made of pairs: the version
// wanted, and the id of the older copy the client can use as reference, 0 for none.
struct Recorder {
  std::vector<std::vector<std::pair<uint32_t, uint32_t>>> batches;
  int cancels = 0;
  int drops = 0;
  bool busy = false;
};
// Global because the lambdas in kOps capture nothing. SetUp resets it for each test.
Recorder rec;

// The entries are positional and must keep the order of FcServerOps. The state entry reports
// FC_SRV_CURRENT throughout, which is also what FcGroupState returns in these tests for a group
// that still waits.
const FcServerOps kOps = {
    [](const uint32_t (*pairs)[2], uint32_t count) {
      std::vector<std::pair<uint32_t, uint32_t>> b;
      for (uint32_t i = 0; i < count; ++i) b.emplace_back(pairs[i][0], pairs[i][1]);
      rec.batches.push_back(b);
    },
    [] { ++rec.cancels; },
    [](bool busy) { rec.busy = busy; },
    [] { ++rec.drops; },
    [] { return FC_SRV_CURRENT; },
    [](FcSrvStats* out) { *out = FcSrvStats{}; },
};

// Gives each test a temporary folder with a new archive in it. Tests that loop over cases call
// SetUp and TearDown themselves and then clear started_, because TearDown leaves it set and the
// next one would shut the client down again.
class FcClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rec = Recorder{};
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/xq-fc-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    dir_ = pattern;
    std::string error;
    archive_ = ContentArchive::Create(dir_ + "/data.dat", &error);
    ASSERT_TRUE(archive_) << error;
  }
  void TearDown() override {
    // The client goes first because it works on the archive's layer, and its shutdown can still
    // write staged copies there.
    if (started_) FcShutdown();
    std::string error;
    // Null when a test has already closed and released the archive itself.
    if (archive_) EXPECT_TRUE(archive_->Close(&error)) << error;
    archive_.reset();
    std::filesystem::remove_all(dir_);
  }

  // A table of `count` files, file i depending on file i-1 when `chain`.
  static ContentBytes Table(uint32_t count, bool chain = false) {
    std::vector<ContentRecord> records;
    for (uint32_t i = 0; i < count; ++i) {
      ContentRecord r{Version(i), Base(i), {}};
      // Dependencies are named by base id, not by version.
      if (chain && i) r.deps.push_back(Base(i - 1));
      records.push_back(r);
    }
    return ContentDepTable(records);
  }

  void Start(uint32_t files, bool chain = false) {
    // Stored before the client starts, so the test begins with the table at hand. Tests about
    // fetching the table call Boot directly.
    ASSERT_TRUE(archive_->AddPresent(FC_DEP_TABLE_BASE_ID, kTableVersion, Table(files, chain)));
    Boot();
  }
  void Boot() {
    FcTestStartup(archive_->Layer(), &kOps, false);
    started_ = true;
  }
  // Announces a server by its base file id and table version. Disconnect passes zeros to take it
  // away again.
  void Connect() { FcClientSrvClient()->setServer(0, kBaseFile, kTableVersion, 0); }
  void Disconnect() { FcClientSrvClient()->setServer(0, 0, 0, 0); }

  // Takes file indices, not ids: Request({3}) asks for base 0x3003. The result is the group id.
  uint32_t Request(std::vector<uint32_t> indices, uint32_t flags = 0) {
    std::vector<uint32_t> ids;
    for (uint32_t i : indices) ids.push_back(Base(i));
    return FcRequestFiles(ids.data(), uint32_t(ids.size()), flags);
  }
  static std::vector<uint32_t> Range(uint32_t from, uint32_t to) {
    std::vector<uint32_t> out;
    for (uint32_t i = from; i < to; ++i) out.push_back(i);
    return out;
  }

  // Delivers a file as the server would: packed against `reference` when given.
  int Serve(uint32_t version, const ContentBytes& plain, const ContentBytes* reference = nullptr,
            uint32_t checksum = 0) {
    ContentBytes packed = ContentPack(plain, reference);
    // A checksum of 0 stands for the right one, worked out from the version and the plain bytes.
    // Any other value is sent as given, which is how a test delivers a file that fails its check.
    // The result is 1 when the client takes the file and 0 when it refuses.
    if (!checksum) checksum = ContentChecksum(version, plain);
    return FcClientSrvClient()->onFileData(0, version, checksum, uint32_t(plain.size()),
                                           uint32_t(packed.size()), packed.data());
  }

  // Returns empty bytes both when the file cannot be opened and when it has no data. The bytes are
  // copied out before the archive's buffer is freed.
  ContentBytes Read(uint32_t id, uint32_t stream = 0) {
    ExeArchiveFile* a = archive_->Layer();
    uint32_t opened = 0, size = 0;
    ContentBytes out;
    if (!ExeArchiveOpenFile(a, id, stream, EXE_STREAM_READ, &opened)) return out;
    const void* p = ExeArchiveReadFile(a, id, stream, &size);
    if (p) out.assign(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + size);
    if (p) ExeFileFreeData(p);
    ExeArchiveCloseFile(a, id, stream, &opened);
    return out;
  }
  // The pair stays {0, 0} for an id the archive does not have, and the tests use that to check
  // that an id is gone.
  std::pair<uint32_t, uint32_t> Ids(uint32_t id) {
    uint32_t lo = 0, hi = 0;
    ExeArchiveGetIdRange(archive_->Layer(), id, &lo, &hi);
    return {lo, hi};
  }
  // Versions in the order they were sent, with the batch borders removed.
  std::vector<uint32_t> Sent() {
    std::vector<uint32_t> out;
    for (auto& b : rec.batches)
      for (auto& p : b) out.push_back(p.first);
    return out;
  }
  // The search does not stop at the first match, so after a repeated request it gives the newest
  // reference. 0 means the file was asked for in full, 0xFFFFFFFF that it was never asked for.
  uint32_t HaveSentFor(uint32_t version) {
    uint32_t have = 0xFFFFFFFFu;
    for (auto& b : rec.batches)
      for (auto& p : b)
        if (p.first == version) have = p.second;
    return have;
  }

  std::string dir_;
  std::unique_ptr<ContentArchive> archive_;
  bool started_ = false;
};

TEST_F(FcClientTest, PumpStartsABatchOnlyWhenSixteenSlotsAreFree) {
  struct Case {
    uint32_t inFlightBefore;
    std::vector<size_t> batches;  // sizes sent for the second group
  };
  // At most 32 files are in flight. With 20 out, 12 slots are free and nothing starts. With 10
  // out, 22 are free: one batch of 16 goes and leaves 6. With none out, two batches fill all 32.
  const Case cases[] = {{20, {}}, {10, {16}}, {0, {16, 16}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inFlightBefore);
    SetUp();
    Start(100);
    Connect();
    if (c.inFlightBefore) Request(Range(0, c.inFlightBefore));
    ASSERT_EQ(FcTestInFlight(), c.inFlightBefore);
    // Forgets the first group's batches, so that only the second group's are measured.
    rec.batches.clear();
    Request(Range(50, 100));
    std::vector<size_t> sizes;
    for (auto& b : rec.batches) sizes.push_back(b.size());
    EXPECT_EQ(sizes, c.batches);
    EXPECT_LE(FcTestInFlight(), 32u);
    TearDown();
    started_ = false;
  }
}

TEST_F(FcClientTest, NothingIsSentBeforeAServerAnswersAndTheTableComesFirst) {
  Boot();  // the archive holds no table
  uint32_t group = Request({0, 1});
  EXPECT_NE(group, 0u);
  EXPECT_EQ(FcGroupState(group), uint32_t(FC_SRV_CURRENT));
  EXPECT_TRUE(rec.batches.empty());
  Connect();
  // The table is the sole request at first, because the client cannot know versions or
  // dependencies without it.
  ASSERT_EQ(Sent(), std::vector<uint32_t>{kTableVersion});
  EXPECT_EQ(HaveSentFor(kTableVersion), 0u);
  ASSERT_EQ(Serve(kTableVersion, Table(4, true)), 1);
  // The table is taken in by a job, so the two waiting file requests go out during this call and
  // not during Serve.
  FcTestRunJobs();
  // Dependencies come before the files that need them.
  EXPECT_EQ(Sent(), (std::vector<uint32_t>{kTableVersion, Version(0), Version(1)}));
  ContentBytes a = ContentPlain(3000, 1), b = ContentPlain(5000, 2);
  ASSERT_EQ(Serve(Version(0), a), 1);
  ASSERT_EQ(Serve(Version(1), b), 1);
  FcTestRunJobs();
  EXPECT_EQ(FcGroupState(group), FC_STATE_DONE);
  EXPECT_EQ(Read(Base(1)), b);
  EXPECT_EQ(Ids(Base(1)), std::make_pair(Base(1), Version(1)));
  EXPECT_FALSE(rec.busy);
}

TEST_F(FcClientTest, GroupsShareEntriesAndCompleteTogether) {
  Start(10);
  Connect();
  uint32_t first = Request({3}, FC_REQ_NO_DEPENDENCIES);
  uint32_t second = Request({3, 4}, 2);
  EXPECT_NE(first, second);
  // The higher priority group went first, and file 3 is asked once.
  EXPECT_EQ(Sent(), (std::vector<uint32_t>{Version(3), Version(4)}));
  ASSERT_EQ(Serve(Version(3), ContentPlain(100, 3)), 1);
  FcTestRunJobs();
  EXPECT_EQ(FcGroupState(first), FC_STATE_DONE);
  // File 3 completes the first group, while the second still lacks file 4.
  EXPECT_EQ(FcGroupState(second), uint32_t(FC_SRV_CURRENT));
  ASSERT_EQ(Serve(Version(4), ContentPlain(100, 4)), 1);
  FcTestRunJobs();
  EXPECT_EQ(FcGroupState(second), FC_STATE_DONE);
  // Id 0 names no group and counts as done.
  EXPECT_EQ(FcGroupState(0), FC_STATE_DONE);
}

TEST_F(FcClientTest, AGroupOfPresentFilesCompletesAtOnce) {
  ASSERT_TRUE(archive_->AddPresent(Base(1), Version(1), ContentPlain(10, 1)));
  Start(4);
  Connect();
  uint32_t group = Request({1}, FC_REQ_NO_DEPENDENCIES);
  // Done as soon as the request returns, with no job run and nothing sent.
  EXPECT_EQ(FcGroupState(group), FC_STATE_DONE);
  EXPECT_TRUE(rec.batches.empty());
}

TEST_F(FcClientTest, DifferenceTransferKeepsThePreviousVersionRetired) {
  // 0x4FFF, one below the version that the table lists for file 0.
  const uint32_t oldVersion = Version(0) - 1;
  ContentBytes old = ContentPlain(20000, 7), fresh = old;
  // Changes one byte in each 997, 21 of the 20000, so the old copy stays a useful reference.
  for (size_t i = 0; i < fresh.size(); i += 997) fresh[i] ^= 0x5A;
  ASSERT_TRUE(archive_->AddPresent(Base(0), oldVersion, old));
  Start(1);
  Connect();
  uint32_t group = Request({0});
  // Naming the old version lets the server send a difference, and the delivery below is packed
  // against the same old bytes.
  EXPECT_EQ(HaveSentFor(Version(0)), oldVersion);
  ASSERT_EQ(Serve(Version(0), fresh, &old), 1);
  FcTestRunJobs();
  EXPECT_EQ(FcGroupState(group), FC_STATE_DONE);
  EXPECT_EQ(Ids(Base(0)), std::make_pair(Base(0), Version(0)));
  EXPECT_EQ(Read(Base(0)), fresh);
  EXPECT_EQ(Ids(oldVersion), std::make_pair(0u, 0u));  // only retired ids reach it
  EXPECT_EQ(Read(oldVersion | kRetired), old);

  // The independent reader sees the same file ids and contents on disk.
  FcShutdown();
  started_ = false;
  std::string error;
  // Closed first, because another process is about to read the file from disk.
  ASSERT_TRUE(archive_->Close(&error)) << error;
  // The path is copied while the archive object still exists, as the reset below destroys it.
  const std::string path = archive_->Path();
  archive_.reset();
  std::string listing;
  // If the reader cannot be run, the listing stays empty and the checks for expected lines fail.
  if (FILE* p = popen(("python3 tests/support/archive_model.py dump '" + path + "'").c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) listing.append(buffer, n);
    pclose(p);
  }
  // The added newline ties the match to the end of a line, so a number cannot match as the start
  // of a longer one.
  auto has = [&](const std::string& line) { return listing.find(line + "\n") != std::string::npos; };
  auto crc = [](const ContentBytes& b) { return std::to_string(Crc32(0, b.data(), b.size())); };
  const std::string b = std::to_string(Base(0)), v = std::to_string(Version(0));
  // A retired id is the plain id with the top bit set: 0x4FFF becomes 0x80004FFF.
  const std::string rb = std::to_string(Base(0) | kRetired), rv = std::to_string(oldVersion | kRetired);
  EXPECT_TRUE(has("id " + b + " " + b + " " + v)) << listing;
  EXPECT_TRUE(has("id " + v + " " + b + " " + v)) << listing;
  EXPECT_TRUE(has("content " + b + " 0 " + std::to_string(fresh.size()) + " " + crc(fresh))) << listing;
  EXPECT_TRUE(has("id " + rv + " " + rb + " " + rv)) << listing;
  EXPECT_TRUE(has("content " + rb + " 0 " + std::to_string(old.size()) + " " + crc(old))) << listing;
  EXPECT_FALSE(has("id " + std::to_string(oldVersion) + " " + b + " " + std::to_string(oldVersion))) << listing;
}

TEST_F(FcClientTest, ChecksumFailureAsksAgainInFullAndTheSecondDropsTheServer) {
  ContentBytes old = ContentPlain(4000, 9);
  ASSERT_TRUE(archive_->AddRetired(Base(0), Version(0) - 1, old));
  Start(1);
  Connect();
  Request({0});
  EXPECT_EQ(HaveSentFor(Version(0)), Version(0) - 1);
  ContentBytes plain = ContentPlain(4000, 10);
  // Taken with result 1 despite the wrong checksum, because the check happens later, in the job.
  ASSERT_EQ(Serve(Version(0), plain, nullptr, 0x1234), 1);
  FcTestRunJobs();
  // After one failure the reference is given up too: the file is asked for again with 0, and the
  // server is kept.
  EXPECT_EQ(HaveSentFor(Version(0)), 0u);
  EXPECT_EQ(rec.drops, 0);
  ASSERT_EQ(Serve(Version(0), plain, nullptr, 0x1234), 1);
  FcTestRunJobs();
  // The second failure drops the server, and nothing has been installed.
  EXPECT_EQ(rec.drops, 1);
  EXPECT_TRUE(Read(Base(0)).empty());
}

TEST_F(FcClientTest, DuplicateOrUnaskedDeliveriesAreRefused) {
  Start(2);
  Connect();
  uint32_t group = Request({0});
  ContentBytes plain = ContentPlain(500, 1);
  EXPECT_EQ(Serve(Version(1), plain), 0);  // never asked
  ASSERT_EQ(Serve(Version(0), plain), 1);
  // The first copy is still waiting for its job here, so the refusal does not depend on the file
  // being installed.
  EXPECT_EQ(Serve(Version(0), plain), 0);  // second delivery
  FcTestRunJobs();
  EXPECT_EQ(FcGroupState(group), FC_STATE_DONE);
  EXPECT_EQ(Read(Base(0)), plain);
}

TEST_F(FcClientTest, FilesBelowTheThresholdAreStagedUntilItDrops) {
  Start(1);
  // The request below has priority 0, under this threshold, so its file is fetched but not
  // installed.
  FcSetMode(2);
  Connect();
  uint32_t group = Request({0});
  ContentBytes plain = ContentPlain(3000, 4);
  ContentBytes packed = ContentPack(plain);
  // Makes sure packing changes these bytes. Otherwise the check of the staged copy could not tell
  // the packed form from the plain one.
  ASSERT_NE(packed, plain);
  ASSERT_EQ(Serve(Version(0), plain), 1);
  FcTestRunJobs();
  EXPECT_EQ(Read(Version(0), FC_STAGED_STREAM), ContentStagedCopy(Version(0), plain, &packed));
  EXPECT_EQ(FcGroupState(group), uint32_t(FC_SRV_CURRENT));
  EXPECT_EQ(Sent().size(), 1u);  // the staged file is not asked again
  // With the threshold at 0 the file qualifies, and the next jobs install it from the staged copy
  // without asking the server.
  FcSetMode(0);
  FcTestRunJobs();
  EXPECT_EQ(FcGroupState(group), FC_STATE_DONE);
  EXPECT_EQ(Read(Base(0)), plain);
  // The staged copy is removed once the file is installed.
  EXPECT_FALSE(ExeArchiveHasStream(archive_->Layer(), Version(0), FC_STAGED_STREAM));
}

TEST_F(FcClientTest, StagedCopiesFoundAtStartAreInstalledOrAskedAgain) {
  ContentBytes plain = ContentPlain(2000, 5);
  // Writes each value as four bytes, lowest first, so 1 becomes 01 00 00 00.
  auto words = [](std::initializer_list<uint32_t> ws) {
    ContentBytes out;
    for (uint32_t w : ws)
      for (int i = 0; i < 4; ++i) out.push_back(uint8_t(w >> (8 * i)));
    return out;
  };
  ContentBytes valid = ContentStagedCopy(Version(0), plain, nullptr);
  // This and tooLarge both start with eight filler bytes and end in three words. They differ only
  // in those words.
  ContentBytes countPast = ContentBytes(8, 1);
  ContentBytes tail = words({1, 100, 0});
  countPast.insert(countPast.end(), tail.begin(), tail.end());
  ContentBytes tooLarge = ContentBytes(8, 1);
  tail = words({1, 0x3F00001, 4});
  tooLarge.insert(tooLarge.end(), tail.begin(), tail.end());
  struct Case {
    const char* name;
    ContentBytes raw;
    bool installed;
  };
  const Case cases[] = {
      {"valid", valid, true},
      {"short", ContentBytes(12, 0), false},
      {"count 0", words({0, 0, 0, 0}), false},
      {"count past the trailer", countPast, false},
      {"size above the limit", tooLarge, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    ASSERT_TRUE(archive_->AddStagedRaw(Version(0), c.raw));
    Start(1);
    Connect();
    uint32_t group = Request({0});
    // A staged copy holds back the request even when it is malformed, because it is not examined
    // until the jobs run.
    EXPECT_TRUE(rec.batches.empty());
    FcTestRunJobs();
    if (c.installed) {
      EXPECT_EQ(FcGroupState(group), FC_STATE_DONE);
      EXPECT_EQ(Read(Base(0)), plain);
      FcStats stats;
      FcGetStats(&stats);
      // Installed from the staged copy, so it counts as a file that no server delivered.
      EXPECT_EQ(stats.notFromServer, 1u);
    } else {
      // A malformed copy is deleted and the file asked for in full, with no reference.
      EXPECT_FALSE(ExeArchiveHasStream(archive_->Layer(), Version(0), FC_STAGED_STREAM));
      EXPECT_EQ(HaveSentFor(Version(0)), 0u);
    }
    TearDown();
    started_ = false;
  }
}

TEST_F(FcClientTest, CancelAnswerKeepsWhatTheServerHadTakenOn) {
  Start(3);
  Connect();
  uint32_t group = Request({0, 1, 2}, FC_REQ_NO_DEPENDENCIES);
  ASSERT_EQ(FcTestOutstanding(), 3u);
  FcCancelGroup(group);
  EXPECT_EQ(rec.cancels, 1);
  EXPECT_EQ(FcTestOutstanding(), 4u);  // the marker
  // The answer names the last file the server had taken on. Of the list 0, 1, 2, marker, files 0
  // and 1 stay, while file 2 and the marker go, which takes the count from 4 to 2.
  FcClientSrvClient()->onCancelAnswer(0, Version(1));
  EXPECT_EQ(FcTestOutstanding(), 2u);  // files 0 and 1 are still coming
  EXPECT_EQ(FcTestInFlight(), 2u);
}

TEST_F(FcClientTest, AnswerNotOnTheListTakesEverythingUpToTheMarker) {
  Start(3);
  Connect();
  uint32_t group = Request({0, 1, 2}, FC_REQ_NO_DEPENDENCIES);
  FcCancelGroup(group);
  // No file on the list has this version, so none can be expected to arrive: the three files and
  // the marker all leave the list.
  FcClientSrvClient()->onCancelAnswer(0, 0xDEAD);
  EXPECT_EQ(FcTestOutstanding(), 0u);
  EXPECT_FALSE(rec.busy);
}

TEST_F(FcClientTest, DisconnectSendsEverythingAgainToTheNextServer) {
  Start(20);
  Connect();
  Request(Range(0, 20), FC_REQ_NO_DEPENDENCIES);
  ASSERT_EQ(Sent().size(), 20u);
  Disconnect();
  // Losing the server takes its files out of flight at once, and they wait for the next
  // connection.
  EXPECT_EQ(FcTestInFlight(), 0u);
  rec.batches.clear();
  Connect();
  std::vector<uint32_t> expect;
  for (uint32_t i = 0; i < 20; ++i) expect.push_back(Version(i));
  // The files go out again in their first order, 0 to 19.
  EXPECT_EQ(Sent(), expect);
}

TEST_F(FcClientTest, StatsThroughAWholeDownload) {
  Start(5);
  FcStats stats;
  FcGetStats(&stats);
  EXPECT_EQ(stats.waiting, 1u);  // no base file id yet
  Connect();
  uint32_t group = Request(Range(0, 5), FC_REQ_NO_DEPENDENCIES);
  FcGetStats(&stats);
  EXPECT_EQ(stats.created, 5u);
  EXPECT_EQ(stats.settled, 0u);
  for (uint32_t i = 0; i < 5; ++i) ASSERT_EQ(Serve(Version(i), ContentPlain(100 + i, i)), 1);
  FcTestRunJobs();
  EXPECT_EQ(FcGroupState(group), FC_STATE_DONE);
  EXPECT_EQ(FcGetStats(&stats), FC_STATE_DONE);
  EXPECT_EQ(stats.settled, 5u);
  EXPECT_EQ(stats.notFromServer, 0u);
  // Equal to created: with the group done and no request in flight, nothing holds an entry any
  // more.
  EXPECT_EQ(stats.released, 5u);
  EXPECT_EQ(stats.created, 5u);
  EXPECT_EQ(stats.waiting, 0u);
}

TEST_F(FcClientTest, CorruptTableIsFetchedOnceMoreThenTheClientFails) {
  // Eight bytes that do not form a valid table, stored under the very version that the server will
  // announce.
  ASSERT_TRUE(archive_->AddPresent(FC_DEP_TABLE_BASE_ID, kTableVersion, ContentBytes{1, 2, 3, 4, 5, 6, 7, 8}));
  Boot();
  uint32_t group = Request({0});
  Connect();
  // The corrupt copy is deleted and asked for in full.
  EXPECT_EQ(HaveSentFor(kTableVersion), 0u);
  EXPECT_EQ(Ids(FC_DEP_TABLE_BASE_ID), std::make_pair(0u, 0u));
  // The server's copy looks like a packed file: it is not expanded, it is corrupt.
  ContentBytes riff = ContentRiff(3, 2, 1);
  ASSERT_EQ(Serve(kTableVersion, riff), 1);
  FcTestRunJobs();
  // A second corrupt table is final. The group, the busy query and the statistics all report the
  // failure.
  EXPECT_EQ(FcGroupState(group), FC_STATE_FAILED);
  FcQueryRecord query;
  EXPECT_EQ(FcQueryBusy(&query), FC_STATE_FAILED);
  EXPECT_EQ(FcGetStats(nullptr), FC_STATE_FAILED);
}

TEST_F(FcClientTest, ReconcileRetiresOutdatedLargeIds) {
  ContentBytes old = ContentPlain(100, 1);
  // Base 0x3000 (at least 8,192) holds version 0x4FFF; the table says 0x5000.
  ASSERT_TRUE(archive_->AddPresent(Base(0), Version(0) - 1, old));
  // A small id is left alone.
  ASSERT_TRUE(archive_->AddPresent(0x1200, 0x1201, old));
  Start(1);
  Connect();
  Request({0});
  // Base 0x3000 no longer resolves, but its bytes can still be read through 0x80003000 and so can
  // serve as the reference for 0x5000.
  EXPECT_EQ(Ids(Base(0)), std::make_pair(0u, 0u));
  EXPECT_EQ(Read(Base(0) | kRetired), old);
  EXPECT_EQ(HaveSentFor(Version(0)), Version(0) - 1);
  EXPECT_EQ(Ids(0x1200), std::make_pair(0x1200u, 0x1201u));
}

TEST_F(FcClientTest, NewTablePrunesDroppedBases) {
  // The previous table lists files 0 and 1; the new one only file 0.
  ContentBytes oldTable = Table(2);
  // The previous table is there only under its retired ids, so the new one must be fetched, with
  // the old one as reference.
  ASSERT_TRUE(archive_->AddRetired(FC_DEP_TABLE_BASE_ID, kTableVersion - 1, oldTable));
  ASSERT_TRUE(archive_->AddPresent(Base(1), Version(1), ContentPlain(50, 1)));
  ASSERT_TRUE(archive_->AddRetired(Base(1), Version(1) - 1, ContentPlain(50, 2)));
  Boot();
  // Asked before the client knows any table. The request is held and goes out last, after the new
  // table is in.
  Request({0});
  Connect();
  EXPECT_EQ(HaveSentFor(kTableVersion), kTableVersion - 1);
  ContentBytes newTable = Table(1);
  ASSERT_EQ(Serve(kTableVersion, newTable, &oldTable), 1);
  FcTestRunJobs();
  // File 1 loses its base, its version and its retired copy, since the new table does not list it.
  for (uint32_t id : {Base(1), Version(1), Base(1) | kRetired})
    EXPECT_EQ(Ids(id), std::make_pair(0u, 0u)) << std::hex << id;
  EXPECT_EQ(Sent().back(), Version(0));
}

TEST_F(FcClientTest, ShutdownParksJobsHoldingBytes) {
  Start(1);
  Connect();
  Request({0});
  ContentBytes plain = ContentPlain(800, 2);
  ASSERT_EQ(Serve(Version(0), plain), 1);
  // No jobs have run since the delivery, so a job still holds the bytes. Shutdown writes them to
  // the staged stream, which saves fetching them again.
  FcShutdown();
  started_ = false;
  EXPECT_EQ(FcTestJobCount(), 0u);
  ContentBytes packed = ContentPack(plain);
  EXPECT_EQ(Read(Version(0), FC_STAGED_STREAM), ContentStagedCopy(Version(0), plain, &packed));
}

// The ids around a base before a request, and the reference the request
// then names (0 for none).
TEST_F(FcClientTest, TidyingPicksTheReference) {
  // Each case prepares the archive, starts the client on it and requests file 0. B is 0x3000, V is
  // 0x5000.
  const uint32_t B = Base(0), V = Version(0);
  ContentBytes bytes = ContentPlain(300, 3);
  // make prepares the archive, have is the reference the request must name, and gone lists ids
  // that must no longer resolve in their plain form.
  struct Case {
    const char* name;
    std::function<void(ContentArchive*)> make;
    uint32_t have;
    std::vector<uint32_t> gone;
  };
  // A failing ASSERT here leaves only the lambda, not the test around it.
  auto link = [](ContentArchive* a, uint32_t id, uint32_t to) {
    ASSERT_EQ(ExeArchiveLinkFile(a->Layer(), id, to), 1);
  };
  const Case cases[] = {
      {"an id below the base", [&](ContentArchive* a) {
         ASSERT_TRUE(a->AddPresent(B, V - 1, bytes));
         link(a, B - 1, V - 1);
       }, V - 1, {B - 1, B, V - 1}},
      {"an id above the version", [&](ContentArchive* a) {
         // The archive holds a newer version than the table lists. V + 1 is not kept as a present
         // file, and the reference is named by the base id instead of a version.
         ASSERT_TRUE(a->AddPresent(B, V + 1, bytes));
       }, B, {V + 1, B}},
      {"only retired ids", [&](ContentArchive* a) {
         ASSERT_TRUE(a->AddRetired(B, V - 2, bytes));
       }, V - 2, {}},
      {"the version without contents", [&](ContentArchive* a) {
         // V exists, but only with stream 3. Without contents in stream 0 it cannot serve as a
         // reference, so the file is asked for in full.
         ASSERT_TRUE(a->AddStream(V, 3, bytes, false));
         link(a, B, V);
       }, 0, {B}},
      {"nothing", [](ContentArchive*) {}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.make(archive_.get());
    Start(1);
    Connect();
    Request({0});
    EXPECT_EQ(HaveSentFor(V), c.have);
    for (uint32_t id : c.gone) EXPECT_EQ(Ids(id), std::make_pair(0u, 0u)) << std::hex << id;
    // The reference is read through its retired id, which shows that its bytes survived the
    // tidying.
    if (c.have) EXPECT_EQ(Read(c.have | kRetired), bytes);
    TearDown();
    started_ = false;
  }
}

TEST_F(FcClientTest, RefusedWritesFailTheClientWithoutARequestLoop) {
  ASSERT_TRUE(archive_->AddPresent(FC_DEP_TABLE_BASE_ID, kTableVersion, Table(1)));
  std::string error;
  // The table had to be stored while the archive could be written. It is now closed and opened
  // again read-only, so that the install is refused.
  ASSERT_TRUE(archive_->Close(&error)) << error;
  wchar path[OS_MAX_PATH];
  ASSERT_TRUE(OsPathFromPosix((dir_ + "/data.dat").c_str(), path, OS_MAX_PATH));
  uint32_t code = 0;
  ExeArchiveFile* readOnly = ExeArchiveOpen(path, EXE_ARCHIVE_READ_ONLY, &code, nullptr);
  ASSERT_NE(readOnly, nullptr) << code;
  archive_.reset();
  // started_ stays false and archive_ is already null, so this test shuts down the client and
  // releases the layer itself.
  FcTestStartup(readOnly, &kOps, false);
  Connect();
  uint32_t group = Request({0});
  ASSERT_EQ(Serve(Version(0), ContentPlain(400, 1)), 1);
  FcTestRunJobs();
  // A second pass gives a retry the chance to show up. The single request checked below proves
  // there was none.
  FcTestRunJobs();
  EXPECT_EQ(FcGroupState(group), FC_STATE_FAILED);
  EXPECT_EQ(Sent().size(), 1u);
  FcShutdown();
  ExeFileRelease(readOnly);
}
TEST_F(FcClientTest, GroupIdsWrapAndStayUnique) {
  Start(4);
  Connect();
  // The highest possible id. The next group gets 1, because 0 does not name a group.
  FcTestSetNextGroupId(0xFFFFFFFFu);
  EXPECT_EQ(Request({0}), 0xFFFFFFFFu);
  EXPECT_EQ(Request({1}), 1u);
  FcTestSetNextGroupId(1);
  EXPECT_EQ(Request({2}), 2u);  // 1 is still in use
}

// The handler below captures nothing, so the ids of its two groups come out through these.
uint32_t s_posting = 0, s_waiting = 0;

TEST_F(FcClientTest, CompletionIsPostedToTheCallersContextWhoseEndFreesItsGroups) {
  ASSERT_TRUE(archive_->AddPresent(Base(0), Version(0), ContentPlain(10, 1)));
  Start(3);
  Connect();
  FakeClock clock;
  ContextHarness harness(clock);
  harness.Start([](const EvtDispatchInfo*, const void*) {
    const uint32_t present = Base(0), missing = Base(1);
    // File 0 is already in the archive, so this group completes and posts its event, while the one
    // for file 1 has to wait.
    s_posting = FcRequestFiles(&present, 1, FC_REQ_POST_EVENT | FC_REQ_NO_DEPENDENCIES);
    s_waiting = FcRequestFiles(&missing, 1, FC_REQ_NO_DEPENDENCIES);
  });
  ASSERT_TRUE(harness.StepUntilPosted(FC_EVENT_CODE, 10)) << harness.Error();
  const PostedEvent& posted = harness.Posted().back();
  // The event carries just the group id. The size is checked before memcpy reads four bytes.
  ASSERT_EQ(posted.bytes.size(), 4u);
  uint32_t id = 0;
  std::memcpy(&id, posted.bytes.data(), 4);
  EXPECT_EQ(id, s_posting);
  FcStats stats;
  FcGetStats(&stats);
  // Only the missing file needed an entry. The present one created none.
  EXPECT_EQ(stats.created, 1u);
  EXPECT_EQ(stats.released, 0u);  // the context's other group waits
  // Ending the context frees its waiting group, but the request already sent still holds the
  // entry.
  ASSERT_TRUE(harness.EndContexts());
  // Only the request in flight holds the entry now; taking it back frees it.
  Disconnect();
  FcGetStats(&stats);
  EXPECT_EQ(stats.released, 1u);
}

TEST_F(FcClientTest, MapDataWithoutAnInteractiveContextIsParked) {
  Start(1);
  Connect();
  uint32_t group = Request({0});
  ContentBytes map = ContentRiff(3, 2, 1);
  ASSERT_EQ(Serve(Version(0), map), 1);
  FcTestRunJobs();
  // Run twice to show that the parked file is neither installed nor sent for again by a later
  // pass.
  FcTestRunJobs();
  EXPECT_TRUE(ExeArchiveHasStream(archive_->Layer(), Version(0), FC_STAGED_STREAM));
  EXPECT_FALSE(ExeArchiveHasStream(archive_->Layer(), Version(0), 0));
  EXPECT_EQ(FcGroupState(group), uint32_t(FC_SRV_CURRENT));
  EXPECT_EQ(Sent().size(), 1u);  // the parked copy is not asked for again
  ContentBytes staged = Read(Version(0), FC_STAGED_STREAM);
  FcShutdown();
  started_ = false;
  EXPECT_EQ(Read(Version(0), FC_STAGED_STREAM), staged);
}

TEST_F(FcClientTest, RaisingAFileRaisesWhatItDependsOn) {
  Start(2, true);  // file 1 needs file 0
  // The first request has priority 0, below this threshold, so both files are fetched and then
  // parked.
  FcSetMode(1);
  Connect();
  uint32_t low = Request({1});
  ContentBytes a = ContentPlain(600, 1), b = ContentPlain(700, 2);
  ASSERT_EQ(Serve(Version(0), a), 1);
  ASSERT_EQ(Serve(Version(1), b), 1);
  FcTestRunJobs();
  EXPECT_EQ(FcGroupState(low), uint32_t(FC_SRV_CURRENT));  // both parked
  // Asks for file 1 alone at priority 2. File 0 must be raised with it, since file 1 cannot be
  // installed before what it depends on.
  uint32_t high = Request({1}, FC_REQ_NO_DEPENDENCIES | 2);
  FcTestRunJobs();
  EXPECT_EQ(FcGroupState(high), FC_STATE_DONE);
  // The first group needs the same two files, so it completes as well.
  EXPECT_EQ(FcGroupState(low), FC_STATE_DONE);
  EXPECT_EQ(Read(Base(0)), a);
}

// The context handlers capture nothing, so the layer goes in and the sum of the FcArchiveStep
// results comes out through these.
ExeArchiveFile* s_layer = nullptr;
int s_finished = 0;

// Map data is expanded only in the interactive context, by its steps, and
// not while installing is throttled.
TEST_F(FcClientTest, MapDataIsInstalledByInteractiveStepsWhenNotThrottled) {
  // Stored directly and not through Start, because here the client has to be started from inside
  // the context.
  ASSERT_TRUE(archive_->AddPresent(FC_DEP_TABLE_BASE_ID, kTableVersion, Table(1)));
  FakeClock clock;
  ContextHarness harness(clock);
  s_layer = archive_->Layer();
  s_finished = 0;
  harness.Start([](const EvtDispatchInfo*, const void*) {
    FcTestStartup(s_layer, &kOps, true);
    EvtRegister(EVT_TICK, [](const EvtDispatchInfo*, const void*) { s_finished += FcArchiveStep(); }, 0);
  });
  harness.Step();
  // Set by hand, since the handler started the client and not Boot. TearDown relies on it.
  started_ = true;
  FcSetMode(FC_MODE_THROTTLED);
  Connect();
  uint32_t group = Request({0});
  ContentBytes map = ContentRiff(3, 2, 1);
  ASSERT_EQ(Serve(Version(0), map), 1);
  FcTestRunJobs();
  // The ticks do call FcArchiveStep, but while the mode is throttled it finishes nothing.
  for (int i = 0; i < 5; ++i) harness.Step();
  EXPECT_EQ(s_finished, 0);
  EXPECT_FALSE(ExeArchiveHasStream(archive_->Layer(), Version(0), 0));
  FcSetMode(0);
  // Stops at the first finished file and allows at most five steps, so a stalled install fails the
  // check below instead of looping.
  for (int i = 0; i < 5 && !s_finished; ++i) harness.Step();
  EXPECT_EQ(s_finished, 1);
  EXPECT_EQ(FcGroupState(group), FC_STATE_DONE);
  EXPECT_EQ(Read(Base(0)), map);
  FcShutdown();
  started_ = false;
  EXPECT_TRUE(harness.EndContexts());
}

}  // namespace
