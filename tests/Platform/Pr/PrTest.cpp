// Preference values: defaults, clamping, setters and their notices, the local
// profile and the delayed saves, on a fake clock.
#include "Platform/Pr/PrTestHost.h"

#include "Platform/Pr/PrInternal.h"

#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/ProfileApi.h"
#include "support/TestAssert.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

// Units of 0x80 and above become '?', so wide text can be compared with plain literals. The loop
// stops at the zero unit, so s must point to terminated text.
std::string Narrow(const wchar* s) {
  std::string out;
  for (; *s; ++s) out += *s < 0x80 ? char(*s) : '?';
  return out;
}

// Every preference as text, one kind per line.
std::string DumpAll() {
  // Ids are walked from 0 up to each kind's count, so a value's position in its line is its id.
  // EveryDefault compares this text with a literal and the profile test compares two dumps, so a
  // change of format or order here has to be made in the golden text as well.
  std::string out = "bools";
  for (uint32_t id = 0; id < PR_BOOL_COUNT; ++id) out += " " + std::to_string(PrGetBool(id));
  out += "\nvalues";
  for (uint32_t id = 0; id < PR_VALUE_COUNT; ++id) out += " " + std::to_string(PrGetValue(id));
  out += "\noptions";
  for (uint32_t id = 0; id < PR_OPTION_COUNT; ++id) out += " " + std::to_string(PrGetOption(id));
  out += "\ntexts";
  for (uint32_t id = 0; id < PR_STRING_COUNT; ++id) out += " '" + Narrow(PrGetString(id)) + "'";
  out += "\nwindows";
  for (uint32_t id = 0; id < PR_WINDOW_COUNT; ++id) {
    PrWindowPlacement w;
    PrGetWindow(id, &w);
    out += " " + std::to_string(w.flags);
    // A mark stands in for the coordinates: the golden text has no '!', which means that every
    // default rectangle is all zero.
    if (w.left != 0 || w.bottom != 0 || w.right != 0 || w.top != 0) out += "!";
  }
  out += "\n";
  return out;
}

using PrValues = PrFixture;

// Written from the tables by hand: a device with shaders, 256 MB and
// post-processing; the user's language is German (3).
TEST_F(PrValues, EveryDefault) {
  // Position is id here too: entry 27 of the values is the music volume, 75, the same number
  // ProgrammingErrorsAreFatal expects after a refused change. Window flags 3 and 2 both contain
  // the default bit 0x02. A new preference shifts the entries after it, so it has to be inserted
  // at its own place.
  const char* golden =
      "bools 0 0 0 0 0 0 0 0 0 0 0 1 1 1 1 1 1 0 1 1 0 1 0 1 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 "
      "1 1 1 1 1 0 1 0 0 0 0 0 0 1 1 1 0 1 1 1 1 1 0 1 1 0 1 1 1 1 1 1 1 1 0 1 0 0 0 0 0 0 0 0 0 0 0 0 "
      "0\n"
      "values 0 0 0 18 7 18 7 50 0 1 3 3 0 0 1024 768 0 0 0 2 0 0 0 0 75 75 75 75 75 0 0 0 1024 768 0 0 "
      "75 100 2 100 0\n"
      "options 0 0 2 3 2 3 0 0\n"
      "texts '' '' ''\n"
      "windows 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 "
      "3 3 3 3 3 3 3 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 "
      "2 2 2 2 2 2 2 2 2\n";
  EXPECT_EQ(DumpAll(), golden);
  // The fake host hands out a default key map in which word i holds i, so this shows that loading
  // took the map from the host.
  for (uint32_t i = 0; i < PR_KEYMAP_WORDS; ++i) ASSERT_EQ(PrGetKeyMap()[i], i);
}

// A value outside its range goes to the low bound from either side, not to the nearer one: a field
// of view of 120 becomes 50, not 100. The comparison is unsigned, so 0xFFFFFFFF is a very large
// number, which the screen width accepts. A language that is not allowed falls back to the user's
// language, and to 0 if that one is not allowed either.
TEST_F(PrValues, ClampingTable) {
  struct Case {
    uint32_t id, value, userLanguage, expect;
  } cases[] = {
      {PR_VALUE_VOL_MUSIC, 150, 3, 0},  // above the range: the low bound
      {PR_VALUE_VOL_MUSIC, 100, 3, 100},
      {PR_VALUE_CAMERA_FOV, 120, 3, 50},
      {PR_VALUE_CAMERA_FOV, 49, 3, 50},
      {PR_VALUE_CAMERA_FOV, 100, 3, 100},
      {PR_VALUE_SCREEN_SIZE_X, 320, 3, 640},
      {PR_VALUE_SCREEN_SIZE_X, 0xFFFFFFFF, 3, 0xFFFFFFFF},
      {PR_VALUE_WINDOW_POS_X, 0x80000000, 3, 0},
      {PR_VALUE_TEXTURE_LOD, 3, 3, 0},
      {PR_VALUE_CHAT_STATE, 0xFFFFFFFF, 3, 0xFFFFFFFF},
      {PR_VALUE_LANGUAGE, 7, 3, 0},
      {PR_VALUE_LANGUAGE, 17, 3, 17},
      {PR_VALUE_LANGUAGE, 10, 3, 10},
      {PR_VALUE_LANGUAGE, 11, 3, 3},
      {PR_VALUE_LANGUAGE, 11, 7, 0},  // the user's language 7, then 7 becomes 0
      {PR_VALUE_LANGUAGE_AUDIO, 7, 3, 7},
      {PR_VALUE_LANGUAGE_AUDIO, 6, 3, 3},
      {PR_VALUE_LANGUAGE_AUDIO, 6, 8, 0},
  };
  // The user's language is changed after loading and still counts, because the clamp asks the host
  // at the time of the call.
  for (const Case& c : cases) {
    host.userLanguage = c.userLanguage;
    EXPECT_EQ(PrClampValue(c.id, c.value), c.expect) << "id " << c.id << " value " << c.value;
  }
}

// Five calls lead to three notices, since the last two change nothing. The notice holds what was
// stored after clamping, 50 for the field of view, and not the 120 that was passed in.
TEST_F(PrValues, SettersStoreNotifyAndSkipNoChange) {
  PrSetValue(PR_VALUE_CAMERA_FOV, 120);  // not checked: clamped silently
  EXPECT_EQ(PrGetValue(PR_VALUE_CAMERA_FOV), 50u);
  PrSetOption(PR_OPTION_UI_SCALE, 5);  // not in the list: the first entry
  EXPECT_EQ(PrGetOptionIndex(PR_OPTION_UI_SCALE), 0u);
  EXPECT_EQ(PrGetOption(PR_OPTION_UI_SCALE), -1);
  PrSetOption(PR_OPTION_UI_SCALE, 2);
  PrSetBool(PR_BOOL_WINDOWED, 2);  // set already, compared as true/false
  PrSetValue(PR_VALUE_VOL_MUSIC, 75);  // unchanged
  ASSERT_EQ(host.msgs.size(), 3u);
  EXPECT_EQ(host.msgs[0].msg, PR_MSG_VALUE_CHANGED);
  EXPECT_EQ(host.msgs[0].a, PR_VALUE_CAMERA_FOV);
  EXPECT_EQ(host.msgs[0].b, 50u);
  EXPECT_EQ(host.msgs[1].msg, PR_MSG_OPTION_CHANGED);
  EXPECT_EQ(host.msgs[1].b, 0u);
  // An option's notice carries its index in the list, not its value: the value 2 sits at index 3,
  // as the value -1 sits at index 0.
  EXPECT_EQ(host.msgs[2].b, 3u);
  EXPECT_EQ(PrGetBool(PR_BOOL_WINDOWED), 1u);

  PrSetBool(PR_BOOL_WINDOWED, 0);
  EXPECT_EQ(host.msgs.back().msg, PR_MSG_BOOL_CHANGED);

  PrSetString(PR_STRING_EMAIL, u"Someone@Example.com");
  // Counted after the first text change, when the local group already has its save pending; the
  // later texts must join that save instead of adding timers.
  size_t timers = host.timers.size();
  PrSetString(PR_STRING_EMAIL, u"someone@example.COM");  // compared without case
  EXPECT_EQ(Narrow(PrGetString(PR_STRING_EMAIL)), "Someone@Example.com");
  PrSetString(PR_STRING_SECURITY_CHARACTER_NAME, u"Ab");
  PrSetString(PR_STRING_SECURITY_CHARACTER_NAME, u"ab");  // exact
  EXPECT_EQ(Narrow(PrGetString(PR_STRING_SECURITY_CHARACTER_NAME)), "ab");
  EXPECT_EQ(host.timers.size(), timers);  // one pending save for the group

  // Longer than the buffer on purpose: the text is cut, with the last unit kept for the
  // terminating zero.
  std::u16string longText(400, u'x');
  PrSetString(PR_STRING_EMAIL, longText.c_str());
  EXPECT_EQ(std::u16string(PrGetString(PR_STRING_EMAIL)).size(), PR_STRING_CHARS - 1);
}

TEST_F(PrValues, SlotOrderAsBytes) {
  const char order[] = {char(1), char(5), char(0xFF), 0};
  PrSetStringBytes(PR_STRING_SLOT_ORDER, order);
  // Where char is signed, the byte 0xFF is negative, and a plain widening would give 0xFFFF. It
  // has to arrive as 0xFF.
  EXPECT_EQ(PrGetString(PR_STRING_SLOT_ORDER)[2], u'\xFF');
  char out[8];
  PrGetStringBytes(PR_STRING_SLOT_ORDER, out, sizeof out);
  EXPECT_STREQ(out, order);
  // Room for two bytes means one character and the terminating zero, so just the first entry, 1,
  // comes back.
  PrGetStringBytes(PR_STRING_SLOT_ORDER, out, 2);  // cut to the room
  EXPECT_STREQ(out, "\x01");
  // The hex escape ends at 'z', which is no hex digit, so the middle unit is 0x100, one above the
  // largest byte. The 'z' after it is lost too.
  PrSetString(PR_STRING_SLOT_ORDER, u"a\x100z");
  PrGetStringBytes(PR_STRING_SLOT_ORDER, out, sizeof out);
  EXPECT_STREQ(out, "a");  // a unit that is no byte ends the text
}

TEST_F(PrValues, ProgrammingErrorsAreFatal) {
  // The count itself is the first id outside the range, so these calls test the exact edge of each
  // table.
  EXPECT_XQ_ASSERT(PrGetBool(PR_BOOL_COUNT), "id out of range");
  EXPECT_XQ_ASSERT(PrSetValue(PR_VALUE_COUNT, 0), "id out of range");
  EXPECT_XQ_ASSERT(PrGetOption(PR_OPTION_COUNT), "id out of range");
  EXPECT_XQ_ASSERT(PrGetString(PR_STRING_COUNT), "id out of range");
  EXPECT_XQ_ASSERT(PrResetWindow(PR_WINDOW_COUNT), "id out of range");
  uint32_t words[PR_KEYMAP_WORDS + 1] = {};
  EXPECT_XQ_ASSERT(PrSetKeyMap(PR_KEYMAP_WORDS + 1, words), "117 words");

  std::vector<std::string> lines;
  // The sink is a lambda without captures, so it reaches the local vector through a static
  // pointer. It must be removed before the vector goes out of scope.
  static std::vector<std::string>* s_lines;
  s_lines = &lines;
  auto sink = [](int, const wchar* text) { s_lines->push_back(Narrow(text)); };
  LogAddSink(sink);
  // The music volume is a checked value: 150 is logged and asserts, while the field of view in the
  // setter test is clamped without complaint.
  EXPECT_XQ_ASSERT(PrSetValue(PR_VALUE_VOL_MUSIC, 150), "out of range");
  LogRemoveSink(sink);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("Pref: Client value out of range (pref: 27, value: 150, clamped: 0)"),
            std::string::npos);
  // The refused call stores neither 150 nor the clamped 0; the default stays.
  EXPECT_EQ(PrGetValue(PR_VALUE_VOL_MUSIC), 75u);

  // Drops the loaded state, so reads and the account reset must now fail even with valid ids.
  PrTestReset();
  EXPECT_XQ_ASSERT(PrGetValue(0), "not loaded");
  EXPECT_XQ_ASSERT(PrResetAccountPrefs(), "not loaded");
  PrSetWindowVisible(4, 0);  // allowed before loading
}

// The mild flag wins over the off flag, so both together give 2. Territories 5 and 6 give 3 in
// these rows whatever the flags say, while 4 behaves like 0.
TEST_F(PrValues, ChatFilterLevel) {
  struct Case {
    uint32_t territory, mild, off, expect;
  } cases[] = {{0, 0, 0, 1}, {0, 0, 1, 0}, {0, 1, 0, 2}, {0, 1, 1, 2}, {5, 0, 1, 3}, {6, 0, 0, 3}, {4, 0, 1, 0}};
  for (const Case& c : cases) {
    host.territory = c.territory;
    PrSetBool(PR_BOOL_CHAT_FILTER_MILD, c.mild);
    PrSetBool(PR_BOOL_CHAT_FILTER_OFF, c.off);
    EXPECT_EQ(PrChatFilterLevel(), c.expect) << c.territory << c.mild << c.off;
  }
  // The levels below can be read back just where the flags decide; in territory 5 the answer would
  // be 3 whatever was set.
  host.territory = 0;
  for (uint32_t level = 0; level < 3; ++level) {
    PrSetChatFilter(level);
    EXPECT_EQ(PrChatFilterLevel(), level);
  }
}

// The memory steps lie at whole megabytes after rounding. 31 MB leaves the first item at 0, while
// half a megabyte short of 32 MB already counts as 32 and raises it to 2.
TEST_F(PrValues, DeviceDefaults) {
  struct Case {
    uint32_t caps;
    uint64_t memory;
    uint32_t expect[PR_DEVICE_DEFAULT_COUNT];
  } cases[] = {
      {0, 0, {0, 1, 1, 0, 2, 0}},
      {0x100, 31ull << 20, {0, 2, 1, 0, 0, 0}},
      {0x100, (32ull << 20) - 0x80000, {2, 2, 1, 0, 0, 0}},  // rounds to 32 MB
      {0x8100, 33ull << 20, {2, 3, 2, 0, 0, 0}},
      {0x808100, 64ull << 20, {2, 3, 2, 1, 0, 0}},
      {0x808000, 12ull << 20, {0, 1, 1, 0, 1, 0}},
      {0x808100, 8ull << 30, {2, 3, 2, 1, 0, 0}},  // 8 GB does not wrap to nothing
  };
  for (const Case& c : cases) {
    host.caps = c.caps;
    host.videoMemory = c.memory;
    uint32_t out[PR_DEVICE_DEFAULT_COUNT];
    // False takes caps and memory from the host's device query, which is asked again on each call,
    // so the rows need no reload between them.
    PrDeviceDefaults(false, out);
    for (uint32_t i = 0; i < PR_DEVICE_DEFAULT_COUNT; ++i)
      EXPECT_EQ(out[i], c.expect[i]) << "caps " << c.caps << " memory " << c.memory << " item " << i;
  }
  // From the device options: caps 19, memory 25, s 20, a 21.
  host.options[19] = 0x808100;
  host.options[25] = 128ull << 20;
  host.options[20] = 2;
  host.options[21] = 0;
  uint32_t out[PR_DEVICE_DEFAULT_COUNT];
  PrGetRecommendedGraphics(true, out);
  // With the same caps, the table rows for 64 MB and 8 GB gave 2 3 2 1 0 0. Read from the device
  // options, items 0, 2 and 5 come out differently.
  const uint32_t expect[] = {1, 3, 1, 1, 0, 1};
  for (uint32_t i = 0; i < PR_DEVICE_DEFAULT_COUNT; ++i) EXPECT_EQ(out[i], expect[i]) << i;
}

// A window placement lists left, bottom, right, top after its flags, so this one spans 10 to 110
// across and 20 to 220 upwards.
TEST_F(PrValues, WindowsAndFramePlacements) {
  PrWindowPlacement w{PR_WINDOW_VISIBLE | PR_WINDOW_ANCHOR_LEFT | PR_WINDOW_ANCHOR_TOP, 10, 20, 110, 220};
  PrSetWindow(60, &w);
  EXPECT_FALSE(PrIsWindowDefault(60));
  ASSERT_EQ(host.msgs.size(), 1u);
  EXPECT_EQ(host.msgs[0].msg, PR_MSG_WINDOW_CHANGED);
  PrWindowPlacement nudged = w;
  nudged.left = 10.4f;  // rounds to the same place
  PrSetWindow(60, &nudged);
  EXPECT_EQ(host.msgs.size(), 1u);

  PrFramePlacement frame;
  PrWindowToFrame(&w, &frame);
  // Just the two anchors come through: the visible bit has no counterpart in a frame's flags.
  EXPECT_EQ(frame.flags, 0x02u | 0x04u);
  EXPECT_EQ(frame.top, 220.0f);
  EXPECT_EQ(frame.bottom, 20.0f);
  // Window bit first, frame bit second. The bits are reordered, not shifted: 0x04 becomes 0x02,
  // but 0x08 becomes 0x10. Each pair is checked in both directions, so a wrong entry in either
  // conversion shows up.
  const uint32_t pairs[][2] = {{0x02, 0x01}, {0x04, 0x02}, {0x08, 0x10}, {0x10, 0x08}, {0x20, 0x04}};
  for (const auto& p : pairs) {
    PrWindowPlacement one{p[0], 0, 0, 0, 0};
    PrWindowToFrame(&one, &frame);
    EXPECT_EQ(frame.flags, p[1]);
    PrWindowPlacement back;
    PrWindowFromPlacement(&frame, 61, &back);  // window 61 is hidden: no visible bit
    EXPECT_EQ(back.flags, p[0]);
  }
  // A frame placement has another order, left, top, right, bottom, so the second and fourth
  // numbers change places on the way to a window placement.
  frame = PrFramePlacement{0x01 | 0x10, 1, 2, 3, 4};
  PrWindowPlacement back;
  PrWindowFromFrame(&frame, 60, &back);  // keeps window 60's visible bit
  EXPECT_EQ(back.flags, PR_WINDOW_VISIBLE | PR_WINDOW_DEFAULT | PR_WINDOW_ANCHOR_BOTTOM);
  EXPECT_EQ(back.left, 1.0f);
  EXPECT_EQ(back.bottom, 4.0f);
  EXPECT_EQ(back.right, 3.0f);
  EXPECT_EQ(back.top, 2.0f);

  PrSetWindowVisible(60, 0);
  EXPECT_FALSE(PrIsWindowVisible(60));
  PrResetWindow(60);
  EXPECT_TRUE(PrWindowIsDefault(60));
  PrResetWindow(0);
  // The three notices come from PrSetWindow, from hiding window 60 and from resetting it.
  EXPECT_EQ(host.msgs.size(), 3u);  // already at its default: nothing
}

TEST_F(PrValues, MappedNumbersStoreTheirMappedValueForSaving) {
  // Each pair holds the value used at run time and the one written to the store. PrGetValue
  // returns the first, PrGetValueMapped the second, so 6 is saved as 60.
  const PrValuePair pairs[] = {{4, 40}, {5, 5}, {6, 60}};
  PrSetValuePairs(PR_VALUE_SKILL_LIST_SORT_METHOD, pairs, 3);
  PrSetValue(PR_VALUE_SKILL_LIST_SORT_METHOD, 6);
  EXPECT_EQ(PrGetValue(PR_VALUE_SKILL_LIST_SORT_METHOD), 6u);
  EXPECT_EQ(PrGetValueMapped(PR_VALUE_SKILL_LIST_SORT_METHOD), 60u);
  PrSetValue(PR_VALUE_SKILL_LIST_SORT_METHOD, 5);
  EXPECT_EQ(PrGetValueMapped(PR_VALUE_SKILL_LIST_SORT_METHOD), 5u);
  PrSetValue(PR_VALUE_SKILL_LIST_SORT_METHOD, 9);  // in no pair: kept as it is
  EXPECT_EQ(PrGetValueMapped(PR_VALUE_SKILL_LIST_SORT_METHOD), 9u);
  PrResetAccountPrefs();  // the first pair's stored value
  EXPECT_EQ(PrGetValue(PR_VALUE_SKILL_LIST_SORT_METHOD), 4u);
  EXPECT_EQ(PrGetValueMapped(PR_VALUE_SKILL_LIST_SORT_METHOD), 40u);
  EXPECT_XQ_ASSERT(PrSetValuePairs(PR_VALUE_VOTE, pairs, 3), "not a mapped number");
}

// One value of each kind is moved off its default, with a local flag and a local text among them.
// The reset must restore the account's and character's values and leave the two local ones alone.
TEST_F(PrValues, ResetAccountPrefsKeepsLocalValues) {
  PrSetBool(0, 1);
  PrSetBool(PR_BOOL_WINDOWED, 0);
  PrSetValue(PR_VALUE_CLOCK_MODE, 2);
  PrSetString(PR_STRING_SLOT_ORDER, u"\x01\x02");
  PrSetString(PR_STRING_EMAIL, u"a@b");
  PrWindowPlacement w{PR_WINDOW_VISIBLE, 1, 2, 3, 4};
  PrSetWindow(70, &w);
  // An all-zero map differs from the default one, so finding 9 in word 9 later proves that the map
  // was restored.
  uint32_t keys[PR_KEYMAP_WORDS] = {};
  PrSetKeyMap(PR_KEYMAP_WORDS, keys);
  // Cleared here so that the later count covers the reset alone.
  host.keyMapInstalls = 0;
  PrResetAccountPrefs();
  ASSERT_EQ(host.timers.size(), 1u);  // the account groups' saves are dropped
  EXPECT_EQ(host.timers[0].user, PR_GROUP_LOCAL);
  EXPECT_EQ(PrGetBool(0), 0u);
  EXPECT_EQ(PrGetValue(PR_VALUE_CLOCK_MODE), 0u);
  EXPECT_EQ(PrGetString(PR_STRING_SLOT_ORDER)[0], 0);
  EXPECT_EQ(PrGetKeyMap()[9], 9u);
  EXPECT_EQ(host.keyMapInstalls, 1);
  EXPECT_TRUE(PrWindowIsDefault(70));
  EXPECT_EQ(PrGetBool(PR_BOOL_WINDOWED), 0u);
  EXPECT_EQ(Narrow(PrGetString(PR_STRING_EMAIL)), "a@b");
}

// ---- What the preferences need of other modules ----------------------------------

std::vector<uint32_t> g_framework;  // messages that reached the other framework
// At namespace scope because the host entries are lambdas without captures, which can't reach a
// test's locals.
uint32_t g_territory;

TEST_F(PrValues, EachModuleSetsItsOwnHostEntryAndLeavesTheOthers) {
  // The frame framework and the account state come up after the fake host
  // and set one entry each: the fake keeps its clock, timers and saves.
  g_framework.clear();
  g_territory = 5;
  PrSetHostBroadcastMsg([](uint32_t msg, uintptr_t, uintptr_t) { g_framework.push_back(msg); });
  PrSetHostGetTerritory([] { return g_territory; });
  PrSetBool(0, 1);
  EXPECT_EQ(g_framework, std::vector<uint32_t>{PR_MSG_BOOL_CHANGED});
  EXPECT_TRUE(host.msgs.empty());
  EXPECT_EQ(PrGetHost().getTerritory(), 5u);
  // Three seconds is the delay of an ordinary save. That it arrives shows the fake's timer and
  // save entries survived the two setters.
  host.Advance(3000);
  EXPECT_EQ(host.accountSaves.size(), 1u);

  // Null gives that entry back to its default and nothing else.
  PrSetHostBroadcastMsg(nullptr);
  PrSetBool(0, 0);
  EXPECT_EQ(g_framework.size(), 1u);
  EXPECT_TRUE(host.msgs.empty());  // the default broadcasts nowhere
  EXPECT_EQ(PrGetHost().getTerritory(), 5u);
  host.Advance(3000);
  EXPECT_EQ(host.accountSaves.size(), 2u);
  PrSetHostGetTerritory(nullptr);
  EXPECT_EQ(PrGetHost().getTerritory(), 0u);
}

// No fixture is used, so the test resets the module itself at both ends; otherwise its timer entry
// would stay in place for later tests.
TEST(PrHostEntries, TimerKillerLeftAtItsDefaultFollowsTheTimerSetter) {
  PrTestReset();
  EXPECT_EQ(PrGetHost().killTimer, EvtKillTimer);
  // Another clock's timers: the event system must not be asked to kill them.
  PrSetHostSetTimer([](EvtHandlerFn, uintptr_t, float) {});
  EXPECT_NE(PrGetHost().killTimer, EvtKillTimer);
  // Null brings back the event system's timer, and its killer returns with it, so the two entries
  // match again.
  PrSetHostSetTimer(nullptr);
  EXPECT_EQ(PrGetHost().setTimer, EvtSetTimer);
  EXPECT_EQ(PrGetHost().killTimer, EvtKillTimer);
  PrTestReset();
}

// ---- Saving ------------------------------------------------------------------------

using PrSaving = PrFixture;

// The delay counts from the first unsaved change. Changes at 0 and 2000 ms are saved together at
// 3000, not at 5000, and the long advance afterwards shows that no second save follows.
TEST_F(PrSaving, TwoChangesTwoSecondsApartSaveOnceThreeSecondsAfterTheFirst) {
  uint32_t start = host.now;
  PrSetBool(0, 1);  // group 0
  host.Advance(2000);
  PrSetValue(PR_VALUE_VOTE, 4);
  host.Advance(10000);
  ASSERT_EQ(host.accountSaves.size(), 1u);
  // Unsigned subtraction gives the elapsed time even if the fake clock wraps in between, which it
  // does about four seconds after the start.
  EXPECT_EQ(host.saveTimes[0][0] - start, 3000u);
  EXPECT_TRUE(host.characterSaves.empty());
}

TEST_F(PrSaving, WindowChangeWaitsThirtySecondsUnlessAValueComesSooner) {
  uint32_t start = host.now;
  PrWindowPlacement w{PR_WINDOW_VISIBLE, 5, 5, 50, 50};
  PrSetWindow(10, &w);
  // Stops one millisecond short, so that the next step pins the delay to exactly 30000 ms.
  host.Advance(29999);
  EXPECT_TRUE(host.accountSaves.empty());
  host.Advance(1);
  ASSERT_EQ(host.accountSaves.size(), 1u);

  start = host.now;
  PrSetWindowVisible(10, 0);
  host.Advance(1000);
  PrSetBool(0, 1);  // 3 s after the first change: sooner than the window's save
  host.Advance(500);
  w.left = 6;
  PrSetWindow(10, &w);  // a later window change does not push the save back
  // Runs past the window's own 30-second deadline as well, to show that the earlier save replaced
  // it.
  host.Advance(40000);
  ASSERT_EQ(host.accountSaves.size(), 2u);
  // The flag changed at 1000 ms, yet the save comes at 3000 and not 4000, because the window
  // change at 0 started the count.
  EXPECT_EQ(host.saveTimes[0][1] - start, 3000u);
}

TEST_F(PrSaving, EachGroupGoesToItsOwnStore) {
  PrSetBool(11, 0);  // group 1
  PrSetValue(PR_VALUE_VOL_UI, 10);  // group 2, no store path set: written beside the tests
  char dir[] = "/tmp/xq-prefs-XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  std::string path = std::string(dir) + "/Prefs.ini";
  std::u16string wpath(path.begin(), path.end());
  // Set after the change but before its timer fires: the path is looked up when the save runs, so
  // this file is the one written.
  PrSetLocalStorePath(wpath.c_str());
  host.Advance(3000);
  ASSERT_EQ(host.characterSaves.size(), 1u);
  // The block starts with its version byte.
  EXPECT_EQ(host.characterSaves[0][0], PR_BLOCK_VERSION_CHARACTER);
  EXPECT_TRUE(host.accountSaves.empty());
  EXPECT_EQ(access(path.c_str(), F_OK), 0);
  // The file goes first, as rmdir removes empty directories only.
  unlink(path.c_str());
  rmdir(dir);
}

TEST_F(PrSaving, PlaybackSavesNothing) {
  host.playback = true;
  PrSetBool(0, 1);
  PrSetBool(11, 0);
  PrWindowPlacement w{0, 1, 1, 1, 1};
  PrSetWindow(3, &w);
  // Playback is tested when a change would schedule its save, so no timer is ever created.
  EXPECT_TRUE(host.timers.empty());
  host.Advance(60000);
  EXPECT_TRUE(host.accountSaves.empty() && host.characterSaves.empty());
  EXPECT_EQ(PrGetBool(0), 1u);  // the values change all the same
}

TEST_F(PrSaving, FlushWritesPendingGroupsAndStopsTheirTimers) {
  PrSetBool(0, 1);
  PrSetBool(11, 0);
  PrFlushStores();
  EXPECT_EQ(host.accountSaves.size(), 1u);
  EXPECT_EQ(host.characterSaves.size(), 1u);
  EXPECT_TRUE(host.timers.empty());
  // Longer than both delays, so a timer that outlived the flush would show up as a second save.
  host.Advance(60000);
  EXPECT_EQ(host.accountSaves.size(), 1u);
  PrFlushStores();  // nothing pending
  EXPECT_EQ(host.accountSaves.size(), 1u);
}

// ---- The local profile ------------------------------------------------------------

class PrProfile : public PrFixture {
 protected:
  // The same file under two spellings: bytes for the C library, 16-bit units for the preferences.
  // Each test gets a directory of its own.
  std::string m_dir, m_path;
  std::u16string m_wpath;
  void SetUp() override {
    PrFixture::SetUp();
    // An array and not a pointer to a literal, because mkdtemp writes the final name into it.
    char tmpl[] = "/tmp/xq-prefs-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    m_dir = tmpl;
    m_path = m_dir + "/Prefs.ini";
    m_wpath.assign(m_path.begin(), m_path.end());
  }
  // Not every test leaves a file, so a failing unlink is ignored. The directory must be empty
  // before rmdir.
  void TearDown() override {
    unlink(m_path.c_str());
    rmdir(m_dir.c_str());
    PrFixture::TearDown();
  }
  // Writes UTF-16 with a byte order mark, low byte first: 'P' becomes 50 00. The zero bytes
  // survive because the length is passed to fwrite explicitly.
  void WriteProfile(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) bytes += {char(c & 0xFF), char(c >> 8)};
    FILE* f = fopen(m_path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  // Acts as a restart: after the reset, values can come just from the file or the defaults. The
  // reset also clears the host entries, so the fake is installed again. Flag and path must be set
  // before PrLoad, which reads both, and the fixture had left the flag on.
  void Reload(bool resetLocal = false) {
    PrTestReset();
    host.Install();
    ParamSetFlag(PARAM_PREFRESETLOCAL, resetLocal);
    PrSetLocalStorePath(m_wpath.c_str());
    PrLoad();
  }
};

TEST_F(PrProfile, ValuesAreClampedAndIndexesBoundedOnLoad) {
  WriteProfile(
      u"[Prefs]\r\nVolMusic=150\r\nScreenSizeX=320\r\nLanguage=7\r\nUiScale=9\r\nShaderQuality=2\r\n"
      u"Windowed=0\r\nEmail=me@example.com\r\nSlotOrder=abc\r\nVote=9\r\n");
  Reload();
  // Loading clamps without an assertion, unlike PrSetValue with the same 150.
  EXPECT_EQ(PrGetValue(PR_VALUE_VOL_MUSIC), 0u);
  EXPECT_EQ(PrGetValue(PR_VALUE_SCREEN_SIZE_X), 640u);
  EXPECT_EQ(PrGetValue(PR_VALUE_LANGUAGE), 0u);
  // The file stores an option's index, and 9 lies beyond the list, so the first entry is taken.
  EXPECT_EQ(PrGetOptionIndex(PR_OPTION_UI_SCALE), 0u);
  EXPECT_EQ(PrGetOption(PR_OPTION_SHADER_QUALITY), 2);
  EXPECT_EQ(PrGetBool(PR_BOOL_WINDOWED), 0u);
  EXPECT_EQ(Narrow(PrGetString(PR_STRING_EMAIL)), "me@example.com");
  EXPECT_EQ(PrGetString(PR_STRING_SLOT_ORDER)[0], 0);  // account texts are not local
  EXPECT_EQ(PrGetValue(PR_VALUE_VOTE), 0u);
  EXPECT_TRUE(host.timers.empty());  // loading schedules no save

  Reload(true);  // "prefresetlocal": the profile is not read
  EXPECT_EQ(PrGetValue(PR_VALUE_VOL_MUSIC), 75u);
}

TEST_F(PrProfile, SaveWritesEveryLocalRowAndLoadsBack) {
  PrSetLocalStorePath(m_wpath.c_str());
  PrSetValue(PR_VALUE_CAMERA_FOV, 90);
  PrSetOption(PR_OPTION_UI_SCALE, 2);
  PrSetBool(PR_BOOL_AUTO_HIDE_UI, 7);
  PrSetString(PR_STRING_SECURITY_CHARACTER_NAME, u"Ann the Bold");
  ASSERT_TRUE(PrSave());

  // The file is read directly here, apart from the preferences' own loader. The fallback 9 tells a
  // missing row from a written one: Vote returns it because the row isn't there.
  HProfile p = ProfileCreate();
  ASSERT_EQ(ProfileLoad(p, m_wpath.c_str()), 1);
  EXPECT_EQ(ProfileGetInt(p, u"Prefs", u"AutoHideUi", 9, 0), 1u);  // booleans as 0 or 1
  EXPECT_EQ(ProfileGetInt(p, u"Prefs", u"UiScale", 9, 0), 3u);     // options as their index
  EXPECT_EQ(ProfileGetInt(p, u"Prefs", u"Vote", 9, 0), 9u);        // account rows stay out
  HandleClose(p);

  Reload();
  EXPECT_EQ(PrGetValue(PR_VALUE_CAMERA_FOV), 90u);
  EXPECT_EQ(PrGetOption(PR_OPTION_UI_SCALE), 2);
  EXPECT_EQ(PrGetBool(PR_BOOL_AUTO_HIDE_UI), 1u);
  EXPECT_EQ(std::u16string(PrGetString(PR_STRING_SECURITY_CHARACTER_NAME)), u"Ann the Bold");
  // Saving and loading once more must change nothing, account values included, which are at their
  // defaults since the reload.
  std::string before = DumpAll();
  ASSERT_TRUE(PrSave());
  Reload();
  EXPECT_EQ(DumpAll(), before);
}

TEST_F(PrProfile, MissingOrUnwritableProfileKeepsValues) {
  Reload();  // no file: the defaults
  EXPECT_EQ(PrGetValue(PR_VALUE_VOL_MUSIC), 75u);
  // The parent directories don't exist, so the file can't be created.
  std::u16string bad = m_wpath + u"/missing/dir/Prefs.ini";
  PrSetLocalStorePath(bad.c_str());
  PrSetValue(PR_VALUE_VOL_MUSIC, 20);
  EXPECT_FALSE(PrSave());
  host.Advance(3000);  // the timer's save fails too; the value stays
  EXPECT_EQ(PrGetValue(PR_VALUE_VOL_MUSIC), 20u);
  PrSetValue(PR_VALUE_VOL_MUSIC, 21);  // and the next change schedules again
  EXPECT_FALSE(host.timers.empty());
}

TEST_F(PrProfile, SaveOnExitWritesAPendingLocalSave) {
  PrSetLocalStorePath(m_wpath.c_str());
  PrSaveOnExit();  // nothing pending
  // Without a pending change no file is created, even though a path is set.
  EXPECT_NE(access(m_path.c_str(), F_OK), 0);
  PrSetValue(PR_VALUE_VOL_UI, 33);
  // The clock hasn't moved, so the file comes from this call and not from the timer.
  PrSaveOnExit();
  EXPECT_EQ(access(m_path.c_str(), F_OK), 0);
  EXPECT_TRUE(host.timers.empty());
  Reload();
  EXPECT_EQ(PrGetValue(PR_VALUE_VOL_UI), 33u);
}

}  // namespace
