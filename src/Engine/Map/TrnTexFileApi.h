#pragma once
// Terrain texture files and the texture set's records, atlas and work image.
//
// A terrain texture is a 256 x 256 DXT3 image (9 levels) whose four 128 x 128
// quadrants share a colour and carry in their alpha the coverage shapes with
// which a texture is drawn over another inside one cell. Its runtime file is
// the image followed by a trailer: a chunked block of type 7 holding the
// 128 x 128 tile of the 16 corner-mask pieces (chunk 1, DDS, blocks piece by
// piece at every level) and the texture's 5-6-5 colour (chunk 2), then the
// words N (the trailer's offset), 0 and "XTTA". Any other file is a source
// and is expanded on first read. Every file is outside input: a bad one
// gives the opaque white substitute "SolidWhite" and a log line.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Image/ImgApi.h"

#include <cstdint>

struct TrnTex;
struct TrnTerrain;

constexpr uint32_t TRN_TEX_FILE_MAGIC = 0x41545458;  // "XTTA"
constexpr uint32_t TRN_TEX_SIZE = 256;
constexpr uint32_t TRN_TEX_LEVELS = 9;
constexpr uint32_t TRN_TEX_TILE_SIZE = 128;
constexpr uint32_t TRN_TEX_TILE_LEVELS = 4;
constexpr uint16_t TRN_TEX_PIECE_ROTATED = 0x8000;
constexpr uint32_t TRN_TEX_NO_LAYER = 0xFFFF0000;

// Pieces of each corner mask (bit n for corner n: 0 upper left, 1 upper
// right, 2 lower left, 3 lower right): quadrant in bits 0-1, 0x8000 for a
// rotation by 180 degrees; -1 for no second piece.
extern const int32_t TrnTexMaskPieces[16][2];

struct TrnTexFile {
  Array<wchar> name;               // zero-terminated
  ImgLevelTable tile = nullptr;    // 128 x 128 DXT3, 4 levels, piece-major
  ImgLevelTable full = nullptr;    // 256 x 256 DXT3, 9 levels, until the atlas takes it
  float atlasU = 0, atlasV = 0;
  uint16_t colour = 0xFFFF;
  TrnTexFile* next = nullptr;      // record table chain
  virtual ~TrnTexFile();
};

// Expands a source file into the runtime form (appended to an empty `out`);
// false, `out` emptied, when the source is not a 256 x 256 DXT3 image.
bool TrnTexFileLoad(uint32_t size, const void* data, Array<uint8_t>* out);
// Fills the record from the open file (expanding a source, and writing it
// back when the file was opened `writable`); false when the record now
// holds the substitute.
bool TrnTexFileRead(TrnTexFile* record, HandleRec* file, bool writable);
// Names the record and reads it; a failure is logged at level 2.
void TrnTexFileInit(TrnTexFile* record, const wchar* name, HandleRec* file, bool writable);
void TrnTexFileInitSolid(TrnTexFile* record);
// The substitute's images and colour, replacing the record's.
void TrnTexFileMakeSolid(TrnTexFile* record);
// The download layer's expander of terrain texture files: 1 when `output`
// holds the runtime form; a refused source is logged.
int MapBloatTerrainTexture(uint32_t count, const void* data, Array<uint8_t>* output);

// Tile helpers, shared with the tests: the 180-degree rotation of one DXT3
// block, and the tile's blocks from row order into piece-major order.
void TrnTexRotateBlock(const uint8_t in[16], uint8_t out[16]);
void TrnTexTileToPieceMajor(ImgLevelTable tile);
// The 5-6-5 colour of a DXT3 block's first texel.
uint16_t TrnTexBlockColour(const uint8_t block[16]);

// ---- Atlas ------------------------------------------------------------------------

struct TrnTexAtlas {
  HGrTexture texture = nullptr;  // DXT3, (columns x 256) x (rows x 256), 6 levels
  float nextU = 0, nextV = 0;
  uint32_t nextColumn = 0, nextRow = 0;
  float emptyU = 0, emptyV = 0;
  uint32_t columns = 0, rows = 0;
  float slotU = 0, slotV = 0;
  float texelU = 0, texelV = 0;
  float emptyCentreU = 0, emptyCentreV = 0;
  float extentU = 0, extentV = 0;
  float quadrant[4][2] = {};
};

// n < 64 textures; slot 0 holds the empty texture.
void TrnTexAtlasReset(TrnTexAtlas* atlas, uint32_t n);
void TrnTexAtlasAdd(TrnTexAtlas* atlas, TrnTexFile* record);
void TrnTexAtlasRelease(TrnTexAtlas* atlas);

// A DXT3 image of `levels` levels with every block `block`.
ImgLevelTable TrnTexFilledImage(uint32_t size, uint32_t levels, const uint8_t block[16]);

// ---- The set's records --------------------------------------------------------------

constexpr uint32_t TRN_TEX_TABLE_BUCKETS = 64;

// What a chunk's material is made from besides the chunk's own textures
// (objects, not handles: a kept material holds them, so none is reused for
// another while it is kept). Equal keys make equal materials.
struct TrnTexMaterialKey {
  const void* atlas = nullptr;    // near: the atlas texture
  const void* cube = nullptr;     // the cube texture a shining chunk reflects; null: no shine
  const void* shine = nullptr;    // with a cube: the shine texture
  const void* overlay = nullptr;  // mode 1: the overlay
  uint32_t mode = 0, variant = 0, detail = 0, sampler = 0, features = 0;
  bool operator==(const TrnTexMaterialKey&) const = default;
};

// The renderer objects of one chunk texture build, each an own handle. One
// that no chunk draws any more (only this holds its material) is a spare: the
// next build of its sizes rewrites its textures and, with an equal key, keeps
// its material, so moving over the map makes no new ones.
struct TrnTexKept {
  HandleRec* light = nullptr;
  HandleRec* colour = nullptr;  // far only
  HandleRec* material = nullptr;
  uint32_t lightSide = 0, colourSide = 0;  // colour side 0: near
  TrnTexMaterialKey key;
};

struct TrnTexSet {
  TrnTexFile* table[TRN_TEX_TABLE_BUCKETS] = {};  // owns every record, by StrHashIW of the name
  Array<TrnTexFile*> list;                        // texture index -> record
  TrnTexAtlas atlas;
  ImgLevelTable colourImage = nullptr;            // far chunk's DXT1 image while its task runs
  ImgLevelTable colourWork[4] = {};               // by level: the images of ended tasks, for the next
  Array<TrnTexKept> kept;                         // every build whose objects are alive
  uint32_t colourImagesMade = 0;                  // for the tests' allocation counts
  uint32_t nearFinished = 0, farFinished = 0;      // stage 5 builds with renderer objects, likewise
  uint32_t buildsMade = 0;                        // of them, those that made new objects, likewise
  // By size (near, then far levels 0-3): the builds made at its first, as
  // many as chunks can draw it at once (0: none yet); that many spares are
  // kept whatever their pixel memory.
  uint32_t primed[5] = {};
};

// Replaces the texture list, atlas and colour list from double-zero-
// terminated names (null: none); names already in the table keep their
// record. Positions the terrain's tables count beyond the names get the
// substitute.
void TrnTexLoadFiles(TrnTex* tex, const wchar* names);
TrnTexFile* TrnTexSetFind(const TrnTexSet* set, const wchar* name);
void TrnTexSetDestroy(TrnTexSet* set);
// Closes every kept build's handles (TrnTexMaterial.cpp).
void TrnTexKeptRelease(TrnTexSet* set);
// Kept builds, and of them the spares.
uint32_t TrnTexKeptCount(const TrnTexSet* set, uint32_t* spares);
// The set of the texture set (made on first use).
TrnTexSet* TrnTexGetSet(TrnTex* tex);

// ---- Layers -----------------------------------------------------------------------

// The (u, v) of layer code `layer` at the four corners A, B, C, D of a cell.
void TrnTexLayerCoords(const TrnTexSet* set, uint32_t layer, float out[4][2]);
// A cell's base texture, its variation (one random value is drawn whatever
// the variant) and the groups of equal priority above the base, each with
// its corner mask and first texture.
struct TrnTexCell {
  uint32_t base, variation, groups;
  uint32_t groupMask[3], groupTexture[3];
};
void TrnTexCellGroups(TrnTex* tex, const TrnTerrain* terrain, const uint8_t corners[4], uint8_t order,
                      uint32_t variant, TrnTexCell* cell);
void TrnTexLogExtraLayers(const TrnTerrain* terrain);
// The layer codes of a near cell (unused ones TRN_TEX_NO_LAYER); draws one
// random value.
void TrnTexNearLayers(TrnTex* tex, const TrnTerrain* terrain, const uint8_t corners[4], uint8_t order,
                      uint32_t variant, uint32_t layers[3]);
// Blends one far cell at level d (< 4) into `out` (DXT1 blocks, `stride`
// bytes a block row); draws one random value.
void TrnTexBlendLoCell(TrnTex* tex, const TrnTerrain* terrain, const uint8_t corners[4], uint8_t order,
                       uint32_t variant, uint32_t d, uint8_t* out, size_t stride);
