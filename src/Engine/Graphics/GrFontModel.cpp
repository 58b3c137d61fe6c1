// Text models: one line laid out with the font's pen, clipped to the caller's
// rectangle, rendered in coverage pieces of at most 256 columns that share a
// column, converted into ARGB 4444 pages and placed in the shared glyph
// sheets; the model draws one part of quads per page.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/PropApi.h"
#include "Engine/Graphics/FntInternal.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrGeoInternal.h"
#include "Engine/Graphics/GrMatInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Graphics/GrTexSheetInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// Builds a drawable model from one line of text. GrFontBuildModel measures the line, turns the
// clip rectangle into a window of text pixels, cuts that window into pieces and stacks the pieces
// into pages. Pieces are rendered in ascending order through one shared coverage buffer, with an
// FntCursor carrying the layout from one to the next. A finished page goes to the
// reference-counted glyph cache, which must have been acquired beforehand, and the rectangle it
// returns supplies the texture coordinates of the page's quads.
#define GRTEXT_ASSERT(expr) EDASSERTMSG(expr, "GrFontBuildModel")

namespace {

// The half-texel literals 1/512 and the caps of 256 in FntBandAllocate are tied to this side and
// must change with it.
constexpr uint32_t kSheetSide = 256;
// Five floats per vertex, which is why the vertex count below is v.size() / 5.
constexpr uint32_t kVertexFormat = 257;  // position and one coordinate pair
constexpr uint32_t kTextLayer = 6;
constexpr uint32_t kCombineBlend = 7;
constexpr uint32_t kStageFlags = 0x19A;
constexpr uint32_t kCreatorFlags = 0x3E0;

CIGrGlyphCache* g_cache = nullptr;
uint32_t g_builds = 0;

// Smallest power of two that is at least v and at least 4: 0 gives 4, 47 gives 64.
uint32_t Pow2AtLeast4(uint64_t v) {
  uint32_t p = 4;
  while (p < v) p <<= 1;
  return p;
}

uint32_t Log2(uint32_t v) {
  uint32_t n = 0;
  while (v >>= 1) ++n;
  return n;
}

uint32_t ArgbToFormat(uint32_t format, uint32_t argb) {
  return ImgFormatConvertValue(PixelFormat(format), PIXEL_ARGB8888, argb);
}

// The piece buffer and the visible window (text pixels, rows from the top).
struct FntBand {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> buffer;
  // x1 and y1 are exclusive. All four stay zero when nothing is visible.
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct FntPiece {
  // Half-open range in text pixels. xStart may be -1, the blank column to the left of the text.
  int64_t xStart, xEnd;
  uint32_t width;  // the buffer width of this piece
};

// Where the next piece's layout starts, and the rows the pieces used.
struct FntCursor {
  uint32_t index = 0;
  bool marker = false;  // an underscore marker pending before `index`
  uint32_t penX = 0;
  uint32_t smallestFirstRow = 256;
  uint32_t largestRowCount = 0;
};

// Clamps a window edge computed in floating point into [0, limit].
int32_t GrFontModelEdge(double v, uint32_t limit) {
  // Written as a negated test so that a NaN also becomes 0 and never reaches the cast.
  if (!(v > 0)) return 0;
  return v >= double(limit) ? int32_t(limit) : int32_t(v);
}

// Converts the clip rectangle to text pixels, rounding outwards so that partly covered pixels stay
// in. With W 100, H 20 and size 10 a pixel is 0.5 units, so a clip edge 10 units right of the
// origin gives x0 = 20. Rows count down from the top while y grows upwards, so the lower clip edge
// shortens y1 and the upper one raises y0.
void FntBandInit(FntBand* b, uint32_t W, uint32_t H, float size, const float origin[3], const float clip[4]) {
  b->x0 = b->y0 = b->x1 = b->y1 = 0;
  if (!W || !H || !(size > 0)) return;
  const double widthUnits = double(W) * size / H;
  double x0 = 0, x1 = W, y0 = 0, y1 = H;
  if (clip[0] > origin[0]) x0 = std::floor((double(clip[0]) - origin[0]) * W / widthUnits);
  if (origin[0] + widthUnits > clip[2]) x1 = std::ceil(std::max(0.0, double(clip[2]) - origin[0]) * W / widthUnits);
  if (clip[1] > origin[1]) y1 = H - std::floor((double(clip[1]) - origin[1]) * H / size);
  if (origin[1] + size > clip[3]) y0 = std::floor((double(origin[1]) + size - clip[3]) * H / size);
  const int32_t ix0 = GrFontModelEdge(x0, W), ix1 = GrFontModelEdge(x1, W), iy0 = GrFontModelEdge(y0, H), iy1 = GrFontModelEdge(y1, H);
  if (ix0 >= ix1 || iy0 >= iy1) return;
  b->x0 = ix0;
  b->x1 = ix1;
  b->y0 = iy0;
  b->y1 = iy1;
}

// Adds a blank column on either side and a blank row below for filtering at the quad's edges, up
// to the cap of 256. An empty window still gets a 4 by 4 buffer, and FntBandGetPiece then yields
// one blank piece.
void FntBandAllocate(FntBand* b) {
  b->width = Pow2AtLeast4(std::min<int64_t>(256, int64_t(b->x1) - b->x0 + 2));
  b->height = Pow2AtLeast4(std::min<int64_t>(256, int64_t(b->y1) - b->y0 + 1));
  b->buffer.assign(size_t(b->width) * b->height, 0);
}

bool FntBandGetPiece(const FntBand& b, uint32_t n, FntPiece* p) {
  // Stepping by width - 1 makes neighbours share a column. For a window of 0 to 300 the buffer is
  // 256 wide: piece 0 covers -1 to 255, and piece 1 covers 254 to 301, 47 columns in a buffer
  // width of 64.
  p->xStart = int64_t(b.x0) - 1 + int64_t(n) * (b.width - 1);
  if (p->xStart >= b.x1) return false;
  p->xEnd = p->xStart + b.width;
  p->width = b.width;
  if (p->xEnd > int64_t(b.x1) + 1) {
    p->xEnd = int64_t(b.x1) + 1;
    p->width = Pow2AtLeast4(uint64_t(p->xEnd - p->xStart));
  }
  return true;
}

void FillRow(uint8_t* row, int64_t from, int64_t to) {
  if (to > from) std::memset(row + from, 255, size_t(to - from));
}

// Clears the buffer and draws piece n into it, resuming the layout at the cursor. Pieces must
// therefore be rendered in ascending order with the same cursor. Returns 0 without touching the
// buffer when there is no piece n.
int GrFontRenderPiece(CIGrFont* font, FntBand* b, uint32_t n, const wchar* text, uint32_t length, FntCursor* cur,
                      uint32_t flags) {
  FntPiece piece;
  if (!FntBandGetPiece(*b, n, &piece)) return 0;
  const uint32_t bw = piece.width, bh = b->height;
  uint8_t* buf = b->buffer.data();
  std::memset(buf, 0, size_t(bw) * bh);
  const uint32_t rows = std::min<uint32_t>(uint32_t(b->y1), uint32_t(font->metrics[1]));
  // A line taller than the buffer keeps to the rows the buffer has.
  const int64_t rowEnd = std::min<int64_t>(rows, int64_t(b->y0) + bh);
  const int64_t maxWidth = font->metrics[0];
  FntPen pen;
  FntPenStart(&pen, cur->penX);
  int previousProfiled = 1;
  bool marker = cur->marker;
  bool underlineRecorded = false;
  int64_t underlineColumn = 0, underlineWidth = 0;
  for (uint32_t i = cur->index; i < length && text[i]; ++i) {
    const wchar c = text[i];
    // Kept for the cursor: if the next piece restarts at this character, it must still know that a
    // marker came before it.
    const bool markerBefore = marker;
    bool underlined = false;
    if (flags & GR_TEXT_MNEMONIC) {
      if (c == u'_' && !marker) {
        marker = true;
        continue;
      }
      underlined = marker && c != u'_';  // a doubled underscore is a literal one
      marker = false;
    }
    const GrGlyphEntry* glyph = GrFontFindGlyph(font, c);
    if (font->dirty) GrFontLevelPass(font);
    uint32_t spacing, boldExtra;
    GrFontSpacing(font, flags, &spacing, &boldExtra);
    uint32_t x;
    int profiled;
    // A character without a glyph moves the pen by the space width and counts as profiled for its
    // successor.
    if (!glyph) {
      x = FntPenSkip(&pen, font->desc.spaceWidth);
      profiled = 1;
    } else {
      profiled = int(glyph->profile.profiled);
      x = FntPenPlace(&pen, glyph->profile, profiled && !previousProfiled ? spacing : 0, previousProfiled);
      FntPenAdvance(&pen, glyph->profile, profiled ? spacing : boldExtra);
    }
    // Leaves before the cursor is updated, so the cursor stays on the last character that starts
    // inside this piece.
    if (int64_t(x) >= piece.xEnd) break;
    if (glyph && int64_t(x) + maxWidth > piece.xStart) {
      const uint8_t* data = font->ranges[glyph->range].data.Data();
      // The piece's bounds relative to the glyph's left edge. The left bound is negative when the
      // glyph starts inside the piece.
      const int32_t clip[4] = {int32_t(piece.xStart - x), b->y0, int32_t(piece.xEnd - x), int32_t(rowEnd)};
      FntGlyphDraw(data, glyph->offset, buf, bw, clip);
      if (underlined && !underlineRecorded) {
        underlineRecorded = true;
        underlineColumn = int64_t(x) - piece.xStart;
        underlineWidth = FntGlyphSize(data + glyph->offset).width;
      }
    }
    // The next piece begins by placing this character again, because it may straddle the boundary.
    // A glyph at 250 is cut at column 255 in piece 0, then drawn again in piece 1 from its own
    // column 4, which is text column 254.
    cur->index = i;
    cur->marker = markerBefore;
    cur->penX = x;
    previousProfiled = profiled;
  }
  if (rowEnd > b->y0) {
    // Rows are in buffer terms: the line's last visible row, and the middle one.
    uint8_t* last = buf + size_t(rowEnd - 1 - b->y0) * bw;
    const int64_t columns = piece.xEnd - piece.xStart;
    if (!(flags & GR_TEXT_UNDERLINE)) {
      if (underlineRecorded) {
        // The column is negative when the marked glyph began in the previous piece; the clamps let
        // the underline continue across the boundary.
        FillRow(last, std::max<int64_t>(0, underlineColumn),
                std::min(underlineColumn + underlineWidth, columns));
      }
    } else {
      FillRow(last, 0, std::min<int64_t>(bw, std::max<int64_t>(0, piece.xEnd)));
    }
    if (flags & GR_TEXT_STRIKE) {
      FillRow(buf + size_t((rowEnd - b->y0) / 2) * bw, 0, std::min<int64_t>(bw, std::max<int64_t>(0, piece.xEnd)));
    }
  }
  cur->smallestFirstRow = std::min<uint32_t>(cur->smallestFirstRow, uint32_t(b->y0));
  cur->largestRowCount = std::max(cur->largestRowCount, rows);
  return 1;
}

struct FntPage {
  uint32_t width, height;
  uint32_t firstPiece, pieceCount;
};

}  // namespace

// ---- Glyph page cache ------------------------------------------------------------------

void GrGlyphCacheAcquire() {
  if (!g_cache) g_cache = new CIGrGlyphCache;
  ++g_cache->refs;
}

// The last release destroys the sheets before the cache that lists them; a later acquire starts
// with an empty cache.
void GrGlyphCacheRelease() {
  GRTEXT_ASSERT(g_cache && g_cache->refs);
  if (--g_cache->refs) return;
  for (CIGrTextureSheet* sheet : g_cache->sheets) GrTextureSheetObjectDestroy(sheet);
  delete g_cache;
  g_cache = nullptr;
}

CIGrGlyphCache* GrGlyphCacheGet() { return g_cache; }

// First fit over the existing sheets, adding a new one when none has room. The size limit asserted
// here is what lets the allocation in a fresh sheet be expected to succeed. GrFontBuildModel
// releases the returned texture once its model is built.
CIGrTexture* CIGrGlyphCachePlace(ImgSize size, const void* const* image, PixelFormat format, ImgSize imageSize,
                                 uint32_t levels, uint32_t rect[4]) {
  GRTEXT_ASSERT(g_cache && size.width <= kSheetSide && size.height <= kSheetSide);
  for (CIGrTextureSheet* sheet : g_cache->sheets) {
    if (CIGrTexture* t = GrTextureSheetAllocPixels(sheet, size, image, format, imageSize, levels, rect)) return t;
  }
  CIGrTextureSheet* sheet = GrTextureSheetObjectCreate({kSheetSide, kSheetSide}, PIXEL_ARGB4444, GR_TEX_ONE_LEVEL);
  g_cache->sheets.Add(sheet);
  CIGrTexture* t = GrTextureSheetAllocPixels(sheet, size, image, format, imageSize, levels, rect);
  GRTEXT_ASSERT(t);
  return t;
}

uint32_t GrFontBuildsThisFrame() { return g_builds; }
void GrFontResetBuildCount() { g_builds = 0; }

// ---- Building ----------------------------------------------------------------------------

HGrModel GrFontBuildModel(HGrFont handle, const wchar* text, unsigned length, float size, const float origin[3],
                          const float clip[4], const unsigned char colour[4], unsigned flags) {
  GRTEXT_ASSERT(PropIsInteractive());
  CIGrFont* font = GrFontFromHandle(handle);
  GRTEXT_ASSERT(text && size > 0 && origin && clip && colour);
  ++g_builds;
  FntColorSetConvertProc(ArgbToFormat);

  const uint32_t W = GrFontMeasureLine(font, text, length, 0xFFFFFFFFu, flags, nullptr);
  const uint32_t H = uint32_t(font->metrics[1]);
  FntBand band;
  FntBandInit(&band, W, H, size, origin, clip);
  FntBandAllocate(&band);

  // Pieces and pages.
  uint32_t pieceCount = 0;
  std::vector<FntPiece> pieces;
  // The render loop indexes this list with the same n that GrFontRenderPiece passes to
  // FntBandGetPiece, so both see identical bounds.
  for (FntPiece p; FntBandGetPiece(band, pieceCount, &p); ++pieceCount) pieces.push_back(p);
  const uint32_t ph = band.height;
  // Holds because the band height is a power of two from 4 to 256. A height of 32 puts 8 pieces on
  // a page.
  GRTEXT_ASSERT(kSheetSide % ph == 0);
  const uint32_t perPage = kSheetSide / ph;
  std::vector<FntPage> pages;
  for (uint32_t first = 0; first < pieceCount; first += perPage) {
    FntPage page{kSheetSide, kSheetSide, first, std::min(perPage, pieceCount - first)};
    if (first + perPage >= pieceCount) {  // the last page fits what it holds
      if (page.pieceCount > 1) {
        // The width stays at the full side because pieces before the last one are that wide. Three
        // pieces of height 32 need 96 rows and get 128.
        page.height = Pow2AtLeast4(uint64_t(page.pieceCount) * ph);
      } else {
        // A lone piece gets a page at least as wide as it is high and at most eight times as wide:
        // 256 by 16 becomes 256 by 32.
        page.width = std::max(Pow2AtLeast4(pieces[first].width), ph);
        page.height = ph;
        while (Log2(page.width) > Log2(page.height) + 3) page.height <<= 1;
      }
    }
    pages.push_back(page);
  }

  const uint8_t t[2] = {font->desc.t0, font->desc.t1};
  const uint8_t c[2] = {font->desc.c0, font->desc.c1};
  const uint32_t* table = FntColorGet(PIXEL_ARGB4444, colour, t, c);

  const float scale = size / float(H);
  // Declared outside the page loop, since the quads of the next page continue where the previous
  // page ended.
  float x = std::max(origin[0], clip[0]);
  const float y = std::max(origin[1], clip[1]);
  const float rowsHigh = float(band.y1 - band.y0);

  FntCursor cursor;
  std::vector<CIGrObject*> geosets;
  std::vector<CIGrMaterial*> materials;
  std::vector<CIGrTexture*> textures;
  for (const FntPage& page : pages) {
    ImgLevelTable image = ImgMemAlloc(PIXEL_ARGB4444, {page.width, page.height}, 1, nullptr);
    // Two bytes per pixel. Areas that no piece fills, such as the space beside a narrow last
    // piece, must stay transparent.
    std::memset(image[0], 0, size_t(page.width) * page.height * 2);
    for (uint32_t k = 0; k < page.pieceCount; ++k) {
      const uint32_t n = page.firstPiece + k;
      // The pieces share one buffer, so the coverage has to be converted into the page before the
      // next piece overwrites it.
      GrFontRenderPiece(font, &band, n, text, length, &cursor, flags);
      const uint32_t position[2] = {0, ph * k};
      const uint8_t* coverage[1] = {band.buffer.data()};
      const uint32_t pieceSize[2] = {pieces[n].width, ph};
      FontConvert(image, position, page.width, coverage, pieceSize, 1, flags, table, 2);
    }
    uint32_t placedHeight = page.height;
    if (pieceCount <= 1) {
      // Next multiple of four above the row count, leaving at least one spare row: 13 rows give
      // 16, and 16 give 20. This works for a single piece only, as several are stacked at full
      // band height.
      const int64_t used = (int64_t(cursor.largestRowCount) - int64_t(cursor.smallestFirstRow) + 4) & ~int64_t(3);
      placedHeight = uint32_t(std::clamp<int64_t>(used, 4, page.height));
    }
    uint32_t rect[4];
    CIGrTexture* texture =
        CIGrGlyphCachePlace({page.width, placedHeight}, image, PIXEL_ARGB4444, {page.width, page.height}, 1, rect);
    GrImageFree(image);

    std::vector<float> v;
    std::vector<uint16_t> ix;
    for (uint32_t k = 0; k < page.pieceCount; ++k) {
      const FntPiece& p = pieces[page.firstPiece + k];
      const float columns = float(p.xEnd - p.xStart);
      // The u range runs from the centre of the first column to the centre of the last, which is
      // columns - 1 pixels. Neighbouring quads thus meet at the centre of their shared column.
      const float w = (columns - 1) * scale, top = y + rowsHigh * scale;
      const float py = float(ph * k);
      const float u0 = (0 + rect[0]) / float(kSheetSide) + 1.0f / 512, u1 = (columns + rect[0]) / float(kSheetSide) - 1.0f / 512;
      const float v0 = (py + rect[1]) / float(kSheetSide) + 1.0f / 512;
      // Both v edges are shifted down by half a texel, so the lower edge samples into the spare
      // row beneath the text.
      const float v1 = (py + rowsHigh + rect[1]) / float(kSheetSide) + 1.0f / 512;
      const float quad[20] = {x, top, origin[2], u0, v0, x + w, top, origin[2], u1, v0,
                              x, y,   origin[2], u0, v1, x + w, y,   origin[2], u1, v1};
      v.insert(v.end(), quad, quad + 20);
      // Vertices are top left, top right, bottom left, bottom right. A page holds at most 64
      // pieces, so its 256 vertices fit 16-bit indices.
      const uint16_t t0 = uint16_t(4 * k);
      const uint16_t q[6] = {t0, uint16_t(t0 + 1), uint16_t(t0 + 2), uint16_t(t0 + 2), uint16_t(t0 + 1),
                             uint16_t(t0 + 3)};
      ix.insert(ix.end(), q, q + 6);
      x += w;
    }
    const uint32_t code = kCombineBlend, stageFlags = kStageFlags;
    materials.push_back(
        GrMaterialCreateFromObjects(1, &texture, &code, &stageFlags, nullptr, nullptr, kCreatorFlags, 0));
    geosets.push_back(GrGeosetCreateObject(uint32_t(v.size() / 5), kVertexFormat, v.data(), uint32_t(ix.size()),
                                           ix.data(), 0));
    textures.push_back(texture);
  }

  CIGrModel* model = GrModelNew(uint32_t(pages.size()), geosets.data(), materials.data(), nullptr, nullptr);
  GrModelSetLayerDirect(model, kTextLayer);
  GrModelIdentityTransform(model, 0);
  for (CIGrTexture* texture : textures) texture->Release();
  for (CIGrMaterial* material : materials) material->Release();
  for (CIGrObject* geoset : geosets) geoset->Release();
  HGrModel result = HandleCreate(model, "HGrModel", HandleKey("grmd"));
  model->Release();
  return result;
}
