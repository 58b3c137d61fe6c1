#pragma once
// The whole drawing chain for tests that look at pixels: the renderer's
// kind-1 entry is the real Direct3D 9 back end again, and the process's
// Direct3D object opens over an OpenGL executor of its own on an offscreen
// context (EGL without a window system). A frame the back end presents lands
// in its game window's back buffer, where Screen reads it.
//
// Made after the capture back end has taken kind 1 (GrFixture does that for
// a test that asks for pixels) and gone before it puts kind 1 back; every
// back-end device must be closed first.
#include "Engine/Graphics/GrApi.h"
#include "support/Png.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class HostGfxExecutor;

class GrChain {
 public:
  GrChain();
  // The same chain over another executor (the recording one, for tests that
  // read the state of every draw); Screen then finds no picture.
  explicit GrChain(std::unique_ptr<HostGfxExecutor> executor);
  ~GrChain();
  GrChain(const GrChain&) = delete;
  GrChain& operator=(const GrChain&) = delete;

  // false when no GL context could be made (the test should stop).
  bool Ready() const { return m_executor != nullptr; }
  // Sends the device's waiting records (the present of the last frame among
  // them) through the back end, then answers the frame last presented on the
  // game window of the first back-end device that has one; an empty picture
  // when none has been presented.
  static PngImage Screen(HGrDevice device);
  // Screen's pixels inside the w x h rectangle whose bottom-left corner is
  // (x, y) in frame units (one a pixel, y growing upwards from the bottom);
  // an empty picture when the rectangle leaves the screen.
  static PngImage ScreenRect(HGrDevice device, uint32_t x, uint32_t y, uint32_t w, uint32_t h);
  // Compares Screen with the golden picture at `path` (rewritten first when
  // XQ_UPDATE_GOLDEN=1): each channel within 2, at most 0.5% of the pixels
  // beyond that, since llvmpipe's output may drift between Mesa versions.
  static void ExpectGolden(HGrDevice device, const std::string& path);
  // The same for the bottom-left w x h of the screen, each channel within
  // `tolerance`, at most one pixel in 200 beyond it.
  static void ExpectCorner(HGrDevice device, const std::string& path, uint32_t w, uint32_t h, uint32_t tolerance);
  // The same corner reduced `factor` : 1 first (each output pixel the mean
  // of a factor x factor block, so w and h are multiples of it): the golden
  // picture is w / factor x h / factor, and a difference in one pixel's
  // rasterisation counts a factor-squaredth. At most one pixel in `oneIn`
  // may differ beyond the tolerance.
  static void ExpectCornerReduced(HGrDevice device, const std::string& path, uint32_t w, uint32_t h,
                                  uint32_t tolerance, uint32_t factor = 2, uint32_t oneIn = 200);
  // Every pixel of `got` within 2 per channel of want(x, y) (0xRRGGBB, row 0
  // at the top), the golden tolerance; a failure names the worst difference
  // and the first pixel beyond it.
  static void ExpectPixels(const PngImage& got, uint32_t width, uint32_t height,
                           const std::function<uint32_t(uint32_t x, uint32_t y)>& want);
  // GL programs linked since the chain started (the program cache's work).
  uint64_t ProgramLinks() const;

 private:
  void Bind();

  std::unique_ptr<HostGfxExecutor> m_executor;
  using Entry = uint32_t (*)(uint32_t, uint32_t, const void*);
  Entry m_previous = nullptr;
  bool m_kept = false;   // a GL executor that the next chain may take over
  uint32_t m_screenWidth = 0, m_screenHeight = 0;
};
