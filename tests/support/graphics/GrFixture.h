#pragma once
// The fixture of every renderer test: an interactive property block made
// current, the context clock switched on and faked so frames advance without
// sleeping, a log capture and the capture back end, the transform stacks at
// their start; all undone afterwards. A test that looks at pixels answers
// true from OnScreen: its devices then run on the whole drawing chain (the
// real back end over the GL executor, see support/chain) instead of the capture.
#include "Base/rtl/LogApi.h"
#include "Base/rtl/PropApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "support/chain/GrChain.h"
#include "support/graphics/GrCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

struct CIGrDevice;

// The identity moved by (x, y, z).
inline GrMatrix GrTestTranslation(float x, float y, float z) {
  GrMatrix m;
  GrMatrixIdentity(&m);
  m.m[0][3] = x;
  m.m[1][3] = y;
  m.m[2][3] = z;
  return m;
}

class GrFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  virtual bool OnScreen() const { return false; }
  // The drawing chain of a test on screen: over the GL executor, unless a
  // test reads draw states through another.
  virtual std::unique_ptr<GrChain> MakeChain() { return std::make_unique<GrChain>(); }

  // Moves the context clock on by `ms`.
  void AdvanceMs(uint32_t ms);
  // Draws `models` as one frame over `clear` (colour, depth and stencil
  // cleared), twice, 16 ms apart: on the drawing chain the back end shows
  // nothing for the first present after a reset.
  void DrawFramesTwice(HGrDevice device, uint32_t count, const HGrModel* models, uint32_t clear);
  // The log lines written since the last call (or since the start).
  std::vector<std::string> TakeLog();

 public:
  // The texel readers, for kits outside the fixture's own classes too.
  // Level 0 of the first texture of a part's material as ARGB 8888, row by row.
  static std::vector<uint32_t> ModelTexels(HGrModel model, uint32_t* width, uint32_t* height, uint32_t part = 0);
  // Runs a texture's queued work (copies, loads, the files it waits for)
  // and the pixel work queued behind other textures' until none is left.
  static void RunTextureWork(HGrTexture texture);
  // Level `level` of a 2D texture as ARGB 8888, row by row, once its queued
  // work has run, read as a device reads it (a discarded picture is loaded
  // again); width and height get the level's size. Empty while it has no pixels.
  static std::vector<uint32_t> TextureTexels(HGrTexture texture, uint32_t* width, uint32_t* height,
                                             uint32_t level = 0);

 protected:

  // A device on the capture back end in windowed mode, its options committed
  // (the capture then counts its Direct3D device as made) unless `commit` is
  // false, and the capture's buffers cleared. Closed by TearDown if still open.
  HGrDevice MakeDevice(bool commit = true);
  void CloseDevice(HGrDevice device);
  // The records waiting in one of a device's arrays.
  static std::vector<GrTypedRecord> Pending(const CIGrDevice* device, uint32_t array);
  // The same, after the stream checker has read them (each problem a test failure).
  static std::vector<GrTypedRecord> CheckedPending(const CIGrDevice* device, uint32_t array);

  std::unique_ptr<GrCapture> capture;
  std::unique_ptr<GrChain> chain;   // for a test on screen only

 private:
  PropSet* m_block = nullptr;
  PropSet* m_oldBlock = nullptr;
  uint32_t m_oldMode = 0;
  LogCapture* m_log = nullptr;
  std::vector<HGrDevice> m_devices;
};
