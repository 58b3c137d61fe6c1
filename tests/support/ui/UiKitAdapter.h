#pragma once
// The graphics adapter a UI kit start offers (UiKitStartSpec::adapter): the
// recording executor over one adapter described in code, behind the real
// Direct3D 9 back end, so the device layer enumerates its modes, reads its
// ids and capabilities and commits against it.
//
//   auto adapter = std::make_shared<UiKitAdapter>();
//   adapter->desc.modes = {{800, 600, 60, HOST_GFX_FMT_X8R8G8B8}};
//   adapter->failCommits = true;
//   UiKitStartScope start({.adapter = adapter});
//   ... start.Gfx()->ClearFaults();   // the next commit takes
#include "Host/Gfx/HostGfxRecordApi.h"

struct UiKitAdapter {
  // Modes (every format's, in enumeration order), vendor and device ids
  // (desc.id), capabilities (desc.caps), formats, video memory.
  HostGfxAdapterDesc desc = HostGfxDefaultAdapter();
  // Every creation and reset of a device answers `commitResult`, so every
  // commit of the device's options fails, until the test clears the
  // recorder's faults (UiKitStartScope::Gfx()).
  bool failCommits = false;
  HostGfxResult commitResult = HOST_GFX_ERR_NOT_AVAILABLE;
};
