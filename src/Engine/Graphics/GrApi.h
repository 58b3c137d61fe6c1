#pragma once
// The renderer's handle API: graphics devices, performance counters and graphs;
// matrices, transform stacks, bounds and culling come with GrTransApi.h.
// Every device operation takes an HGrDevice; a null handle means the current
// device (the first one created, or the one made current). Broken caller
// contracts (a null handle without a current device, out-of-range numbers,
// operations that must run outside a scene called inside one) are fatal.
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/GrTransApi.h"

#include <cstdint>

using HGrDevice = HandleRec*;     // access key "grdv"
using HGrPerfGraph = HandleRec*;  // access key "grpg"

// ---- Devices ---------------------------------------------------------------------
// Back-end kinds: 0 chooses (once per program), 1 Direct3D 9, 2 the stub.
// Null when the back end refuses the device. Interactive context only.
HGrDevice GrDeviceCreate(uint32_t backEndKind, uint32_t deviceIndex, HGrDevice parent);
// The first kind (2, then 1) whose query answers a usable device; 1 when none
// does. Chosen once per program.
uint32_t GrDeviceSelectBackEnd();
void GrDeviceSetCurrent(HGrDevice device);
int GrDeviceExists();
uint32_t GrDeviceGetBackEndKind();  // the chosen kind, 0 until chosen
// Straight to the back end of a kind (0: the chosen one), no device needed;
// 1 when it answers 0. Outputs are zeroed first; any may be null.
int GrDeviceQueryBackEnd(uint32_t kind, uint32_t deviceIndex, uint32_t nameLength, wchar* name,
                         uint32_t* features, uint32_t* videoMemory);
// One display mode of a device; every output is required.
int GrDeviceEnumerate(uint32_t kind, uint32_t deviceIndex, uint32_t modeIndex, uint32_t* width, uint32_t* height,
                      uint32_t* bits, uint32_t* refresh);

// Options 0-25 in modes 0 (full screen), 1 (hidden), 2 (windowed); 23 and 24
// are not used and refused. Reading outside a frame sends pending changes
// first, so values the back end writes back are current.
void GrDeviceSetOption(HGrDevice device, uint32_t mode, uint32_t option, uint32_t value);
uint32_t GrDeviceGetOption(HGrDevice device, uint32_t option);
uint32_t GrDeviceGetModeOption(HGrDevice device, uint32_t mode, uint32_t option);
void GrDeviceSetMode(HGrDevice device, uint32_t mode);
uint32_t GrDeviceGetMode(HGrDevice device);  // 3 while none is set
// Sends the pending-change mask; 1 when the back end applied it (the mask is
// then cleared), 0 when it failed (the mask stays for the next attempt).
int GrDeviceSendChanges(HGrDevice device);
int GrDeviceCommitOptions(HGrDevice device);  // outside a scene

void GrDeviceBeginScene(HGrDevice device);
int GrDeviceEndScene(HGrDevice device);  // the flush result
// Ends the frame: present record, end of scene, per-frame upkeep.
void GrDevicePresent(HGrDevice device);
// Flags: 1 colour, 2 depth, 4 stencil.
void GrDeviceClear(HGrDevice device, uint32_t flags, const uint32_t* argb);

void GrDeviceSetFog(HGrDevice device, const uint32_t* argb, float start, float end);
void GrDeviceSetFadeRange(HGrDevice device, float start, float end);
uint32_t GrDevicePushFog(HGrDevice device);  // the new depth
void GrDevicePopFog(HGrDevice device);       // the base entry cannot be popped
// Fractions of the target, y upward from its bottom edge: 0 <= x0 <= x1 <= 1, 0 <= y0 <= y1 <= 1.
void GrDeviceSetViewport(HGrDevice device, float x0, float y0, float x1, float y1);
void GrDeviceSetPlanes(HGrDevice device, uint32_t count, const float* planes);  // four floats each
void GrDeviceSetVector(HGrDevice device, uint32_t index, const float value[4]);
void GrDeviceSetTitle(HGrDevice device, const wchar* title);
void GrDeviceDisableFeatures(HGrDevice device, uint32_t mask);  // some bit of 0xC08000
// Operations 0-6: off, on, close the candidate list, select, select and page, cancel, complete.
void GrDeviceImeControl(HGrDevice device, uint32_t operation, uint32_t value1, uint32_t value2);
// Views 0-5: 1 shows the back end's performance overlay; 2 and 3 clear the
// colour buffer to dark blue at every clear; 2 to 5 light unlit parts.
void GrDeviceSetDebugView(HGrDevice device, uint32_t view);
uint32_t GrDeviceGetDebugView(HGrDevice device);

// Executed at once.
void* GrDeviceGetWindow(HGrDevice device);  // outside a scene
// Reads the back buffer into `pixels` (width x height of `size`, not a block
// format); the flush result.
int GrDeviceCapture(HGrDevice device, uint32_t pixelFormat, const uint32_t size[2], void* pixels);
void GrDeviceReset(HGrDevice device);
// Rises with every reset of the back end's device: owners of render targets
// re-create them when it changed since they last looked.
uint32_t GrDeviceGetResetCount(HGrDevice device);

// Frame-time smoothing over the program: hitches of 0.25 s or more pass through.
float GrDeviceSmoothFrameTime(float seconds);

// The frame framework's start-up: keeps the device for the interactive
// context's life and commits its options (the back end then creates its
// Direct3D device); a failure is fatal.
void EvtGrAttach(HGrDevice device);

// ---- Fonts -----------------------------------------------------------------------
// A font is a set of glyph ranges read from files of glyph records on first use.
// Interactive context only; a bad handle, null text or a size of 0 or less is fatal.
using HGrFont = HandleRec*;  // access key 'grfo'; close with HandleClose
// Layout flags of measuring and building.
enum : uint32_t {
  GR_TEXT_BOLD = 0x01, GR_TEXT_MNEMONIC = 0x02, GR_TEXT_INVERT = 0x04, GR_TEXT_OUTLINE = 0x08,
  GR_TEXT_SHADOW_DOWN = 0x10, GR_TEXT_SHADOW_UP = 0x20, GR_TEXT_GLOW = 0x40, GR_TEXT_STRIKE = 0x80,
  GR_TEXT_UNDERLINE = 0x100,
};
// metrics: maximum glyph width and line height, in text pixels. computeAll: the
// level pass chooses every threshold; else the fixed ones of the built-in font.
HGrFont GrFontCreate(int computeAll, const int metrics[2]);
// The built-in font: code points 33 to 126, resident.
HGrFont GrFontCreateEx();
// Adds the code points [first, end) of a range file (a path or an archive file
// name), read on first use.
void GrFontAddRange(HGrFont font, unsigned first, unsigned end, const wchar* fileName);
void GrFontGetMetrics(int out[2], HGrFont font);
// Measures the text set at `size` up to `maxWidth` (both the caller's units):
// the characters that fit and the width; at least one output is given.
void GrFontMeasureText(HGrFont font, const wchar* text, unsigned length, float maxWidth, float size,
                       unsigned flags, int* fitCount, float* width);
// Drops the glyph data of ranges unused for 300 seconds (reloaded on use).
void GrFontPurgeRanges();
// The device's per-frame upkeep: takes the frame time.
void GrFontEndFrame();

// ---- Performance counters --------------------------------------------------------
enum : uint32_t {
  GR_PERF_GLYPH_SHEETS = 3,  // the glyph sheets, every frame
  GR_PERF_FRAMES = 4,  // 1 per frame
};
// Query kinds.
enum : uint32_t {
  GR_PERF_AVERAGE = 0,     // per frame over the last second (0 before a frame ended in it)
  GR_PERF_CURRENT = 1,     // so far in the current frame
  GR_PERF_LAST_FRAME = 2,  // in the last frame
  GR_PERF_LAST_SECOND = 3, // total over the last second: counter 4 of this kind is the frame rate
  GR_PERF_TOTAL = 4,       // running total at the last frame end
};
// The back end's additions: counters 2, 6, 7, 14, 15, 16 and 17 only.
void GrPerfAdd(uint32_t index, uint32_t value);
// (GR_PERF_FRAMES, GR_PERF_LAST_SECOND) counts the frames of the last second:
// a frame rate, not a frame time.
uint32_t GrPerfGetCounter(uint32_t index, uint32_t kind);

// ---- Performance graphs ----------------------------------------------------------
// Series of float samples shown by the back end's overlay; at most 32 toggles,
// all on at creation. Close with HandleClose.
HGrPerfGraph GrPerfGraphCreate(const wchar* title, uint32_t seriesCount, const wchar* const* seriesNames,
                               const uint32_t* seriesColors, const float range[2], uint32_t toggleCount,
                               const wchar* const* toggleLabels);
// One sample per series, handed to the current device's back end.
void GrPerfGraphAddSample(HGrPerfGraph graph, const float* values);
