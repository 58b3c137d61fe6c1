// Terrain texture files: expansion of a source image into the runtime form,
// reading a file into a record (a bad one gives the white substitute), and
// the texture set's record table and texture list.
#include "Archive/DnBloatApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/RiffApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "Engine/Map/TrnTexFileApi.h"

#include <cstdio>
#include <cstring>
#include <string>

// Turns 256 x 256 DXT3 textures into a runtime form and manages the records made from them. That
// form is the image with rebuilt mips, a RIFF block with the piece tile and average colour, and a
// 12-byte trailer that locates the block. TrnTexLoadFiles finds or creates a record for each name,
// and TrnTexFileRead fills it, expanding a source file first. The full image then moves into the
// atlas for near chunks, while the tile stays in the record for far ones. Records live in the
// set's hash table across lists, until TrnTexSetDestroy.
const int32_t TrnTexMaskPieces[16][2] = {
    {0x8000, 0}, {0x8003, -1}, {1, -1},      {0x8000, -1}, {0x8001, -1}, {2, -1},      {0x8001, 1}, {2, 1},
    {3, -1},     {0x8003, 3},  {0x8002, -1}, {0x8000, 3},  {0, -1},      {0, 0x8003},  {0, 1},      {0x8002, 2},
};

namespace {
constexpr uint32_t kRiffType = 7;
constexpr uint32_t kChunkTile = 1;
constexpr uint32_t kChunkColour = 2;
constexpr uint32_t kTrailerBytes = 12;
constexpr uint32_t kFullBytes = 256 * 256;  // level 0 of a 256 x 256 DXT3 image
// Full alpha, first colour 0xFFFF and all indices 0, so every texel is opaque white.
constexpr uint8_t kSolidBlock[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
const wchar kSolidName[] = u"SolidWhite";

void FreeImages(TrnTexFile* r) {
  GrImageFree(r->tile);
  GrImageFree(r->full);
  r->tile = r->full = nullptr;
}

void SetName(TrnTexFile* r, const wchar* name) {
  r->name.SetCount(0);
  r->name.Append(name, uint32_t(StrLenW(name)));
  r->name.Add(0);
}

// The name for log lines: an archive id as "%#08x", else the name.
std::string LogName(const wchar* name) {
  if (const uint32_t id = FileNameGetId(name)) {
    char text[16];
    std::snprintf(text, sizeof text, "%#08x", id);
    return text;
  }
  return StrUtf16ToUtf8(name);
}

// Swaps the two 4-bit alphas of a byte: 0x3A becomes 0xA3.
uint8_t SwapNibbles(uint8_t b) { return uint8_t(b << 4 | b >> 4); }
// Reverses the four 2-bit colour indices of one block row: 0x1B becomes 0xE4.
uint8_t ReverseFields(uint8_t b) {
  return uint8_t((b & 3) << 6 | (b & 0x0C) << 2 | (b & 0x30) >> 2 | (b & 0xC0) >> 6);
}

// Level 2 (64 x 64) with each 32 x 32 quadrant rotated by 180 degrees in
// place, with its mips.
ImgLevelTable RotatedQuadrants(const uint8_t* level2) {
  ImgLevelTable out = GrImageAlloc(PIXEL_DXT3, {64, 64}, 0, nullptr);
  auto* dst = static_cast<uint8_t*>(out[0]);
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      // Bit 3 selects the quadrant and stays, while the low three bits are mirrored: block column
      // 9 goes to 14. TrnTexRotateBlock turns the texels inside the block, and both steps are
      // needed for a true rotation.
      const uint32_t ry = (y & 8) | (7 - (y & 7)), rx = (x & 8) | (7 - (x & 7));
      TrnTexRotateBlock(level2 + 16 * (16 * y + x), dst + 16 * (16 * ry + rx));
    }
  GrImageBuildMips(out, nullptr, PIXEL_DXT3, {64, 64}, 1, 0, 1.0f);
  return out;
}

// Composes a 128 x 128 tile of 4 x 4 pieces, one for each corner mask, so that far cells find any
// mask ready made.
ImgLevelTable BuildTile(ImgLevelTable image) {
  ImgLevelTable rotated = RotatedQuadrants(static_cast<const uint8_t*>(image[2]));
  ImgLevelTable tile = GrImageAlloc(PIXEL_DXT3, {TRN_TEX_TILE_SIZE, TRN_TEX_TILE_SIZE}, TRN_TEX_TILE_LEVELS, nullptr);
  for (uint32_t m = 0; m < 16; ++m)
    for (uint32_t k = 0; k < 2; ++k) {
      // Unrotated quadrants 0 to 3 cover the masks 12, 2, 5 and 8, and rotated ones 3, 4, 10 and
      // 1. Other masks combine two: mask 6 is quadrant 1 rotated plus quadrant 1 as it is, placed
      // at (64, 32) in the tile.
      const int32_t code = TrnTexMaskPieces[m][k];
      if (code < 0) continue;
      // Skipping two levels makes the 64 x 64 level the first, which matches the rotated image.
      const void* const* src = (code & TRN_TEX_PIECE_ROTATED) ? rotated : image + 2;
      const uint32_t sx = (code & 1) * 32, sy = ((code >> 1) & 1) * 32;
      // The first piece is copied plainly, which fills the new memory, and the second is blended
      // over it.
      GrImageBltRect(tile, nullptr, PIXEL_DXT3, {(m % 4) * 32, (m / 4) * 32}, {TRN_TEX_TILE_SIZE, TRN_TEX_TILE_SIZE},
                     src, nullptr, PIXEL_DXT3, {sx, sy, sx + 32, sy + 32}, {64, 64}, TRN_TEX_TILE_LEVELS,
                     k ? uint32_t(GR_BLT_BLEND) : 0u);
    }
  GrImageFree(rotated);
  // Comes last, because the copies above need the normal row order of blocks.
  TrnTexTileToPieceMajor(tile);
  return tile;
}

bool IsRuntimeForm(uint32_t size, const uint8_t* data) {
  // The trailer is three little-endian words: offset of the RIFF block, zero, magic. The size is
  // tested first so that the reads stay inside the data.
  return size >= kTrailerBytes && ByteGetU32(data + size - 4) == TRN_TEX_FILE_MAGIC &&
         ByteGetU32(data + size - 8) == 0;
}

// Whether the image's header declares a DXT3 image of the side, asked
// before anything is decoded: a file cannot make the readers allocate more.
bool Declares(uint32_t size, const void* data, uint32_t side) {
  PixelFormat format{};
  ImgSize dims{};
  return GrImageLoad(size, data, nullptr, nullptr, &format, &dims, nullptr) && format == PIXEL_DXT3 &&
         dims.width == side && dims.height == side;
}

// Decodes an image that must be DXT3 of the given side with at least
// `levels` levels; null otherwise.
ImgLevelTable LoadExact(uint32_t size, const void* data, uint32_t side, uint32_t levels) {
  // The cheap header check comes before decoding, and the decoded result is checked again along
  // with its level count. The caller owns the returned image.
  if (!Declares(size, data, side)) return nullptr;
  ImgLevelTable mem = nullptr;
  PixelFormat format{};
  ImgSize dims{};
  uint32_t have = 0;
  if (!GrImageLoad(size, data, &mem, nullptr, &format, &dims, &have)) return nullptr;
  if (format == PIXEL_DXT3 && dims.width == side && dims.height == side && have >= levels) return mem;
  GrImageFree(mem);
  return nullptr;
}

// The runtime form's tile, full image and colour into the record.
bool ReadRuntime(TrnTexFile* r, uint32_t size, const uint8_t* data) {
  // Needs at least the 12 trailer bytes, which IsRuntimeForm checks for files and the expansion
  // appends itself.
  const uint32_t offset = ByteGetU32(data + size - kTrailerBytes);
  // Keeps the block length below from wrapping around.
  if (offset > size - kTrailerBytes) return false;
  // The block is read in place, so data must stay valid until the handle is closed.
  HRiff riff = RiffOpen(RIFF_MODE_CALLER_BLOCK, size - kTrailerBytes - offset, data + offset);
  if (!riff) return false;
  bool ok = false;
  uint32_t length = 0;
  const auto* tile = static_cast<const uint8_t*>(RiffFindChunk(riff, kChunkTile, &length));
  ImgLevelTable tileMem = nullptr, fullMem = nullptr;
  uint16_t colour = 0;
  if (tile) tileMem = LoadExact(length, tile, TRN_TEX_TILE_SIZE, TRN_TEX_TILE_LEVELS);
  if (tile) RiffReleaseChunk(riff, kChunkTile);
  const auto* c = static_cast<const uint8_t*>(RiffFindChunk(riff, kChunkColour, &length));
  if (c) {
    const bool two = length == 2;
    if (two) colour = uint16_t(ByteGetU16(c));
    RiffReleaseChunk(riff, kChunkColour);
    // The full image is the first offset bytes. It is decoded last, once the tile and a colour of
    // exactly two bytes are there.
    if (two && tileMem) fullMem = LoadExact(offset, data, TRN_TEX_SIZE, TRN_TEX_LEVELS);
  }
  HandleClose(riff);
  // The record changes only when both images are ready, so a failed read leaves its old contents
  // alone.
  if (tileMem && fullMem) {
    FreeImages(r);
    r->tile = tileMem;
    r->full = fullMem;
    r->colour = colour;
    ok = true;
  } else {
    GrImageFree(tileMem);
    GrImageFree(fullMem);
  }
  return ok;
}
}  // namespace

// ---- Blocks --------------------------------------------------------------------------

void TrnTexRotateBlock(const uint8_t in[16], uint8_t out[16]) {
  // Reversing the byte order and the fields within each byte turns the 16 texels by 180 degrees;
  // the two colours stay as they are. The local copy lets in and out be the same block.
  uint8_t r[16];
  for (uint32_t i = 0; i < 8; ++i) r[i] = SwapNibbles(in[7 - i]);
  std::memcpy(r + 8, in + 8, 4);
  for (uint32_t i = 0; i < 4; ++i) r[12 + i] = ReverseFields(in[15 - i]);
  std::memcpy(out, r, 16);
}

// Reorders each level from rows across the whole tile to piece after piece, as PieceBlocks
// expects. At level 0, piece 6 starts at block 272 of the row order and moves to block 384.
void TrnTexTileToPieceMajor(ImgLevelTable tile) {
  uint8_t scratch[32 * 32 * 16];
  for (uint32_t l = 0; l < TRN_TEX_TILE_LEVELS; ++l) {
    const uint32_t row = 32u >> l, piece = 8u >> l;
    auto* level = static_cast<uint8_t*>(tile[l]);
    uint8_t* out = scratch;
    for (uint32_t m = 0; m < 16; ++m)
      for (uint32_t y = 0; y < piece; ++y)
        for (uint32_t x = 0; x < piece; ++x, out += 16)
          std::memcpy(out, level + 16 * ((m / 4 * piece + y) * row + m % 4 * piece + x), 16);
    std::memcpy(level, scratch, size_t(out - scratch));
  }
}

// Decodes the first texel of a block to 565. TrnTexFileLoad passes the 1 x 1 mip, so the result is
// the texture's average colour.
uint16_t TrnTexBlockColour(const uint8_t block[16]) {
  const uint32_t c0 = ByteGetU16(block + 8), c1 = ByteGetU16(block + 10);
  auto expand = [](uint32_t c, uint32_t ch[3]) {
    const uint32_t r5 = c >> 11, g6 = (c >> 5) & 63, b5 = c & 31;
    // Widens 5 and 6 bits to 8 so that the top value is full: 31 gives 255. The last step of the
    // function goes back with rounding, 255 to 31.
    ch[0] = r5 * 8 + r5 / 4;
    ch[1] = g6 * 4 + g6 / 16;
    ch[2] = b5 * 8 + b5 / 4;
  };
  uint32_t a[3], b[3], pick[3];
  expand(c0, a);
  expand(c1, b);
  const uint32_t index = block[12] & 3;
  for (uint32_t k = 0; k < 3; ++k) {
    // DXT3 colour blocks use four colours whatever the order of the two endpoints, so there is no
    // three-colour case.
    const uint32_t palette[4] = {a[k], b[k], (2 * a[k] + b[k] + 1) / 3, (a[k] + 2 * b[k] + 1) / 3};
    pick[k] = palette[index];
  }
  const uint32_t r5 = (pick[0] - pick[0] / 32 + 4) / 8, g6 = (pick[1] - pick[1] / 64 + 2) / 4,
                 b5 = (pick[2] - pick[2] / 32 + 4) / 8;
  return uint16_t(r5 << 11 | g6 << 5 | b5);
}

// ---- Expansion ---------------------------------------------------------------------

bool TrnTexFileLoad(uint32_t size, const void* data, Array<uint8_t>* out) {
  // Emptied first and again on failure, so out holds a complete runtime form or nothing.
  out->SetCount(0);
  ImgLevelTable decoded = nullptr;
  PixelFormat format{};
  ImgSize dims{};
  uint32_t levels = 0;
  if (!size || !data || !Declares(size, data, TRN_TEX_SIZE) ||
      !GrImageLoad(size, data, &decoded, nullptr, &format, &dims, &levels))
    return false;
  if (format != PIXEL_DXT3 || dims.width != TRN_TEX_SIZE || dims.height != TRN_TEX_SIZE) {
    GrImageFree(decoded);
    return false;
  }
  ImgLevelTable image = GrImageAlloc(PIXEL_DXT3, {TRN_TEX_SIZE, TRN_TEX_SIZE}, TRN_TEX_LEVELS, nullptr);
  // Just level 0 of the source is used; the mips are built anew, so a source without any will do.
  std::memcpy(image[0], decoded[0], kFullBytes);
  GrImageFree(decoded);
  GrImageBuildMips(image, nullptr, PIXEL_DXT3, {TRN_TEX_SIZE, TRN_TEX_SIZE}, 1, 0, 1.0f);
  bool ok = GrImageSave(out, u"attx", image, nullptr, PIXEL_DXT3, {TRN_TEX_SIZE, TRN_TEX_SIZE}, TRN_TEX_LEVELS) != 0;
  // The length so far is where the RIFF block will start, and it becomes the offset in the
  // trailer.
  const uint32_t n = out->Count();
  if (ok) {
    ImgLevelTable tile = BuildTile(image);
    HRiff riff = RiffCreate(kRiffType);
    ok = GrImageSave(RiffBeginChunk(riff, kChunkTile), u"dds", tile, nullptr, PIXEL_DXT3,
                     {TRN_TEX_TILE_SIZE, TRN_TEX_TILE_SIZE}, TRN_TEX_TILE_LEVELS) != 0;
    RiffCommitChunk(riff, kChunkTile);
    const uint16_t colour = TrnTexBlockColour(static_cast<const uint8_t*>(image[TRN_TEX_LEVELS - 1]));
    Array<uint8_t>* c = RiffBeginChunk(riff, kChunkColour);
    c->Add(uint8_t(colour));
    c->Add(uint8_t(colour >> 8));
    RiffCommitChunk(riff, kChunkColour);
    RiffSerialize(riff, out);
    HandleClose(riff);
    GrImageFree(tile);
    // Written low byte first, in the order that IsRuntimeForm and ReadRuntime expect.
    const uint32_t trailer[3] = {n, 0, TRN_TEX_FILE_MAGIC};
    for (const uint32_t w : trailer)
      for (uint32_t b = 0; b < 4; ++b) out->Add(uint8_t(w >> (8 * b)));
  }
  GrImageFree(image);
  if (!ok) out->SetCount(0);
  return ok;
}

// Returns 1 with the expanded bytes in output, or 0 with output empty.
int MapBloatTerrainTexture(uint32_t count, const void* data, Array<uint8_t>* output) {
  if (TrnTexFileLoad(count, data, output)) return 1;
  LogMsg(2, "Terrain texture download is not a 256 x 256 DXT3 image; kept as it came.");
  return 0;
}

namespace {
// Exists for its side effect: initialising it registers the function with the expanders before
// main runs.
[[maybe_unused]] const bool s_trnTexFileExpander = (DnBloatGetExpanders()->MapBloatTerrainTexture = MapBloatTerrainTexture, true);
}  // namespace

// ---- Records ------------------------------------------------------------------------

TrnTexFile::~TrnTexFile() { FreeImages(this); }

// Frees the old images first, so a filled record may be passed. One block repeated everywhere
// looks the same in row and piece order, so the tile needs no reordering.
void TrnTexFileMakeSolid(TrnTexFile* r) {
  FreeImages(r);
  r->tile = TrnTexFilledImage(TRN_TEX_TILE_SIZE, TRN_TEX_TILE_LEVELS, kSolidBlock);
  r->full = TrnTexFilledImage(TRN_TEX_SIZE, TRN_TEX_LEVELS, kSolidBlock);
  r->colour = 0xFFFF;
}

// Leaves the record with usable images in each case and returns false when they are the white
// substitute. A null file goes straight to it.
bool TrnTexFileRead(TrnTexFile* r, HandleRec* file, bool writable) {
  if (file) {
    uint32_t size = 0;
    const auto* data = static_cast<const uint8_t*>(FileLockData(file, &size));
    // A file with the runtime trailer but bad contents is not tried as a source image; it ends in
    // the substitute.
    if (data && IsRuntimeForm(size, data)) {
      const bool ok = ReadRuntime(r, size, data);
      // Unlocked after the read, since ReadRuntime works directly on the locked bytes.
      FileUnlockData(file, data);
      if (ok) return true;
    } else if (data) {
      LogMsg(1, "Bloating terrain texture: '%s'", LogName(r->name.Data()).c_str());
      Array<uint8_t> expanded;
      const bool made = TrnTexFileLoad(size, data, &expanded);
      // The expanded bytes are a copy of their own, so the lock can end before the file is
      // written.
      FileUnlockData(file, data);
      // The expanded bytes serve this read whether or not they could be
      // written back; a file that stays a source is expanded again next time.
      if (made) {
        if (!writable)
          LogMsg(1, "Terrain texture '%s' is read-only; expanded again on every load.",
                 LogName(r->name.Data()).c_str());
        else
          FileWrite(file, expanded.Data(), expanded.Count());
        if (ReadRuntime(r, expanded.Count(), expanded.Data())) return true;
      }
    }
  }
  TrnTexFileMakeSolid(r);
  return false;
}

void TrnTexFileInit(TrnTexFile* r, const wchar* name, HandleRec* file, bool writable) {
  // The name is set before reading because the log lines in TrnTexFileRead use it.
  SetName(r, name);
  if (!TrnTexFileRead(r, file, writable))
    LogMsg(2, "Terrain texture '%s' failed to load.Solid texture substituted.", LogName(name).c_str());
}

void TrnTexFileInitSolid(TrnTexFile* r) {
  SetName(r, kSolidName);
  TrnTexFileMakeSolid(r);
}

// ---- Texture set ---------------------------------------------------------------------

TrnTexSet* TrnTexGetSet(TrnTex* tex) {
  // Made on first use. TrnTexAbandon and TrnTexSetDestroy therefore accept a missing set.
  if (!tex->set) tex->set = new TrnTexSet();
  return tex->set;
}

TrnTexFile* TrnTexSetFind(const TrnTexSet* set, const wchar* name) {
  // Has to hash just as Enter does, or records would be looked for in the wrong bucket.
  for (TrnTexFile* r = set->table[StrHashIW(name) % TRN_TEX_TABLE_BUCKETS]; r; r = r->next)
    if (StrCmpIW(r->name.Data(), name) == 0) return r;
  return nullptr;
}

namespace {
void Enter(TrnTexSet* set, TrnTexFile* r) {
  // A reference to the bucket head, so the assignment below changes the table. There is no test
  // for duplicates: callers search with TrnTexSetFind first.
  TrnTexFile*& head = set->table[StrHashIW(r->name.Data()) % TRN_TEX_TABLE_BUCKETS];
  r->next = head;
  head = r;
}

// Opens for reading, then for reading and writing when that works too.
HandleRec* OpenTexture(const wchar* name, bool* writable) {
  uint32_t error = 0;
  *writable = false;
  HandleRec* file = FileOpen(name, FILE_OPEN_READ, &error);
  if (!file) return nullptr;
  if (HandleRec* rw = FileOpen(name, FILE_OPEN_READ | FILE_OPEN_WRITE, &error)) {
    // The caller gets one handle to close: the read handle is given up once the writable one is
    // open.
    HandleClose(file);
    *writable = true;
    return rw;
  }
  return file;
}

// A record of an earlier list gave its full image to that list's atlas.
void Reload(TrnTexFile* r) {
  // A full image still in place means no atlas has taken it, and nothing needs reading.
  if (r->full) return;
  // The white record has no file behind it, so it is filled again instead of opened.
  if (StrCmpIW(r->name.Data(), kSolidName) == 0) {
    TrnTexFileMakeSolid(r);
    return;
  }
  bool writable = false;
  HandleRec* file = OpenTexture(r->name.Data(), &writable);
  // Also reads the tile and colour again, so a file that failed earlier gets another chance.
  if (!TrnTexFileRead(r, file, writable))
    LogMsg(2, "Terrain texture '%s' failed to load.Solid texture substituted.", LogName(r->name.Data()).c_str());
  if (file) HandleClose(file);
}

TrnTexFile* SolidRecord(TrnTexSet* set) {
  // One white record serves every slot without a name. TrnTexAtlasAdd empties it each time, and
  // Reload fills it again for the next.
  TrnTexFile* r = TrnTexSetFind(set, kSolidName);
  if (r) {
    Reload(r);
    return r;
  }
  r = new TrnTexFile();
  TrnTexFileInitSolid(r);
  Enter(set, r);
  return r;
}
}  // namespace

void TrnTexLoadFiles(TrnTex* tex, const wchar* names) {
  TrnTexSet* set = TrnTexGetSet(tex);
  uint32_t n = 0;
  if (names)
    for (const wchar* p = names; *p; p += StrLenW(p) + 1) ++n;
  // Texture indices must fit the terrain's tables.
  EDASSERTMSG(n <= TRN_TEXTURE_MAX, "TrnTexFile");
  // Texture indices reach as far as the terrain's per-texture tables.
  uint32_t total = n;
  // With 3 names and a table of 5 entries total is 5, so two white slots follow the named ones.
  if (tex->terrain && tex->terrain->map.byteTable.Count() > total)
    total = tex->terrain->map.byteTable.Count() < TRN_TEXTURE_MAX ? tex->terrain->map.byteTable.Count() : TRN_TEXTURE_MAX;
  // The list does not own its records; those of earlier lists stay in the table and are found
  // again by name.
  set->list.SetCount(0);
  tex->colours.SetCount(0);
  // The empty list still draws: one "SolidWhite" entry, no colours.
  const uint32_t slots = total ? total : 1;
  // The atlas is sized for the final count before the first texture is added, and the old one is
  // released here.
  TrnTexAtlasReset(&set->atlas, slots);
  const wchar* name = names;
  for (uint32_t i = 0; i < n; ++i, name += StrLenW(name) + 1) {
    TrnTexFile* r = TrnTexSetFind(set, name);
    if (r) {
      // Needed before TrnTexAtlasAdd, which requires a full image. It also covers a name that
      // appears twice in one list.
      Reload(r);
    } else {
      bool writable = false;
      HandleRec* file = OpenTexture(name, &writable);
      r = new TrnTexFile();
      TrnTexFileInit(r, name, file, writable);
      if (file) HandleClose(file);
      Enter(set, r);
    }
    // List, atlas and colours grow in step, so position i in the list is the texture index used by
    // the map.
    set->list.Add(r);
    TrnTexAtlasAdd(&set->atlas, r);
    tex->colours.Add(r->colour);
  }
  if (total > n && total > 1) LogMsg(2, "Terrain uses %u textures but names %u; solid textures substituted.", total, n);
  for (uint32_t i = n; i < slots; ++i) {
    TrnTexFile* r = SolidRecord(set);
    set->list.Add(r);
    TrnTexAtlasAdd(&set->atlas, r);
    // Without names the colour list stays empty, even if the table asks for several slots.
    if (n) tex->colours.Add(r->colour);
  }
}

void TrnTexSetDestroy(TrnTexSet* set) {
  if (!set) return;
  GrImageFree(set->colourImage);
  for (ImgLevelTable& work : set->colourWork) GrImageFree(work);
  // The kept textures and the atlas go while the set that holds them still exists.
  TrnTexKeptRelease(set);
  TrnTexAtlasRelease(&set->atlas);
  // Records are deleted through the table, where each was entered once; the list may hold the same
  // one several times.
  for (TrnTexFile*& head : set->table)
    while (head) {
      TrnTexFile* r = head;
      // The next pointer is read before the record is deleted.
      head = r->next;
      delete r;
    }
  delete set;
}
