// The map manifest, its cache in the data archive and the server's named
// values, through the world-state kit: the server's messages go through the
// real packer and parser, downloads into the kit's recorder, composite files
// through the agent-view recorder, and the cache into the in-memory archive.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "support/FuzzSeeds.h"
#include "support/fakes/MemArchive.h"
#include "support/worldstate/MsCliKit.h"
#include "support/worldstate/WsSeeds.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Ids = std::vector<uint32_t>;
using Bytes = std::vector<uint8_t>;

// A file-time unit is 100 ns, so an hour is 3,600 s times 10,000,000 units.
constexpr uint64_t kHour = 36000000000ull;  // file-time units

// A manifest list as the server codes it, each step as short as it can be.
Bytes Encode(const Ids& ids) {
  // An empty list is coded as no bytes at all, not as a count of 0. The decoder accepts a size of
  // 0 but refuses a buffer that ends inside the count or the first id.
  if (ids.empty()) return {};
  // The count includes the first id and is written low byte first. Only its low 16 bits fit, which
  // does no harm to decoding: the data's length ends the list, not the count.
  Bytes out = {uint8_t(ids.size()), uint8_t(ids.size() >> 8)};
  auto put = [&out](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(uint8_t(v >> (8 * i)));
  };
  // The first id has nothing to be a step from, so it is stored whole as four bytes, low byte
  // first.
  put(ids[0], 4);
  for (size_t i = 1; i < ids.size(); ++i) {
    // Ids should ascend. The subtraction is unsigned, so a lower id after a higher one wraps to a
    // large step, and a repeated id gives 0; both land in the five-byte form below.
    const uint32_t d = ids[i] - ids[i - 1];
    // Steps 1 to 254 take one byte, 0 to 253, which leaves 254 and 255 free as markers. From 100
    // to 106 the step is 6, coded as 05.
    if (d >= 1 && d <= 254) {
      out.push_back(uint8_t(d - 1));
    } else if (d >= 255 && d - 255 <= 0xFFFF) {
      // The u16 after marker 254 counts from 255, so this form reaches 255 + 65,535 = 65,790. From
      // 106 to 362 the step is 256, coded as FE 01 00.
      out.push_back(254), put(d - 255, 2);
    } else {
      // The u32 after marker 255 is the step itself, with nothing subtracted. A step of 70,000 is
      // coded as FF 70 11 01 00.
      out.push_back(255), put(d, 4);
    }
  }
  return out;
}

// Writes bytes in the text form that Send takes for a byte field, high digit first: 0A FF becomes
// "hex:0aff".
std::string Hex(const uint8_t* p, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s = "hex:";
  for (size_t i = 0; i < n; ++i) s += kDigits[p[i] >> 4], s += kDigits[p[i] & 15];
  return s;
}

TEST(MsCliManifestIds, DecodesStepsAndRefusesCutData) {
  struct Case {
    const char* what;
    Bytes data;
    bool ok;
    Ids ids;
  };
  // In the first row the count says 2 but three ids come out: 0x64 is 100, the byte 05 adds 5 + 1
  // to give 106, and FE 01 00 adds 1 + 255 to give 362.
  const Case cases[] = {
      {"the example: the count only reserves room", {0x02, 0, 0x64, 0, 0, 0, 0x05, 0xFE, 0x01, 0x00}, true,
       {100, 106, 362}},
      {"a 255 step adds its u32", {1, 0, 0x10, 0, 0, 0, 0xFF, 0x00, 0x00, 0x01, 0x00}, true, {16, 16 + 65536}},
      {"254 with 0 adds 255, 253 adds 254, 0 adds 1", {3, 0, 1, 0, 0, 0, 0xFE, 0, 0, 0xFD, 0x00}, true,
       {1, 256, 510, 511}},
      {"a count far above the data", {0xFF, 0xFF, 7, 0, 0, 0}, true, {7}},
      {"an empty buffer is no list", {}, true, {}},
      {"one byte", {2}, false, {}},
      {"cut inside the first id", {1, 0, 5, 0, 0}, false, {}},
      {"cut inside a 254 operand", {2, 0, 5, 0, 0, 0, 0xFE, 0x01}, false, {}},
      {"cut inside a 255 operand", {2, 0, 5, 0, 0, 0, 0xFF, 1, 2, 3}, false, {}},
  };
  for (const Case& c : cases) {
    Array<uint32_t> got;
    // The entry placed here beforehand also shows that an accepted list is appended to the array
    // and does not replace its content.
    got.Add(99);  // a refused list leaves what was there
    EXPECT_EQ(MsCliManifestIds(uint32_t(c.data.size()), c.data.data(), &got), c.ok ? 1 : 0) << c.what;
    Ids want = {99};
    want.insert(want.end(), c.ids.begin(), c.ids.end());
    EXPECT_EQ(Ids(got.begin(), got.end()), want) << c.what;
  }
  // The test's own coder against the decoder, over every step form.
  const Ids ids = {5, 6, 260, 100000, 100255, 0xFFFF0000u, 0xFFFF0001u};
  // The steps between these ids are 1, 254, 99,740, 255, 4,294,801,505 and 1. They touch both ends
  // of the one-byte form, the smallest u16 step, and two steps too large for the u16 form.
  const Bytes coded = Encode(ids);
  Array<uint32_t> got;
  ASSERT_EQ(MsCliManifestIds(uint32_t(coded.size()), coded.data(), &got), 1);
  EXPECT_EQ(Ids(got.begin(), got.end()), ids);
}

// A cache with some known maps, written and read back at once.
TEST(MsCliManCacheFile, WrittenCacheReadsBack) {
  MsCliManifestCache cache{};
  cache.savedTime = 5 * kHour;
  // Map 876 is the last one, so these writes touch both ends of each table. In the known bits,
  // byte 109 with value 0x10 is bit 109 * 8 + 4 = 876.
  cache.stamps[0] = 7, cache.stamps[876] = 0xDEADBEEF;
  cache.known[0] = 1, cache.known[109] = 0x10;
  Array<uint8_t> file;
  MsCliManCacheWrite(cache, &file);
  // Five bytes open the file, then come three chunks with an 8-byte header each: a 12-byte head,
  // the known bits in 112 bytes, and the stamps, 877 * 4 = 3,508 bytes. The total is 3,661.
  EXPECT_EQ(file.Count(), 5u + 3 * 8 + 12 + 112 + 3508);
  MsCliManifestCache back;
  // The third argument is the current time, here one hour after the save. It decides whether the
  // known bits are kept, and dropping them would also set the changed flag.
  ASSERT_EQ(MsCliManCacheRead(file.Count(), file.Data(), 6 * kHour, &back), 1);
  EXPECT_EQ(back.flags, MS_CLI_CACHE_LOADED) << "read within a day: not changed";
  EXPECT_EQ(back.savedTime, cache.savedTime);
  EXPECT_EQ(memcmp(back.stamps, cache.stamps, sizeof cache.stamps), 0);
  EXPECT_EQ(memcmp(back.known, cache.known, sizeof cache.known), 0);
}

// Fixture that plays the server: Transfer and Pairs deliver messages, and CacheFile builds what an
// earlier run would have left in the archive. Tests check the client's answers in order with
// Expect and close with ExpectNothingMore, so an unexpected message fails them too. Recorders and
// the log keep collecting during a test, which is why loops over cases clear them.
class MsCliManTest : public MsCliKit {
 protected:
  void SetUp() override {
    MsCliKit::SetUp();
    // A fatal failure inside the base SetUp returns only from that function, so this check is
    // needed before ctx is used on the next line.
    ASSERT_NE(ctx, nullptr);
    // Type 0 is the starting point because here a kind 0 manifest adds all composite files and
    // message 403 starts the synchronisation. Tests for other types set their own value.
    ctx->instanceType = 0;
  }

  // The server's manifest: phase 1 the files, phase 0 the composite items,
  // in pieces of at most 1,024 bytes, then message 412.
  void Transfer(uint32_t kind, uint32_t map, uint32_t stamp, const Ids& files, const Ids& composites = {}) {
    for (uint32_t phase : {1u, 0u}) {
      // Sent even when the phase's list is empty, since 413 selects the phase that the following
      // 411 pieces are added to. An empty list then sends no 411.
      Send(413, {{1, std::to_string(phase)}});
      const Bytes data = Encode(phase ? files : composites);
      for (size_t at = 0; at < data.size(); at += 1024)
        Send(411, {{2, Hex(data.data() + at, std::min<size_t>(1024, data.size() - at))}});
    }
    // 412 ends the transfer: it names the manifest's kind, map and stamp, and the client decodes
    // both phases and requests the files.
    Send(412, {{1, std::to_string(kind)}, {2, std::to_string(map)}, {3, std::to_string(stamp)}});
  }
  // Message 420 with these (map, stamp) pairs: its record reserves room for 16.
  static Bytes PairsRecord(const std::vector<std::pair<uint32_t, uint32_t>>& pairs) {
    // The record is the message id, the number of pairs, then map and stamp in turn. {7, 70}, {1,
    // 0} gives 420, 2, 7, 70, 1, 0 and 28 zero words.
    std::vector<uint32_t> words = {420, uint32_t(pairs.size())};
    for (auto [map, stamp] : pairs) words.push_back(map), words.push_back(stamp);
    // The record has a fixed length of 34 words, or 136 bytes. More than 16 pairs would be cut
    // here while the count still named them, so callers must stay within 16.
    words.resize(2 + 2 * 16);
    Bytes record(words.size() * 4);
    memcpy(record.data(), words.data(), record.size());
    return record;
  }
  void Pairs(const std::vector<std::pair<uint32_t, uint32_t>>& pairs) { rig.Deliver(PairsRecord(pairs)); }
  // Message 153's bits with these maps known.
  static std::string Known(const Ids& maps) {
    // Map m is bit m % 8 of byte m / 8, so map 12 sets 0x10 in byte 1. The field has its full
    // length even when no map is known.
    uint8_t bits[MS_CLI_CACHE_KNOWN_BYTES] = {};
    for (uint32_t m : maps) bits[m / 8] |= uint8_t(1u << (m % 8));
    return Hex(bits, sizeof bits);
  }
  // A cache file saved `age` before now (negative: ahead of the clock) with map 3 known at stamp 30.
  Bytes CacheFile(int64_t age) const {
    MsCliManifestCache cache{};
    // A negative age wraps when made unsigned, and the subtraction then wraps back: an age of
    // minus one hour gives a saved time one hour after now.
    cache.savedTime = TimeGetFileTime() - uint64_t(age);
    cache.stamps[3] = 30;
    cache.known[0] = 1 << 3;
    Array<uint8_t> file;
    MsCliManCacheWrite(cache, &file);
    return Bytes(file.begin(), file.end());
  }
  // This is a reference to the recorder's live list, so it grows with each request and empties
  // when a test clears the recorder.
  const std::vector<WsDownloadRecorder::Request>& Requests() const { return world.downloads.requests; }
  // Counts lines, not occurrences: a line that holds the text twice counts once. The result covers
  // everything logged since the last Clear.
  size_t LinesWith(const std::string& part) {
    const std::vector<std::string> lines = log.Lines();
    return size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != l.npos; }));
  }

};

// ---- Transfers ---------------------------------------------------------------------------------

TEST_F(MsCliManTest, EachKindRequestsItsFilesWithItsFlagsAndWait) {
  // These are the fake's answers: 900 and 901 stand for all composites, and composite item 40
  // resolves to file 950. The expected requests below hold them merged with the phase 1 files in
  // ascending order.
  av->allCompositeFiles = {900, 901};
  av->compositeItemFiles[40] = {950};
  struct Case {
    uint32_t kind;
    uint32_t flags;
    int waitList;  // -1: not waited for
    Ids requested;
  };
  const Case cases[] = {
      {0, 3, 1, {10, 11, 500, 900, 901, 950}},  // composite files in an instance of type 0
      {1, 0x11, 1, {10, 11, 500, 950}},
      {2, 1, -1, {10, 11, 500, 950}},
      {3, 9, 0, {10, 11, 500, 950}},
  };
  for (const Case& c : cases) {
    // Without emptying the recorders, the counts of one request, one wait and one collect call
    // would include the earlier kinds.
    world.downloads.requests.clear();
    world.downloads.waits.clear();
    av->TakeCalls();
    Transfer(c.kind, 12, 77, {10, 11, 500}, {40});
    ASSERT_EQ(Requests().size(), 1u) << "kind " << c.kind;
    EXPECT_EQ(Requests()[0].ids, c.requested) << "kind " << c.kind;
    EXPECT_EQ(Requests()[0].flags, c.flags) << "kind " << c.kind;
    EXPECT_EQ(av->CallsOf("CpsAddAllComposites").size(), c.kind == 0 ? 1u : 0u) << "kind " << c.kind;
    const auto collect = av->CallsOf("CpsCollectManifest");
    ASSERT_EQ(collect.size(), 1u);
    // Phase 0 carries composite item ids, not files. The list must reach the collector as 40, and
    // only the files it resolves to appear in the request.
    EXPECT_EQ(collect[0].args[1].words, Ids{40});
    if (c.waitList < 0) {
      EXPECT_TRUE(world.downloads.waits.empty());
      EXPECT_EQ(ctx->manifestKind, 4u) << "a kind that is not waited for is done once requested";
    } else {
      ASSERT_EQ(world.downloads.waits.size(), 1u) << "kind " << c.kind;
      EXPECT_EQ(world.downloads.waits[0].list, c.waitList);
      EXPECT_EQ(ctx->manifestKind, c.kind);
      EXPECT_EQ(ctx->manifestMap, 12u);
      // Ending the wait is what finishes a manifest that is waited for. The messages and the idle
      // state checked below come only after this.
      world.downloads.CompleteAll();
    }
    EXPECT_TRUE(ctx->manifestPhase[0].IsEmpty() && ctx->manifestPhase[1].IsEmpty());
    // Phases are 0 and 1, and 2 means that none is current. A 411 that arrives now, before a new
    // 413, is refused.
    EXPECT_EQ(ctx->manifestPhaseIndex, 2u);
    // Kind 0 tells the server its files are present; kind 3 records the
    // stamp and goes on with the synchronisation; kinds 1 and 2 say nothing.
    if (c.kind == 0) Expect(142);
    if (c.kind == 3) {
      // Only map 12 is in the bits: the kinds before this one left no known map, and no further
      // map is queued, so the list of known maps goes out at once.
      Expect(153, {{2, Known({12})}});
      EXPECT_EQ(MsCliManCacheMatches(12, 77), 1);
    }
    rig.ExpectNothingMore();
    // The idle state uses values one past the valid ranges: kind 4 after kinds 0 to 3, and map 877
    // after maps 0 to 876.
    EXPECT_EQ(ctx->manifestKind, 4u);
    EXPECT_EQ(ctx->manifestMap, 877u);
    EXPECT_EQ(ctx->manifestStamp, 0u);
  }
}

TEST_F(MsCliManTest, ListsSplitAcrossPiecesJoin) {
  Ids files = {10};
  // Every third step is 70,000, coded in 5 bytes, and the others are 300, coded in 3, so the list
  // takes 6 + 500 * 11 = 5,506 bytes and six pieces. The first piece ends after 1,024 bytes, just
  // behind a 254 marker whose operand opens the second. Decoding piece by piece would fail here.
  for (uint32_t i = 0; i < 1500; ++i) files.push_back(files.back() + (i % 3 ? 300 : 70000));  // cut inside steps
  Transfer(1, 5, 1, files);
  ASSERT_EQ(Requests().size(), 1u);
  EXPECT_EQ(Requests()[0].ids, files);
}

// Each breach drops the manifest with one log line: nothing requested, both
// phases freed, and the next manifest goes through.
TEST_F(MsCliManTest, MalformedManifestsAreDroppedWithOneLine) {
  // Two digits make a byte, so this is one full piece of 1,024 bytes.
  const std::string tooLong = "hex:" + std::string(2048, 'a');
  struct Case {
    const char* what;
    std::function<void()> send;
    bool leftover = true;  // a phase 0 is left from before
  };
  // Several cases go on sending 411 or 412 after the breach. Those messages must stay silent as
  // well, because each case allows one log line in total.
  const Case cases[] = {
      {"one byte", [&] { Send(413, {{1, "1"}}), Send(411, {{2, "hex:02"}}), Send(412, {{2, "3"}}); }},
      {"cut inside the first id", [&] { Send(413, {{1, "1"}}), Send(411, {{2, "hex:0100050000"}}), Send(412); }},
      {"cut inside a step's operand",
       [&] { Send(413, {{1, "0"}}), Send(411, {{2, "hex:020005000000ff01"}}), Send(412); }},
      {"a phase above 1",
       [&] { Send(413, {{1, "2"}}), Send(411, {{2, "hex:0100050000"}}), Send(411, {{2, "hex:00"}}), Send(412); }},
      {"data with no current phase", [&] { Send(411, {{2, "hex:01000500"}}), Send(411, {{2, "hex:00"}}), Send(412); },
       false},
      {"a kind above 3", [&] { Send(413, {{1, "1"}}), Send(411, {{2, "hex:010005000000"}}), Send(412, {{1, "4"}}); }},
      {"a map above 876", [&] { Send(412, {{2, "877"}}); }},
      {"outside an instance", [&] { ctx->instanceType = 2, Send(412), ctx->instanceType = 0; }},
      {"a phase past 65,536 bytes",
       [&] {
         Send(413, {{1, "1"}});
         // 64 pieces make exactly 65,536 bytes, so the 65th is the one that goes past the limit.
         for (int i = 0; i < 65; ++i) Send(411, {{2, tooLong}});
         Send(412);
       }},
  };
  for (const Case& c : cases) {
    log.Clear();
    world.downloads.requests.clear();
    // Leaves item 99 (0x63) in phase 0, so the check that both phases are freed has something to
    // find. The case without a current phase must skip this, because the 413 here would select
    // one.
    if (c.leftover) Send(413, {{1, "0"}}), Send(411, {{2, "hex:010063000000"}});
    c.send();
    EXPECT_TRUE(Requests().empty()) << c.what;
    EXPECT_EQ(LinesWith("MsCliMan"), 1u) << c.what;
    EXPECT_TRUE(ctx->manifestPhase[0].IsEmpty() && ctx->manifestPhase[1].IsEmpty()) << c.what;
    Transfer(1, 4, 1, {20});
    ASSERT_EQ(Requests().size(), 1u) << c.what << ": the next manifest";
    EXPECT_EQ(Requests()[0].ids, Ids{20}) << c.what;
    // Kind 1 is waited for, so its request has to be completed or it would still be running when
    // the next case starts.
    world.downloads.CompleteAll();
  }
  rig.ExpectNothingMore();
}

// Each case leaves one manifest waiting, for map 8, and sends a second one for map 9. Kind 0 or 1
// replaces a running kind 3, while a running kind 0 or 1 makes the client drop the lower-priority
// manifest. The map left in ctx shows which of the two is current.
TEST_F(MsCliManTest, PrioritiesOfARunningRequest) {
  struct Case {
    const char* what;
    uint32_t running;  // 4: none
    uint32_t kind;
    bool mode2;
    bool requested;
    bool cancelled;
  };
  const Case cases[] = {
      {"kind 1 during kind 0 is dropped", 0, 1, false, false, false},
      {"kind 3 during kind 1 is dropped", 1, 3, false, false, false},
      {"kind 0 during kind 3 cancels it", 3, 0, false, true, true},
      {"kind 1 during kind 3 cancels it", 3, 1, false, true, true},
      {"kind 2 during kind 0 continues", 0, 2, false, true, false},
      {"kind 0 during kind 0 continues", 0, 0, false, true, false},
      {"kind 3 in the tracker's second mode is skipped", 4, 3, true, false, false},
      {"kind 0 in the tracker's second mode goes on", 4, 0, true, true, false},
  };
  for (const Case& c : cases) {
    world.downloads.requests.clear();
    world.downloads.waits.clear();
    world.downloads.calls.list.clear();
    // The mode is off while the first manifest is sent and set to the case's value only for the
    // second, so that it affects just the manifest under test.
    world.downloads.trackIsMode2 = false;
    if (c.running != 4) Transfer(c.running, 8, 80, {1});
    world.downloads.trackIsMode2 = c.mode2;
    Transfer(c.kind, 9, 90, {2});
    // The running manifest made one request of its own, which stays in the recorder.
    const size_t before = c.running != 4 ? 1 : 0;
    ASSERT_EQ(Requests().size(), before + (c.requested ? 1 : 0)) << c.what;
    if (c.requested) EXPECT_EQ(Requests().back().ids, Ids{2}) << c.what;
    size_t flushes = 0;
    // The comparison gives 0 or 1, so the sum is the number of flushes.
    for (const MsgRecordedCall& call : world.downloads.calls.list) flushes += call.op == "DnFlushRequests";
    EXPECT_EQ(flushes, c.cancelled ? 1u : 0u) << c.what;
    if (c.cancelled) EXPECT_EQ(world.downloads.waits.size(), 1u) << c.what << ": the running wait is cancelled";
    if (!c.requested) EXPECT_EQ(ctx->manifestMap, c.running != 4 ? 8u : 877u) << c.what;
    // Kind 2 is left out because it is not waited for and so does not stay as the current
    // manifest.
    if (c.requested && c.kind != 2) EXPECT_EQ(ctx->manifestMap, 9u) << c.what;
    EXPECT_TRUE(ctx->manifestPhase[0].IsEmpty() && ctx->manifestPhase[1].IsEmpty()) << c.what;
    // Puts the client back to idle for the next case. The skipped kind 3 case depends on it: it
    // expects map 877, although the cases before it left a manifest running.
    MsCliManStop();
  }
  rig.ExpectNothingMore();
}

// In an instance of type 1 the skill files that manifests name (kind 2's
// aside) are announced once the main manifest's files are present, each once.
TEST_F(MsCliManTest, SkillFilesOfATypeOneInstance) {
  // Finds the first skill that has both an icon and an alternative icon; the loop ends as soon as
  // alt is set.
  uint32_t icon = 0, alt = 0;
  for (uint32_t s = 0; s < CONST_SKILL_COUNT && !alt; ++s)
    if (ConstGetSkill(s)->iconFile && ConstGetSkill(s)->altIconFile)
      icon = ConstGetSkill(s)->iconFile, alt = ConstGetSkill(s)->altIconFile;
  ASSERT_NE(alt, 0u) << "the skill table has no record with both files";
  // One more than the highest icon file of any skill, so no skill names it. Being above icon, it
  // also keeps the list {icon, other} ascending.
  uint32_t other = 1;
  for (uint32_t s = 0; s < CONST_SKILL_COUNT; ++s)
    other = std::max({other, ConstGetSkill(s)->iconFile + 1, ConstGetSkill(s)->altIconFile + 1});
  ctx->instanceType = 1;
  Transfer(2, 3, 1, {std::min(icon, alt)});  // not collected
  Transfer(1, 3, 1, {icon, other});
  world.downloads.CompleteAll();
  // Sorted because manifest ids ascend. This list names icon a second time, after kind 1 has
  // already brought it in.
  Transfer(0, 3, 33, Ids{std::min(icon, alt), std::max(icon, alt)});
  EXPECT_TRUE(events.Of<GameEvtMissionSkillFiles>().empty()) << "before the files are present";
  EXPECT_EQ(av->CallsOf("CpsAddAllComposites").size(), 0u) << "only in an instance of type 0";
  world.downloads.CompleteAll();
  const auto got = events.Of<GameEvtMissionSkillFiles>();
  ASSERT_EQ(got.size(), 1u);
  const GameEvtMissionSkillFilesRec* rec = got[0]->RecordAs<GameEvtMissionSkillFiles>();
  // The order is the order of finding: icon came with the kind 1 manifest, alt with kind 0, and
  // the repeated icon was not added again. The file named other belongs to no skill and is left
  // out.
  EXPECT_EQ(Ids(rec->ids, rec->ids + rec->count), (Ids{icon, alt}));
  EXPECT_TRUE(ctx->skillFilesFound.IsEmpty());
  EXPECT_EQ(MsCliManCacheMatches(3, 33), 1) << "kind 0 in an instance of type 1 records its stamp";
  Expect(142);
  rig.ExpectNothingMore();
}

// ---- Synchronisation ---------------------------------------------------------------------------

TEST_F(MsCliManTest, SynchronisationAsksForEachMismatchOnce) {
  // Setting a stamp also makes the map known, without a message. Map 1 becomes known through its
  // pair, as the stamp 0 equals the fresh cache's, so the bits sent are 0x82.
  MsCliManCacheSet(7, 70);
  Pairs({{7, 70}, {1, 0}});  // a fresh cache's stamps are 0
  Expect(153, {{2, Known({1, 7})}});
  rig.ExpectNothingMore();

  // All four pairs mismatch. Map 7 is asked for at once, 2 and 4 wait in the queue, and the second
  // {7, 71} adds nothing.
  Pairs({{7, 71}, {2, 5}, {7, 71}, {4, 9}});
  Expect(154, {{1, "7"}});
  rig.ExpectNothingMore();
  // Each kind-3 manifest done sends the next message: the oldest queued map, then the known maps.
  Transfer(3, 7, 71, {1});
  world.downloads.CompleteAll();
  Expect(154, {{1, "2"}});
  Transfer(3, 2, 5, {1});
  world.downloads.CompleteAll();
  Expect(154, {{1, "4"}});
  Transfer(3, 4, 9, {1});
  world.downloads.CompleteAll();
  // The queue is empty, so the known maps follow: bits 1, 2, 4 and 7 make 0x96 in the first byte.
  Expect(153, {{2, Known({1, 2, 4, 7})}});
  rig.ExpectNothingMore();

  log.Clear();
  // Map 5 is valid, mismatches its stamp of 0 and comes before the bad pair, yet no 154 goes out
  // for it: map 877 refuses the message as a whole.
  Pairs({{5, 1}, {877, 1}});
  EXPECT_EQ(LinesWith("MsCliManAddPairs (map 877)"), 1u);
  EXPECT_EQ(MsCliManCacheMatches(5, 1), 0) << "nothing of a refused message is taken";
  rig.ExpectNothingMore();
}

TEST_F(MsCliManTest, InstanceReadyStartsTheSynchronisation) {
  struct Case {
    uint32_t instanceType;
    uint32_t flags;
    bool starts;
  };
  // The synchronisation starts only in the first case. Observing stops it in an instance of type
  // 0, and in type 1 message 403 does not start it.
  for (const Case& c : {Case{0, 0, true}, Case{0, MS_CLI_FLAG_OBSERVING, false}, Case{1, 0, false}}) {
    ctx->instanceType = c.instanceType, ctx->instanceFlags = c.flags;
    Send(403);
    if (c.starts) Expect(153, {{2, Known({})}});
    rig.ExpectNothingMore();
  }
}

// ---- The cache ---------------------------------------------------------------------------------

TEST_F(MsCliManTest, CacheAgeDecidesTheKnownBits) {
  struct Case {
    const char* what;
    int64_t age;
    bool keeps;
  };
  const Case cases[] = {
      {"saved 23 hours ago", int64_t(23 * kHour), true},
      {"saved 25 hours ago", int64_t(25 * kHour), false},
      {"saved an hour ahead of the clock", -int64_t(kHour), false},
  };
  for (const Case& c : cases) {
    const Bytes file = CacheFile(c.age);
    archive.Add(MS_CLI_CACHE_FILE, 0, file);
    // Starting the synchronisation loads the cache, so this is where the saved time is judged. The
    // known bits survive up to a day; a file from the future loses them as an old one does.
    MsCliManStartSync();
    Expect(153, {{2, Known(c.keeps ? Ids{3} : Ids{})}});
    EXPECT_EQ(MsCliManCacheMatches(3, 30), 1) << c.what << ": stamps stay";
    // A cache that dropped its bits was refreshed: it is written at the next save.
    MsCliManStop();
    EXPECT_EQ(archive.Get(MS_CLI_CACHE_FILE, 0) == file, c.keeps) << c.what;
  }
}

TEST_F(MsCliManTest, DamagedCacheFilesGiveAFreshCache) {
  const Bytes good = CacheFile(0);
  // Returns a copy of the good file with bytes overwritten at an offset. A chunk's size stands 4
  // bytes into its header: offset 29 turns the known bits' 112 into 111, and offset 9 the head's
  // 12 into 16. Offset 21 is the low byte of the map count, 0x6D of 877 (0x36D).
  auto with = [&](size_t at, Bytes bytes) {
    Bytes b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + long(at));
    return b;
  };
  // Chunk headers: 0 at 5, 1 at 25, 2 at 145.
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"a chunk of another size", with(29, {111})},
      {"a head chunk of another size", with(9, {16})},
      {"another map count", with(21, {0x6C})},
      {"another type", with(4, {3})},
      {"not a chunked file", Bytes(200, 0x41)},
      {"cut short", Bytes(good.begin(), good.end() - 1)},
  };
  for (const auto& c : cases) {
    archive.Add(MS_CLI_CACHE_FILE, 0, c.file);
    // This first use loads the file. The good file has stamp 30 for map 3, so a match with 0 shows
    // that no stamp of the damaged file was taken over.
    EXPECT_EQ(MsCliManCacheMatches(3, 0), 1) << c.what << ": all stamps 0";
    // A fresh cache counts as changed from the start, which is why stopping writes it over the
    // damaged file.
    EXPECT_EQ(ctx->manifestCache.flags, MS_CLI_CACHE_LOADED | MS_CLI_CACHE_CHANGED) << c.what;
    MsCliManStop();
    EXPECT_NE(archive.Get(MS_CLI_CACHE_FILE, 0), c.file) << c.what << ": replaced by a fresh cache";
  }
  archive.Remove(MS_CLI_CACHE_FILE, 0);
  EXPECT_EQ(MsCliManCacheMatches(3, 0), 1) << "no file";
}

TEST_F(MsCliManTest, CacheIsSavedOnlyWhenChanged) {
  const Bytes file = CacheFile(kHour);
  archive.Add(MS_CLI_CACHE_FILE, 0, file);
  // Storing the stamp and known bit that are already there must not mark the cache as changed.
  MsCliManCacheSet(3, 30);  // already known with that stamp
  Pairs({{3, 30}});
  Expect(153);
  EXPECT_EQ(archive.Get(MS_CLI_CACHE_FILE, 0), file) << "nothing changed: not written";
  // Map 3 mismatches and is asked for, which changes nothing yet. Map 8 matches its stamp of 0 and
  // becomes known, and that alone causes the write, before any stop.
  Pairs({{3, 31}, {8, 0}});
  Expect(154, {{1, "3"}});
  const Bytes saved = archive.Get(MS_CLI_CACHE_FILE, 0);
  ASSERT_NE(saved, file) << "map 8 became known";
  MsCliManifestCache back;
  ASSERT_EQ(MsCliManCacheRead(uint32_t(saved.size()), saved.data(), TimeGetFileTime(), &back), 1);
  // Map 8 is bit 0 of byte 1.
  EXPECT_EQ(back.known[1], 1) << "map 8";
  EXPECT_EQ(memcmp(back.stamps, ctx->manifestCache.stamps, sizeof back.stamps), 0);
  // Stopping unloads it: the next use reads the file again.
  MsCliManStop();
  EXPECT_EQ(ctx->manifestCache.flags, 0u);
  EXPECT_EQ(MsCliManCacheMatches(8, 0), 1);
  EXPECT_EQ(archive.Get(MS_CLI_CACHE_FILE, 0), saved);
}

TEST_F(MsCliManTest, UnwritableCacheStaysInMemoryAndIsSaidOnce) {
  // Both Pairs calls below try to save and fail. The changes stay in memory with the cache still
  // marked as changed, and only the first failure is logged.
  archive.FailWrites(MS_CLI_CACHE_FILE, 0, true);
  MsCliManCacheSet(1, 10);
  Pairs({{2, 0}});
  Expect(153);
  MsCliManCacheSet(4, 40);
  Pairs({{5, 0}});
  Expect(153, {{2, Known({1, 2, 4, 5})}});
  EXPECT_EQ(LinesWith("MsCliManCacheSave"), 1u);
  EXPECT_EQ(MsCliManCacheMatches(4, 40), 1);
  // Once the file can be written, the next save writes what was kept.
  archive.FailWrites(MS_CLI_CACHE_FILE, 0, false);
  // The save made by stopping picks up the changes kept since the first failure, so both stamps,
  // 10 and 40, reach the file.
  MsCliManStop();
  const Bytes saved = archive.Get(MS_CLI_CACHE_FILE, 0);
  MsCliManifestCache back;
  ASSERT_EQ(MsCliManCacheRead(uint32_t(saved.size()), saved.data(), TimeGetFileTime(), &back), 1);
  EXPECT_EQ(back.stamps[1], 10u);
  EXPECT_EQ(back.stamps[4], 40u);
}

// A new language clears the known bits and saves the cache at once, in a game or not; the message
// to the server goes out only in a game. A refused language does neither.
TEST_F(MsCliManTest, LanguageChangesForgetTheKnownMaps) {
  struct Case {
    void (*set)(uint32_t);
    uint32_t language;
    bool inGame;
    uint32_t message;  // 0: none
    bool clears;
  };
  const Case cases[] = {
      {MsCliSetLanguage, 3, true, 155, true},
      {MsCliSetSecondLanguage, 10, true, 156, true},
      {MsCliSetLanguage, 0, false, 0, true},
      {MsCliSetLanguage, 11, true, 0, false},
      {MsCliSetSecondLanguage, 0xFFFFFFFFu, true, 0, false},
  };
  for (const Case& c : cases) {
    // Put back for each case, since an accepted language rewrites the file.
    archive.Add(MS_CLI_CACHE_FILE, 0, CacheFile(kHour));
    ctx->instanceFlags = c.inGame ? MS_CLI_FLAG_IN_GAME : 0;
    TimeAdvanceFake(1000);
    c.set(c.language);
    if (c.message) Expect(c.message, {{1, std::to_string(c.language)}});
    rig.ExpectNothingMore();
    if (!c.clears) {
      // The flags are 0 because the case before stopped and unloaded the cache, and a refused
      // language returns before loading it. Nothing is loaded here, so no stop is needed either.
      EXPECT_EQ(ctx->manifestCache.flags, 0u) << c.language << ": not even loaded";
      continue;
    }
    const Bytes saved = archive.Get(MS_CLI_CACHE_FILE, 0);
    MsCliManifestCache back;
    ASSERT_EQ(MsCliManCacheRead(uint32_t(saved.size()), saved.data(), TimeGetFileTime(), &back), 1);
    // The bit of map 3 is gone, but its stamp stays. If the server then names the same stamp, the
    // map becomes known again without a new manifest.
    EXPECT_EQ(back.known[0], 0) << c.language;
    EXPECT_EQ(back.savedTime, TimeGetFileTime()) << c.language;
    EXPECT_EQ(back.stamps[3], 30u) << c.language;
    MsCliManStop();
  }
}

// ---- Named values ------------------------------------------------------------------------------

TEST_F(MsCliManTest, NamedValuesInsertReplaceAndRead) {
  // These are the defaults that hold before the server has sent any value.
  EXPECT_EQ(MsCliGetFlushMs(), 16u);
  EXPECT_EQ(MsCliGetCostumeRefreshFix(), 1u);
  EXPECT_EQ(MsCliLookupScore("CostumeRefreshFix", 1), 1u);
  // Message 393 fills the first number table, which the two getters read, 395 the second, which
  // MsCliLookupScore reads, and 394 the texts. A repeated name replaces its value.
  Send(393, {{1, "\"MsgQueueFlushMs\""}, {2, "30"}});
  Send(393, {{1, "\"CostumeRefreshFix\""}, {2, "5"}});
  Send(393, {{1, "\"CostumeRefreshFix\""}, {2, "0"}});
  Send(395, {{1, "\"Score\""}, {2, "7"}});
  Send(395, {{1, "\"Score\""}, {2, "8"}});
  Send(394, {{1, "\"Motto\""}, {2, "\"first\""}});
  Send(394, {{1, "\"Motto\""}, {2, "\"second\""}});
  // With no text given, the name is still stored: the lookup finds a pointer to an empty text, not
  // null.
  Send(394, {{1, "\"Empty\""}});
  EXPECT_EQ(MsCliGetFlushMs(), 30u);
  EXPECT_EQ(MsCliGetCostumeRefreshFix(), 0u);
  EXPECT_EQ(MsCliLookupScore("Score", 1), 8u);
  EXPECT_EQ(MsCliLookupScore("score", 1), 1u) << "names compare exactly";
  EXPECT_EQ(MsCliLookupScore("MsgQueueFlushMs", 16), 16u) << "the lookup reads the second table";
  EXPECT_EQ(std::u16string(MsnValueGetText(&ctx->named, "Motto")), u"second");
  ASSERT_NE(MsnValueGetText(&ctx->named, "Empty"), nullptr);
  EXPECT_EQ(MsnValueGetText(&ctx->named, "Empty")[0], 0);
}

TEST_F(MsCliManTest, FullTablesRefuseNewNamesOncePerConnection) {
  char name[16];
  // The table is filled through the setter, without messages. The name buffer is reused on each
  // turn, so the table has to keep its own copy of each name.
  for (uint32_t i = 0; i < MSN_VALUE_MAX_ENTRIES; ++i) {
    snprintf(name, sizeof name, "n%u", i);
    ctx->MsCliConfigSetValueB(name, i);
  }
  // Both names are refused, but only the first refusal is logged. The lookup of a refused name
  // returns the caller's default.
  Send(395, {{1, "\"late\""}, {2, "1"}});
  Send(395, {{1, "\"later\""}, {2, "1"}});
  Send(395, {{1, "\"n5\""}, {2, "55"}});
  EXPECT_EQ(LinesWith("MsCliConfigSetValueB"), 1u);
  EXPECT_EQ(MsCliLookupScore("late", 9), 9u);
  EXPECT_EQ(MsCliLookupScore("n1023", 9), 1023u);
  EXPECT_EQ(MsCliLookupScore("n5", 9), 55u) << "a known name is still replaced";
  Send(393, {{1, "\"other\""}, {2, "1"}});
  EXPECT_EQ(MsCliLookupScore("other", 9), 9u) << "the first table is another table";
  // The reset allows one new log line but does not empty the table: "again" is refused as the
  // earlier names were, which gives the second line.
  MsCliReset();  // the connection ended
  Send(395, {{1, "\"again\""}, {2, "1"}});
  EXPECT_EQ(LinesWith("MsCliConfigSetValueB"), 2u);
}

// ---- Seeds -------------------------------------------------------------------------------------

TEST_F(MsCliManTest, FuzzSeeds) {
  const Bytes example = {0x02, 0, 0x64, 0, 0, 0, 0x05, 0xFE, 0x01, 0x00};
  const Bytes cache = CacheFile(kHour);
  // The manifest target's input: a u16 length, the manifest, then the cache file.
  Bytes input = {uint8_t(example.size()), 0};
  input.insert(input.end(), example.begin(), example.end());
  input.insert(input.end(), cache.begin(), cache.end());
  ExpectFuzzSeedsCurrent("MsnManifest", {{"example-and-saved-cache", input}});

  // A game session of every manifest message, named value and synchronisation.
  ctx->instanceType = 1;
  // The first manifest is valid, with phase 0 naming items 40 and 41. The second breaks the rules
  // in its phase, kind and map and is dropped. Message 403 starts nothing, because the instance is
  // of type 1.
  const std::vector<std::pair<uint32_t, std::vector<LoopbackFieldValue>>> session = {
      {413, {{1, "1"}}},
      {411, {{2, Hex(example.data(), example.size())}}},
      {413, {{1, "0"}}},
      {411, {{2, "hex:01002800000000"}}},
      {412, {{1, "0"}, {2, "12"}, {3, "77"}}},
      {413, {{1, "2"}}},
      {411, {{2, "hex:02"}}},
      {412, {{1, "5"}, {2, "900"}}},
      {393, {{1, "\"MsgQueueFlushMs\""}, {2, "30"}}},
      {394, {{1, "\"Motto\""}, {2, "\"text\""}}},
      {395, {{1, "\"Score\""}, {2, "3"}}},
      {403, {}},
  };
  std::vector<Bytes> records;
  for (const auto& [id, fields] : session) {
    // The records are kept in the order they are delivered, so the seed stream built below repeats
    // the session that was just checked.
    records.push_back(wsseeds::Record(rig.table, id, fields));
    rig.Deliver(records.back());
  }
  records.push_back(PairsRecord({{12, 77}, {13, 5}}));
  rig.Deliver(records.back());
  EXPECT_EQ(Requests().size(), 1u);
  // The download of the first manifest was not completed, so stamp 77 is not recorded and map 12
  // still mismatches. Map 13 waits in the queue behind it.
  Expect(154, {{1, "12"}});
  const Bytes stream = wsseeds::Stream(rig.table, records);
  ASSERT_FALSE(stream.empty());
  ExpectFuzzSeedsCurrent("GameSession", {{"mission-manifest", wsseeds::Whole(stream)},
                                         {"mission-manifest-cut", wsseeds::Cut(stream)}});
}

}  // namespace
