// The account and character blocks: exact encodings, decoding of damaged
// and foreign blocks, and hand-built blocks of every older version.
#include "Platform/Pr/PrTestHost.h"

#include "Platform/Pr/PrInternal.h"
#include "support/TestAssert.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Encode(uint32_t group) {
  Array<uint8_t> out;
  PrEncodeBlock(group, &out);
  return Bytes(out.begin(), out.end());
}

// The payload of the first section with the tag in a current block.
Bytes Section(const Bytes& block, uint8_t tag) {
  for (size_t at = 2; at + 3 <= block.size();) {
    size_t length = block[at + 1] | block[at + 2] << 8;
    if (block[at] == tag) return Bytes(block.begin() + long(at + 3), block.begin() + long(at + 3 + length));
    at += 3 + length;
  }
  ADD_FAILURE() << "no section " << char(tag);
  return {};
}

Bytes Sec(char tag, const Bytes& payload) {
  Bytes out{uint8_t(tag), uint8_t(payload.size()), uint8_t(payload.size() >> 8)};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

Bytes Block(uint16_t version, std::initializer_list<Bytes> sections) {
  Bytes out{uint8_t(version), uint8_t(version >> 8)};
  for (const Bytes& s : sections) out.insert(out.end(), s.begin(), s.end());
  return out;
}

void Apply(uint32_t group, const Bytes& block) {
  PrDecodeBlock(group, uint32_t(block.size()), block.data());
}

Bytes Converted(uint32_t group, const Bytes& block) {
  Array<uint8_t> out;
  EXPECT_TRUE(PrConvertBlock(group, uint32_t(block.size()), block.data(), &out));
  return Bytes(out.begin(), out.end());
}

using PrBlocks = PrFixture;

// Numbers of the account block in tag order: 24, 25, 26, 27 (0 each, 6 bits),
// 29 (18, 10 bits), 30 (7, 6 bits), 31, 32, then 33 (Vote) at bit 56.
TEST_F(PrBlocks, NumberWidthCodes) {
  struct Case {
    uint32_t vote;
    Bytes fromByte7;  // the stream from Vote on; ClockMode 0 follows in 6 bits
  } cases[] = {
      {7, {0x1C, 0x00}},                    // code 0, 4 bits
      {8, {0x21, 0x00}},                    // code 1, 8 bits
      {200, {0x22, 0x03, 0x00}},            // code 2, 16 bits
      {40000, {0x03, 0x71, 0x02, 0x00, 0x00}},  // code 3, 32 bits
  };
  for (const Case& c : cases) {
    PrSetValue(PR_VALUE_VOTE, c.vote);
    Bytes v = Section(Encode(PR_GROUP_ACCOUNT), 'v');
    ASSERT_EQ(v[0], 8u);  // tags up to 40: two words
    Bytes stream(v.begin() + 9, v.end());
    ASSERT_EQ(stream.size(), 7 + c.fromByte7.size()) << c.vote;
    EXPECT_EQ(Bytes(stream.begin() + 7, stream.end()), c.fromByte7) << c.vote;
    PrSetValue(PR_VALUE_VOTE, 1);
    Apply(PR_GROUP_ACCOUNT, Block(8, {Sec('v', v)}));
    EXPECT_EQ(PrGetValue(PR_VALUE_VOTE), c.vote);
  }
}

// Window 93 is the character block's only window, so its entry ends the block.
TEST_F(PrBlocks, WindowPairs) {
  struct Case {
    uint32_t flags;
    float left, bottom, right, top;
    Bytes entry;
  } cases[] = {
      {PR_WINDOW_DEFAULT, 0, 0, 0, 0, {0x60, 0, 0, 0, 0}},
      // Left and bottom anchors: (left, width) is long, (bottom, height) short.
      {0x0D, 10, 5, 300, 25, {0x47, 10, 0, 0x22, 0x01, 5, 20}},
      // No anchor: (left, left + right), 310 is not below 255.
      {PR_WINDOW_VISIBLE, 10, 0, 300, 0, {0x41, 10, 0, 0x36, 0x01, 0, 0}},
      // Right anchor: (right, left - right) with a negative second written 0.
      {PR_WINDOW_ANCHOR_RIGHT, 100, 0, 150, 0, {0x48, 0x96, 0, 0, 0, 0, 0}},
      // Top anchor: (top, bottom - top); firsts of -126 are short, -127 long.
      {PR_WINDOW_ANCHOR_TOP | PR_WINDOW_ANCHOR_LEFT, -126, 40, 0, 10, {0x72, 0x82, 126, 10, 30}},
      {PR_WINDOW_ANCHOR_LEFT, -127, 0, 0, 0, {0x42, 0x81, 0xFF, 127, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    PrWindowPlacement w{c.flags, c.left, c.bottom, c.right, c.top};
    PrSetWindow(93, &w);
    Bytes block = Encode(PR_GROUP_CHARACTER);
    Bytes section = Section(block, 'w');
    ASSERT_EQ(section[0], 12u);  // tag 94: three words
    EXPECT_EQ(Bytes(section.begin() + 13, section.end()), c.entry) << "flags " << c.flags;

    PrResetWindow(93);
    Apply(PR_GROUP_CHARACTER, block);
    PrWindowPlacement back;
    PrGetWindow(93, &back);
    EXPECT_EQ(back.flags, c.flags & ~PR_WINDOW_DEFAULT);  // the default bit does not travel
    // Every axis reads back except the right-anchored one, whose negative width was written 0.
    if (!(c.flags & PR_WINDOW_ANCHOR_RIGHT)) {
      EXPECT_EQ(back.left, c.left) << "flags " << c.flags;
    }
    EXPECT_EQ(back.right, c.right) << "flags " << c.flags;
    EXPECT_EQ(back.bottom, c.bottom) << "flags " << c.flags;
    EXPECT_EQ(back.top, c.top) << "flags " << c.flags;
  }
}

TEST_F(PrBlocks, DefaultVisibleWindowsAreLeftOut) {
  Bytes w = Section(Encode(PR_GROUP_ACCOUNT), 'w');
  auto has = [&](uint32_t tag) { return tag / 8 < w[0] && (w[1 + tag / 8] >> (tag % 8) & 1); };
  EXPECT_FALSE(has(49));  // window 0, flags 3
  EXPECT_TRUE(has(68));   // window 51, flags 2: hidden, written
  EXPECT_FALSE(has(66));  // window 70 is local
  PrWindowPlacement shown{PR_WINDOW_VISIBLE, 1, 2, 3, 4};
  PrSetWindow(0, &shown);
  w = Section(Encode(PR_GROUP_ACCOUNT), 'w');
  EXPECT_TRUE(has(49));
}

TEST_F(PrBlocks, RoundTripOfEveryKind) {
  PrSetBool(0, 1);
  PrSetBool(23, 0);
  PrSetValue(PR_VALUE_VOTE, 123456);
  PrSetValue(PR_VALUE_DISTRICT_LAST_VISITED_LANGUAGE, 3);
  PrSetString(PR_STRING_SLOT_ORDER, u"\x03\x01\x02");
  uint32_t keys[PR_KEYMAP_WORDS];
  for (uint32_t i = 0; i < PR_KEYMAP_WORDS; ++i) keys[i] = i;
  keys[7] = 0xFFFF;
  keys[116] = 1;
  PrSetKeyMap(PR_KEYMAP_WORDS, keys);
  PrWindowPlacement w{PR_WINDOW_VISIBLE | PR_WINDOW_ANCHOR_RIGHT | PR_WINDOW_ANCHOR_TOP, 600, 300, 800, 500};
  PrSetWindow(12, &w);
  PrSetBool(12, 0);
  PrWindowPlacement own{PR_WINDOW_VISIBLE | PR_WINDOW_ANCHOR_LEFT, 7, 8, 9, 10};
  PrSetWindow(93, &own);
  Bytes account = Encode(PR_GROUP_ACCOUNT), character = Encode(PR_GROUP_CHARACTER);
  EXPECT_EQ(Section(account, 'K'), (Bytes{2, 0, 7, 0, 0xFF, 0xFF, 116, 0, 1, 0}));

  PrResetAccountPrefs();
  host.msgs.clear();
  host.keyMapInstalls = 0;
  PrApplyAccountBlob(uint32_t(account.size()), account.data());
  PrApplyCharacterBlob(uint32_t(character.size()), character.data());
  EXPECT_EQ(Encode(PR_GROUP_ACCOUNT), account);
  EXPECT_EQ(Encode(PR_GROUP_CHARACTER), character);
  EXPECT_EQ(PrGetKeyMap()[7], 0xFFFFu);
  EXPECT_GE(host.keyMapInstalls, 1);
  EXPECT_FALSE(host.msgs.empty());  // applied through the setters' notices
  EXPECT_TRUE(host.timers.empty());  // but without scheduling a save
}

TEST_F(PrBlocks, CharacterBlobHidesItsWindowFirst) {
  PrSetWindowVisible(93, 1);
  PrApplyCharacterBlob(0, nullptr);
  EXPECT_FALSE(PrIsWindowVisible(93));
  EXPECT_XQ_ASSERT(PrApplyCharacterBlob(0, "x"), "bytes without a size");
  EXPECT_XQ_ASSERT(PrLoadAccountBlock(0, "x"), "bytes without a size");
}

TEST_F(PrBlocks, ForeignBlocksChangeNothing) {
  const Bytes f = Sec('f', {1, 0x20, 0x20});  // tag 5: boolean 22
  Bytes blocks[] = {Block(9, {f}), Block(0, {f}), Bytes{8}, Bytes{}};
  for (const Bytes& b : blocks) {
    Apply(PR_GROUP_ACCOUNT, b);
    EXPECT_EQ(PrGetBool(22), 0u);
  }
  Apply(PR_GROUP_CHARACTER, Block(6, {Sec('f', {1, 0xC0, 0xC0})}));
  Apply(PR_GROUP_CHARACTER, Block(1, {}));
  EXPECT_EQ(PrGetBool(49), 0u);
  // A tag of the other group is not applied.
  Apply(PR_GROUP_CHARACTER, Block(5, {Sec('f', {1, 0x80, 0x80}), Sec('K', {1, 0, 3, 0, 9, 0})}));
  EXPECT_EQ(PrGetBool(49), 1u);
  EXPECT_EQ(PrGetKeyMap()[3], 3u);  // no key map in the character block
  Apply(PR_GROUP_ACCOUNT, Block(8, {Sec('f', {1, 0x80, 0x00})}));  // tag 7: boolean 49, group 1
  EXPECT_EQ(PrGetBool(49), 1u);
}

TEST_F(PrBlocks, DamagedSectionsEndDecodingKeepingWhatCameBefore) {
  // Unknown sections are skipped by their length.
  Apply(PR_GROUP_ACCOUNT, Block(8, {Sec('z', {0xAA, 0xBB}), Sec('f', {1, 0x20, 0x20})}));
  EXPECT_EQ(PrGetBool(22), 1u);  // tag 5

  // Numbers of tags 29 (20) and 33 (5), then tag 40's 32 bits break off.
  Bytes v{8, 0, 0, 0, 0x20, 0x02, 0x01, 0, 0, 0x51, 0x50, 0x03};
  Apply(PR_GROUP_ACCOUNT, Block(8, {Sec('v', v), Sec('f', {1, 0x20, 0x00})}));
  EXPECT_EQ(PrGetValue(3), 20u);
  EXPECT_EQ(PrGetValue(PR_VALUE_VOTE), 5u);
  EXPECT_EQ(PrGetValue(PR_VALUE_CLOCK_MODE), 0u);
  EXPECT_EQ(PrGetBool(22), 1u);  // the section after it is not applied

  // A key-map index above 116 ends the list; the entries before it count.
  host.keyMapInstalls = 0;
  Apply(PR_GROUP_ACCOUNT, Block(8, {Sec('K', {2, 0, 3, 0, 33, 0, 200, 0, 1, 0}), Sec('f', {1, 0x20, 0x00})}));
  EXPECT_EQ(PrGetKeyMap()[3], 33u);
  EXPECT_EQ(host.keyMapInstalls, 1);
  EXPECT_EQ(PrGetBool(22), 1u);

  // A section longer than the block, and a header cut short.
  Bytes cut = Block(8, {Sec('f', {1, 0x20, 0x00})});
  cut.pop_back();
  Apply(PR_GROUP_ACCOUNT, cut);
  Apply(PR_GROUP_ACCOUNT, Bytes{8, 0, 'f', 3});
  EXPECT_EQ(PrGetBool(22), 1u);

  // Truncated texts and window entries.
  Apply(PR_GROUP_ACCOUNT, Block(8, {Sec('s', {10, 'a', 0, 'b', 0})}));
  EXPECT_EQ(PrGetString(PR_STRING_SLOT_ORDER)[0], 0);
  Apply(PR_GROUP_ACCOUNT, Block(8, {Sec('w', {1, 0x08, 0x00, 5, 0})}));  // window 4, pair cut
  EXPECT_TRUE(PrWindowIsDefault(4));
}

TEST_F(PrBlocks, TextLengthsStayInsideTheText) {
  Bytes s{255};
  for (int i = 0; i < 255; ++i) s.insert(s.end(), {'x', 0});  // no terminator in the block
  Apply(PR_GROUP_ACCOUNT, Block(8, {Sec('s', s)}));
  EXPECT_EQ(std::u16string(PrGetString(PR_STRING_SLOT_ORDER)), std::u16string(255, u'x'));
  // The longest text written keeps its length byte honest: 254 characters.
  Bytes written = Section(Encode(PR_GROUP_ACCOUNT), 's');
  ASSERT_EQ(written.size(), 1u + 255 * 2);
  EXPECT_EQ(written[0], 255u);
  EXPECT_EQ(written[written.size() - 2], 0u);
}

// ---- Older versions ---------------------------------------------------------------

TEST_F(PrBlocks, AccountVersion1) {
  Bytes v1{1, 0, 'f', 0x20, 0x00, 'k', 1, 5, 9};
  EXPECT_EQ(Converted(PR_GROUP_ACCOUNT, v1),
            (Bytes{8, 0, 'f', 5, 0, 2, 120, 0, 0x60, 0, 'k', 3, 0, 1, 5, 9}));
  Apply(PR_GROUP_ACCOUNT, v1);
  EXPECT_EQ(PrGetBool(22), 1u);  // tag 5 from the word
  EXPECT_EQ(PrGetBool(23), 0u);  // tag 3
  EXPECT_EQ(PrGetBool(47), 0u);  // tag 4
  EXPECT_EQ(PrGetBool(48), 1u);  // tag 6 belongs to the character
  EXPECT_EQ(PrGetKeyMap()[5], 9u);
}

TEST_F(PrBlocks, AccountVersion2) {
  PrSetBool(23, 0);
  Bytes v2{2, 0, 'f', 0x08, 0x00, 0x08, 0x00, 'k', 0};
  EXPECT_EQ(Converted(PR_GROUP_ACCOUNT, v2), (Bytes{8, 0, 'f', 5, 0, 2, 8, 0, 8, 0, 'k', 1, 0, 0}));
  Apply(PR_GROUP_ACCOUNT, v2);
  EXPECT_EQ(PrGetBool(23), 1u);
}

TEST_F(PrBlocks, AccountVersion3) {
  Bytes v3{3, 0, 'f', 1, 0x08, 0x00, 's', 2, 'a', 0, 0, 0,
           // windows of tags 3 (window 4) and 50 (window 1), both shown
           'w', 7, 0x08, 0, 0, 0, 0, 0, 0x04, 0x61, 10, 20, 5, 6, 0x61, 1, 2, 3, 4};
  EXPECT_EQ(Converted(PR_GROUP_ACCOUNT, v3),
            (Bytes{8, 0, 'f', 3, 0, 1, 0x08, 0x00, 's', 5, 0, 2, 'a', 0, 0, 0, 'w', 18, 0, 7, 0x08, 0, 0, 0,
                   0, 0, 0x04, 0x61, 10, 20, 5, 6, 0x60, 1, 2, 3, 4}));
  Apply(PR_GROUP_ACCOUNT, v3);
  EXPECT_EQ(PrGetBool(23), 0u);
  EXPECT_EQ(std::u16string(PrGetString(PR_STRING_SLOT_ORDER)), u"a");
  PrWindowPlacement w;
  PrGetWindow(4, &w);
  EXPECT_EQ(w.flags, PR_WINDOW_VISIBLE);
  EXPECT_EQ(w.left, 10.0f);
  EXPECT_EQ(w.right, 10.0f);  // second - first
  EXPECT_EQ(w.bottom, 5.0f);
  EXPECT_EQ(w.top, 1.0f);
  PrGetWindow(1, &w);  // tag 50 is among 44 to 72: hidden
  EXPECT_EQ(w.flags, 0u);
  EXPECT_EQ(w.bottom, 3.0f);

  // An unexpected section or a cut entry fails the conversion: nothing applied.
  Array<uint8_t> out;
  for (const Bytes& bad : {Bytes{3, 0, 'f', 1, 0x20, 0x20, 'v', 0}, Bytes{3, 0, 'f', 1, 0x20, 0x20, 'w', 1, 1, 0x61, 1},
                           Bytes{1, 0, 'f', 0x20}, Bytes{2, 0, 's'}}) {
    EXPECT_FALSE(PrConvertBlock(PR_GROUP_ACCOUNT, uint32_t(bad.size()), bad.data(), &out));
    Apply(PR_GROUP_ACCOUNT, bad);
  }
  EXPECT_EQ(PrGetBool(22), 0u);
}

// Versions 4 to 7 differ only in the windows reset after decoding.
TEST_F(PrBlocks, AccountVersions4To7ResetTheirWindows) {
  struct Case {
    uint16_t version;
    std::vector<uint32_t> reset;
  } cases[] = {{4, {18, 56}}, {5, {7}}, {6, {73}}, {7, {55}}, {8, {}}};
  const uint32_t windows[] = {4, 7, 18, 55, 56, 73};
  for (const Case& c : cases) {
    PrResetAccountPrefs();
    PrWindowPlacement w{PR_WINDOW_VISIBLE | PR_WINDOW_ANCHOR_LEFT | PR_WINDOW_ANCHOR_BOTTOM, 1, 2, 3, 4};
    for (uint32_t id : windows) PrSetWindow(id, &w);
    Bytes block = Encode(PR_GROUP_ACCOUNT);
    block[0] = uint8_t(c.version);
    if (c.version < 8) {
      EXPECT_EQ(Converted(PR_GROUP_ACCOUNT, block), Encode(PR_GROUP_ACCOUNT));
    }
    PrResetAccountPrefs();
    Apply(PR_GROUP_ACCOUNT, block);
    for (uint32_t id : windows) {
      bool reset = std::find(c.reset.begin(), c.reset.end(), id) != c.reset.end();
      EXPECT_EQ(PrWindowIsDefault(id) != 0, reset) << "version " << c.version << " window " << id;
    }
  }
}

TEST_F(PrBlocks, CharacterVersions2To4) {
  struct Case {
    Bytes block, current;
  } cases[] = {
      {{2, 0, 0x05, 3, 4, 7, 8}, {5, 0, 'f', 5, 0, 2, 0x28, 0, 0x28, 0}},
      {{2, 0, 0x00}, {5, 0, 'f', 5, 0, 2, 0, 0, 0, 0}},
      {{3, 0, 'f', 0xC0, 0x00, 'k', 1, 2, 3}, {5, 0, 'f', 5, 0, 2, 0xC0, 0, 0xC0, 0}},
      {{4, 0, 'f', 0x40, 0x00, 0x00, 0x00, 'w', 2, 66, 0x60, 1, 2, 3, 4, 94, 0x00, 1, 0, 2, 0, 3, 0, 4, 0, 'k', 1, 2, 3},
       {5, 0, 'f', 5, 0, 2, 0x40, 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(Converted(PR_GROUP_CHARACTER, c.block), c.current);

  Apply(PR_GROUP_CHARACTER, cases[2].block);
  EXPECT_EQ(PrGetBool(49), 1u);  // tag 7
  Apply(PR_GROUP_CHARACTER, cases[3].block);
  EXPECT_EQ(PrGetBool(48), 0u);  // tag 6, set in the tag set and false

  Array<uint8_t> out;
  for (const Bytes& bad : {Bytes{2, 0}, Bytes{2, 0, 1, 2}, Bytes{3, 0, 'f', 1}, Bytes{4, 0, 's', 0},
                           Bytes{4, 0, 'w', 1, 66, 0x00, 1, 2}, Bytes{1, 0, 'f', 0, 0}}) {
    EXPECT_FALSE(PrConvertBlock(PR_GROUP_CHARACTER, uint32_t(bad.size()), bad.data(), &out));
  }
}

}  // namespace
