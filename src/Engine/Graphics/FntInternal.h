#pragma once
// The glyph modules beneath the fonts: the run-length glyph record and its
// reader, drawing and profiling a record, coverage histograms, colour sets,
// the effect converters, and the fonts' own records (ranges, glyph table, pen).
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Image/ImgApi.h"

#include <cstdint>

// ---- Glyph records ---------------------------------------------------------------
// A record is a stream of nibbles, low nibble of a byte first: top offset,
// width - 1, height - 1 (small values), the mode (0, 1 or 15), then runs that
// fill width x height coverage values row by row.
constexpr uint32_t FNT_MODE_LOW = 0;     // two levels, the first run 0
constexpr uint32_t FNT_MODE_LEVELS = 1;  // an index nibble per run
constexpr uint32_t FNT_MODE_HIGH = 15;   // two levels, the first run 255
constexpr uint32_t FNT_SMALL_MAX = 127;  // largest small value
extern const uint8_t g_fntLevels[16];

// The record reader. A checking reader (FntRleOpenChecked) reads outside bytes:
// a fault (a bad mode, a run past the glyph, a record past the data) sets `bad`
// and ends the pixels. A plain reader serves records that passed that check;
// a fault there is a broken invariant.
struct FntRle {
  ByteReader src{static_cast<const uint8_t*>(nullptr), static_cast<const uint8_t*>(nullptr)};
  uint32_t half = 0;  // 1: the current byte's low nibble is read, the high one is next
  uint32_t width = 0, height = 0, top = 0;
  uint32_t pixelsLeft = 0;
  uint32_t runLeft = 0;
  uint8_t value = 0;
  uint32_t mode = 0;
  bool checked = false;
  bool bad = false;
  bool firstRun = true;
};

// Reads the header and the first run header. A plain reader has no end: the
// record was checked when its range was indexed.
void FntRleOpen(FntRle* r, const uint8_t* record);
void FntRleOpenChecked(FntRle* r, const uint8_t* record, const uint8_t* end);
int FntRleRead(FntRle* r, uint8_t* value);
int FntRleReadRun(FntRle* r, uint8_t* value, uint32_t* length);
// n = 0xFFFFFFFF skips every value; 0 when the values ran out before n.
int FntRleSkip(FntRle* r, uint32_t n);
// The record's end so far.
const uint8_t* FntRleCurrent(const FntRle* r);

// The byte length of the checked record at `offset` in [data, data + size), or
// 0 when it is damaged or does not end inside the data.
uint32_t FntGlyphCheck(const uint8_t* data, uint32_t size, uint32_t offset);

struct GrGlyphProfile {
  uint32_t left[4];   // left edge of the ink per band (0xFFFFFFFF: none)
  uint32_t width[4];  // ink width per band, 0 without ink
  uint32_t profiled;
};

struct GrGlyphEntry {
  uint32_t offset;  // of the record in the range's data
  GrGlyphProfile profile;
  uint32_t range;  // index of the owning range in the font
  uint16_t code;   // 0: an empty slot
  uint32_t next;   // index of the next entry of the chain, 0: none
};

struct GrGlyphSize {
  uint32_t width, height;
};

// Fills the entry's offset and range index; the record's byte length.
uint32_t FntGlyphIndex(const uint8_t* data, uint32_t offset, uint32_t range, GrGlyphEntry* entry);
GrGlyphSize FntGlyphSize(const uint8_t* record);
// Clip: glyph columns left and right, line rows top and bottom. `dst` is the
// cell of column `left` on line row `top`; each cell becomes the larger of itself
// and the glyph's coverage.
void FntGlyphDraw(const uint8_t* data, uint32_t offset, uint8_t* dst, uint32_t pitch, const int32_t clip[4]);
// metrics: {maximum glyph width, line height}.
void FntGlyphProfile(const uint8_t* data, GrGlyphEntry* entry, const int32_t metrics[2], uint32_t threshold,
                     int letter);

// ---- Coverage histograms -----------------------------------------------------------
// One histogram for the program, as the fonts' level pass uses it.
void FntHistBuild(const uint8_t* data, const uint8_t* end);
uint32_t FntHistPeak(uint32_t lo, uint32_t hi);
uint32_t FntHistPercentile(uint32_t lo, uint32_t hi, uint32_t percent);
// Test seam: one counter.
uint32_t FntHistCount(uint32_t value);

// ---- Colour sets -------------------------------------------------------------------
// E[256] then T[16][256]: T[k] starts at 256 x (k + 1).
constexpr uint32_t FNT_COLOR_ENTRIES = 17 * 256;
// Converts an ARGB 8888 value to a pixel value of a format.
using FntConvertProc = uint32_t (*)(uint32_t format, uint32_t argb);
// colour: blue, green, red, alpha. t and c: {t0, t1} and {c0, c1}; c0 is not 0.
const uint32_t* FntColorGet(uint32_t format, const uint8_t colour[4], const uint8_t t[2], const uint8_t c[2]);
// 0: ages every set and frees those not asked for in more than 6000 passes; 1: frees all.
void FntColorPurge(int all);
FntConvertProc FntColorSetConvertProc(FntConvertProc proc);  // the previous one
uint32_t FntColorCount();                                     // test seam: sets in the cache

// ---- Converters --------------------------------------------------------------------
// Writes w x h pixels, rows `pitch` pixels apart, from w x h coverage values.
using FntConvProc = void (*)(uint8_t* dst, uint32_t pitch, const uint8_t* coverage, uint32_t w, uint32_t h,
                             const uint32_t* table);
void FontConvert(void* const* pageLevels, const uint32_t position[2], uint32_t pageWidth,
                 const uint8_t* const* coverageLevels, const uint32_t size[2], uint32_t levelCount,
                 uint32_t effects, const uint32_t* table, uint32_t bytesPerPixel);

// ---- Fonts -------------------------------------------------------------------------
enum : uint32_t {
  GR_RANGE_LOADED = 0, GR_RANGE_FAILED = 1, GR_RANGE_NEW = 2, GR_RANGE_RESIDENT = 3, GR_RANGE_PURGED = 4,
};
constexpr uint32_t GR_FONT_PURGE_MS = 300000;
constexpr uint32_t GR_FONT_EFFECTS = 0x7D;

struct GrFontDescription {
  uint32_t flags;
  uint8_t t0, t1, c0, c1;
  uint32_t letterSpacing;
  uint32_t spaceWidth;
  uint8_t profileThreshold;
  uint8_t unused[3];
};

// The glyph table: chains through next indices from each home slot c & mask.
struct FntHash {
  Array<GrGlyphEntry> entries = Array<GrGlyphEntry>(4);
  uint32_t mask = 2047;
};
void FntHashInsert(FntHash* table, const GrGlyphEntry& entry);
GrGlyphEntry* FntHashFind(FntHash* table, uint32_t code);

struct GrFontRange {
  uint32_t state = GR_RANGE_NEW;
  wchar* fileName = nullptr;  // owned
  uint32_t first = 0;
  uint32_t lastUse = 0;
  uint32_t end = 0;
  Array<uint8_t> data;
  FntHash glyphs;
};
// Its members are arrays and plain values: a byte copy moves it.
template <>
struct ArrayRelocatable<FntHash> : std::true_type {};
template <>
struct ArrayRelocatable<GrFontRange> : std::true_type {};

struct CIGrFont : CHandleObject {
  ~CIGrFont() override;
  uint32_t dirty = 1;
  uint32_t serial = 0;
  int32_t recent = -1, previous = -1;  // indices into `ranges`
  int32_t metrics[2] = {};             // maximum glyph width, line height
  GrFontDescription desc = {};
  Array<GrFontRange> ranges = Array<GrFontRange>(4);
};

CIGrFont* GrFontFromHandle(HGrFont font);
// The glyph of a code point, loading its range when needed; null for a space
// or a missing glyph.
GrGlyphEntry* GrFontFindGlyph(CIGrFont* font, uint32_t code);
void GrFontLevelPass(CIGrFont* font);
void GrFontSpacing(const CIGrFont* font, uint32_t flags, uint32_t* spacing, uint32_t* boldExtra);
// The extent of the line, measured until `limit`; the characters that fit.
uint32_t GrFontMeasureLine(CIGrFont* font, const wchar* text, uint32_t length, uint32_t limit, uint32_t flags,
                           uint32_t* fitCount);
void GrFontPurgeFontRanges(CIGrFont* font);
// Copies the records and indexes them from `first` at once (state 3).
void GrFontAddResidentRange(CIGrFont* font, uint32_t first, const uint8_t* data, uint32_t size);
// Test seam: indexes records given in memory as a range [first, end) read from a
// file would be: state 0, or 1 with its log line when they are damaged.
void GrFontTestLoadRange(HGrFont font, uint32_t first, uint32_t end, const uint8_t* data, uint32_t size);
// Test seam: the frame time back to 0.
void GrFontTestReset();

struct FntPen {
  uint32_t p;
  uint32_t e[4];
};
void FntPenStart(FntPen* pen, uint32_t x);
uint32_t FntPenSkip(FntPen* pen, uint32_t w);
uint32_t FntPenPlace(FntPen* pen, const GrGlyphProfile& profile, uint32_t s, int previousProfiled);
uint32_t FntPenAdvance(FntPen* pen, const GrGlyphProfile& profile, uint32_t s);

// The built-in block: records for the 94 code points 33 to 126.
constexpr uint32_t GR_BUILTIN_FIRST = 33;
constexpr uint32_t GR_BUILTIN_COUNT = 94;
constexpr int32_t GR_BUILTIN_MAX_WIDTH = 18;
constexpr int32_t GR_BUILTIN_LINE_HEIGHT = 21;
extern const uint8_t g_grBuiltinGlyphs[];
extern const uint32_t g_grBuiltinGlyphBytes;

// The device's hooks.
void GrFontEndFrameHook(uint32_t deviceId);
void FntColorAgeHook(uint32_t deviceId);
void FntColorFreeAllHook(uint32_t deviceId);

// ---- Glyph page cache and text models ------------------------------------------------
struct CIGrTextureSheet;
struct CIGrTexture;
// The program's glyph sheets (256 x 256, ARGB 4444, one level): made with the
// first font, each font holds a reference, destroyed with the last font.
struct CIGrGlyphCache {
  uint32_t refs = 0;
  Array<CIGrTextureSheet*> sheets = Array<CIGrTextureSheet*>(64);
};
void GrGlyphCacheAcquire();
void GrGlyphCacheRelease();
CIGrGlyphCache* GrGlyphCacheGet();  // null while no font lives
// Places the top-left w x h of a page image in the first sheet with room (a
// new sheet when none has): the rectangle's texture with one reference for
// the caller, and the rectangle.
CIGrTexture* CIGrGlyphCachePlace(ImgSize size, const void* const* image, PixelFormat format, ImgSize imageSize,
                                 uint32_t levels, uint32_t rect[4]);
// Text models built since the last end of frame.
uint32_t GrFontBuildsThisFrame();
void GrFontResetBuildCount();
