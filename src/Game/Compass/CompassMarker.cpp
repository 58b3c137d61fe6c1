// The server's map markers on the compass: each marker's icon is copied once
// into a cell of a 128 x 128 sheet of 16 cells, and every frame only the
// quads are rebuilt, one draw per sheet. A marker beyond the range sits on
// the rim; one in an unexplored part of the map stays hidden.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Map/MapApi.h"
#include "Game/Compass/CompassInternal.h"

#include <algorithm>
#include <cmath>

namespace {

// Marker records are looked up by id and kept as slots, one per id. Refresh decides whether a slot
// shows and gives it an icon cell, while RetestAll redoes only the visibility. Update turns the
// visible slots into vertices and stores their screen positions, which AtPoint searches, so a pick
// answers for the last Update. NearWorldPoint needs no Update, as it measures from the live
// record. A slot's cell number alone leads to its sheet and to its place within it.
constexpr float kMarkerCellUnits = 96;    // world units of a terrain cell
constexpr float kMarkerGridCells = 32;    // terrain cells of an explored-grid cell
constexpr uint32_t kMarkerAlwaysShown = 0x1, kMarkerActive = 0x2;
constexpr uint32_t kMarkerCellsPerSheet = 16;
constexpr uint32_t kMarkerSheetSide = 128, kMarkerCellSide = 32;
constexpr uint32_t kMarkerTextureFlags = 112;
constexpr uint32_t kMarkerVertexFormat = 265;
// The layer goes to GrModelSetLayer; the content number is the bit that the paint mask must have
// set before the models are added.
constexpr uint32_t kMarkerLayer = 6, kMarkerContent = 9;
// Slots are indexed directly by id, so this limit also bounds how far one record can grow slots_.
constexpr uint32_t kMarkerIdLimit = 65536;
constexpr float kMarkerPickRadiusSq = 0.002197265625f;  // (3/64)²
constexpr float kMarkerInnerEdge = 0.1015625f, kMarkerOuterEdge = 0.328125f;
constexpr uint32_t kMarkerMapNone = 877;
constexpr uint32_t kMarkerMapRevealFlag = 0x40000;

}  // namespace

// The mission test alone is enough for 1. Otherwise the map needs a mission record with a nonzero
// word 26, the reveal flag and a nonzero instance type. While this answers 1, Visible does not
// consult the explored grid.
uint32_t GmMapHasAreaImage() {
  if (MsCliTestMissionFlag4()) return 1;
  const uint32_t map = MsCliGetMapId();
  if (map >= kMarkerMapNone) return 0;
  const ConstMissionRec* mission = ConstGetMission(map);
  return mission && mission->words[26] && (MsCliGetMapFlags() & kMarkerMapRevealFlag) && MsCliGetInstanceType() != 0
             ? 1
             : 0;
}

// The alpha of a marker at share distance r from the centre (r at most the rim).
uint32_t CompassMarkerAlpha(float r) {
  // Both ramps meet the flat 158 without a jump: the inner one reaches about 158.1 at its edge and
  // the outer one starts from 158.1. At r = 0.05 the inner ramp gives 77.
  if (r > kMarkerOuterEdge) return uint32_t(std::floor((r - kMarkerOuterEdge) * 424.31992f + 158.1f));
  if (r < kMarkerInnerEdge) return uint32_t(std::floor(r * 1556.677f));
  return 158;
}

// cellRect_ has to be filled before the Refresh loop, because Visible adds its first two entries
// to a marker's column and row. With an area image only the last two are set, and Visible then
// returns before reading the others.
CompassMarker::CompassMarker(const CompassRect& rect) : rect_(rect) {
  if (GmMapHasAreaImage()) {
    const MapRect m = MapGetRect();
    cellRect_[2] = int32_t(std::floor((m.x1 - m.x0) / kMarkerCellUnits));
    cellRect_[3] = int32_t(std::floor((m.y1 - m.y0) / kMarkerCellUnits));
  } else if (const uint32_t map = MsCliGetMapId(); map < kMarkerMapNone) {
    if (const ConstMissionRec* mission = ConstGetMission(map)) {
      const uint32_t first = MsCliGetInstanceType() == 0 ? 18 : 22;
      for (uint32_t i = 0; i < 4; ++i) cellRect_[i] = int32_t(mission->words[first + i]);
    }
  }
  uint32_t cursor = 0;
  ChCliMarkerInfo info{};
  while (ChCliNextMarker(&cursor, &info)) Refresh(info.number);
}

CompassMarker::~CompassMarker() {
  for (Sheet& s : sheets_) {
    HandleCloseSafe(s.dynaset);
    HandleCloseSafe(s.model);
    HandleCloseSafe(s.texture);
  }
}

void CompassMarker::AddModels(FrId frame, uint32_t mask) const {
  for (const Sheet& s : sheets_) CompassAddModel(frame, mask, s.model, kMarkerContent);
}

// An inactive marker is hidden whatever else holds. After that, the always-shown flag, an empty
// grid or an area image each settle the answer before any grid lookup.
bool CompassMarker::Visible(uint32_t flags, Vec2 point) const {
  if (!(flags & kMarkerActive)) return false;
  uint32_t width = 0, height = 0;
  ChCliGetMapCellGridSize(&width, &height);
  if ((flags & kMarkerAlwaysShown) || width == 0 || GmMapHasAreaImage()) return true;
  const MapRect m = MapGetRect();
  const float column = (point.x - m.x0) / kMarkerCellUnits + float(cellRect_[0]);
  // Rows count from y1 towards y0, so a larger world y gives a smaller row.
  const float row = (m.y1 - point.y) / kMarkerCellUnits + float(cellRect_[1]);
  const float gx = std::floor(column / kMarkerGridCells), gy = std::floor(row / kMarkerGridCells);
  // The marker's place comes from the server: outside the grid it stays hidden.
  if (!(gx >= 0 && gy >= 0 && gx < float(width) && gy < float(height))) {
    // One message per CompassMarker is enough, since each refresh or retest of the same marker
    // would repeat it.
    if (!loggedOutside_) {
      LogMsg(2, "CompassMarker: a marker at (%g, %g) lies outside the explored-cell grid of %u x %u; hidden",
             double(point.x), double(point.y), width, height);
      const_cast<CompassMarker*>(this)->loggedOutside_ = true;
    }
    return false;
  }
  // Grid cells are numbered row by row. Column 40 and row 70 fall in grid cell (1, 2); with a
  // width of 10 that is bit 21 of word 0. A bit beyond the words supplied counts as unexplored.
  const uint64_t bit = uint64_t(gx) + uint64_t(width) * uint64_t(gy);
  const ChCliBits bits = ChCliGetMapCellBits();
  return bit / 32 < bits.count && bits.words && (bits.words[bit / 32] >> (bit % 32) & 1);
}

void CompassMarker::MakeSheet() {
  Sheet s{};
  s.texture = GrTextureCreateBlank(PIXEL_ARGB8888, ImgSize{kMarkerSheetSide, kMarkerSheetSide}, 0, kMarkerTextureFlags);
  const uint32_t code = 7, stage = 482;
  HGrMaterial material = GrMaterialCreate(1, &s.texture, &code, &stage, nullptr, nullptr, 992, 11);
  s.dynaset = GrDynasetCreate(kMarkerVertexFormat, 0);
  const HandleRec* geometry = s.dynaset;
  s.model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
  // Only the local material handle is closed here. The sheet keeps the texture for later icon
  // copies and the dynaset for each frame's vertices.
  HandleCloseSafe(material);
  GrModelSetLayer(s.model, kMarkerLayer);
  CompassIdentityTransform(s.model);
  sheets_.push_back(std::move(s));
}

void CompassMarker::Refresh(uint32_t id) {
  ChCliMarkerInfo e{};
  if (id == 0 || id >= kMarkerIdLimit || !ChCliGetMarker(id, &e)) return;
  if (slots_.size() <= id) slots_.resize(id + 1, Slot{0, 0, 0, 0, 0, 0});
  Slot& slot = slots_[id];
  // An infinite position keeps a new slot out of AtPoint's reach until Update has placed it.
  if (!slot.id) slot = Slot{id, 0, 0, INFINITY, INFINITY, 0};
  const uint32_t flags = e.valueA;
  slot.visible = Visible(flags, Vec2{e.point.x, e.point.y}) ? 1 : 0;
  // An active marker in unexplored ground still gets its cell and icon, so RetestAll can reveal it
  // later by changing visible alone.
  if (!slot.visible && !(flags & kMarkerActive)) return;
  if (slot.cell) return;
  // Numbers start at 1 because 0 means no cell, which leaves the first cell of the first sheet
  // unused. A slot keeps its number, so later refreshes neither take another cell nor copy the
  // icon again.
  slot.cell = ++cells_;
  const uint32_t sheet = slot.cell / kMarkerCellsPerSheet;
  while (sheets_.size() <= sheet) MakeSheet();
  // The icon's id is the server's: one that names no file leaves the cell blank.
  if (e.valueB == 0 || e.valueB > FILE_ID_MAX) return;
  HGrTexture icon = CompassLoadTexture(e.valueB, kMarkerTextureFlags);
  // Kind 0 keeps the icon's own colours; kinds above 7 share colour 7.
  if (e.kind) {
    const ConstColorRecord* c = ConstGetColor(std::min<uint32_t>(e.kind, 7));
    if (c) GrTextureAdjustColor(icon, c->v[0], c->v[1], c->v[2], c->v[3], c->v[4]);
  }
  // Cell 21 is place 5 of sheet 1, so its icon lands at pixel (32, 32). Update derives the texture
  // coordinates by the same arithmetic, and the two must stay in step.
  const uint32_t n = slot.cell % kMarkerCellsPerSheet;
  GrTextureCopy(sheets_[sheet].texture, ImgPoint{n % 4 * kMarkerCellSide, n / 4 % 4 * kMarkerCellSide}, icon, 0);
  HandleCloseSafe(icon);
}

void CompassMarker::RetestAll() {
  for (Slot& slot : slots_) {
    ChCliMarkerInfo e{};
    if (slot.id && ChCliGetMarker(slot.id, &e)) slot.visible = Visible(e.valueA, Vec2{e.point.x, e.point.y}) ? 1 : 0;
  }
}

void CompassMarker::Update(Vec2 centre, Vec2 dir) {
  // Offsets are shares of the smaller side, so one factor scales both axes. With a side of 256, h
  // is 16 and the quad is 32 across.
  const float s = std::min(rect_.width, rect_.height), h = s * 0.0625f;
  for (Slot& slot : slots_) {
    ChCliMarkerInfo e{};
    if (!slot.id || !slot.visible || !slot.cell || !ChCliGetMarker(slot.id, &e)) continue;
    Vec2 o = CompassOffset(Vec2{e.point.x, e.point.y}, centre);
    float r = std::sqrt(o.x * o.x + o.y * o.y);
    const bool rim = r > kCompassDisc;
    // Scaling both parts by the same ratio keeps the direction while pulling the marker in to the
    // rim.
    if (rim) o = Vec2{o.x * kCompassDisc / r, o.y * kCompassDisc / r}, r = kCompassDisc;
    if (!std::isfinite(r)) continue;
    // The highlight wins over the rim, so a highlighted marker is fully opaque wherever it sits.
    const uint32_t alpha = slot.id == highlighted_ ? 255 : rim ? 191 : CompassMarkerAlpha(r);
    slot.alpha = alpha;
    const uint32_t colour = alpha << 24 | 0xFFFFFF;
    const Vec2 t = CompassTurn(o, dir);
    slot.x = rect_.left + t.x * s;
    slot.y = rect_.base + t.y * s;
    const uint32_t n = slot.cell % kMarkerCellsPerSheet;
    const float u0 = float(n % 4 * kMarkerCellSide) / kMarkerSheetSide, u1 = u0 + float(kMarkerCellSide) / kMarkerSheetSide;
    const float v0 = float(n / 4 % 4 * kMarkerCellSide) / kMarkerSheetSide, v1 = v0 + float(kMarkerCellSide) / kMarkerSheetSide;
    std::vector<Vertex>& out = sheets_[slot.cell / kMarkerCellsPerSheet].vertices;
    out.push_back({slot.x - h, slot.y + h, 0, colour, u0, v0});
    out.push_back({slot.x + h, slot.y + h, 0, colour, u1, v0});
    out.push_back({slot.x - h, slot.y - h, 0, colour, u0, v1});
    out.push_back({slot.x + h, slot.y - h, 0, colour, u1, v1});
  }
  const float reach = std::max(256.0f, std::max(rect_.right, rect_.top) + h);
  for (Sheet& sheet : sheets_) {
    const uint32_t count = uint32_t(sheet.vertices.size());
    // The index list is shared by the sheets and only grows; quad 1 adds 4, 5, 6, 6, 5, 7. A sheet
    // has at most 16 quads, so 16-bit indices suffice.
    for (uint32_t q = uint32_t(indices_.size() / 6); q < count / 4; ++q) {
      const uint16_t b = uint16_t(q * 4);
      for (uint16_t i : {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3)})
        indices_.push_back(i);
    }
    // A sheet without visible markers is still submitted, with zero counts, so that it does not
    // keep the previous frame's quads.
    void* to = GrDynasetLockVertices(sheet.dynaset, count);
    if (count) std::copy(sheet.vertices.begin(), sheet.vertices.end(), static_cast<Vertex*>(to));
    GrDynasetUnlockVertices(sheet.dynaset, Vec3{0, 0, 0}, Vec3{reach, reach, reach});
    GrDynasetSetIndices(sheet.dynaset, count / 4 * 6, indices_.data());
    sheet.vertices.clear();
  }
}

// Distances are shares of the height, so at a height of 256 the pick radius is 12 units. The
// nearest marker wins and a tie keeps the lower id. When nothing is hit the result is 0 and
// position is left untouched.
uint32_t CompassMarker::AtPoint(Vec2 p, Vec2* position) const {
  const float h2 = rect_.height * rect_.height;
  float best = kMarkerPickRadiusSq;
  uint32_t found = 0;
  ChCliMarkerInfo e{};
  for (const Slot& slot : slots_) {
    if (!slot.id || !slot.visible || !ChCliGetMarker(slot.id, &e) || !(h2 > 0)) continue;
    const float dx = p.x - slot.x, dy = p.y - slot.y, d = (dx * dx + dy * dy) / h2;
    if (d < best) best = d, found = slot.id, *position = Vec2{slot.x, slot.y};
  }
  return found;
}

// Unlike AtPoint, a distance exactly on the radius counts, and a tie goes to the higher id.
uint32_t CompassMarker::NearWorldPoint(Vec2 q) const {
  float best = kMarkerPickRadiusSq;
  uint32_t found = 0;
  ChCliMarkerInfo e{};
  for (const Slot& slot : slots_) {
    if (!slot.id || !slot.visible || !ChCliGetMarker(slot.id, &e)) continue;
    const Vec2 d = CompassOffset(q, Vec2{e.point.x, e.point.y});
    const float d2 = d.x * d.x + d.y * d.y;
    if (d2 <= best) best = d2, found = slot.id;
  }
  return found;
}
