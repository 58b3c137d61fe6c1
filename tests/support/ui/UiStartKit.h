#pragma once
// The fixture of the UI start's tests: the UI kit with its framework stopped
// (the start brings the framework up itself, with fonts and styles of its
// own), the preferences at their defaults, and a graphics adapter of the
// test's for the start (UiKitAdapter.h):
//   Begin        the adapter's modes (no ids: no warning, as on Linux) and
//                the start's switches;
//   FailCommits  the next commits of the device's options fail;
//   CloseAsked   whether the event context was asked to close (once per
//                context: the close ends its queue).
// Contexts run without their mission client here: its language changes would
// write its cache into the kit's read-only archive. Every test ends with
// UiStop, as the shutdown handler calls it.
#include "Host/Gfx/HostGfxRecordApi.h"
#include "support/ui/UiKit.h"
#include "support/ui/UiKitCore.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class PrDefaultsScope;

inline constexpr HostGfxMode UiStartMode32(uint32_t w, uint32_t h, uint32_t refresh) {
  return {w, h, refresh, HOST_GFX_FMT_X8R8G8B8};
}
inline constexpr HostGfxMode UiStartMode16(uint32_t w, uint32_t h, uint32_t refresh) {
  return {w, h, refresh, HOST_GFX_FMT_R5G6B5};
}

// Its code is in fixture/UiStartKit.cpp (XqUiFixture).
class UiStartKit : public UiKit {
 protected:
  UiStartKit();
  ~UiStartKit() override;
  void SetUp() override;
  void TearDown() override;

  void Begin(std::vector<HostGfxMode> modes, UiKitStartSpec spec = {});
  void FailCommits(uint32_t count);
  static bool CloseAsked();
  bool LogSays(const std::string& text);
  // Width, height and refresh of the device's full-screen mode.
  static std::array<uint32_t, 3> FullScreenMode(HGrDevice d);
  // The faults' target: the device's creation and reset.
  static bool IsCreation(const HostGfxCall& c) { return c.op == HostGfxOp::CreateDevice || c.op == HostGfxOp::Reset; }

  std::unique_ptr<UiKitStartScope> start;

 private:
  std::unique_ptr<PrDefaultsScope> m_prefs;
  uint32_t m_triesPerCommit = 0;
};
