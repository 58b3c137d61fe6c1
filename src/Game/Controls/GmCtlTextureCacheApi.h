#pragma once
// The UI texture cache: one texture per archive file id, shared by every
// icon control that shows it, its users counted. One cache for the game UI,
// made by its first user and freed by the last.
#include "Engine/Graphics/GrTexApi.h"

#include <cstdint>

// The padded form of the entries made from now on: a blank texture of this
// format and size with the loaded picture at (0, 0).
struct GmCtlTextureCachePad {
  PixelFormat format;
  uint32_t width, height;
};

void GmCtlTextureCacheAcquire();      // one more user; the first makes the cache
void GmCtlTextureCacheReleaseUser();  // one user less; the last clears and frees it
void GmCtlTextureCacheSetPad(const GmCtlTextureCachePad* pad);  // null: no padding
// Finds or makes the entry, one more user; with `out`, a new reference to its texture.
void GmCtlTextureCacheAcquireEntry(uint32_t fileId, HGrTexture* out);
void GmCtlTextureCacheGetTexture(uint32_t fileId, HGrTexture* out);  // a held entry
void GmCtlTextureCacheReleaseEntry(uint32_t fileId);
// Test seam: the users of an entry (0 without one).
uint32_t GmCtlTextureCacheEntryUsers(uint32_t fileId);
