// A model file downloaded by the file client from loopback file servers is
// expanded through the download layer's slot on the client's own thread,
// while the test's thread (the game context) keeps loading another model;
// afterwards the downloaded model loads from the expanded stream it stored.
#include "Archive/ArchiveFileApi.h"
#include "Archive/DnBloatApi.h"
#include "Archive/FcSrvTestUtil.h"
#include "Engine/Model/MdlDecompApi.h"

#include <atomic>
#include <memory>
#include <thread>

using namespace fcsrv;

namespace {

constexpr uint32_t kBuildId = 400777;
constexpr uint32_t kTableId = 9077;
constexpr uint32_t kModelBase = 20001, kModelVersion = 30001;
constexpr uint32_t kAnimationId = 0x7001;  // the model's animation file, already stored
constexpr uint32_t kOtherId = 0x7002;      // loaded by the game context meanwhile

std::u16string ModelName(uint32_t id) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(id, name);
  return name;
}

// The slot as the download layer calls it, noting the thread it ran on.
std::atomic<int> g_expansions{0};
std::thread::id g_expandThread;
int (*g_slot)(uint32_t, uint32_t, const void*, DnBloatContinuation*) = nullptr;

int NotingSlot(uint32_t fileId, uint32_t count, const void* data, DnBloatContinuation* continuation) {
  g_expandThread = std::this_thread::get_id();
  const int result = g_slot(fileId, count, data, continuation);
  ++g_expansions;
  return result;
}

class MdlLoadConcurrency : public ::testing::Test, protected FcLoopbackRig {
 protected:
  void SetUp() override {
    g_slot = DnBloatGetExpanders()->MdlDecompModel;
    DnBloatGetExpanders()->MdlDecompModel = NotingSlot;
  }
  void TearDown() override { DnBloatGetExpanders()->MdlDecompModel = g_slot; }
};

TEST_F(MdlLoadConcurrency, ADownloadedModelIsExpandedBesideTheGameContext) {
  ASSERT_NE(DnBloatGetExpanders()->MdlDecompModel, nullptr);
  ContentModel walk = ContentModelArm();
  walk.sequences[0].id = 7;
  ContentModel model = ContentModelArm();
  model.animationFiles = {ModelName(kAnimationId)};
  auto folder = std::make_shared<ContentFolder>();
  folder->SetProgramImage(kBuildId, ContentPlain(64, 1));
  folder->Add(kModelBase, kModelVersion, ContentModelDelivered(model).Bytes(), {});
  folder->MakeDepTable(kTableId);
  Start(folder);
  ASSERT_FALSE(HasFatalFailure());
  // The default archive (the rig's settings archive) holds what models are read from.
  archive.Add(kAnimationId, MDL_STREAM_BLOATED_MODEL, ContentModelExpanded(walk).Bytes());
  archive.Add(kOtherId, MDL_STREAM_BLOATED_MODEL, ContentModelExpanded(ContentModelCube()).Bytes());

  g_expansions = 0;
  FcStartup(data->Layer(), 0);
  started = true;
  const uint32_t group = FcRequestFiles(&kModelBase, 1, 0);
  const std::u16string other = ModelName(kOtherId);
  int loads = 0;
  for (int round = 0; round < 4000 && FcGroupState(group) != FC_STATE_DONE; ++round) {
    ModelGeometryDef* geometry = nullptr;
    ModelAnimationDef* animation = nullptr;
    ModelLoad(other.c_str(), &geometry, &animation, nullptr);
    ASSERT_EQ(geometry->geosetCount, 1u);
    ASSERT_EQ(animation->sequenceCount, 1u);
    delete geometry;
    delete animation;
    ++loads;
    WaitFor([&] { return FcGroupState(group) == FC_STATE_DONE; }, 2);
    clock.Advance(50);
  }
  ASSERT_EQ(FcGroupState(group), FC_STATE_DONE);
  FcShutdown();
  started = false;
  EXPECT_GT(loads, 0);
  EXPECT_EQ(g_expansions, 1);
  EXPECT_NE(g_expandThread, std::this_thread::get_id());

  // Stored beside the delivered file, and loaded from there alone.
  ASSERT_TRUE(archive.Has(kModelVersion, MDL_STREAM_BLOATED_MODEL));
  EXPECT_TRUE(archive.Has(kModelVersion, MDL_STREAM_COLLISION));
  EXPECT_FALSE(archive.Has(kModelVersion, MDL_STREAM_DELIVERED));
  ModelGeometryDef* geometry = nullptr;
  ModelAnimationDef* animation = nullptr;
  ModelLoad(ModelName(kModelVersion).c_str(), &geometry, &animation, nullptr);
  EXPECT_EQ(geometry->geosetCount, 1u);
  EXPECT_EQ(animation->sequenceCount, 2u);
  ASSERT_EQ(animation->animationFileNames.count, 1u);
  EXPECT_EQ(animation->animationFiles[0]->sequences[0].id, 7u);
  delete geometry;
  delete animation;
}

}  // namespace
