// The chat log through the world-state kit: the ring of lines, dumps into a
// user folder of the test's own (string files in an in-memory archive for
// their display text), whispers as the connection layer posts them with the
// party, friends and trade clients fed as the servers feed them, the
// whisper sound on the recording device, and the connection notices.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/PathApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Chat/CommCliApi.h"
#include "Client/Chat/CtApi.h"
#include "Client/Chat/CtChatEditApi.h"
#include "Client/Chat/CtChatLogApi.h"
#include "Client/Chat/CtFilterApi.h"
#include "Client/Chat/FriendApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Guild/GuCliApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Party/PyCliApi.h"
#include "Client/Trade/TrdCliApi.h"
#include "Engine/Sound/SndCacheApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Connection/GcAccountInternal.h"
#include "Net/Connection/GcPortalApi.h"
#include "Platform/Install/InstallApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Platform/Pr/PrApi.h"
#include "Platform/Pr/PrInternal.h"
#include "support/TestAssert.h"
#include "support/controls/CtlStringFiles.h"
#include "support/fakes/TestHome.h"
#include "support/worldstate/WsChatKit.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace ct_log_test {

namespace fs = std::filesystem;

// Each byte becomes one UTF-16 unit without any decoding, so this suits plain ASCII text only.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A posted chat line: its channel and encoded text.
struct CtLine {
  uint32_t channel;
  std::u16string text;
  bool operator==(const CtLine&) const = default;
};
// Failure messages show the string id, since the encoded text itself is not readable. A text that
// is not encoded prints as string 0.
std::ostream& operator<<(std::ostream& os, const CtLine& l) {
  uint32_t id = 0;
  uint64_t key = 0;
  const wchar* text = l.text.c_str();
  if (TextIsEncoded(text)) TextParseStringRef(text, TextTermOf(text), &id, &key);
  return os << "{channel " << l.channel << ", string " << id << "}";
}
// The expected line: string `id` with its parameters, as the log formats it.
template <class... A>
CtLine Line(uint32_t channel, uint32_t id, A... args) {
  // The parameters are tag and value pairs closed by a 0. In the calls below tag 1 comes before a
  // number, and tags 7 and 8 before a string.
  return {channel, TextFormatId(id, args...)};
}

// What the whisper sound's cache entry was asked for.
std::vector<std::string> g_ctLogSounds;

// Each test starts with a running chat module, an empty dump folder, known filter words, chat
// preferences switched off and a recorder in place of the sound cache's instance hook. Much of
// that is process-wide state, so SetUp saves what it replaces and TearDown puts it back for the
// tests that follow.
class CtChatLogTest : public WsChatKit {
 protected:
  void SetUp() override {
    XqInstallThrowingAssertHook();
    strings.Open();
    GuCliInstallFactory();
    PyCliInstallFactory();
    MsCliStartup();
    WsChatKit::SetUp();
    // The index is the string id. String 8 consists only of its first parameter, so a text made by
    // Literal() displays as exactly the characters passed in, which is what the dump tests
    // compare.
    std::vector<std::u16string> texts(9);
    texts[CT_TEXT_LINE_BREAK] = u"\n";
    texts[8] = u"%str1%";
    strings.Use(texts);
    strings.Arrive();

    root = std::string(getenv("HOME")) + "/ct-chat-log";
    // Files left by an aborted run would shift the numbers that the dump tests expect.
    fs::remove_all(root);
    home.emplace(root);
    ASSERT_TRUE(home->Ok());
    wchar dir[OS_MAX_PATH];
    InGetUserDir(dir, OS_MAX_PATH);
    ASSERT_TRUE(dir[0]) << "no user folder";
    userDir = Ascii(dir);
    // The forward slashes are for the test's own file access through std::filesystem. dumpFolder
    // below keeps the program's spelling, because the notices quote the path in that form.
    for (char& c : userDir)
      if (c == '\\') c = '/';
    dumpDir = userDir + "/ChatDumps";
    wchar folder[OS_MAX_PATH];
    ASSERT_TRUE(PathJoin(folder, dir, u"ChatDumps", OS_MAX_PATH));
    dumpFolder = folder;

    // The player's word list: "spam" suppresses a line, "darn" is censored.
    filterFile = root + "/filter.ini";
    std::u16string list = u"\uFEFF[ChatFilter]\r\nspam=Suppress\r\ndarn=Censor\r\n";
    // The units are written as they lie in memory, two bytes each, with the byte-order mark first.
    // Binary mode keeps the line ends as given.
    std::ofstream(filterFile, std::ios::binary)
        .write(reinterpret_cast<const char*>(list.data()), std::streamsize(list.size() * 2));
    const std::u16string filterPath = Wide(filterFile);
    CtFilterTestSetSources(filterPath.c_str(), nullptr, [] { return 0; });
    CtFilterTestReset();

    // Defaults only: no local profile is read.
    prLoadedHere = !PrIsLoaded();
    // An earlier test may have left the preferences loaded. Only a load made here is undone in
    // TearDown, so the flag has to be remembered together with the host and the reset parameter.
    if (prLoadedHere) {
      savedPrHost = PrGetHost();
      savedResetLocal = ParamGetFlag(PARAM_PREFRESETLOCAL);
      ParamSetFlag(PARAM_PREFRESETLOCAL, 1);
      PrLoad();
    }
    // These two are saved in either case, because the tests change them even when the preferences
    // were already loaded. Preference 4 hides channel 0.
    for (uint32_t pref : {CT_PREF_FRIEND_WHISPERS_ONLY, 4u}) savedPrefs.push_back({pref, PrGetBool(pref)});
    PrSetBool(CT_PREF_FRIEND_WHISPERS_ONLY, 0);
    PrSetBool(4, 0);

    sound.Start();
    savedCache = *SndGetCacheHooks();
    g_ctLogSounds.clear();
    // The replacement notes the file name and the low 16 bits of the flags, then returns null so
    // that no instance is handed back. WhisperSound() builds its expected string in the same
    // format.
    SndGetCacheHooks()->createInstance = [](SndCacheEntry* e, CSoundHandle*, const SndPlayDesc*,
                                            uint32_t flags) -> SndCacheUser* {
      g_ctLogSounds.push_back(Ascii(e->Name()) + " " + std::to_string(flags & 0xFFFF));
      return nullptr;
    };

    FriendStart();
    CtStart();
    // Whisper partners are recorded only while names are tracked, and several tests read them back
    // through CtLastWhisperName().
    CtEnableNames();
    // Events raised during the start are thrown away so that the first Posted() of a test sees
    // only its own lines.
    events.Take();
  }
  void TearDown() override {
    CtDisableNames();
    CtStop();
    FriendStop();
    // The trade partner and the account's mail are set by single tests and would otherwise carry
    // over into later ones.
    TrdCliSetPartnerName(nullptr);
    GcAccountTestReset();
    *SndGetCacheHooks() = savedCache;
    for (const auto& [pref, value] : savedPrefs) PrSetBool(pref, value);
    if (prLoadedHere) {
      // The reset comes before PrSetHost() because it clears the host entries too; in the other
      // order the restored host would be lost.
      PrTestReset();  // also the host entries other modules put in place
      PrSetHost(&savedPrHost);
      ParamSetFlag(PARAM_PREFRESETLOCAL, savedResetLocal);
    }
    CtFilterTestReset();
    CtFilterTestSetSources(nullptr, nullptr, nullptr);
    WsChatKit::TearDown();
    strings.Close();
    home.reset();
    fs::remove_all(root);
  }

  // The chat lines posted since the last call.
  std::vector<CtLine> Posted() {
    // Taking the events empties the whole queue, including those that are not chat lines. Tests
    // therefore also call this just to discard earlier events, and a test that needs another event
    // type must take the events itself.
    std::vector<CtLine> out;
    for (const GameEvtKept& e : events.Take())
      if (const auto* r = e.RecordAs<GameEvtCommText>()) out.push_back({r->channel, r->text});
    return out;
  }
  // Returns the recorded sounds and leaves the list empty, so each call covers only the time since
  // the last one.
  static std::vector<std::string> Sounds() { return std::exchange(g_ctLogSounds, {}); }
  static std::string WhisperSound() {
    wchar name[FILE_NAME_CHARS];
    FileIdToName(CT_WHISPER_SOUND_FILE, name);
    return Ascii(name) + " 64";
  }

  // A whisper as the connection layer posts it: cut after the text.
  void Whisper(const std::u16string& name, const std::u16string& text) {
    GcChatRecord r{};
    r.value = 9;
    Units(r.name, name);
    Units(r.text, text);
    // The posted size ends right after the text's terminator. "hello" sends 6 units, or 12 bytes,
    // beyond the text's offset. The cap of 255 leaves room for the terminator in the 256-unit
    // field.
    PostBytes(GC_EVENT_CHAT, &r, offsetof(GcChatRecord, text) + (std::min<size_t>(text.size(), 255) + 1) * 2);
  }
  CtLine Delivered(const std::u16string& name, const std::u16string& text) {
    return Line(COMM_CHANNEL_WHISPER, CT_TEXT_WHISPER, 7, name.c_str(), 8, text.c_str(), 0);
  }
  void Result(uint32_t code, uint32_t value, const std::u16string& name, const std::u16string& text) {
    GcServerTextRecord r{};
    r.first = code;
    r.second = value;
    Units(r.texts[0], name);
    Units(r.texts[1], text);
    Post(GC_EVENT_SERVER_TEXT, r);
  }

  // Party 5 as the own party with players (number, name).
  void OwnParty(const std::vector<std::pair<uint32_t, std::string>>& members) {
    // Messages 471 and 472 enclose the member list. Each player's name is sent before the member
    // entry that refers to the same number.
    Send(471, {{1, "5"}});
    for (const auto& [player, name] : members) {
      Send(88, {{1, std::to_string(player)}, {2, "\"" + name + "\""}});
      Send(464, {{1, "5"}, {2, std::to_string(player)}, {3, std::to_string(PY_MEMBER_FLAG_1)}});
    }
    Send(472, {{1, "5"}});
    Send(439, {{1, "5"}, {2, "0"}});
  }
  // A friends-list entry of the server's kinds (1, 2) or a local one (3, 4).
  void Friend(uint8_t key, const std::u16string& name, uint32_t kind) {
    // Local kinds are added directly through the friends client, while the other kinds arrive as a
    // server entry under the given key.
    if (kind == FRIEND_KIND_LOCAL_A || kind == FRIEND_KIND_LOCAL_B)
      FriendAdd((u"Char" + name).c_str(), name.c_str(), kind);
    else
      ServerFriend(key, name, kind);
    // Checking the entry here keeps a whisper case from passing or failing merely because its
    // friend was never listed.
    const FriendEntry* e = FriendFindByName(name.c_str());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, kind);
  }

  // The dump files' names in the folder, sorted.
  std::vector<std::string> DumpFiles() const {
    std::vector<std::string> out;
    // A missing folder reads as an empty list, so tests that care about the difference check
    // fs::exists() as well.
    if (!fs::exists(dumpDir)) return out;
    for (const auto& e : fs::directory_iterator(dumpDir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<uint8_t> Bytes(const std::string& name) const {
    std::ifstream in(dumpDir + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Files "xq%03u.txt" for the numbers in [first, last] except `skip`.
  void UseNumbers(uint32_t first, uint32_t last, uint32_t skip = 0) const {
    // The folder is made even when first is above last, which is how a case asks for an empty
    // folder. A skip of 0 leaves nothing out, since the callers' numbers start at 1.
    fs::create_directories(dumpDir);
    for (uint32_t n = first; n <= last; ++n) {
      if (n == skip) continue;
      char name[16];
      snprintf(name, sizeof name, "xq%03u.txt", n);
      std::ofstream(dumpDir + "/" + name).put('x');
    }
  }
  static std::vector<uint8_t> Utf16(const std::u16string& s) {
    std::vector<uint8_t> out;
    // The low byte goes first whatever the host's byte order, so the expected bytes fix the file
    // format. U+00E9 becomes E9 00.
    for (char16_t c : s) out.push_back(uint8_t(c)), out.push_back(uint8_t(c >> 8));
    return out;
  }
  static const wchar* Literal(const std::u16string& s) { return TextFormatId(8, 7, s.c_str(), 0); }

  CtlStringFiles strings;
  // The program's path of a dump file.
  std::u16string DumpPath(const char16_t* name) const {
    wchar path[OS_MAX_PATH];
    EXPECT_TRUE(PathJoin(path, dumpFolder.c_str(), name, OS_MAX_PATH));
    return path;
  }

  std::string root, userDir, dumpDir, filterFile;
  std::u16string dumpFolder;
  std::optional<TestHomeScope> home;
  std::vector<std::pair<uint32_t, uint32_t>> savedPrefs;
  // True when this fixture loaded the preferences and so has to reset them and restore the two
  // saved values below.
  bool prLoadedHere = false;
  PrHost savedPrHost{};
  uint32_t savedResetLocal = 0;
  SndCacheHooks savedCache{};
};

// ---- The ring -----------------------------------------------------------------------------

TEST_F(CtChatLogTest, TheRingKeepsTheLast512LinesOldestFirst) {
  uint32_t cursor = 0, channel = 0;
  uint64_t time = 1;
  // With no log, reading returns null and leaves the cursor alone, and an added line is dropped.
  // "lost" must not turn up after the log is created.
  CtChatLogDestroy();
  EXPECT_EQ(CtChatLogGetEntry(&cursor, &channel, &time), nullptr) << "no log";
  EXPECT_EQ(cursor, 0u);
  CtChatLogAdd(Literal(u"lost"), 1);
  CtChatLogCreate();
  EXPECT_XQ_ASSERT(CtChatLogGetEntry(nullptr, &channel, &time), "cursor");
  EXPECT_XQ_ASSERT(CtChatLogGetEntry(&cursor, nullptr, &time), "cursor");
  EXPECT_XQ_ASSERT(CtChatLogAdd(nullptr, 1), "null text");

  std::vector<std::u16string> added;
  std::vector<uint64_t> times;
  for (uint32_t i = 1; i <= CT_LOG_ENTRIES + 1; ++i) {
    // Channel 7 is never recorded; a channel above 14 is, as sent.
    const uint32_t ch = i == 3 ? CT_CHANNEL_UNLOGGED : i == 4 ? 40 : i % 7;
    const std::u16string text = Literal(Wide("line " + std::to_string(i)));
    CtChatLogAdd(text.c_str(), ch);
    // The time is read before the clock moves on, so it equals the stamp the entry was given. The
    // step of 10 afterwards gives every line its own time.
    if (ch != CT_CHANNEL_UNLOGGED) added.push_back(text), times.push_back(TimeGetFileTime());
    TimeAdvanceFake(10);
  }
  CtChatLogAdd(Literal(u"one more"), 2);
  added.push_back(Literal(u"one more"));
  times.push_back(TimeGetFileTime());
  ASSERT_EQ(added.size(), CT_LOG_ENTRIES + 1);

  std::vector<std::u16string> walked;
  std::vector<uint32_t> channels;
  cursor = 0;
  while (const wchar* text = CtChatLogGetEntry(&cursor, &channel, &time)) {
    walked.push_back(text);
    channels.push_back(channel);
    // The size is read after the push, which shifts the index by one: the first line walked is
    // compared with times[1], because entry 0 has been overwritten.
    EXPECT_EQ(time, times[walked.size()]) << "entry " << walked.size();
  }
  ASSERT_EQ(walked.size(), CT_LOG_ENTRIES);
  EXPECT_EQ(walked.front(), added[1]) << "the 513th line replaced the first";
  EXPECT_EQ(walked.back(), added.back());
  EXPECT_EQ(channels[1], 40u);
  EXPECT_EQ(std::count(channels.begin(), channels.end(), CT_CHANNEL_UNLOGGED), 0);
  // At the end the call returns null, sets the channel to the end mark and clears the time. The
  // time pointer may be null, unlike the cursor and the channel.
  EXPECT_EQ(channel, CT_CHANNEL_END);
  EXPECT_EQ(time, 0u);
  EXPECT_EQ(CtChatLogGetEntry(&cursor, &channel, nullptr), nullptr) << "stays at the end";
}

// Several channels share one preference, and channels without a preference of their own, 40
// included, fall under 93. Channel 2 has none and is left out of the hiding checks.
TEST_F(CtChatLogTest, ChannelsAreHiddenByTheirPreferences) {
  const struct {
    uint32_t channel, pref;
  } kCases[] = {{0, 4},  {1, 9},  {11, 9}, {3, 8},  {6, 6},  {9, 7},  {12, 10}, {2, CT_PREF_NONE},
                {4, 93}, {5, 93}, {7, 93}, {8, 93}, {10, 93}, {13, 93}, {14, 93}, {15, 93}, {40, 93}};
  std::vector<std::pair<uint32_t, uint32_t>> saved;
  for (const auto& c : kCases) {
    EXPECT_EQ(CtChatLogChannelPref(c.channel), c.pref) << "channel " << c.channel;
    if (c.pref == CT_PREF_NONE) continue;
    saved.push_back({c.pref, PrGetBool(c.pref)});
    PrSetBool(c.pref, 0);
    EXPECT_FALSE(CtChatLogChannelHidden(c.channel)) << "channel " << c.channel;
    PrSetBool(c.pref, 1);
    EXPECT_TRUE(CtChatLogChannelHidden(c.channel)) << "channel " << c.channel;
  }
  // Preferences 9 and 93 are saved more than once, and the later saves hold the value this test
  // had already set. Restoring in reverse order makes the first save, the true original, the last
  // one written.
  for (auto it = saved.rbegin(); it != saved.rend(); ++it) PrSetBool(it->first, it->second);
  EXPECT_FALSE(CtChatLogChannelHidden(40));
}

// ---- Dumps --------------------------------------------------------------------------------

TEST_F(CtChatLogTest, ADumpWritesTheShownLinesAsLittleEndianUnitsWithCarriageReturns) {
  CtChatLogAdd(Literal(u"hidden"), 0);
  CtChatLogAdd(Literal(u"caf\u00e9"), 1);
  CtChatLogAdd(Literal(u"two\nrows"), 40);
  PrSetBool(4, 1);  // channel 0 hidden
  CtChatLogDump();
  ASSERT_EQ(DumpFiles(), std::vector<std::string>{"xq001.txt"});
  // Each entry is followed by two line ends, and a line feed inside an entry becomes CR LF as
  // well.
  std::vector<uint8_t> expected = Utf16(u"caf\u00e9\r\n\r\ntwo\r\nrows\r\n\r\n");
  expected.insert(expected.end(), {0, 0});
  EXPECT_EQ(Bytes("xq001.txt"), expected) << "no byte-order mark, CR LF, one final 0 unit";
  EXPECT_EQ(Posted(), std::vector<CtLine>{Line(10, CT_TEXT_DUMP_WRITTEN, 7, DumpPath(u"xq001.txt").c_str(), 0)});

  // The file just written is read back as number 1: the next takes 2.
  PrSetBool(4, 0);
  CtChatLogDump();
  EXPECT_EQ(DumpFiles(), (std::vector<std::string>{"xq001.txt", "xq002.txt"}));
  // The channel 0 line appears now that its preference is off, so hiding is decided when the dump
  // is made and not when the line is added. The notice of the first dump is not among the lines,
  // because posting it does not put it into the log.
  expected = Utf16(u"hidden\r\n\r\ncaf\u00e9\r\n\r\ntwo\r\nrows\r\n\r\n");
  expected.insert(expected.end(), {0, 0});
  EXPECT_EQ(Bytes("xq002.txt"), expected);
}

// The next file is one above the largest number in use, even if lower ones are free: with 3, 4, 6
// and 7 present it is 8. Only when 999 is taken does the search fall back to the lowest gap, such
// as 500. Names that do not have exactly the form xq, three digits and .txt are ignored, so
// xq998.txt.bak does not lead to 999.
TEST_F(CtChatLogTest, ADumpTakesTheNextNumberOrTheLowestFree) {
  const struct {
    const char* what;
    uint32_t first, last, skip;
    std::vector<std::string> others;  // further names in the folder
    const char* expect;                // null: the folder is full
  } kCases[] = {
      {"an empty folder", 1, 0, 0, {}, "xq001.txt"},
      {"after the largest", 3, 7, 5, {}, "xq008.txt"},
      {"a gap below a full top", 1, 999, 500, {}, "xq500.txt"},
      {"the top itself", 1, 998, 0, {}, "xq999.txt"},
      {"names that are not numbers", 1, 2, 0, {"xq9a9.txt", "xq99.txt", "xq998.txt.bak", "ab998"}, "xq003.txt"},
      {"all in use", 1, 999, 0, {}, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dumpDir);
    UseNumbers(c.first, c.last, c.skip);
    for (const std::string& name : c.others) std::ofstream(dumpDir + "/" + name).put('x');
    const std::vector<std::string> before = DumpFiles();
    // Writing the text directly avoids filling the log, as only the choice of the file name
    // matters here.
    CtChatLogWriteDump(u"x");
    std::vector<std::string> after = DumpFiles();
    const std::vector<CtLine> posted = Posted();
    if (!c.expect) {
      EXPECT_EQ(after, before);
      // A full folder leaves the existing files alone and posts a notice that names the folder
      // rather than a file.
      EXPECT_EQ(posted, std::vector<CtLine>{Line(10, CT_TEXT_DUMP_FULL, 7, dumpFolder.c_str(), 0)});
      continue;
    }
    std::vector<std::string> added;
    // set_difference needs sorted input, which DumpFiles() provides. The result must be one single
    // new name.
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    EXPECT_EQ(added, std::vector<std::string>{c.expect});
    EXPECT_EQ(posted, std::vector<CtLine>{Line(10, CT_TEXT_DUMP_WRITTEN, 7, DumpPath(Wide(c.expect).c_str()).c_str(), 0)});
  }
}

// The folder is made only once there is text to write, so an empty log and a log with nothing but
// hidden lines both leave the disk untouched.
TEST_F(CtChatLogTest, NothingToDumpOrNowhereToWriteLeavesNoFile) {
  CtChatLogDump();
  EXPECT_EQ(DumpFiles(), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(dumpDir)) << "an empty log makes no folder";
  CtChatLogAdd(Literal(u"only hidden"), 0);
  PrSetBool(4, 1);
  CtChatLogDump();
  EXPECT_FALSE(fs::exists(dumpDir));
  EXPECT_EQ(Posted(), std::vector<CtLine>{});

  // A file in the folder's place: the dump ends with a log line only.
  PrSetBool(4, 0);
  // No dump has succeeded yet, so the user folder may not exist and has to be made before a file
  // can stand in the dump folder's place.
  fs::create_directories(userDir);
  std::ofstream(dumpDir).put('x');
  log.Clear();
  CtChatLogDump();
  EXPECT_EQ(Posted(), std::vector<CtLine>{});
  EXPECT_TRUE(log.Has("CtChatLogDumpPath")) << "the failure is logged";
  fs::remove(dumpDir);

  // A folder named as the next file: it cannot be made.
  fs::create_directories(dumpDir + "/xq001.txt");
  log.Clear();
  CtChatLogDump();
  EXPECT_EQ(Posted(), std::vector<CtLine>{});
  EXPECT_TRUE(log.Has("CtChatLogWriteDump")) << "the failure is logged";
  // The dump tried number 1 although a folder has that name, so folders do not count as used
  // numbers. Had it counted, the dump would have gone on to xq002.txt and posted a notice.
  EXPECT_EQ(DumpFiles(), std::vector<std::string>{"xq001.txt"});
  fs::remove_all(dumpDir);

  CtChatLogDestroy();
  CtChatLogDump();
  EXPECT_FALSE(fs::exists(dumpDir)) << "no log, no dump";
}

// ---- Whispers -----------------------------------------------------------------------------

TEST_F(CtChatLogTest, WhispersAreDeliveredHeldOrDroppedByReadinessAndThePreference) {
  // With the preference on, a whisper passes from a party member, a friend, a LOCAL_A entry or the
  // current trade partner, even if that partner is listed as LOCAL_B. With it off everyone passes,
  // ignored players included. While the module is not ready each whisper is held without a line, a
  // sound or a partner entry.
  OwnParty({{3, "Pia"}});
  CtChatLogSetReady(1);
  enum Outcome { kDelivered, kHeld, kDropped };
  const struct {
    const char* name;
    bool ready, friendsOnly;
    int kind;  // friends-list kind, -1 for no entry
    bool partner;
    Outcome outcome;
  } kCases[] = {
      {"Stranger", true, false, -1, false, kDelivered},
      {"Ignored", true, false, FRIEND_KIND_IGNORE, false, kDelivered},
      {"Early", false, false, -1, false, kHeld},
      {"Pia", true, true, -1, false, kDelivered},
      {"Nobody", true, true, -1, false, kDropped},
      {"Pal", true, true, FRIEND_KIND_FRIEND, false, kDelivered},
      {"Blocked", true, true, FRIEND_KIND_IGNORE, false, kDropped},
      {"LocalA", true, true, FRIEND_KIND_LOCAL_A, false, kDelivered},
      {"LocalB", true, true, FRIEND_KIND_LOCAL_B, false, kDropped},
      {"Trader", true, true, FRIEND_KIND_LOCAL_B, true, kDelivered},
      {"Waiting", false, true, FRIEND_KIND_FRIEND, false, kHeld},
      {"Unwelcome", false, true, -1, false, kHeld},
  };
  uint8_t key = 1;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::u16string name = Wide(c.name);
    if (c.kind >= 0) Friend(key++, name, uint32_t(c.kind));
    // Set for each row, and cleared where the row has no partner, so that a trade from one row
    // cannot let the next whisper through.
    TrdCliSetPartnerName(c.partner ? name.c_str() : nullptr);
    PrSetBool(CT_PREF_FRIEND_WHISPERS_ONLY, c.friendsOnly);
    if (!c.ready) CtHoldWhispers();
    // Discards the events raised by adding the friend, so that the check below sees only the
    // whisper's own line.
    Posted();
    Whisper(name, u"hello");
    std::vector<CtLine> expect;
    if (c.outcome == kDelivered) expect.push_back(Delivered(name, u"hello"));
    EXPECT_EQ(Posted(), expect);
    EXPECT_EQ(Sounds(), c.outcome == kDelivered ? std::vector<std::string>{WhisperSound()}
                                                : std::vector<std::string>{});
    const wchar* last = CtLastWhisperName();
    // Every row has its own name, so a partner recorded by an earlier row cannot match.
    EXPECT_EQ(last && name == last, c.outcome == kDelivered) << "recorded as a whisper partner";
    if (c.outcome != kHeld) continue;
    // Released: the preference decides now.
    CtChatLogSetReady(1);
    // This short form is enough for the three held rows: Early passes because the preference is
    // off, Waiting because it is a friend, and Unwelcome is dropped on release.
    const bool accepted = !c.friendsOnly || c.kind == FRIEND_KIND_FRIEND;
    EXPECT_EQ(Posted(), accepted ? std::vector<CtLine>{Delivered(name, u"hello")} : std::vector<CtLine>{});
    EXPECT_EQ(Sounds().size(), accepted ? 1u : 0u);
  }
}

// The loop sends one whisper more than the limit, w0 to w512. The newest is the one refused, so w0
// to w511 arrive on release, and a second release finds nothing left.
TEST_F(CtChatLogTest, HeldWhispersArriveInOrderAndAreBounded) {
  CtHoldWhispers();
  std::vector<CtLine> expect;
  for (uint32_t i = 0; i <= CT_HELD_WHISPERS_MAX; ++i) {
    const std::u16string text = Wide("w" + std::to_string(i));
    Whisper(u"Ann", text);
    if (i < CT_HELD_WHISPERS_MAX) expect.push_back(Delivered(u"Ann", text));
  }
  EXPECT_EQ(Posted(), std::vector<CtLine>{});
  EXPECT_TRUE(log.Has("one dropped")) << "the 513th is dropped with a log line";
  CtChatLogSetReady(1);
  EXPECT_EQ(Posted(), expect) << "the earliest 512, in arrival order";
  EXPECT_EQ(Sounds(), std::vector<std::string>{WhisperSound()}) << "one sender, one sound";
  CtChatLogSetReady(1);
  EXPECT_EQ(Posted(), std::vector<CtLine>{}) << "delivered once";

  // Held whispers at the stop are freed without delivery.
  CtHoldWhispers();
  Whisper(u"Bo", u"late");
  CtStop();
  CtStart();
  CtChatLogSetReady(1);
  EXPECT_EQ(Posted(), std::vector<CtLine>{});
}

// A sender's time restarts with each whisper, played or not. The first long wait ends one
// millisecond short of the expiry since Ann's second whisper, so it stays silent, though it is
// past the expiry since her first. A gap of exactly the expiry plays again. Bo, silent through all
// the waits, counts as new at the end.
TEST_F(CtChatLogTest, TheWhisperSoundPlaysForANewOrLongSilentSender) {
  CtChatLogSetReady(1);
  const struct {
    uint32_t waitMs;
    const char16_t* sender;
    bool sound;
  } kSteps[] = {
      {0, u"Ann", true},
      {1000, u"Ann", false},
      {0, u"Bo", true},
      {CT_WHISPERER_EXPIRY_MS - 1, u"Ann", false},  // measured from Ann's last whisper
      {CT_WHISPERER_EXPIRY_MS - 1, u"Ann", false},  // Bo expires here
      {CT_WHISPERER_EXPIRY_MS, u"Ann", true},
      {0, u"Ann", false},
      {0, u"Bo", true},
  };
  wchar file[FILE_NAME_CHARS];
  FileIdToName(CT_WHISPER_SOUND_FILE, file);
  EXPECT_EQ(std::u16string(file), (std::u16string{0x5624, 0x0102}));
  for (size_t i = 0; i < std::size(kSteps); ++i) {
    TimeAdvanceFake(kSteps[i].waitMs);
    Whisper(kSteps[i].sender, u"hi");
    EXPECT_EQ(Sounds().size(), kSteps[i].sound ? 1u : 0u) << "step " << i;
  }
}

// Suppression looks at the sender's name as well as the text and ignores case, so "Spammer" and
// "SPAM" both drop the line. Censoring changes the text only, one dash per letter: "darn it"
// becomes "---- it" while "Darnell" stays whole.
TEST_F(CtChatLogTest, TheFilterDropsWhispersSilentlyAndNeverCensorsTheName) {
  CtChatLogSetReady(1);
  const struct {
    const char16_t *name, *text;
    std::vector<CtLine> expect;
  } kCases[] = {
      {u"Spammer", u"hello", {}},
      {u"Ann", u"buy SPAM now", {}},
      {u"Darnell", u"darn it", {Delivered(u"Darnell", u"---- it")}},
  };
  for (const auto& c : kCases) {
    log.Clear();
    Whisper(c.name, c.text);
    EXPECT_EQ(Posted(), c.expect) << Ascii(c.name);
    EXPECT_FALSE(log.Has("CtChatLog")) << Ascii(c.name);
  }
  // The sounds are gathered over all three rows, so a dropped whisper that still played one would
  // show up here.
  EXPECT_EQ(Sounds().size(), 1u);
}

// ---- Notices ------------------------------------------------------------------------------

TEST_F(CtChatLogTest, ResultNoticesPostTheirCodesTexts) {
  const uint32_t partnerText = CommCliGetTextId(CT_RESULT_PARTNER);
  const uint32_t timerText = CommCliGetTextId(CT_RESULT_TIMER);
  // The table relies on these texts: both result codes must have one and code 5 must not, or its
  // rows would prove nothing.
  ASSERT_NE(partnerText, 0u);
  ASSERT_NE(timerText, 0u);
  ASSERT_EQ(CommCliGetTextId(5), 0u);
  const struct {
    const char* what;
    uint32_t code;
    std::vector<CtLine> expect;
    const char16_t* partner;  // the whisper partner recorded, or null
  } kCases[] = {
      {"118 names the partner first", CT_RESULT_PARTNER_NAMED,
       {Line(10, CT_TEXT_RESULT_NAME, 7, u"Ann", 0), Line(10, partnerText, 1, 77u, 7, u"Ann", 8, u"note", 0)},
       u"Ann"},
      {"2 records the partner", CT_RESULT_PARTNER, {Line(10, partnerText, 1, 77u, 7, u"Ann", 8, u"note", 0)}, u"Ann"},
      {"123 posts nothing", CT_RESULT_RELOGIN, {}, nullptr},
      {"231 warns as well", CT_RESULT_TIMER, {Line(10, timerText, 1, 77u, 7, u"Ann", 8, u"note", 0)}, nullptr},
      {"a code without a text", 5, {}, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // The restart clears the partners of the previous row. Name tracking from SetUp survives it,
    // or the rows that expect Ann would find no partner.
    CtStop();
    CtStart();  // no whisper partners
    Result(c.code, 77, u"Ann", u"note");
    std::vector<CtLine> posted;
    std::vector<const GameEvtAcctTimerWarningRec*> warnings;
    // The events are taken once, because both record types are needed from the same batch. They
    // stay in this local since warnings keeps pointers to their records.
    const std::vector<GameEvtKept> kept = events.Take();
    for (const GameEvtKept& e : kept) {
      if (const auto* r = e.RecordAs<GameEvtCommText>()) posted.push_back({r->channel, r->text});
      if (const auto* r = e.RecordAs<GameEvtAcctTimerWarning>()) warnings.push_back(r);
    }
    EXPECT_EQ(posted, c.expect);
    const wchar* partner = CtLastWhisperName();
    EXPECT_EQ(Ascii(partner ? partner : u"-"), Ascii(c.partner ? c.partner : u"-"));
    ASSERT_EQ(warnings.size(), c.code == CT_RESULT_TIMER ? 1u : 0u);
    if (!warnings.empty()) {
      EXPECT_EQ(warnings[0]->id, 0u);
      EXPECT_EQ(warnings[0]->remaining, 0u);
      EXPECT_EQ(warnings[0]->zero, 1u);
    }
  }
}

TEST_F(CtChatLogTest, Result123StartsAPortalLoginWithoutAccount) {
  log.Clear();
  Result(CT_RESULT_RELOGIN, 0, u"Ann", u"note");
  // Without the portal library the login fails at once: its answer is the
  // login event, which the stopped connection layer can only log.
  EXPECT_TRUE(log.Has("GcPostEvent (" + std::to_string(GC_EVENT_LOGIN) + ")"));
  // Unlike the other results, this one shows nothing in the chat.
  EXPECT_EQ(Posted(), std::vector<CtLine>{});
}

// Only the mail with the known key is added, so a new-mail notice finds its sender through the key
// and an unknown key posts nothing. The count notice always gives its number, and from 30 on adds
// a second line; 29 and 30 test both sides of that limit.
TEST_F(CtChatLogTest, MailAndCodeNoticesPostTheirLines) {
  uint8_t known[16], unknown[16];
  memset(known, 0xA5, sizeof known);
  memset(unknown, 0x5A, sizeof unknown);
  ASSERT_TRUE(GcAccountAddMail(1, 0, known, u"Sender", u"Other", u"text"));
  const uint32_t partnerText = CommCliGetTextId(CT_RESULT_PARTNER);
  const auto bytes = [](const auto& record) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&record);
    return std::vector<uint8_t>(p, p + sizeof record);
  };
  // The name is copied into a zeroed record, and the whole record is sent at its full size, as for
  // the other notices.
  const auto named = [&](uint32_t code, const char16_t* name) {
    CtNamedCodeNotice n{};
    n.code = code;
    Units(n.name, name);
    return bytes(n);
  };
  const std::vector<uint8_t> knownKey(known, known + 16), unknownKey(unknown, unknown + 16);
  const struct {
    const char* what;
    uint32_t code;
    std::vector<uint8_t> record;
    std::vector<CtLine> expect;
  } kCases[] = {
      {"47 set", CT_NOTICE_FLAG, bytes(CtFlagNotice{1}), {{COMM_CHANNEL_AUTH_NOTICE, TextFromId(CT_TEXT_MAIL_FLAG)}}},
      {"47 clear", CT_NOTICE_FLAG, bytes(CtFlagNotice{0}), {}},
      {"48 known", GC_EVENT_MAIL_NEW, knownKey, {Line(10, CT_TEXT_MAIL_NEW, 7, u"Sender", 0)}},
      {"48 unknown", GC_EVENT_MAIL_NEW, unknownKey, {}},
      {"49 code 0", CT_NOTICE_NAMED_CODE, named(0, u"Bo"), {Line(10, CT_TEXT_NAMED_CODE_ZERO, 7, u"Bo", 0)}},
      {"49 a code with a text", CT_NOTICE_NAMED_CODE, named(2, u"Bo"), {Line(10, partnerText, 7, u"Bo", 0)}},
      {"49 a code without", CT_NOTICE_NAMED_CODE, named(5, u"Bo"), {}},
      {"50 below 30", GC_EVENT_MAIL_DONE, bytes(uint32_t(29)), {Line(10, CT_TEXT_MAIL_COUNT, 1, 29u, 0)}},
      {"50 from 30", GC_EVENT_MAIL_DONE, bytes(uint32_t(30)),
       {Line(10, CT_TEXT_MAIL_COUNT, 1, 30u, 0), {10, TextFromId(CT_TEXT_MAIL_MANY)}}},
      {"another sub-code", 51, bytes(uint32_t(1)), {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    PostBytes(c.code, c.record.data(), c.record.size());
    EXPECT_EQ(Posted(), c.expect);
  }
}

// A notice too short for its record must be logged with its code and post no line. The module is
// set ready first, since a held whisper would also post nothing and hide the difference.
TEST_F(CtChatLogTest, ShortNoticesAreLoggedAndChangeNothing) {
  CtChatLogSetReady(1);
  const uint32_t word = 1;
  const uint8_t bytes[8] = {};
  const struct {
    uint32_t code;
    const void* data;
    size_t size;
  } kCases[] = {
      {GC_EVENT_CHAT, bytes, 6},  // short of the name
      {GC_EVENT_SERVER_TEXT, bytes, 8},
      {CT_NOTICE_FLAG, bytes, 2},
      {GC_EVENT_MAIL_NEW, bytes, 8},
      {CT_NOTICE_NAMED_CODE, bytes, 3},
      {GC_EVENT_MAIL_DONE, nullptr, 0},
  };
  for (const auto& c : kCases) {
    log.Clear();
    PostBytes(c.code, c.data, c.size);
    EXPECT_EQ(Posted(), std::vector<CtLine>{}) << c.code;
    EXPECT_TRUE(log.Has("CtChatLogOnNotice (" + std::to_string(c.code) + ")")) << c.code;
  }
  // A body that claims more than the event holds.
  std::vector<uint8_t> data(sizeof(EvtPostBody) + 4);
  // The header claims 400 bytes while only 4 follow. Those 4 hold a valid count of 1, so the
  // missing line comes from the false size and not from the value.
  const EvtPostBody body{GC_EVENT_MAIL_DONE, 0, 400};
  memcpy(data.data(), &body, sizeof body);
  memcpy(data.data() + sizeof body, &word, 4);
  EventBytes(EVT_POSTED, data);
  EXPECT_EQ(Posted(), std::vector<CtLine>{});

  // A whisper whose name fills its field and whose text has no terminator.
  GcChatRecord r;
  for (wchar& u : r.name) u = u'N';
  for (wchar& u : r.text) u = u'T';
  r.value = 0;
  PostBytes(GC_EVENT_CHAT, &r, sizeof r);
  const std::vector<CtLine> posted = Posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0], Delivered(std::u16string(GC_CHARACTER_NAME_CHARS, u'N'), std::u16string(256, u'T')));
}

}  // namespace ct_log_test
