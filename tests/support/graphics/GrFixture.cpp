/*
 * Gives each test a renderer in a known state: its own property context, a fake clock, a log
 * capture and a GrCapture as the back end. SetUp builds these and resets the module state, and
 * TearDown undoes them with the devices closed while the capture is still installed. The remaining
 * methods draw frames, decode records still waiting in a device's command arrays, and read texture
 * pixels back after queued work has run.
 */
#include "support/graphics/GrFixture.h"

#include "Base/rtl/TimeApi.h"
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Graphics/GrMatInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTexInternal.h"

#include <algorithm>
#include <cstring>
#include <map>

void GrFixture::SetUp() {
  m_oldBlock = ExeGetContext();
  m_block = PropCreate(PROP_FLAG_INTERACTIVE);
  ExeSetContext(m_block);
  m_oldMode = TimeGetClockMode();
  TimeSetClockMode(TIME_MODE_CONTEXT);
  TimeSetFake(1000, TIME_FILETIME_2001);
  m_log = LogCaptureBegin(0);
  capture = std::make_unique<GrCapture>();
  if (OnScreen()) {
    chain = MakeChain();
    if (!chain->Ready()) ADD_FAILURE() << "no OpenGL context for the drawing chain (EGL surfaceless on Mesa)";
  }
  GrDeviceTestReset();
  GrPerfTestReset();
  GrTransTestReset();
  // A frame's pixel-work budget, as a frame starts it: an earlier test may
  // have spent it, and work it queues would wait for an upkeep no test runs.
  // The budget is the program's limited one, which a test may have lifted.
  GrTextureSetUnpackBudget(1);
  GrTex2dBudgetResetHook(0);
}

void GrFixture::TearDown() {
  GrTransTestReset();  // camera states go before the devices
  GrDeviceTestReset();
  while (!m_devices.empty()) CloseDevice(m_devices.back());
  chain.reset();
  capture.reset();
  GrIdTestResetRows();
  LogCaptureEnd(m_log);
  m_log = nullptr;
  TimeSetClockMode(m_oldMode);
  // The old context is current again before the block is destroyed, so the current context is
  // never a destroyed one.
  ExeSetContext(m_oldBlock);
  PropDestroy(m_block);
  m_block = nullptr;
}

void GrFixture::AdvanceMs(uint32_t ms) { TimeAdvanceFake(ms); }

// Records and presents the same scene two times, moving the clock 16 ms after each frame, so it
// ends 32 ms later than it began.
void GrFixture::DrawFramesTwice(HGrDevice device, uint32_t count, const HGrModel* models, uint32_t clear) {
  for (int i = 0; i < 2; ++i) {
    GrDeviceBeginScene(device);
    GrDeviceClear(device, 7, &clear);
    GrDeviceRenderModels(device, count, models, 0);
    GrDeviceEndScene(device);
    GrDevicePresent(device);
    AdvanceMs(16);
  }
}

std::vector<std::string> GrFixture::TakeLog() {
  std::vector<std::string> lines;
  int level;
  while (const wchar* text = LogCaptureNext(m_log, &level)) {
    std::string line;
    // Each 16-bit character is cut to its low byte, which leaves ASCII text unchanged.
    for (; *text; ++text) line += char(*text);
    lines.push_back(line);
  }
  return lines;
}

HGrDevice GrFixture::MakeDevice(bool commit) {
  HGrDevice device = GrDeviceCreate(GR_BACKEND_D3D9, 0, nullptr);
  EXPECT_NE(device, nullptr);
  if (!device) return nullptr;
  m_devices.push_back(device);
  GrDeviceSetMode(device, 2);
  if (commit) EXPECT_EQ(GrDeviceCommitOptions(device), 1);
  // Drops the buffers sent while the device was set up, so a test finds only what it causes
  // itself.
  capture->Clear();
  return device;
}

void GrFixture::CloseDevice(HGrDevice device) {
  // The entry leaves the list before the handle is closed; this ends TearDown's loop and keeps a
  // device closed by a test from being closed again there.
  for (size_t i = 0; i < m_devices.size(); ++i)
    if (m_devices[i] == device) m_devices.erase(m_devices.begin() + i);
  HandleClose(device);
}

std::vector<GrTypedRecord> GrFixture::Pending(const CIGrDevice* device, uint32_t array) {
  const Array<uint8_t>& a = device->commands[array];
  return GrDecodeAll(std::vector<uint8_t>(a.Data(), a.Data() + a.Count()));
}

std::vector<GrTypedRecord> GrFixture::CheckedPending(const CIGrDevice* device, uint32_t array) {
  const Array<uint8_t>& a = device->commands[array];
  std::vector<uint8_t> bytes(a.Data(), a.Data() + a.Count());
  // These records have not been answered yet, so the device is declared ready up front and no
  // answers are passed.
  std::map<uint32_t, bool> ready{{device->id, true}};
  for (const std::string& problem : GrCapture::Check(device->id, bytes, &ready, nullptr)) ADD_FAILURE() << problem;
  return GrDecodeAll(bytes);
}

namespace {

// Level `level` of the texture's pixels as ARGB 8888.
std::vector<uint32_t> Texels2d(CIGrTexture2dData* data, uint32_t level, uint32_t* width, uint32_t* height) {
  uint32_t size[2] = {0, 0}, levels = 0, flags = 0;
  data->GetInfo(size, &levels, &flags);
  *width = std::max(1u, size[0] >> level), *height = std::max(1u, size[1] >> level);
  // The size is already written here, each side at least 1: a 256 by 64 texture at level 7 gives 2
  // by 1. A level past the last returns no texels.
  if (level >= levels) return {};
  std::vector<uint32_t> out(size_t(*width) * *height);
  DdiTextureBlt(data->id, out.data(), PIXEL_ARGB8888, *width * 4, level);
  // What stands in for pictures that are not there is no texel of the texture.
  if (!data->pixels) return {};
  return out;
}

}  // namespace

// Reads level 0 of the first texture in the part's material. Unlike TextureTexels it runs no
// queued texture work first.
std::vector<uint32_t> GrFixture::ModelTexels(HGrModel model, uint32_t* width, uint32_t* height, uint32_t part) {
  const CIGrMaterial* material = GrModelFromHandle(model)->parts[part].material;
  return Texels2d(static_cast<CIGrTexture2dData*>(material->texList->textures[0]->data), 0, width, height);
}

void GrFixture::RunTextureWork(HGrTexture texture) {
  const uint32_t id = GrTexGetId(GrTexFromHandle(texture));
  uint32_t size[2], levels, flags;
  // A size query runs the texture's own work; work queued behind another
  // texture's runs in the frame's upkeep.
  for (int pass = 0; pass < 64; ++pass) {
    // The returned size is ignored. The loop stops once nothing is pending, or after 64 passes, so
    // work that never drains cannot hang a test.
    GrTexCbGetSize(id, size, &levels, &flags);
    if (!GrTex2dTestPendingCount()) break;
    GrTex2dUpkeepHook(0);
  }
}

std::vector<uint32_t> GrFixture::TextureTexels(HGrTexture texture, uint32_t* width, uint32_t* height,
                                               uint32_t level) {
  RunTextureWork(texture);
  return Texels2d(static_cast<CIGrTexture2dData*>(GrTexFromHandle(texture)->data), level, width, height);
}
