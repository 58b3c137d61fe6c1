// Models expanded on the game's thread into the data archive while the file
// client installs a download into the same archive on another thread, where
// its own model files are expanded too: both sides take the archive's lock and
// the file client's locks, which must nest in one order (ThreadSanitizer
// reports an inversion here even when this run does not hang).
#include "Archive/ArchiveFileApi.h"
#include "Archive/FcClientApi.h"
#include "Archive/FcDepApi.h"
#include "Base/rtl/BaseOsApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/PathApi.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlDecompApi.h"
#include "support/content/Content.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kDecompTableVersion = 0x1100;
constexpr uint32_t kDecompServerBase = 0x2000;
constexpr uint32_t kDecompFiles = 24;
constexpr uint32_t kDecompGameModels = 6;
uint32_t DecompBase(uint32_t i) { return 0x3000 + i; }
uint32_t DecompVersion(uint32_t i) { return 0x5000 + i; }
uint32_t DecompGameModel(uint32_t k) { return 0x7000 + k; }

// The server side is not needed: files are handed to the client directly.
const FcServerOps kDecompOps = {
    [](const uint32_t (*)[2], uint32_t) {}, [] {}, [](bool) {}, [] {}, [] { return FC_SRV_CURRENT; },
    [](FcSrvStats* out) { *out = FcSrvStats{}; },
};

// Even files are model files, which the install expands through the download
// layer's slot; odd ones plain.
ContentBytes DecompFile(uint32_t i) {
  return i % 2 ? ContentPlain(2000 + 97 * i, i) : ContentModelDelivered(ContentModelArm()).Bytes();
}

// What the model loader does for a model whose expanded streams are missing:
// expands the delivered stream, locked, into streams 2 and 11 of the same id.
void DecompExpandFromArchive(uint32_t id) {
  uint32_t error = 0;
  HFile delivered = FileOpenInArchive(nullptr, id, MDL_STREAM_DELIVERED, FILE_OPEN_READ, &error);
  ASSERT_NE(delivered, nullptr) << error;
  uint32_t size = 0;
  const void* data = FileLockData(delivered, &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(MdlDecompModel(id, size, data, nullptr), 1);
  FileUnlockData(delivered, data);
  HandleClose(delivered);
}

TEST(MdlDecompConcurrency, ModelsExpandIntoTheArchiveADownloadInstallsInto) {
  char pattern[] = "/tmp/xq-mdc-XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern));
  const std::string dir = pattern;
  std::string why;
  std::unique_ptr<ContentArchive> data = ContentArchive::Create(dir + "/data.dat", &why);
  ASSERT_TRUE(data) << why;
  std::vector<ContentRecord> records;
  for (uint32_t i = 0; i < kDecompFiles; ++i) records.push_back({DecompVersion(i), DecompBase(i), {}});
  ASSERT_TRUE(data->AddPresent(FC_DEP_TABLE_BASE_ID, kDecompTableVersion, ContentDepTable(records)));
  const ContentBytes model = ContentModelDelivered(ContentModelCube()).Bytes();
  for (uint32_t k = 0; k < kDecompGameModels; ++k) {
    ASSERT_TRUE(data->AddStream(DecompGameModel(k), MDL_STREAM_DELIVERED, model, false));
  }

  // The data archive is the default archive, as in the program.
  std::u16string path(data->Path().begin(), data->Path().end());
  wchar full[OS_MAX_PATH];
  ASSERT_TRUE(BaseOs().getFullPath(full, path.c_str(), OS_MAX_PATH));
  uint32_t error = 0;
  HArchive archive = FileOpenArchive(full, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
  ASSERT_NE(archive, nullptr) << error;
  FileSetDefaultArchive(archive);

  FcTestStartup(data->Layer(), &kDecompOps, false);
  const FcSrvClient* server = FcClientSrvClient();
  server->setServer(0, kDecompServerBase, kDecompTableVersion, 0);
  std::vector<uint32_t> bases;
  for (uint32_t i = 0; i < kDecompFiles; ++i) bases.push_back(DecompBase(i));
  const uint32_t group = FcRequestFiles(bases.data(), uint32_t(bases.size()), FC_REQ_NO_DEPENDENCIES);

  std::atomic<bool> expanding{false}, downloaded{false};
  std::thread download([&] {
    while (!expanding) std::this_thread::yield();  // the two sides overlap
    for (uint32_t i = 0; i < kDecompFiles; ++i) {
      const ContentBytes plain = DecompFile(i);
      const ContentBytes packed = ContentPack(plain);
      EXPECT_EQ(server->onFileData(0, DecompVersion(i), ContentChecksum(DecompVersion(i), plain),
                                   uint32_t(plain.size()), uint32_t(packed.size()), packed.data()),
                1)
          << i;
      FcTestRunJobs();
    }
    downloaded = true;
  });
  int rounds = 0;
  do {
    expanding = true;
    for (uint32_t k = 0; k < kDecompGameModels; ++k) DecompExpandFromArchive(DecompGameModel(k));
    ++rounds;
  } while (!downloaded || rounds < 3);
  download.join();

  EXPECT_EQ(FcGroupState(group), FC_STATE_DONE);
  FcShutdown();
  for (uint32_t i = 0; i < kDecompFiles; i += 2) {
    EXPECT_TRUE(ExeArchiveHasStream(data->Layer(), DecompVersion(i), MDL_STREAM_BLOATED_MODEL)) << i;
  }
  for (uint32_t k = 0; k < kDecompGameModels; ++k) {
    EXPECT_TRUE(ExeArchiveHasStream(data->Layer(), DecompGameModel(k), MDL_STREAM_COLLISION)) << k;
  }
  HandleClose(archive);  // no longer the default
  EXPECT_TRUE(data->Close(&why)) << why;
  data.reset();
  EXPECT_EQ(unlink((dir + "/data.dat").c_str()), 0);
  EXPECT_EQ(rmdir(dir.c_str()), 0);
}

}  // namespace
