// The server's mannequins: dressed, placed, drawn near the camera point,
// released and freed; their indices and items checked.
#include "Engine/Agent/WorldSvcApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "AgentView/AvApi.h"
#include "AgentView/AvInternal.h"
#include "support/TestAssert.h"
#include "support/agentview/CpsApiKit.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

constexpr uint32_t kAvmItem = CPS_API_KIT_ITEM;  // kinds 14-19 from here

class AvMannequinTest : public CpsApiKit {};


struct AvmDownload {
  std::vector<uint32_t> ids;
  uint32_t flags;
};
// The recording lambda captures nothing, so requests go to a static list and not into the scope
// object. The list outlives each test, which is why the scope clears it first.
std::vector<AvmDownload>& AvmDownloads() {
  static std::vector<AvmDownload> requests;
  return requests;
}

// The world services with file requests recorded.
class AvmDownloadScope {
 public:
  // Starts from a copy of the table in use, so entries other than DnRequestFiles stay as they
  // were, and keeps the table that WorldSvcInstall returns for the destructor to put back.
  AvmDownloadScope() : table_(WorldSvcGet()) {
    AvmDownloads().clear();
    table_.DnRequestFiles = [](uint32_t count, const uint32_t* ids, uint32_t flags) {
      // The ids are copied, since the caller passes just a pointer and a count.
      AvmDownloads().push_back({std::vector<uint32_t>(ids, ids + count), flags});
    };
    saved_ = WorldSvcInstall(&table_);
  }
  ~AvmDownloadScope() { WorldSvcInstall(saved_); }

 private:
  WorldSvc table_;
  const WorldSvc* saved_;
};

TEST_F(AvMannequinTest, AMannequinIsDressedPlacedAndDrawnNearThePoint) {
  AvmDownloadScope downloads;
  const float place[3] = {100, 200, -50};
  AvMannequinPlace(3, place, 0, 1);
  // The table grows to one past the highest index placed, so index 3 makes four entries.
  EXPECT_EQ(AvMannequinTestTableSize(), 4u);
  const uint32_t ids[2] = {kAvmItem, kAvmItem + 1};
  const uint32_t dyes[2] = {5, 6}, colours[2] = {0, 9};
  AvMannequinSet(3, CpsApiKitAppearance(), 2, ids, dyes, colours);
  const MannequinRec* m = AvMannequinTestEntry(3);
  ASSERT_TRUE(m && m->composite && m->model);
  const ModelInstance* model = ModelFromHandle(m->model);
  EXPECT_EQ(std::vector<float>(model->position, model->position + 3), std::vector<float>(place, place + 3));
  // The direction given as 0, 1 comes back as the model's forward vector.
  EXPECT_NEAR(model->forward[0], 0, 1e-6f);
  EXPECT_NEAR(model->forward[1], 1, 1e-6f);
  EXPECT_FLOAT_EQ(ModelGetScale(m->model), 2.5f);
  ASSERT_EQ(AvmDownloads().size(), 1u);
  EXPECT_EQ(AvmDownloads()[0].flags, 16u);
  Array<uint32_t> files;
  CpsCollectManifest(2, ids, &files);
  EXPECT_EQ(AvmDownloads()[0].ids, std::vector<uint32_t>(files.begin(), files.end()));

  // Set again: a new composite, the first one gone.
  HandleRec* first = m->composite;
  // A set with zero items and null arrays is valid. The old handle is compared but not read, and
  // the live count of one shows that it was freed.
  AvMannequinSet(3, CpsApiKitAppearance(), 0, nullptr, nullptr, nullptr);
  EXPECT_NE(m->composite, first);
  EXPECT_EQ(CpsApiKitLiveCount(), 1u);

  // A new place moves nothing until the next set.
  const float moved[3] = {900, 200, -50};
  AvMannequinPlace(3, moved, 1, 0);
  // The entry is to stand at x 900 while the model is still at 100; the next set carries the new
  // place over.
  EXPECT_EQ(ModelFromHandle(m->model)->position[0], place[0]);
  AvMannequinSet(3, CpsApiKitAppearance(), 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(ModelFromHandle(m->model)->position[0], moved[0]);

  // Drawn within 5,000 units of the point only.
  for (const auto& [distance, drawn] : {std::pair{4999.0f, true}, std::pair{5001.0f, false}}) {
    ModelDrawList list(16);
    // The point is shifted along x alone, so 4999 units is in range and 5001 is not. Each pass has
    // its own list, so no count carries over.
    AvMannequinCollect(Vec3{moved[0] + distance, moved[1], moved[2]}, &list);
    EXPECT_EQ(list.Count() > 0, drawn) << distance;
  }

  // Released: back to placed; the table keeps it.
  AvMannequinRelease(3);
  AvMannequinRelease(40);  // never used
  // Index 40 is past the four entries present and 500 past the last index allowed; both releases
  // must leave entry 3 as it is.
  AvMannequinRelease(500);
  EXPECT_EQ(m->composite, nullptr);
  EXPECT_EQ(m->model, nullptr);
  EXPECT_EQ(m->position[0], moved[0]);
  EXPECT_EQ(CpsApiKitLiveCount(), 0u);
}

TEST_F(AvMannequinTest, TheServersMannequinIndicesAndItemsAreChecked) {
  AvmDownloadScope downloads;
  const float place[3] = {0, 0, 0};
  AvMannequinPlace(63, place, 1, 0);
  EXPECT_EQ(AvMannequinTestTableSize(), 64u);
  AvMannequinPlace(64, place, 1, 0);
  const uint32_t none[1] = {0};
  AvMannequinSet(64, CpsApiKitAppearance(), 1, none, none, none);
  // Placing and setting are both refused at 64, each with its own log line, so the table stays at
  // 64 entries and the line is counted twice.
  EXPECT_EQ(AvMannequinTestTableSize(), 64u);
  EXPECT_EQ(log.Count("mannequin index 64 is past 63"), 2u);

  // Six items, one of id 0: four worn, one line.
  const uint32_t ids[6] = {kAvmItem, 0, kAvmItem + 1, kAvmItem + 2, kAvmItem + 3, kAvmItem + 4};
  const uint32_t zeros[6] = {};
  // The first five items are considered: kAvmItem, 0, then kAvmItem + 1 to + 3. The 0 uses up one
  // of the five, so four are worn and the sixth is dropped all the same. One log line covers both
  // reasons.
  AvMannequinSet(63, CpsApiKitAppearance(), 6, ids, zeros, zeros);
  EXPECT_EQ(log.Count("items of id 0 or past five skipped"), 1u);
  const uint32_t worn[4] = {kAvmItem, kAvmItem + 1, kAvmItem + 2, kAvmItem + 3};
  Array<uint32_t> files;
  CpsCollectManifest(4, worn, &files);
  // The refused set on index 64 asked for no files, so the list holds this one request.
  ASSERT_EQ(AvmDownloads().size(), 1u);
  EXPECT_EQ(AvmDownloads()[0].ids, std::vector<uint32_t>(files.begin(), files.end()));

  // The view stopping frees every entry, its composite first.
  AvMannequinDestroyAll();
  EXPECT_EQ(AvMannequinTestTableSize(), 0u);
  EXPECT_EQ(CpsApiKitLiveCount(), 0u);
}

}  // namespace
