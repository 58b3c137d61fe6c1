#pragma once
// The executor that draws: the device's calls on OpenGL 3.3 core. Without a
// display it draws offscreen (EGL, no window system) and presents into the
// Host/Win window's back buffer, so every frame can be read there.
#include "Host/Gfx/HostGfxRecordApi.h"

#include <memory>
#include <vector>

// A new executor with its own context, current on the calling thread (the
// one drawing thread); null when no context can be made.
std::unique_ptr<HostGfxExecutor> HostGfxGlCreate();

// What the last present sent to the window shown on the display (read from
// its surface after the swap, which Mesa's software swap keeps): rows of
// blue, green, red, top first. false when the executor draws offscreen.
bool HostGfxGlReadShown(HostGfxExecutor* executor, uint32_t width, uint32_t height, std::vector<uint8_t>* bgr);

// The plain upload a benchmark compares the device's uploads with: the bytes
// of one level (laid out as the texture's memory) sent straight to the
// texture's GL object. false for an executor or texture it cannot serve.
bool HostGfxGlUploadDirect(HostGfxExecutor* executor, HostGfxTexture* texture, uint32_t face, uint32_t level,
                           const void* bytes);

// GL programs the executor has linked since it started: a program cache
// that works links once per combination of shaders and states.
uint64_t HostGfxGlProgramLinks(HostGfxExecutor* executor);
