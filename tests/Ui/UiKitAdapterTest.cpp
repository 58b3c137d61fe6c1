// The UI kit's start with a graphics adapter of the test's: the device layer
// enumerates the chosen modes, reads the chosen ids and commits against the
// recording executor, failing while the adapter says so.
#include "Engine/Graphics/GrApi.h"
#include "support/graphics/GrFixture.h"
#include "support/ui/UiKitAdapter.h"
#include "support/ui/UiKitCore.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace {

using UiKitAdapterMode = std::array<uint32_t, 4>;  // width, height, bits, refresh

std::vector<UiKitAdapterMode> UiKitAdapterModes() {
  std::vector<UiKitAdapterMode> modes;
  UiKitAdapterMode m{};
  while (GrDeviceEnumerate(1, 0, uint32_t(modes.size()), &m[0], &m[1], &m[2], &m[3])) modes.push_back(m);
  return modes;
}

class UiKitAdapterTest : public GrFixture {};

TEST_F(UiKitAdapterTest, TheChosenModesIdsAndCommitFailuresReachTheDeviceLayer) {
  auto adapter = std::make_shared<UiKitAdapter>();
  adapter->desc.id.vendorId = 0x10DE;
  adapter->desc.id.deviceId = 0x0421;
  adapter->desc.modes = {{800, 600, 60, HOST_GFX_FMT_X8R8G8B8},
                         {1024, 768, 75, HOST_GFX_FMT_X8R8G8B8},
                         {1280, 1024, 60, HOST_GFX_FMT_X8R8G8B8},
                         {640, 480, 60, HOST_GFX_FMT_R5G6B5}};
  adapter->failCommits = true;
  UiKitStartScope start({.adapter = adapter});
  ASSERT_TRUE(start.Gfx());

  // Only the 32-bit modes are offered, as the back end lists them.
  EXPECT_EQ(UiKitAdapterModes(),
            (std::vector<UiKitAdapterMode>{{800, 600, 24, 60}, {1024, 768, 24, 75}, {1280, 1024, 24, 60}}));

  HGrDevice device = GrDeviceCreate(1, 0, nullptr);
  ASSERT_TRUE(device);
  GrDeviceSetMode(device, 2);
  EXPECT_EQ(GrDeviceCommitOptions(device), 0);
  EXPECT_GT(start.Gfx()->CountCalls(HostGfxOp::CreateDevice), 0u);
  EXPECT_EQ(GrDeviceCommitOptions(device), 0) << "the failure stands while the adapter says so";

  start.Gfx()->ClearFaults();
  EXPECT_EQ(GrDeviceCommitOptions(device), 1);
  EXPECT_EQ(GrDeviceGetOption(device, 17), 0x0421u);
  EXPECT_EQ(GrDeviceGetOption(device, 18), 0x10DEu);
  CloseDevice(device);
}

TEST_F(UiKitAdapterTest, TheBackEndIsPutBackAfterTheStart) {
  {
    UiKitStartScope start({.adapter = std::make_shared<UiKitAdapter>()});
    EXPECT_FALSE(UiKitAdapterModes().empty()) << "the default adapter offers its modes";
  }
  EXPECT_TRUE(UiKitAdapterModes().empty()) << "the capture answers kind 1 again, with no adapter";
  EXPECT_FALSE(UiKitStartScope({}).Gfx());
}

}  // namespace
