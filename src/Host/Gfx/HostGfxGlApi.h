#pragma once
// The executor that draws: the device's calls on OpenGL 3.3 core. Without a
// display it draws offscreen (EGL, no window system) and presents into the
// Host/Win window's back buffer, so every frame can be read there.
#include "Host/Gfx/HostGfxRecordApi.h"

#include <memory>

// A new executor with its own context, current on the calling thread (the
// one drawing thread); null when no context can be made.
std::unique_ptr<HostGfxExecutor> HostGfxGlCreate();

// The plain upload a benchmark compares the device's uploads with: the bytes
// of one level (laid out as the texture's memory) sent straight to the
// texture's GL object. false for an executor or texture it cannot serve.
bool HostGfxGlUploadDirect(HostGfxExecutor* executor, HostGfxTexture* texture, uint32_t face, uint32_t level,
                           const void* bytes);
