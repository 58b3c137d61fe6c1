// The character client: what the server tells the player's maps and compass:
// the uncovered cells of the current map (a bit grid sent band-coded in
// pieces), the map markers, the waypoint, the map progress sets P1 to P6, the
// location tags, the compass notices and the sounds placed at map points.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Agent/WorldSvcApi.h"

#include <algorithm>

namespace {

// Marker numbers index a table that grows to the number + 1.
constexpr uint32_t kMapMarkerLimit = 65536;
// The grid is coded in bands of this many rows. Because a grid's width is a multiple of 32, each
// band starts and ends on a word boundary, and MapBandWriter relies on that.
constexpr uint32_t kMapBandRows = 16;

// A view of the array with its count in words, not bits. Nothing is copied, so a caller must read
// it before the set next changes.
ChCliBits MapBitsOf(const Array<uint32_t>& a) { return {a.Data(), a.Count()}; }

// Grows a set to hold bit n; the new words are clear.
void MapBitSet(Array<uint32_t>* set, uint32_t n) {
  const uint32_t word = n / 32;
  if (set->Count() <= word) {
    // The old count is taken before the growth so that just the added words are cleared. Bit 70 in
    // an empty set is word 2: the set grows to three zero words, then word 2 becomes 0x40.
    const uint32_t old = set->Count();
    set->GrowToCount(word + 1);
    set->ZeroRange(old, word + 1 - old);
  }
  (*set)[word] |= 1u << (n % 32);
}

// Clears bit n when the set holds it; a last word left 0 drops the trailing zero words.
void MapBitClear(Array<uint32_t>* set, uint32_t n) {
  const uint32_t word = n / 32;
  // A bit past the end already counts as clear, so the set need not grow for it.
  if (word >= set->Count()) return;
  (*set)[word] &= ~(1u << (n % 32));
  // Trimming starts only from the last word. With words {1, 0, 2}, clearing bit 65 empties word 2,
  // and the loop then drops words 2 and 1, leaving a count of 1.
  if (word + 1 != set->Count() || (*set)[word] != 0) return;
  uint32_t count = set->Count();
  while (count > 0 && (*set)[count - 1] == 0) --count;
  set->SetCount(count);
}

bool MapBitTest(const Array<uint32_t>& set, uint32_t n) {
  // The count is tested first, so a map number past the set's end reads as clear and never indexes
  // the array. This is what lets MapBitClear drop trailing zero words.
  return n / 32 < set.Count() && (set[n / 32] >> (n % 32) & 1) != 0;
}

// The length comes in bytes but the set holds whole words: 10 bytes give 2 words, and the odd
// bytes are left out.
void MapBitsReplace(Array<uint32_t>* set, uint32_t bytes, const uint32_t* words) {
  set->SetCount(0);
  set->Append(words, bytes / 4);
}

// Writes runs of one value into a band's bits. A word is stored when its
// last bit is written; the words are clear before the band.
class MapBandWriter {
 public:
  // Begin and end are bit positions in the whole grid, not in the band. Begin must be a multiple
  // of 32, or the first stored word would overwrite bits of the band before it.
  MapBandWriter(uint32_t* words, uint64_t begin, uint64_t end) : words_(words), at_(begin), end_(end) {}
  bool Full() const { return at_ >= end_; }
  void Run(uint64_t length, bool set) {
    // A run that is too long stops at the band's end, so bad lengths can't spill into the next
    // band.
    length = std::min<uint64_t>(length, end_ - at_);
    while (length > 0) {
      const uint32_t bit = uint32_t(at_ % 32);
      // At bit 0 the accumulator is empty, since bit 31 has just flushed it, so whole words can
      // bypass it. A set run of 70 from bit 30 takes bits 30 and 31 singly, then two whole words,
      // then leaves four bits in the accumulator.
      if (bit == 0 && length >= 32) {
        // Whole words at a time.
        const uint64_t n = length / 32;
        // A clear run just moves on, because ChCliGridDecode has zeroed the words beforehand.
        if (set)
          for (uint64_t i = 0; i < n; ++i) words_[at_ / 32 + i] = 0xFFFFFFFFu;
        at_ += n * 32;
        length -= n * 32;
        continue;
      }
      if (set) acc_ |= 1u << bit;
      if (bit == 31) {
        words_[at_ / 32] = acc_;
        acc_ = 0;
      }
      ++at_;
      --length;
    }
  }

 private:
  uint32_t* words_;
  uint64_t at_, end_;
  uint32_t acc_ = 0;
};

// Runs alternate between clear and set, starting with clear. A byte of 255 means the length goes
// on in the next byte. The first run may be empty; later ones are stored less one, as they hold at
// least one cell. The bytes 5, 2, 255, 1 thus mean 5 clear, 3 set and 257 clear cells.
void MapDecodeBand(ByteReader runs, MapBandWriter* out) {
  bool set = false, first = true;
  while (!runs.AtEnd() && !out->Full()) {
    uint64_t length = 0;
    uint32_t b = 255;
    while (b == 255 && runs.U8(&b)) length += b;
    if (!first) length += 1;
    first = false;
    out->Run(length, set);
    set = !set;
  }
}

// Turns the completed download into the current grid. The decoding must come before the buffer is
// freed. Afterwards the received size and the awaited size are both 0, so a further piece is
// logged and ignored until the next ChCliGridBegin.
void MapGridFinish(ChCliContext* c) {
  ChCliGridDownload& g = c->grid;
  ChCliGridDecode(g.bytes.Data(), g.bytes.Count(), g.width, g.height, &c->mapCellBits);
  c->mapCellWidth = g.width;
  c->mapCellHeight = g.height;
  g.bytes.FreeStorage();
  g.received = 0;
}

// Null without a character client or for a number past the table. The entry found may still be an
// empty one, and the pointer holds only until the table grows.
ChCliMarker* MapMarkerAt(uint32_t number) {
  ChCliContext* c = ChCliGetContext();
  return c && number < c->markers.Count() ? &c->markers[number] : nullptr;
}

// The marker's record; 0 (and a zeroed record) for an empty entry.
int MapMarkerInfo(const ChCliMarker& m, uint32_t index, ChCliMarkerInfo* out) {
  // Number 0 marks an empty entry, such as one that ChCliMarkerClear has reset.
  if (m.number == 0) {
    *out = {};
    return 0;
  }
  // Only message 141 writes an entry, with its own index.
  EDASSERTMSG(m.number == index, "ChCliApi.cpp: a marker entry holds another marker's number");
  *out = {m.number, m.point, m.kind, m.valueA, m.valueB, m.name.Get()};
  return 1;
}

}  // namespace

// ---- The map-cell grid -----------------------------------------------------------------

void ChCliGridDecode(const uint8_t* data, uint32_t size, uint32_t width, uint32_t height, Array<uint32_t>* bits) {
  EDASSERTMSG(width % 32 == 0, "ChCliApi.cpp: a grid width that is not a multiple of 32");
  // Widened before the multiplication: two 32-bit sizes could wrap and slip under the cell bound.
  const uint64_t cells = uint64_t{width} * height;
  EDASSERTMSG(cells <= CH_CLI_GRID_CELLS_MAX, "ChCliApi.cpp: a grid above the cell bound");
  const uint32_t words = uint32_t(cells / 32);
  bits->SetCount(0);
  bits->GrowToCount(words);
  bits->ZeroRange(0, words);
  ByteReader in(data, size_t{size});
  // Too short for even one band's length: the grid stays fully covered. An announced size of 0
  // bytes ends here.
  if (in.Left() < 2) return;
  const uint64_t bandBits = uint64_t{width} * kMapBandRows;
  // Only whole bands are read: a height of 40 gives two bands, and rows 32 to 39 stay clear.
  for (uint32_t band = 0; band < height / kMapBandRows; ++band) {
    uint32_t length = 0;
    if (!in.U16(&length)) break;
    // Each band is led by its length in bytes. It is cut to what is left, so a truncated last band
    // is decoded as far as it goes.
    const size_t take = std::min<size_t>(length, in.Left());
    const uint8_t* runs = in.Take(take);
    // For a width of 64 a band is 1024 bits, so band 1 writes bits 1024 to 2047.
    MapBandWriter out(bits->Data(), bandBits * band, bandBits * (band + 1));
    MapDecodeBand(ByteReader(runs, take), &out);
  }
}

void ChCliGridSetRun(uint32_t column, uint32_t row, uint32_t count) {
  ChCliContext* c = ChCliGetContext();
  EDASSERTMSG(c != nullptr, "ChCliApi.cpp: no character client");
  // The order matters: the column is known to be below the width before it is subtracted, and the
  // subtraction avoids a column + count that could wrap.
  EDASSERTMSG(count > 0 && row < c->mapCellHeight && column < c->mapCellWidth && count <= c->mapCellWidth - column,
              "ChCliApi.cpp: a run of cells outside the grid");
  // Cells are numbered row by row. In a width of 64, column 62 of row 2 is cell 190, which is bit
  // 30 of word 5.
  const uint64_t first = uint64_t{row} * c->mapCellWidth + column;
  for (uint64_t k = first; k < first + count; ++k) c->mapCellBits[uint32_t(k / 32)] |= 1u << (k % 32);
}

// {width, height} and the byte size of the coded grid that follows in 138s.
void ChCliGridBegin(const uint32_t* size, uint32_t bytes) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  ChCliGridDownload& g = c->grid;
  // A new announcement drops an unfinished download, even when the new one is then refused. The
  // current grid stays in use until MapGridFinish replaces it.
  g.bytes.FreeStorage();
  g.received = 0;
  const uint32_t width = size[0], height = size[1];
  const uint64_t cells = uint64_t{width} * height;
  if (width % 32 != 0 || cells > CH_CLI_GRID_CELLS_MAX || bytes > CH_CLI_GRID_BYTES_MAX) {
    LogMsg(2, "ChCliGridBegin (width %u, height %u, size %u): not a grid this client takes", width, height, bytes);
    g.width = g.height = 0;
    // Makes ChCliGridData skip the refused grid's pieces silently, so that one log line covers
    // them all.
    g.refused = true;
    return;
  }
  g.refused = false;
  g.width = width;
  g.height = height;
  g.bytes.SetCapacity(bytes, bytes);
  // With no bytes to come, no data message would finish the grid, so it is finished here, with all
  // cells covered.
  if (bytes == 0) MapGridFinish(c);
}

// `count` words of the coded grid, four bytes each, in order.
void ChCliGridData(uint32_t count, const uint32_t* words) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  ChCliGridDownload& g = c->grid;
  if (g.refused) return;
  const uint32_t size = g.bytes.Count();
  if (g.received >= size) {
    LogMsg(2, "ChCliGridData (%u words): no grid data awaited", count);
    return;
  }
  // The pieces come in whole words, but the size need not be a multiple of four: of 3 words for
  // the last 10 bytes, 2 bytes are dropped. The 64-bit product keeps a large count from wrapping.
  const uint32_t n = uint32_t(std::min<uint64_t>(uint64_t{count} * 4, size - g.received));
  MemCopy(g.bytes.Data() + g.received, words, n);
  g.received += n;
  if (g.received == size) MapGridFinish(c);
}

// {column, row}: that cell and the eight around it become uncovered.
void ChCliGridUncover(const uint32_t* cell) {
  ChCliContext* c = ChCliGetContext();
  if (!c || c->mapCellBits.IsEmpty()) return;
  const uint32_t x = cell[0], y = cell[1], w = c->mapCellWidth, h = c->mapCellHeight;
  // Checked here because ChCliGridSetRun asserts on cells outside the grid, while a bad message
  // should only be logged. It also ensures that w - 1 and h - 1 below don't wrap.
  if (x >= w || y >= h) {
    LogMsg(2, "ChCliGridUncover (column %u, row %u): outside the grid", x, y);
    return;
  }
  // The block is cut at the grid's edges. Cell {0, 5} in a width of 64 gives columns 0 to 1 and
  // rows 4 to 6, so three runs of two cells.
  const uint32_t x0 = x > 0 ? x - 1 : 0, x1 = std::min(x + 1, w - 1);
  const uint32_t y0 = y > 0 ? y - 1 : 0, y1 = std::min(y + 1, h - 1);
  for (uint32_t row = y0; row <= y1; ++row) ChCliGridSetRun(x0, row, x1 - x0 + 1);
  GameEvtSend<GameEvtCharMapCellsUncovered>();
}

// ---- Markers and the waypoint ----------------------------------------------------------

void ChCliSetWaypoint(const MsgPoint* point) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  c->waypoint = {point->x, point->y, point->layer, 0};
  GameEvtCharMapPoint rec{point->x, point->y, point->layer, 0};
  GameEvtSend<GameEvtCharWaypointSet>(&rec);
}

void ChCliMarkerSet(uint32_t number, const MsgPoint* point, uint32_t kind, uint32_t valueA, uint32_t valueB,
                    const wchar* name) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  // The table is as long as its highest number, so without this bound a single message could make
  // it huge.
  if (number >= kMapMarkerLimit) {
    LogMsg(2, "ChCliMarkerSet (marker %u): number out of range", number);
    return;
  }
  if (c->markers.Count() <= number) c->markers.GrowToCount(number + 1);
  // Taken after the growth, which may move the entries.
  ChCliMarker& m = c->markers[number];
  m.number = number;
  m.point = {point->x, point->y, point->layer, 0};
  m.kind = kind;
  m.valueA = valueA;
  m.valueB = valueB;
  m.name.Set(name);
  GameEvtSend<GameEvtCharMarkerChanged>(number);
}

void ChCliMarkerClear(uint32_t number) {
  ChCliMarker* m = MapMarkerAt(number);
  // An emptied entry holds number 0, so clearing marker 5 twice sends one event.
  if (!m || m->number != number) return;
  *m = ChCliMarker();
  GameEvtSend<GameEvtCharMarkerChanged>(number);
}

void ChCliMarkerSetKind(uint32_t number, uint32_t kind) {
  ChCliMarker* m = MapMarkerAt(number);
  if (!m) return;
  m->kind = kind;
  GameEvtSend<GameEvtCharMarkerChanged>(number);
}

void ChCliMarkerSetValueB(uint32_t number, uint32_t value) {
  ChCliMarker* m = MapMarkerAt(number);
  if (!m) return;
  m->valueB = value;
  GameEvtSend<GameEvtCharMarkerChanged>(number);
}

// ---- Compass notices -----------------------------------------------------------------------

// `pairs`: two words a pair, each word's halves as the handler split them.
void ChCliCompassNotice(uint32_t first, uint32_t second, uint32_t count, const uint32_t* pairs) {
  GameEvtCharCompassPair out[16];
  // This bound also protects the fixed array above, whatever count the caller passes.
  count = std::min<uint32_t>(count, 16);  // the message's format holds no more
  for (uint32_t i = 0; i < count; ++i) out[i] = {int32_t(pairs[2 * i]), int32_t(pairs[2 * i + 1])};
  GameEvtCharCompassNoticeRec rec{first, second, count, count ? out : nullptr};
  GameEvtSend<GameEvtCharCompassNotice>(&rec);
}

void ChCliCompassNotice2(const uint32_t* halves, uint32_t second) {
  GameEvtCharCompassNotice2Rec rec{int32_t(halves[0]), int32_t(halves[1]), second};
  GameEvtSend<GameEvtCharCompassNotice2>(&rec);
}

// ---- Map progress ---------------------------------------------------------------------------

// Five lists, each its length in bytes (four per word) and its words: P1 to P5.
void ChCliProgressSetAll(uint32_t n1, const uint32_t* w1, uint32_t n2, const uint32_t* w2, uint32_t n3,
                         const uint32_t* w3, uint32_t n4, const uint32_t* w4, uint32_t n5, const uint32_t* w5) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  MapBitsReplace(&c->progressBits[0], n1, w1);
  MapBitsReplace(&c->progressBits[1], n2, w2);
  MapBitsReplace(&c->progressBits[2], n3, w3);
  MapBitsReplace(&c->progressBits[3], n4, w4);
  MapBitsReplace(&c->progressBits[4], n5, w5);
  GameEvtSend<GameEvtCharProgressPairs>();
}

// Flags: bit 2 picks the pair (P3 and P4, else P1 and P2); bits 0 and 1 say
// whether the map is in the pair's first and second set.
void ChCliProgressSetPair(uint32_t map, uint32_t flags) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  // Points at the pair's first set; its second one follows directly in the array. Flags 6 pick P3
  // and P4, take the map out of P3 and put it into P4.
  Array<uint32_t>* pair = &c->progressBits[flags & 4 ? 2 : 0];
  for (uint32_t i = 0; i < 2; ++i) {
    if (flags >> i & 1)
      MapBitSet(&pair[i], map);
    else
      MapBitClear(&pair[i], map);
  }
  GameEvtSend<GameEvtCharProgressPairs>();
}

void ChCliProgressSetP5(uint32_t map, uint32_t value) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  // The map is only ever added here; ChCliProgressSetAll can take it out by replacing the set. The
  // value isn't kept: it reaches listeners through the event alone.
  MapBitSet(&c->progressBits[4], map);
  GameEvtCharMapValueRec rec{map, value};
  GameEvtSend<GameEvtCharProgressP5>(&rec);
}

void ChCliProgressSetP6(uint32_t bytes, const uint32_t* words) {
  // Replaces the set without an event, unlike ChCliProgressMarkP6.
  if (ChCliContext* c = ChCliGetContext()) MapBitsReplace(&c->progressBits6, bytes, words);
}

void ChCliProgressMarkP6(uint32_t map, uint32_t second, uint32_t third) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  MapBitSet(&c->progressBits6, map);
  GameEvtCharValueItem item{4, second, 0, third};
  GameEvtCharValueListRec rec{0, 1, &item};
  GameEvtSend<GameEvtCharProgressP6>(&rec);
}

// ---- Location tags -------------------------------------------------------------------------

void ChCliLocationTagAdd(uint32_t kind, uint32_t a, uint32_t b, uint32_t c3) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  if (c->locationTags.Count() >= CH_CLI_LOCATION_TAGS_MAX) {
    // Logs the first dropped tag of a run only; the delivery clears the flag, so the next overflow
    // is logged again.
    if (!c->locationTagsDropped)
      LogMsg(2, "ChCliLocationTagAdd: more than %u tags before their delivery; the rest are dropped",
             CH_CLI_LOCATION_TAGS_MAX);
    c->locationTagsDropped = true;
    return;
  }
  c->locationTags.Add({kind, a, b, c3});
}

void ChCliLocationTagsDeliver(uint32_t value, const wchar* text) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  const uint32_t count = c->locationTags.Count();
  GameEvtCharLocationTagsRec rec{text, count, count ? c->locationTags.Data() : nullptr, value};
  // The record points into the array, so the event must go out before the storage is freed. It is
  // sent even with no tags, since the text and value still count.
  GameEvtSend<GameEvtCharLocationTags>(&rec);
  c->locationTags.FreeStorage();
  c->locationTagsDropped = false;
}

// ---- Sounds at map points --------------------------------------------------------------------

void ChCliPlayPointSound(const MsgPoint* point, uint32_t fileId) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  if (fileId == 0 || fileId > FILE_ID_MAX) {
    LogMsg(2, "ChCliPlaySoundAt (file %u): not a file id", fileId);
    return;
  }
  // Handles of sounds that have ended are let go here, so that the list
  // holds no more than what plays.
  for (uint32_t i = c->pointSounds.Count(); i-- > 0;) {
    if (SndIsPlaying(c->pointSounds[i])) continue;
    HandleClose(c->pointSounds[i]);
    // Walking from the end keeps the indices still to be visited valid when an entry is deleted.
    c->pointSounds.DeleteAt(i);
  }
  wchar name[FILE_NAME_CHARS];
  FileIdToName(fileId, name);
  // Without the map's own altitude query, the terrain's answers.
  const WorldSvc& svc = WorldSvcGet();
  const float z = svc.MapGetAltitude ? svc.MapGetAltitude(point->x, point->y, 1.0f)
                                     : svc.MapGetTerrainAltitude(point->x, point->y);
  const SndVec3 at{point->x, point->y, z};
  // A sound that could not be created adds nothing. The list owns the handles it holds: each is
  // closed by the loop above or by ChCliPointSoundsClose.
  if (HSound s = SndCreate3d(name, 1, &at, 0.0f)) c->pointSounds.Add(s);
}

void ChCliPointSoundsClose(ChCliContext* c) {
  for (HSound s : c->pointSounds) {
    SndClose(s, 500);
    HandleClose(s);
  }
  // Emptying the list makes a second call harmless, as when the context's destructor runs after a
  // map reset has already closed the sounds.
  c->pointSounds.FreeStorage();
}

// ---- Queries -------------------------------------------------------------------------------

ChCliBits ChCliGetMapCellBits() {
  const ChCliContext* c = ChCliGetContext();
  return c ? MapBitsOf(c->mapCellBits) : ChCliBits{};
}

void ChCliGetMapCellGridSize(uint32_t* width, uint32_t* height) {
  const ChCliContext* c = ChCliGetContext();
  *width = c ? c->mapCellWidth : 0;
  *height = c ? c->mapCellHeight : 0;
}

void ChCliGetWaypoint(AgPos* out) {
  const ChCliContext* c = ChCliGetContext();
  *out = c ? c->waypoint : AgPosUnset();
}

int ChCliGetMarker(uint32_t number, ChCliMarkerInfo* out) {
  const ChCliMarker* m = MapMarkerAt(number);
  if (!m) {
    *out = {};
    return 0;
  }
  return MapMarkerInfo(*m, number, out);
}

// The cursor is the index to look at next, 0 to begin. With markers 2 and 5 the calls return them
// and leave the cursor at 3 and 6; the call after that returns 0.
int ChCliNextMarker(uint32_t* cursor, ChCliMarkerInfo* out) {
  const ChCliContext* c = ChCliGetContext();
  for (uint32_t i = *cursor; c && i < c->markers.Count(); ++i) {
    if (c->markers[i].number == 0) continue;
    *cursor = i + 1;
    return MapMarkerInfo(c->markers[i], i, out);
  }
  if (c) *cursor = c->markers.Count();
  *out = {};
  return 0;
}

uint32_t ChCliTestBitPairA(uint32_t map) {
  const ChCliContext* c = ChCliGetContext();
  if (!c) return 0;
  // The first set of the pair gives 2 and the second gives 1, the reverse of the flags in
  // ChCliProgressSetPair: a map set there with flags 1 is in P1 alone and reads as 2 here.
  return (MapBitTest(c->progressBits[0], map) ? 2 : 0) + (MapBitTest(c->progressBits[1], map) ? 1 : 0);
}

uint32_t ChCliTestBitPairB(uint32_t map) {
  const ChCliContext* c = ChCliGetContext();
  if (!c) return 0;
  return (MapBitTest(c->progressBits[2], map) ? 2 : 0) + (MapBitTest(c->progressBits[3], map) ? 1 : 0);
}

// The letters of these getters don't follow the sets' order: B is P1, A is P3 and C is P4.
ChCliBits ChCliGetBitSetB() { return ChCliGetContext() ? MapBitsOf(ChCliGetContext()->progressBits[0]) : ChCliBits{}; }
ChCliBits ChCliGetProgressBitsP2() {
  return ChCliGetContext() ? MapBitsOf(ChCliGetContext()->progressBits[1]) : ChCliBits{};
}
ChCliBits ChCliGetBitSetA() { return ChCliGetContext() ? MapBitsOf(ChCliGetContext()->progressBits[2]) : ChCliBits{}; }
ChCliBits ChCliGetBitSetC() { return ChCliGetContext() ? MapBitsOf(ChCliGetContext()->progressBits[3]) : ChCliBits{}; }
ChCliBits ChCliGetProgressBitsP5() {
  return ChCliGetContext() ? MapBitsOf(ChCliGetContext()->progressBits[4]) : ChCliBits{};
}
ChCliBits ChCliGetProgressBitsP6() {
  return ChCliGetContext() ? MapBitsOf(ChCliGetContext()->progressBits6) : ChCliBits{};
}
