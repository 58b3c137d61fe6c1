// The icon caches: least-recently-used eviction with the texture released,
// new references handed out, items forgotten or announced as changed, and
// the arguments each kind of icon is made with.
#include "Client/Const/ConstApi.h"
#include "support/ui/UiIconKit.h"
#include "support/worldstate/WsEventRecorder.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <functional>
#include <string>
#include <vector>

namespace {

class UiIconCacheTest : public UiIconKit {
 protected:
  // Gets the icon and closes the caller's reference, as a window that draws it once.
  static void Use(const std::function<HGrTexture(uint32_t)>& get, uint32_t key) {
    HGrTexture texture = get(key);
    ASSERT_TRUE(texture);
    HandleClose(texture);
  }
  size_t Made(const std::string& op) const { return recorder->CallsOf(op).size(); }
  AvRecorderScope recorder;
};

struct UiIconCacheCase {
  const char* name;
  uint32_t capacity;
  std::function<HGrTexture(uint32_t)> get;
  const char* makeOp;  // the recorded call that makes one
};

std::vector<UiIconCacheCase> UiIconCacheCases() {
  return {
      {"items", UI_ICON_ITEM_CAPACITY, UiIconGetItem, "CpsLoadItemUiTexture"},
      {"pvp items", UI_ICON_PVP_ITEM_CAPACITY, [](uint32_t k) { return UiIconGetPvpItem(1 + k % 300, k / 300); },
       "CpsLoadUiTextureDyed"},
      {"pvp entries", UI_ICON_PVP_ENTRY_CAPACITY, UiIconGetPvpItemEntry, "CpsLoadUiTextureFlags"},
  };
}

TEST_F(UiIconCacheTest, FullCacheEvictsTheIconUsedLongestAgoAndReleasesItsTexture) {
  for (const UiIconCacheCase& c : UiIconCacheCases()) {
    SCOPED_TRACE(c.name);
    UiIconReleaseAll();
    recorder->Reset();
    const uint32_t base = LiveHandles();
    for (uint32_t key = 1; key <= c.capacity; ++key) Use(c.get, key);
    EXPECT_EQ(LiveHandles(), base + c.capacity);
    EXPECT_EQ(Made(c.makeOp), c.capacity);

    Use(c.get, 1);  // key 1 used again: key 2 is now the oldest
    EXPECT_EQ(Made(c.makeOp), c.capacity) << "a cached icon is not made again";
    Use(c.get, c.capacity + 1);
    EXPECT_EQ(LiveHandles(), base + c.capacity) << "the evicted icon's texture is released";

    Use(c.get, 1);
    EXPECT_EQ(Made(c.makeOp), c.capacity + 1) << "key 1 was protected by its use";
    Use(c.get, 2);
    EXPECT_EQ(Made(c.makeOp), c.capacity + 2) << "key 2 was evicted";
  }
}

TEST_F(UiIconCacheTest, EveryGetterHandsOutANewReferenceTheCacheKeepsItsOwn) {
  const uint32_t base = LiveHandles();
  HGrTexture first = UiIconGetItem(7);
  HGrTexture second = UiIconGetItem(7);
  EXPECT_NE(first, second);
  EXPECT_EQ(Made("CpsLoadItemUiTexture"), 1u);
  EXPECT_EQ(LiveHandles(), base + 3);
  HandleClose(first);
  HandleClose(second);
  EXPECT_EQ(LiveHandles(), base + 1);
  UiIconReleaseAll();
  EXPECT_EQ(LiveHandles(), base);
}

TEST_F(UiIconCacheTest, ForgottenOrChangedItemsAreMadeAnewAndChangesAreAnnounced) {
  Use(UiIconGetItem, 5);
  Use(UiIconGetItem, 6);
  UiIconForgetItem(5);
  UiIconForgetItem(99);  // not cached: nothing happens
  UiIconItemChanged(6);
  const auto sent = Events().Of<GameEvtUiIconItemChanged>();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]->Value(), 6u);
  Use(UiIconGetItem, 5);
  Use(UiIconGetItem, 6);
  EXPECT_EQ(Made("CpsLoadItemUiTexture"), 4u);
}

// One key per (index, dye) pair: a key of dye + 340 x index once gave index 1
// in dye 340 the icon of index 2 in dye 0.
TEST_F(UiIconCacheTest, PvpItemsOfDifferentIndexAndDyeNeverShareAnIcon) {
  Use([](uint32_t) { return UiIconGetPvpItem(1, 340); }, 0);
  Use([](uint32_t) { return UiIconGetPvpItem(2, 0); }, 0);
  const auto made = recorder->CallsOf("CpsLoadUiTextureDyed");
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0].args[0].u32, ConstGetPvpItem(1)->itemId);
  EXPECT_EQ(made[0].args[2].u32, 340u);
  EXPECT_EQ(made[1].args[0].u32, ConstGetPvpItem(2)->itemId);
  EXPECT_EQ(made[1].args[2].u32, 0u);
}

// The one-key form (a texture file) is a key space of its own: file 0x10005
// is not PvP item 1 in dye 5; a second request is served from the cache.
TEST_F(UiIconCacheTest, PvpFileIconsKeepAKeySpaceOfTheirOwn) {
  const uint32_t base = LiveHandles();
  const uint32_t sameWord = (1u << 16) | 5;
  Use([](uint32_t) { return UiIconGetPvpItem(1, 5); }, 0);
  Use(UiIconGetPvpItemFile, sameWord);
  EXPECT_EQ(LiveHandles(), base + 2) << "two entries";
  Use(UiIconGetPvpItemFile, sameWord);
  Use([](uint32_t) { return UiIconGetPvpItem(1, 5); }, 0);
  EXPECT_EQ(LiveHandles(), base + 2) << "both served from the cache";
  EXPECT_EQ(Made("CpsLoadUiTextureDyed"), 1u) << "the file form makes no dyed picture";
  // The forms share the cache's room: a full cache of files evicts the item.
  for (uint32_t file = 1; file <= UI_ICON_PVP_ITEM_CAPACITY; ++file) Use(UiIconGetPvpItemFile, 0x500000 + file);
  Use([](uint32_t) { return UiIconGetPvpItem(1, 5); }, 0);
  EXPECT_EQ(Made("CpsLoadUiTextureDyed"), 2u);
}

TEST_F(UiIconCacheTest, EachKindIsMadeFromItsOwnRecord) {
  const ConstPvpItemRec* pvp = ConstGetPvpItem(3);
  const ConstPvpItemEntryRec* entry = ConstGetPvpItemEntry(4);
  struct Case {
    std::function<HGrTexture()> get;
    const char* op;
    std::vector<uint32_t> args;
  } cases[] = {
      {[] { return UiIconGetItem(901); }, "CpsLoadItemUiTexture", {901}},
      {[] { return UiIconGetPvpItem(3, 12); }, "CpsLoadUiTextureDyed", {pvp->itemId, pvp->mask, 12, pvp->value1}},
      {[] { return UiIconGetPvpItemEntry(4); }, "CpsLoadUiTextureFlags", {entry->words[0], entry->mask}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    recorder->Reset();
    HandleClose(c.get());
    const auto made = recorder->CallsOf(c.op);
    ASSERT_EQ(made.size(), 1u);
    std::vector<uint32_t> args;
    for (const MsgRecordedArg& a : made[0].args) args.push_back(a.u32);
    EXPECT_EQ(args, c.args);
  }
}

TEST_F(UiIconCacheTest, KeysOfZeroAreFatal) {
  EXPECT_XQ_ASSERT(UiIconGetItem(0), "item 0");
  EXPECT_XQ_ASSERT(UiIconGetPvpItem(0, 3), "PvP item 0");
  EXPECT_XQ_ASSERT(UiIconGetPvpItemEntry(0), "PvP entry 0");
  EXPECT_XQ_ASSERT(UiIconGetPvpItemFile(0), "PvP icon file 0");
  EXPECT_EQ(recorder->Calls().size(), 0u);
}

}  // namespace
