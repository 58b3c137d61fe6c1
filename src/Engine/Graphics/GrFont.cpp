// Fonts: ranges of glyph records read lazily from files, the glyph table, the
// two-entry range cache, the level pass that chooses thresholds and profiles,
// the four-band pen, line measuring, purging and the per-frame upkeep.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/PropApi.h"
#include "Base/rtl/StrApi.h"
#include "Base/rtl/TimeApi.h"
#include "Engine/Graphics/FntInternal.h"
#include "Engine/Graphics/GrInternal.h"

#include <algorithm>

// Turns text into widths in whole font pixels. GrFontFindGlyph picks the range that holds a
// character's code and reads its file on first use; a load marks the font dirty, and
// GrFontLevelPass must run before the new glyphs' profiles are used. GrFontMeasureLine keeps that
// order while it moves an FntPen along the line, and GrFontMeasureText scales between the caller's
// size and font pixels. A font sits in g_fonts from NewFont to its destructor, so that
// GrFontPurgeRanges can drop data that has gone unused, judged by the time GrFontEndFrame takes.
#define GRFONT_ASSERT(expr) EDASSERTMSG(expr, "GrFont")

namespace {

constexpr uint32_t kGrFontKey = HandleKey("grfo");
constexpr uint32_t kResidentMask = 2047;
constexpr uint32_t kCodeLimit = 0x10000;  // code points are 16 bits

// The clock for GrFontRange::lastUse. It moves at the end of a frame, so lookups within one frame
// share a stamp.
uint32_t g_frameTime = 0;
uint32_t g_serial = 0;
Array<CIGrFont*> g_fonts;

bool IsLetter(uint32_t c) { return (c >= 65 && c <= 90) || (c >= 97 && c <= 122) || (c >= 192 && c <= 383); }

void ClearCache(CIGrFont* font) {
  font->recent = -1;
  font->previous = -1;
}

// Keeps the limits, the file name and the table mask, which is what LoadRange needs to read the
// range again.
void FreeRangeData(GrFontRange* range) {
  range->data.FreeStorage();
  range->glyphs.entries.FreeStorage();
}

// Checks and indexes the range's data from its first code point; false (the
// table emptied) when a record is damaged or the records outnumber the range.
bool IndexRange(CIGrFont* font, uint32_t index) {
  GrFontRange& range = font->ranges[index];
  const uint8_t* data = range.data.Data();
  const uint32_t size = range.data.Count();
  // Records carry no code point here: the first gets range.first and each later one the next code.
  // A range from 0x41 to 0x44 therefore holds at most three records, and a fourth fails the check
  // below.
  uint32_t code = range.first;
  for (uint32_t offset = 0; offset < size; ++code) {
    const uint32_t length = FntGlyphCheck(data, size, offset);
    if (!length || code >= range.end) {
      range.glyphs.entries.FreeStorage();
      return false;
    }
    GrGlyphEntry entry = {};
    FntGlyphIndex(data, offset, index, &entry);
    entry.code = uint16_t(code);
    FntHashInsert(&range.glyphs, entry);
    offset += length;
  }
  return true;
}

// The failed state is final for file loads, because LoadRange turns such a range away at once.
// That also keeps the message from repeating for every character looked up.
void FailRange(GrFontRange* range) {
  LogMsg(2, "Failed to load font range 0x%x - 0x%x", range->first, range->end);
  FreeRangeData(range);
  range->state = GR_RANGE_FAILED;
}

// Reads the whole file in one call, without polling for readiness. The bytes are copied into the
// range, so the file can be closed before they are indexed.
void LoadRange(CIGrFont* font, uint32_t index) {
  GrFontRange& range = font->ranges[index];
  if (range.state == GR_RANGE_FAILED) return;
  uint32_t error = 0;
  HFile file = FileOpen(range.fileName, FILE_OPEN_READ, &error);
  if (!file) return FailRange(&range);
  uint32_t size = 0;
  const void* bytes = FileLockData(file, &size);
  if (!bytes) {
    HandleClose(file);
    return FailRange(&range);
  }
  range.data.SetCount(0);
  range.data.Append(static_cast<const uint8_t*>(bytes), size);
  FileUnlockData(file, bytes);
  HandleClose(file);
  if (!IndexRange(font, index)) return FailRange(&range);
  range.state = GR_RANGE_LOADED;
  // The new glyphs have no profiles yet and may shift the thresholds, so the level pass has to run
  // again.
  font->dirty = 1;
}

void InitRange(GrFontRange* range, uint32_t first, uint32_t end, const wchar* fileName) {
  GRFONT_ASSERT(first < end && end <= kCodeLimit);
  range->first = first;
  range->end = end;
  range->fileName = StrDupW(fileName);
  // Rounds up to a power of two so that the mask can replace a division: 0x20 to 0x80 asks for 97
  // and gets 128 slots, mask 127. The slots outnumber the codes, so consecutive codes never share
  // a home slot.
  uint32_t span = 1;
  while (span < end - first + 1) span <<= 1;
  range->glyphs.mask = span - 1;
}

void Destroy(CIGrFont* font) {
  // Leaving the list comes first, since GrFontPurgeRanges and its like walk g_fonts and must not
  // meet a dying font.
  for (uint32_t i = 0; i < g_fonts.Count(); ++i) {
    if (g_fonts[i] == font) {
      g_fonts.DeleteAt(i);
      break;
    }
  }
  for (GrFontRange& range : font->ranges) {
    MemFree(range.fileName);
    range.fileName = nullptr;
  }
}

CIGrFont* NewFont(int computeAll, const int metrics[2]) {
  GRFONT_ASSERT(PropIsInteractive());
  GRFONT_ASSERT(metrics && metrics[0] >= 0 && metrics[1] > 0);
  auto* font = new CIGrFont;
  font->serial = g_serial++;
  font->metrics[0] = metrics[0];
  font->metrics[1] = metrics[1];
  GrFontDescription& d = font->desc;
  if (computeAll) {
    d.flags = 0xFFFFFFFFu;
  } else {
    // Fixed thresholds: only the letter spacing and the space width are left for the level pass to
    // derive. With t0 = 0 and t1 = 255 the profile threshold comes out as 127.
    d.flags = 0x30;
    d.t0 = 0;
    d.t1 = d.c0 = d.c1 = 255;
  }
  g_fonts.Add(font);
  GrGlyphCacheAcquire();
  return font;
}

}  // namespace

CIGrFont::~CIGrFont() {
  FntColorPurge(1);
  GrGlyphCacheRelease();
  Destroy(this);
}

// ---- Glyph table -------------------------------------------------------------------

void FntHashInsert(FntHash* table, const GrGlyphEntry& entry) {
  // Code 0 marks an empty home slot, so it cannot be stored as a glyph.
  GRFONT_ASSERT(entry.code != 0);
  Array<GrGlyphEntry>& e = table->entries;
  if (e.Count() == 0) {
    e.GrowToCount(table->mask + 1);
    e.ZeroRange(0, table->mask + 1);
  }
  const uint32_t home = entry.code & table->mask;
  uint32_t next = e[home].next;
  // On a collision the occupant moves to the end of the array and the new entry takes the home
  // slot, linked to it. With mask 2047, code 2080 lands on the slot of 32; if nothing has
  // overflowed before, 32 moves to index 2048. Growth may move the array, so entry pointers don't
  // outlive an insertion.
  if (e[home].code != 0) {
    next = e.Add(e[home]) - 1;  // Add answers the new count
  }
  e[home] = entry;
  e[home].next = next;
}

GrGlyphEntry* FntHashFind(FntHash* table, uint32_t code) {
  if (table->entries.Count() == 0 || code == 0) return nullptr;
  uint32_t at = code & table->mask;
  for (;;) {
    GrGlyphEntry& entry = table->entries[at];
    if (entry.code == code) return &entry;
    // Index 0 is a home slot and never an overflow entry, so 0 can serve as the end of a chain.
    if (entry.next == 0) return nullptr;
    at = entry.next;
  }
}

// ---- Lookup ------------------------------------------------------------------------

CIGrFont* GrFontFromHandle(HGrFont font) {
  GRFONT_ASSERT(font);
  return static_cast<CIGrFont*>(HandleGetObject(font, kGrFontKey));
}

// Null means the character is to be laid out as a space: code 32 itself, a code outside the
// ranges, one without a record, or a range that failed to load. After a call that loaded a range
// the font is dirty, and the entry's profile must wait for GrFontLevelPass.
GrGlyphEntry* GrFontFindGlyph(CIGrFont* font, uint32_t code) {
  if (code == 32) return nullptr;
  auto holds = [&](int32_t i) {
    return i >= 0 && code >= font->ranges[uint32_t(i)].first && code < font->ranges[uint32_t(i)].end;
  };
  int32_t hit = -1;
  if (holds(font->recent)) {
    hit = font->recent;
  } else if (holds(font->previous)) {
    hit = font->previous;
    // Swapping keeps both ranges cached, so text that alternates between two of them does not
    // rescan the list.
    std::swap(font->recent, font->previous);
  } else {
    for (uint32_t i = 0; i < font->ranges.Count(); ++i) {
      if (holds(int32_t(i))) {
        hit = int32_t(i);
        font->previous = font->recent;
        font->recent = hit;
        break;
      }
    }
  }
  if (hit < 0) return nullptr;
  GrFontRange& range = font->ranges[uint32_t(hit)];
  if (range.state != GR_RANGE_LOADED && range.state != GR_RANGE_RESIDENT) {
    LoadRange(font, uint32_t(hit));
    if (range.state != GR_RANGE_LOADED) return nullptr;
  }
  // Stamped on every lookup, including the one that loads, so a fresh range is not purged on an
  // old stamp.
  range.lastUse = g_frameTime;
  return FntHashFind(&range.glyphs, code);
}

// ---- Level pass and spacing ------------------------------------------------------

void GrFontLevelPass(CIGrFont* font) {
  font->dirty = 0;
  GrFontDescription& d = font->desc;
  if (d.flags & 0x0F) {
    // Each derived threshold starts at the far end of its scale: c0 is then lowered by the minimum
    // over the ranges, t1 and c1 are raised by the maximum.
    if (d.flags & 0x04) d.c0 = 255;
    if (d.flags & 0x02) d.t1 = 0;
    if (d.flags & 0x08) d.c1 = 0;
    for (GrFontRange& range : font->ranges) {
      // A range without records (not loaded yet, failed or purged) would pull
      // every threshold to the bottom of its empty histogram.
      if (range.state != GR_RANGE_LOADED && range.state != GR_RANGE_RESIDENT) continue;
      FntHistBuild(range.data.Data(), range.data.Data() + range.data.Count());
      if (d.flags & 0x04) {
        const uint32_t m = FntHistPercentile(1, 254, 50);
        d.c0 = uint8_t(std::min<uint32_t>(d.c0, FntHistPeak(m, 254)));
      }
      // c0 has to be settled first because it splits the histogram: with c0 = 200, t1 is sought in
      // 1 to 199 and c1 in 201 to 255. At the ends of the scale c0 itself is used, so hi stays
      // within a byte.
      const uint32_t lo = d.c0 > 1 ? d.c0 - 1u : d.c0;
      const uint32_t hi = d.c0 < 255 ? d.c0 + 1u : d.c0;
      if (d.flags & 0x01) d.t0 = 0;
      if (d.flags & 0x02) d.t1 = uint8_t(std::max<uint32_t>(d.t1, FntHistPercentile(1, lo, 90)));
      if (d.flags & 0x08) d.c1 = uint8_t(std::max<uint32_t>(d.c1, FntHistPercentile(hi, 255, 95)));
    }
  }
  // The midpoint uses t1 before it is raised to t0; the two lines after it then put each pair in
  // ascending order.
  d.profileThreshold = uint8_t((d.t0 + d.t1) / 2);
  d.t1 = std::max(d.t0, d.t1);
  d.c1 = std::max(d.c0, d.c1);
  for (GrFontRange& range : font->ranges) {
    // Every loaded glyph is profiled again, not just new ones, because the threshold may have
    // moved. Entries with code 0 are empty slots.
    for (GrGlyphEntry& entry : range.glyphs.entries) {
      if (entry.code) {
        FntGlyphProfile(range.data.Data(), &entry, font->metrics, d.profileThreshold, IsLetter(entry.code));
      }
    }
  }
  const uint32_t height = uint32_t(font->metrics[1]);
  // Both divisions round up: a height of 24 gives spacing 1 and space width 6, a height of 25
  // gives 2 and 7.
  if (d.flags & 0x10) d.letterSpacing = (height + 23) / 24;
  if (d.flags & 0x20) d.spaceWidth = (height + 3) / 4;
}

void GrFontSpacing(const CIGrFont* font, uint32_t flags, uint32_t* spacing, uint32_t* boldExtra) {
  const bool bold = flags & GR_TEXT_BOLD;
  *spacing = font->desc.letterSpacing + (bold ? 1 : 0);
  *boldExtra = bold ? 1 : 0;
}

// ---- Pen ---------------------------------------------------------------------------

void FntPenStart(FntPen* pen, uint32_t x) {
  // p is the pen position and e holds the right edge reached so far in each of the four bands.
  pen->p = x;
  for (uint32_t& e : pen->e) e = x;
}

// Starts from the furthest band edge rather than from p, so a following glyph cannot slide into
// the gap. Returns where the gap begins; the pen ends w further on.
uint32_t FntPenSkip(FntPen* pen, uint32_t w) {
  uint32_t p = pen->p;
  for (uint32_t e : pen->e) p = std::max(p, e);
  const uint32_t x = p;
  pen->p = p + w;
  for (uint32_t& e : pen->e) e = pen->p;
  return x;
}

uint32_t FntPenPlace(FntPen* pen, const GrGlyphProfile& profile, uint32_t s, int previousProfiled) {
  // Without a profile on either side there is nothing to fit band by band, so the glyph goes after
  // the common edge.
  if (!profile.profiled && !previousProfiled) {
    pen->p = std::max(pen->p, pen->e[0]) + s;
    return pen->p;
  }
  uint32_t m = 0;
  for (int k = 0; k < 4; ++k) {
    if (!profile.width[k]) continue;
    const uint32_t l = profile.left[k], e = pen->e[k];
    // The band that needs the most room decides. An edge at 40 and ink starting 3 into the glyph
    // allow the pen at 37.
    pen->p = std::max(pen->p, l > e ? e : e - l);
    m = std::max(m, l + profile.width[k]);
  }
  pen->p += s;
  const uint32_t third = m / 3;
  // Limits how far a glyph may tuck under its neighbour, also in bands where it has no ink: with m
  // = 12 no edge may lie more than 4 past the pen. The comparison keeps the unsigned subtraction
  // from wrapping.
  for (uint32_t e : pen->e) {
    if (e >= third) pen->p = std::max(pen->p, e - third);
  }
  return pen->p;
}

uint32_t FntPenAdvance(FntPen* pen, const GrGlyphProfile& profile, uint32_t s) {
  // The pen moves by the spacing alone; the glyph's width goes into the band edges, from which
  // FntPenPlace finds the next position. Pen 10, spacing 1, left 2 and width 7 give pen 11 and
  // edge 20.
  pen->p += s;
  if (profile.profiled) {
    uint32_t result = pen->p;
    for (int k = 0; k < 4; ++k) {
      const uint32_t ink = profile.width[k] ? profile.left[k] + profile.width[k] : 0;
      pen->e[k] = std::max(pen->p + ink, pen->e[k] + s);
      result = std::max(result, pen->e[k]);
    }
    return result;
  }
  const uint32_t r = std::max(pen->p + profile.width[0], pen->e[0] + s);
  for (uint32_t& e : pen->e) e = r;
  return r;
}

// ---- Layout ------------------------------------------------------------------------

uint32_t GrFontMeasureLine(CIGrFont* font, const wchar* text, uint32_t length, uint32_t limit, uint32_t flags,
                           uint32_t* fitCount) {
  if (font->dirty) GrFontLevelPass(font);
  FntPen pen;
  FntPenStart(&pen, 0);
  // The start of a line counts as profiled, so the first glyph gets no extra spacing in front.
  int previousProfiled = 1;
  bool marker = false;
  uint32_t extent = 0, fit = 0;
  for (uint32_t i = 0; i < length && text[i]; ++i) {
    const wchar c = text[i];
    if (flags & GR_TEXT_MNEMONIC) {
      // A single underscore marks the next character and has no width, but it counts as fitted:
      // "_File" fits five characters and measures four. In a pair the second underscore is
      // measured as a glyph.
      if (c == u'_' && !marker) {
        marker = true;
        ++fit;
        continue;
      }
      marker = false;
    }
    // The pointer stays good through the level pass below, which fills in profiles in place.
    const GrGlyphEntry* glyph = GrFontFindGlyph(font, c);
    if (font->dirty) GrFontLevelPass(font);  // the lookup loaded a range: profile it
    uint32_t spacing, boldExtra;
    GrFontSpacing(font, flags, &spacing, &boldExtra);
    uint32_t next;
    int profiled;
    if (!glyph) {
      const uint32_t w = font->desc.spaceWidth;
      next = FntPenSkip(&pen, w) + w;
      profiled = 1;
    } else {
      profiled = int(glyph->profile.profiled);
      // A profiled glyph brings its own spacing through FntPenAdvance, so a gap in front is added
      // only when an unprofiled one precedes it.
      FntPenPlace(&pen, glyph->profile, profiled && !previousProfiled ? spacing : 0, previousProfiled);
      next = FntPenAdvance(&pen, glyph->profile, profiled ? spacing : boldExtra);
    }
    // The character that crosses the limit is left out of both the count and the extent.
    if (next > limit) break;
    extent = next;
    ++fit;
    previousProfiled = profiled;
  }
  if (fitCount) *fitCount = fit;
  return extent;
}

// ---- Entry points ------------------------------------------------------------------

HGrFont GrFontCreate(int computeAll, const int metrics[2]) {
  return HandleCreate(NewFont(computeAll, metrics), "HGrFont", kGrFontKey);
}

HGrFont GrFontCreateEx() {
  const int metrics[2] = {GR_BUILTIN_MAX_WIDTH, GR_BUILTIN_LINE_HEIGHT};
  CIGrFont* font = NewFont(0, metrics);
  GrFontAddResidentRange(font, GR_BUILTIN_FIRST, g_grBuiltinGlyphs, g_grBuiltinGlyphBytes);
  return HandleCreate(font, "HGrFont", kGrFontKey);
}

void GrFontAddRange(HGrFont handle, unsigned first, unsigned end, const wchar* fileName) {
  CIGrFont* font = GrFontFromHandle(handle);
  GRFONT_ASSERT(fileName);
  // Only the name and the limits are recorded; the file is opened when a character of the range is
  // first looked up.
  InitRange(font->ranges.AddNew(), first, end, fileName);
  ClearCache(font);
}

void GrFontAddResidentRange(CIGrFont* font, uint32_t first, const uint8_t* data, uint32_t size) {
  const uint32_t index = font->ranges.Count();
  GrFontRange* range = font->ranges.AddNew();
  range->state = GR_RANGE_RESIDENT;
  range->first = first;
  // A provisional end that lets IndexRange accept the records whatever their number; it shrinks to
  // one past the last code below.
  range->end = kCodeLimit;
  range->fileName = StrDupW(u"");
  range->glyphs.mask = kResidentMask;
  range->data.Append(data, size);
  // Built-in records pass the same check as a file's; failing it is a build fault.
  GRFONT_ASSERT(IndexRange(font, index));
  uint32_t last = first;
  for (const GrGlyphEntry& e : range->glyphs.entries) last = std::max<uint32_t>(last, e.code + 1u);
  range->end = last;
  ClearCache(font);
  font->dirty = 1;
}

void GrFontTestLoadRange(HGrFont handle, uint32_t first, uint32_t end, const uint8_t* data, uint32_t size) {
  CIGrFont* font = GrFontFromHandle(handle);
  const uint32_t index = font->ranges.Count();
  GrFontRange* range = font->ranges.AddNew();
  InitRange(range, first, end, u"");
  ClearCache(font);
  range->data.Append(data, size);
  if (!IndexRange(font, index)) return FailRange(range);
  range->state = GR_RANGE_LOADED;
  font->dirty = 1;
}

void GrFontGetMetrics(int out[2], HGrFont handle) {
  const CIGrFont* font = GrFontFromHandle(handle);
  out[0] = font->metrics[0];
  out[1] = font->metrics[1];
}

void GrFontMeasureText(HGrFont handle, const wchar* text, unsigned length, float maxWidth, float size,
                       unsigned flags, int* fitCount, float* width) {
  CIGrFont* font = GrFontFromHandle(handle);
  GRFONT_ASSERT(text && size > 0 && (fitCount || width));
  const double height = font->metrics[1];
  // Converts the width to font pixels, rounded to nearest: height 24, size 12 and width 100 give
  // 200.5, cut to 200. An extent of 200 scales back to 100.
  const double limit = (height * maxWidth + size * 0.5) / size;
  // A negative or undefined limit fits nothing rather than wrapping around.
  uint32_t pixels = 0xFFFFFFFFu;
  if (!(limit >= 0)) pixels = 0;
  else if (limit <= 4294967295.0) pixels = uint32_t(limit);
  uint32_t fit = 0;
  const uint32_t extent = GrFontMeasureLine(font, text, length, pixels, flags, &fit);
  if (fitCount) *fitCount = int(fit);
  if (width) *width = float(size * double(extent) / height);
}

void GrFontPurgeFontRanges(CIGrFont* font) {
  for (GrFontRange& range : font->ranges) {
    // Resident ranges are passed over, having no file to come back from. The unsigned difference
    // stays right when the millisecond clock wraps.
    if (range.state == GR_RANGE_LOADED && g_frameTime - range.lastUse > GR_FONT_PURGE_MS) {
      FreeRangeData(&range);
      // Unlike a failed range, a purged one is read again at its next lookup.
      range.state = GR_RANGE_PURGED;
    }
  }
}

void GrFontPurgeRanges() {
  for (CIGrFont* font : g_fonts) GrFontPurgeFontRanges(font);
}

void GrFontEndFrame() {
  if (const CIGrGlyphCache* cache = GrGlyphCacheGet()) GrPerfCount(GR_PERF_GLYPH_SHEETS, cache->sheets.Count());
  GrFontResetBuildCount();
  // Taken last, so the next frame's lookups are stamped with this time.
  g_frameTime = TimeGetMs();
}

void GrFontEndFrameHook(uint32_t) { GrFontEndFrame(); }

void GrFontTestReset() { g_frameTime = 0; }
