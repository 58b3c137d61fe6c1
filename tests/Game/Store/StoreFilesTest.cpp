// The store's content files over the kit's in-memory archive and the
// world-state kit's download recorder: one download and one entry per id,
// the announcement once a file is readable, the table's growth and its
// clearing.
#include "Base/rtl/CrcApi.h"
#include "support/store/StoreKit.h"
#include "support/worldstate/WsWorldStub.h"

#include <gtest/gtest.h>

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

}  // namespace
