// Screenshots on a home folder of the test's own: the file's number from the
// names already there, the JPEG read back by libjpeg, the BMP with exact
// pixels and as the fallback of a failed JPEG write, the chat texts, and the
// settings set for the picture and put back.
#include "Ui/UiRootApi.h"

#include "Engine/Frame/FrApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Image/ImgApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Text/TextApi.h"
#include "Base/rtl/MemApi.h"
#include "Client/Event/GameEventApi.h"
#include "Host/Jpeg/HostJpegApi.h"
#include "Platform/Install/InstallApi.h"
#include "Platform/Os/OsDirApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Ui/UiNeighbourApi.h"
#include "support/TestAssert.h"
#include "support/fakes/TestHome.h"
#include "support/ui/UiKit.h"
#include "support/ui/UiOptionsKit.h"

#include <array>
#include <cstdio>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <jpeglib.h>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kUiShotTestW = 40, kUiShotTestH = 24;

// The chat lines posted, as (channel, text).
std::vector<std::pair<uint32_t, std::u16string>> s_uiShotTestChat;
uint32_t UiShotTestChatProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == GameEvtCommText::kNumber) {
    const auto* rec = GameEvtRecordOf<GameEvtCommText>(p1);
    s_uiShotTestChat.push_back({rec->channel, rec->text});
  }
  return FrCallNextProc(msg, p1, p2);
}

// The program's path (ASCII here) with the separators POSIX takes.
std::string UiShotTestPosix(const std::u16string& s) {
  std::string out(s.begin(), s.end());
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::vector<uint8_t> UiShotTestRead(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// RGB triples of a JPEG file, and its size.
std::vector<uint8_t> UiShotTestDecodeJpeg(const std::vector<uint8_t>& bytes, uint32_t* w, uint32_t* h) {
  jpeg_decompress_struct info = {};
  jpeg_error_mgr err = {};
  info.err = jpeg_std_error(&err);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  *w = info.output_width, *h = info.output_height;
  std::vector<uint8_t> rgb(size_t(*w) * *h * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = &rgb[size_t(info.output_scanline) * *w * 3];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return rgb;
}

class UiScreenTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    XqInstallThrowingAssertHook();
    UseUiStrings(0);
    m_scope = std::make_unique<UiOptionsScope>();
    m_homeRoot = fs::temp_directory_path() / ("xq-uiscreen-" + std::to_string(getpid()));
    fs::remove_all(m_homeRoot);
    m_home = std::make_unique<TestHomeScope>(m_homeRoot.string());
    wchar user[OS_MAX_PATH];
    InGetUserDir(user, OS_MAX_PATH);
    screens = fs::path(UiShotTestPosix(user)) / "Screens";
    s_uiShotTestChat.clear();
    m_chat = FrCreate(host, 0, 78, UiShotTestChatProc, 0, u"Chat");
    FrListen(m_chat, GameEvtCommText::kNumber);
    // A back buffer of known pixels: every channel differs from its neighbours.
    const HGrDevice d = FrGetDevice();
    m_mode = GrDeviceGetMode(d);
    m_size = {GrDeviceGetOption(d, 10), GrDeviceGetOption(d, 11)};
    pixels.resize(size_t(kUiShotTestW) * kUiShotTestH);
    for (uint32_t y = 0; y < kUiShotTestH; ++y)
      for (uint32_t x = 0; x < kUiShotTestW; ++x)
        pixels[y * kUiShotTestW + x] = 0xFF000000u | (x * 6) << 16 | (y * 10) << 8 | ((x + y) * 3);
    capture->capturePixels.assign(reinterpret_cast<const uint8_t*>(pixels.data()),
                                  reinterpret_cast<const uint8_t*>(pixels.data() + pixels.size()));
    capture->captureFormat = PIXEL_ARGB8888;
    capture->captureWidth = kUiShotTestW;
    capture->captureHeight = kUiShotTestH;
    capture->capturePitch = kUiShotTestW * 4;
    SetSize(kUiShotTestW, kUiShotTestH);
  }
  void TearDown() override {
    SetSize(m_size[0], m_size[1]);
    HostJpegTestSetFault(HOST_JPEG_FAULT_NONE);
    ImgJpegTestReset();
    ParamSetFlag(PARAM_BMP, 0);
    FrDestroy(m_chat);
    m_home.reset();
    fs::remove_all(m_homeRoot);
    m_scope.reset();
    UiKit::TearDown();
  }
  void SetSize(uint32_t w, uint32_t h) {
    const HGrDevice d = FrGetDevice();
    GrDeviceSetOption(d, m_mode, 10, w);
    GrDeviceSetOption(d, m_mode, 11, h);
  }
  void Touch(const std::string& name) {
    fs::create_directories(screens);
    std::ofstream(screens / name) << "x";
  }
  std::string NextName() {
    wchar path[260];
    if (!UiScreenshotPath(260, path)) return "";
    return fs::path(UiShotTestPosix(path)).filename().string();
  }
  // Prepares and takes a picture as the hotkey and the next drawn frame do.
  void Shoot() {
    UiScreenshotPrepare(true);
    UiScreenshotTake();
  }

  fs::path screens;
  std::vector<uint32_t> pixels;

 private:
  std::unique_ptr<UiOptionsScope> m_scope;
  std::unique_ptr<TestHomeScope> m_home;
  fs::path m_homeRoot;
  FrId m_chat = 0;
  uint32_t m_mode = 0;
  std::array<uint32_t, 2> m_size = {};
};

// Names already in the folder -> the next file's name.
TEST_F(UiScreenTest, NumberFromTheNamesAlreadyThere) {
  struct Case {
    const char* name;
    std::vector<std::string> present;
    std::string next;
  };
  std::vector<std::string> most;
  for (uint32_t n = 1; n <= 999; ++n)
    if (n != 17) most.push_back((n < 10 ? "xq00" : n < 100 ? "xq0" : "xq") + std::to_string(n) + ".jpg");
  std::vector<std::string> all = most;
  all.push_back("xq017.bmp");
  const std::vector<Case> cases = {
      {"none", {}, "xq001.jpg"},
      {"after the largest", {"xq001.jpg", "xq005.jpg"}, "xq006.jpg"},
      {"any extension counts", {"xq004.bmp"}, "xq005.jpg"},
      {"999 taken: the smallest free", {"xq001.jpg", "xq002.bmp", "xq999.jpg"}, "xq003.jpg"},
      {"every number but one", most, "xq017.jpg"},
      {"not digits: ignored", {"xqab1.jpg", "xq1x2.jpg"}, "xq001.jpg"},
      {"every number taken", all, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(screens);
    for (const std::string& name : c.present) Touch(name);
    EXPECT_EQ(NextName(), c.next);
  }
}

TEST_F(UiScreenTest, TheFolderIsMadeWithItsParentsOrTheShotFails) {
  ASSERT_FALSE(fs::exists(screens));
  EXPECT_EQ(NextName(), "xq001.jpg");
  EXPECT_TRUE(fs::is_directory(screens));
  EXPECT_EQ(screens.filename(), "Screens");

  // A file where the folder should be: no path, text 1863 and no picture.
  fs::remove_all(screens);
  std::ofstream(screens) << "x";
  EXPECT_EQ(NextName(), "");
  Shoot();
  EXPECT_EQ(s_uiShotTestChat, (std::vector<std::pair<uint32_t, std::u16string>>{{10, TextFromId(1863)}}));
}

TEST_F(UiScreenTest, JpegHoldsTheBackBufferWithinItsError) {
  wchar path[260];
  ASSERT_TRUE(UiScreenshotPath(260, path));
  Shoot();
  const fs::path file = screens / "xq001.jpg";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(s_uiShotTestChat, (std::vector<std::pair<uint32_t, std::u16string>>{
                                  {10, TextFormatId(1862, 7, path, 0)}}));
  uint32_t w = 0, h = 0;
  const std::vector<uint8_t> rgb = UiShotTestDecodeJpeg(UiShotTestRead(file), &w, &h);
  ASSERT_EQ(w, kUiShotTestW);
  ASSERT_EQ(h, kUiShotTestH);
  double error = 0;
  for (size_t i = 0; i < pixels.size(); ++i)
    for (uint32_t c = 0; c < 3; ++c) error += std::abs(int(rgb[i * 3 + c]) - int((pixels[i] >> (16 - 8 * c)) & 0xFF));
  EXPECT_LT(error / double(pixels.size() * 3), 3.0) << "mean absolute error per sample";
}

// The BMP with the "bmp" switch and when the JPEG write fails: the same
// number, exact pixels.
TEST_F(UiScreenTest, BmpBySwitchOrAfterAFailedJpegWrite) {
  for (const bool bySwitch : {true, false}) {
    SCOPED_TRACE(bySwitch ? "switch" : "failed JPEG");
    fs::remove_all(screens);
    s_uiShotTestChat.clear();
    ParamSetFlag(PARAM_BMP, bySwitch ? 1 : 0);
    ImgJpegTestReset();
    HostJpegTestSetFault(bySwitch ? HOST_JPEG_FAULT_NONE : HOST_JPEG_FAULT_OPEN);
    Shoot();
    EXPECT_FALSE(fs::exists(screens / "xq001.jpg"));
    const fs::path file = screens / "xq001.bmp";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(s_uiShotTestChat.size(), 1u);
    const std::vector<uint8_t> bytes = UiShotTestRead(file);
    PixelFormat format = PIXEL_NONE;
    ImgSize size = {};
    uint32_t levels = 0;
    ASSERT_TRUE(ImgBmpReadHeader(bytes.data(), uint32_t(bytes.size()), &format, &size, &levels));
    ASSERT_EQ(size.width, kUiShotTestW);
    ASSERT_EQ(size.height, kUiShotTestH);
    ImgLevelTable mem = ImgMemAlloc(format, size, levels, nullptr);
    ImgBmpDecode(bytes.data(), uint32_t(bytes.size()), format, size, levels, mem, nullptr);
    std::vector<uint32_t> read(pixels.size());
    const uint32_t bytesPerPixel = ImgFormatBitsPerPixel(format) / 8;
    const auto* p = static_cast<const uint8_t*>(mem[0]);
    for (size_t i = 0; i < read.size(); ++i)
      read[i] = p[i * bytesPerPixel] | p[i * bytesPerPixel + 1] << 8 | p[i * bytesPerPixel + 2] << 16;
    MemFree(mem);
    std::vector<uint32_t> want(pixels.size());
    for (size_t i = 0; i < want.size(); ++i) want[i] = pixels[i] & 0xFFFFFF;
    EXPECT_EQ(read, want);
  }
}

TEST_F(UiScreenTest, NoPictureWithoutASizeOrWithAFailedWriteAndNoChatText) {
  SetSize(0, kUiShotTestH);
  Shoot();
  SetSize(kUiShotTestW, kUiShotTestH);
  EXPECT_TRUE(s_uiShotTestChat.empty());
  EXPECT_TRUE(fs::is_empty(screens));
  EXPECT_FALSE(UiScreenshotPrepared());
}

TEST_F(UiScreenTest, PrepareSetsTheScreenUpAndTheTakePutsItBack) {
  const HGrDevice d = FrGetDevice();
  MapSetSetting(1, 1);
  MapSetSetting(2, 0);
  UiAgentsSetShadowMode(0, 1);
  GrDeviceSetOption(d, 0, 13, 2);
  GrDeviceSetOption(d, 2, 13, 2);
  const UiNeighbourNullCounts before = UiNeighbourNullState();
  const uint32_t fades = ModelFadeOffCount();
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    UiScreenshotPrepare(keep);
    EXPECT_TRUE(UiScreenshotPrepared());
    EXPECT_EQ(bool(FrAreTransparentFramesShown()), keep);
    EXPECT_EQ(ModelFadeOffCount(), fades + 1);
    EXPECT_EQ(MapGetSetting(1), 3);
    EXPECT_EQ(MapGetSetting(2), 3);
    EXPECT_EQ(UiAgentsGetShadowMode(), 3u);
    EXPECT_EQ(GrDeviceGetModeOption(d, 0, 13), 0u);
    EXPECT_EQ(GrDeviceGetModeOption(d, 2, 13), 0u);
    UiScreenshotPrepare(!keep);  // busy: nothing changes
    EXPECT_EQ(bool(FrAreTransparentFramesShown()), keep);
    EXPECT_EQ(ModelFadeOffCount(), fades + 1);
    UiScreenshotTake();
    EXPECT_FALSE(UiScreenshotPrepared());
    EXPECT_TRUE(FrAreTransparentFramesShown());
    EXPECT_EQ(ModelFadeOffCount(), fades);
    EXPECT_EQ(MapGetSetting(1), 1);
    EXPECT_EQ(MapGetSetting(2), 0);
    EXPECT_EQ(UiAgentsGetShadowMode(), 1u);
    EXPECT_EQ(GrDeviceGetModeOption(d, 0, 13), 2u);
    EXPECT_EQ(GrDeviceGetModeOption(d, 2, 13), 2u);
  }
  EXPECT_EQ(UiNeighbourNullState().agentHides, before.agentHides + 1);
  EXPECT_EQ(UiNeighbourNullState().agentShows, before.agentShows + 1);
  // A higher shadow mode stays as it is.
  UiAgentsSetShadowMode(0, 5);
  UiScreenshotPrepare(true);
  EXPECT_EQ(UiAgentsGetShadowMode(), 5u);
  UiScreenshotTake();
  GrDeviceSetOption(d, 0, 13, 0);
  GrDeviceSetOption(d, 2, 13, 0);
}

TEST_F(UiScreenTest, TakingWithoutAPreparedShotIsFatal) {
  EXPECT_XQ_ASSERT(UiScreenshotTake(), "no screenshot is prepared");
}

}  // namespace
