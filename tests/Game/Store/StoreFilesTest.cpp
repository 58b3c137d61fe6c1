// The store's content files over the kit's in-memory archive and the
// world-state kit's download recorder: one download and one entry per id,
// the announcement once a file is readable, the table's growth and its
// clearing.
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/FileApi.h"
#include "Client/Const/ConstApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "support/store/StoreKit.h"
#include "support/worldstate/WsWorldStub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <vector>

namespace {

constexpr uint32_t kStoreFilesTestFirst = 239000;  // ids no content set uses

class StoreFilesTest : public StoreKit {
 protected:
  size_t Downloads(uint32_t id) const {
    size_t n = 0;
    for (const WsDownloadRecorder::Request& r : world.downloads.requests)
      for (uint32_t x : r.ids) n += x == id && r.flags == 0x10;
    return n;
  }
  std::vector<StoreKitHeard> Loaded(uint32_t id) { return {{STORE_MSG_FILE_LOADED, id, 0}}; }
  WsWorldStub world;
};

TEST_F(StoreFilesTest, OneDownloadAndOneEntryUntilItArrives) {
  const uint32_t id = kStoreFilesTestFirst;
  EXPECT_EQ(StoreFileRequest(id, false), 0u);
  EXPECT_EQ(StoreFileRequest(id, false), 0u);
  EXPECT_EQ(Downloads(id), 1u);
  EXPECT_EQ(StoreFileCacheCount(), 1u);
  EXPECT_TRUE(Heard().empty());
  // It arrives, not readable yet: opened once and kept while it waits.
  Archive().Add(id, 0, {1, 2, 3}, false);
  EXPECT_EQ(StoreFileRequest(id, false), 0u);
  EXPECT_EQ(StoreFileRequest(id, false), 0u);
  EXPECT_EQ(Archive().Opens(id, 0), 1);
  Archive().SetReady(id, 0, true);
  EXPECT_EQ(StoreFileRequest(id, false), 1u);
  EXPECT_EQ(StoreFileRequest(id, false), 1u);
  EXPECT_EQ(Heard(), Loaded(id)) << "announced once";
  EXPECT_EQ(Downloads(id), 1u);
  EXPECT_EQ(StoreFileRequest(0, true), 0u);
}

TEST_F(StoreFilesTest, AFileOnDiskAnswersAtOnceAndIsClosed) {
  const uint32_t id = kStoreFilesTestFirst + 1;
  Archive().Add(id, 0, {7, 7});
  const int open = Archive().OpenFiles();
  EXPECT_EQ(StoreFileReady(id), 1u);
  EXPECT_EQ(Heard(), Loaded(id));
  EXPECT_EQ(Archive().OpenFiles(), open) << "no handle kept";
  // Kept open when the caller asks so; closed with the cache.
  const uint32_t kept = kStoreFilesTestFirst + 2;
  Archive().Add(kept, 0, {1});
  EXPECT_EQ(StoreFileRequest(kept, false), 1u);
  EXPECT_EQ(Archive().OpenFiles(), open + 1);
  StoreFileCacheClear();
  EXPECT_EQ(Archive().OpenFiles(), open);
  EXPECT_EQ(StoreFileCacheCount(), 0u);
  // After the clearing it is asked for and announced again.
  Heard();
  EXPECT_EQ(StoreFileReady(id), 1u);
  EXPECT_EQ(Downloads(id), 2u);
  EXPECT_EQ(Heard(), Loaded(id));
}

TEST_F(StoreFilesTest, TheTableDoublesBeforeABucketHoldsFive) {
  StoreFileCacheClear();
  StoreFileCacheDestroy();
  StoreFileCacheInit();
  std::vector<uint32_t> ids;
  const uint32_t bucket = HashDword(kStoreFilesTestFirst + 100) & 7;
  for (uint32_t id = kStoreFilesTestFirst + 100; ids.size() < 5; ++id)
    if ((HashDword(id) & 7) == bucket) ids.push_back(id);
  for (size_t i = 0; i < 4; ++i) StoreFileRequest(ids[i], true);
  EXPECT_EQ(StoreFileCacheBuckets(), 8u);
  StoreFileRequest(ids[4], true);
  EXPECT_EQ(StoreFileCacheBuckets(), 16u);
  EXPECT_EQ(StoreFileCacheCount(), 5u);
}

// A draw's prefetch asks for the shop's pictures of the player's region,
// each downloaded once however often it is asked; once the region changes,
// the new region's pictures are asked for too.
TEST_F(StoreFilesTest, APrefetchAsksForTheRegionsPicturesOnce) {
  const auto picturesOf = [](uint32_t region) {
    std::set<uint32_t> ids;
    const ConstStoreItemRec* const* first = nullptr;
    const ConstStoreItemRec* const* last = nullptr;
    ConstGetStoreShop(0, &first, &last);
    for (const ConstStoreItemRec* const* at = first; at != last; ++at)
      if ((*at)->cls == 0 || (*at)->cls == region)
        for (uint32_t file : (*at)->pictureFiles)
          if (file) ids.insert(file);
    return ids;
  };
  const int32_t territory = GcGetCurrentTerritory();
  const uint32_t before = StoreRegion();
  int32_t other = -1;
  for (int32_t t = 0; t < 64 && other < 0; ++t) {
    GcSetCurrentTerritory(t);
    if (StoreRegion() != before) other = t;
  }
  ASSERT_GE(other, 0) << "no territory of another store region";
  const uint32_t after = StoreRegion();
  GcSetCurrentTerritory(territory);
  const std::set<uint32_t> shown = picturesOf(before), later = picturesOf(after);
  std::vector<uint32_t> added;
  std::set_difference(later.begin(), later.end(), shown.begin(), shown.end(), std::back_inserter(added));
  ASSERT_FALSE(added.empty()) << "the regions show the same pictures";

  StoreShopRequestFiles(0);
  StoreShopRequestFiles(0);
  for (uint32_t id : shown) EXPECT_EQ(Downloads(id), 1u) << id;
  for (uint32_t id : added) EXPECT_EQ(Downloads(id), 0u) << id;
  GcSetCurrentTerritory(other);
  StoreShopRequestFiles(0);
  GcSetCurrentTerritory(territory);
  for (uint32_t id : added) EXPECT_EQ(Downloads(id), 1u) << id;
  for (uint32_t id : shown) EXPECT_EQ(Downloads(id), 1u) << id;
}

// The store's fixed files are pictures and models: no language's string
// file may sit at one of their ids, or a language's texts and the store's
// art would be one archive file.
TEST(StoreFileIdsTest, NoFixedStoreFileIsAStringFile) {
  std::set<uint32_t> fixed = {STORE_FILE_CART_LINE, STORE_FILE_OVERLAY, STORE_FILE_LINK_PICTURE};
  fixed.insert(std::begin(STORE_FILE_SCENE_MODELS), std::end(STORE_FILE_SCENE_MODELS));
  for (uint32_t language = 0; language < CONST_TEXT_LANGUAGES; ++language) {
    const wchar* const* names = ConstGetLanguageFiles(language);
    for (uint32_t k = 0; k < CONST_LANGUAGE_FILE_COUNT; ++k)
      EXPECT_FALSE(fixed.count(FileNameToId(names[k]))) << "language " << language << " file " << k;
  }
}

}  // namespace
