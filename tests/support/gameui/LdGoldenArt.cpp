/*
 * Supplies the inputs of golden pictures and shrinks their output. It generates a small terrain
 * map and plain textures into a memory archive under fixed file ids, and averages a screen down to
 * a square picture.
 */
#include "support/gameui/LdGoldenArt.h"

#include "Archive/DnBloatApi.h"
#include "Engine/Map/MapFileApi.h"
#include "Game/View/LdApi.h"
#include "support/content/ContentMap.h"
#include "support/content/ContentPartTexture.h"
#include "support/content/ContentTerrain.h"
#include "support/content/ContentTrnTex.h"
#include "support/fakes/MemArchive.h"

namespace {

constexpr uint32_t kLdGoldenMapFile = 0x3F0A0, kLdGoldenTerrainFile = 0x3F0A1;
constexpr uint32_t kLdGoldenBandFile = 205453;

}  // namespace

// Averages step x step blocks, counted from the top left; leftover columns and rows are dropped. A
// 300 x 260 screen with side 128 has step 2 and uses 256 x 256 pixels. A screen too narrow or too
// low for side blocks gives an all-black square.
PngImage LdGoldenBoxFiltered(const PngImage& screen, uint32_t side) {
  PngImage out;
  const uint32_t step = side ? screen.width / side : 0;
  out.width = out.height = side;
  out.rgb.resize(size_t(side) * side * 3);
  if (!step || screen.height / step < side) return out;
  for (uint32_t y = 0; y < side; ++y)
    for (uint32_t x = 0; x < side; ++x)
      for (uint32_t c = 0; c < 3; ++c) {
        uint32_t sum = 0;
        for (uint32_t dy = 0; dy < step; ++dy)
          for (uint32_t dx = 0; dx < step; ++dx)
            sum += screen.rgb[(size_t(y * step + dy) * screen.width + x * step + dx) * 3 + c];
        // Adding half the block's pixel count rounds to nearest: with step 2 a sum of 7 gives (7 +
        // 2) / 4 = 2.
        out.rgb[(size_t(y) * side + x) * 3 + c] = uint8_t((sum + step * step / 2) / (step * step));
      }
  return out;
}

// Returns the map's file id, or 0 if the expander refuses the packed bytes.
uint32_t LdGoldenPutRidgeMap(MemArchive* archive) {
  constexpr uint32_t kCells = 64;
  constexpr float kCell = 96, kHalf = kCell * kCells / 2;
  ContentClientMap client;
  client.params.x0 = client.params.y0 = -kHalf;
  client.params.x1 = client.params.y1 = kHalf;
  ContentMapFile file = ContentMapClient(MapDataForm::Stripped, ContentMapArchiveName(kLdGoldenMapFile), client);
  archive->Add(kLdGoldenTerrainFile, 0, ContentTrnTexSourceBytes(ContentTrnTexSource{90, 140, 60, 16}));
  ContentTrnPacked trn;
  trn.chunksX = trn.chunksY = kCells / 32;
  trn.heights.resize(size_t(kCells) * kCells);
  for (uint32_t r = 0; r < kCells; ++r)
    for (uint32_t c = 0; c < kCells; ++c) {
      // Row 0 lies at y = 3072 and rows go down by 96. The height changes sign along a diagonal:
      // in row 0, column 20 has x + y = 1920 and gets 300, column 21 has 2016 and gets -300.
      const float x = -kHalf + float(c) * kCell, y = kHalf - float(r) * kCell;
      trn.heights[size_t(r) * kCells + c] = float(ContentTrnQuantiseHeight(x + y > 2000 ? -300 : 300));
    }
  file.chunks.push_back(ContentMapPackedChunk(MAP_CHUNK_TERRAIN, ContentTrnPackedBytes(trn),
                                              {ContentMapArchiveName(kLdGoldenTerrainFile)}));
  const ContentBytes packed = ContentMapFileBytes(file);
  archive->Add(kLdGoldenMapFile, 0, packed);
  return DnBloatGetExpanders()->MapBloatFile(kLdGoldenMapFile, uint32_t(packed.size()), packed.data())
             ? kLdGoldenMapFile
             : 0;
}

void LdGoldenPutArt(MemArchive* archive, uint32_t artKind) {
  archive->Add(LdArtFileName(artKind), 0,
               ContentPartTexture(PIXEL_ARGB8888, 256, 128, 1, [](uint32_t x, uint32_t y, uint32_t) {
                 // The red corner makes a flipped or mirrored picture look different.
                 if (x < 48 && y < 24) return 0xFFD02020u;
                 return y < 64 ? 0xFF000000u | (0x40 + y) << 8 | (0xC0 + y) : 0xFF207020u;
               }));
  // The band: dark, fading to clear downwards.
  archive->Add(kLdGoldenBandFile, 0, ContentPartTexture(PIXEL_ARGB8888, 8, 32, 1, [](uint32_t, uint32_t y, uint32_t) {
                 // Alpha falls from 224 to 7 over the 32 rows; a texture taller than 33 rows would
                 // wrap below zero.
                 return uint32_t(0xE0 - y * 7) << 24 | 0x101018u;
               }));
}
