#pragma once
// The compass's layers and the geometry they share. Positions on the compass
// are frame units from the frame's lower-left corner (y up); the layer record
// gives the square's left edge, its lower edge ("base") and its side.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Map/MapParamsApi.h"
#include "Game/Compass/CompassApi.h"

#include <cstdint>
#include <vector>

// The square the layers draw in. `base` is the square's lower edge in frame
// units; the layers add it to their heights.
// The vertex every compass layer writes to its dynamic sets.
struct CompassVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

struct CompassRect {
  float left, base, right, top;
  float width, height;
};

constexpr float kCompassDisc = 0.40625f;                   // disc radius as a share of the side
constexpr float kCompassDiscSq = 0.1650390625f;            // its square
constexpr float kCompassRange = 4500.0f;                   // world units to the rim
constexpr float kCompassScale = kCompassDisc / kCompassRange;  // world to share of the side

// The layer record of a frame of w x h: the square of side min(w, h / 1.1)
// at the frame's lower edge, the strip above it left to the flag buttons.
CompassRect CompassRectFor(float w, float h);
// A world offset from the centre as a share of the side.
inline Vec2 CompassOffset(Vec2 point, Vec2 centre) {
  return Vec2{(point.x - centre.x) * kCompassScale, (point.y - centre.y) * kCompassScale};
}
// A share offset turned by the direction, then moved to the square's middle
// (0.5, 0.5): with (0, 1) it stays north-up.
inline Vec2 CompassTurn(Vec2 d, Vec2 dir) {
  return Vec2{d.x * dir.y - d.y * dir.x + 0.5f, d.x * dir.x + d.y * dir.y + 0.5f};
}
inline bool CompassInDisc(Vec2 d) { return d.x * d.x + d.y * d.y < kCompassDiscSq; }
// The critically damped spring toward `target` over `dt` with smoothing time `t`.
void CompassSpring(float* value, float* velocity, float target, float t, float dt);
// An archive texture by file id.
HGrTexture CompassLoadTexture(uint32_t fileId, uint32_t flags);
// A model of one part from a geoset and a material (both closed here).
HGrModel CompassModelOf(HGrGeoset geoset, HGrMaterial material, uint32_t layer);
// Adds a model to a content layer of the frame when that layer is being painted.
void CompassAddModel(FrId frame, uint32_t mask, HGrModel model, uint32_t layer);
// The object transform of a model: identity.
void CompassIdentityTransform(HGrModel model);
// The texture stack's top: a quad's coordinates of -1 to 1 over the whole
// image, v downwards.
void CompassSquareTexRows();

// ---- The layers built by other modules -------------------------------------------------
// What lies under a point of the flag buttons' band.
enum : uint32_t { COMPASS_BUTTON_MISS = 8, COMPASS_BUTTON_CLEAR = 9, COMPASS_BUTTON_DISABLED = 10 };
// The row of flag buttons over the square.
class CompassButtons {
 public:
  virtual ~CompassButtons() = default;
  virtual void SetSize(Vec2 size) = 0;
  virtual void AddModels(FrId frame, uint32_t mask) = 0;
  // A slot 0-7, COMPASS_BUTTON_MISS, _CLEAR or _DISABLED.
  virtual uint32_t At(Vec2 p) = 0;
  virtual bool Claims(Vec2 p) = 0;
  virtual bool Available(uint32_t slot) = 0;
  virtual void Hover(Vec2 p, bool inside) = 0;
};
// The flags, pings and drawings.
class CompassCanvas {
 public:
  virtual ~CompassCanvas() = default;
  virtual void SetRect(const CompassRect& rect) = 0;
  virtual void AddModels(FrId frame, uint32_t mask) = 0;
  virtual void Update(Vec2 centre, Vec2 dir) = 0;
  virtual void PlaceFlag(uint32_t slot, Vec2 world, uint32_t plane) = 0;
  virtual void PlaceFlagAtCompass(uint32_t slot, Vec2 p) = 0;
  virtual void PlaceFlagAtScreen(uint32_t slot, Vec2 screen) = 0;
  virtual void ClearFlag(uint32_t slot) = 0;
  virtual void ClearAll() = 0;
  virtual void BeginStroke(Vec2 p) = 0;
  virtual void ContinueStroke(Vec2 p) = 0;
  virtual void EndStroke() = 0;
  virtual void ShowPath(uint32_t count, const Vec2* points) = 0;
  // Game events of drawings, pings and flags; `nearMarker` is the marker
  // within reach of a flag event's point (0 none).
  virtual void OnEvent(uint32_t number, uintptr_t record, uint32_t nearMarker) = 0;
};
// Their makers, each in its layer's module (null: the layer is absent).
CompassButtons* CompassButtonsMake(Vec2 size, HFrameImageList images);
CompassCanvas* CompassCanvasMake(FrId frame, const CompassRect& rect, HFrameImageList flagImages);
// Test seam: makers used in their place (null: the modules' own).
using CompassButtonsMaker = CompassButtons* (*)(Vec2 size, HFrameImageList images);
using CompassCanvasMaker = CompassCanvas* (*)(FrId frame, const CompassRect& rect, HFrameImageList flagImages);
void CompassTestSetMakers(CompassButtonsMaker buttons, CompassCanvasMaker canvas);

// ---- The layers -------------------------------------------------------------------------
// The face: a quad of three textures turning with the heading.
class CompassModel {
 public:
  explicit CompassModel(const CompassRect& rect);
  ~CompassModel();
  void SetRect(const CompassRect& rect);
  void AddModels(FrId frame, uint32_t mask) const;
  void Update(Vec2 dir);
  HGrModel model() const { return model_; }

 private:
  CompassRect rect_;
  HGrModel model_ = nullptr;
};

// The map image under the compass: a disc textured from a DXT1 window of
// n x n texels (one texel a terrain cell of 96 units) that wraps over the map,
// so a move copies only the strips of blocks that come into range.
struct ConstMissionRec;
class CompassMap {
 public:
  static constexpr uint32_t kWindow = 128;     // n: the window's side in texels
  static constexpr uint32_t kTileSide = 512;   // a world-map tile's side in texels
  static constexpr uint32_t kTileSlots = 4;
  struct CellRect {
    int32_t left, top, right, bottom;
  };
  struct Image {
    ImgLevelTable mem = nullptr;  // DXT1, one level
    uint32_t width = 0, height = 0;
  };
  struct TileSlot {
    int32_t col = -1, row = -1;
    Image image;
    uint32_t stamp = 0;
  };

  explicit CompassMap(const CompassRect& rect);
  ~CompassMap();
  CompassMap(const CompassMap&) = delete;
  CompassMap& operator=(const CompassMap&) = delete;
  void SetRect(const CompassRect& rect);
  void AddModels(FrId frame, uint32_t mask) const;
  void Update(Vec2 centre, Vec2 dir);

  // Test reads.
  const uint8_t* Window() const { return window_ ? static_cast<const uint8_t*>(window_[0]) : nullptr; }
  CellRect Loaded() const { return loaded_; }
  CellRect MapCells() const { return mapCells_; }
  uint32_t Reloads() const { return reloads_; }
  uint64_t BlocksCopied() const { return blocksCopied_; }
  uint32_t TexturesMade() const { return texturesMade_; }
  const TileSlot& Tile(uint32_t slot) const { return tiles_[slot]; }
  const Image& Pattern() const { return pattern_; }
  HGrModel Disc() const { return disc_; }
  // Fills a block-aligned cell rectangle of the window as a move does.
  void TestFill(const CellRect& r) { Fill(r); }

 private:
  // The cells the window needs around a centre (edges on multiples of 32).
  CellRect Needed(Vec2 centre) const;
  void Fill(const CellRect& r);
  void FillMap(const CellRect& r);
  void FillPattern(const CellRect& r);
  void CopyBlocks(const CellRect& r, const Image& source, int32_t shiftCol, int32_t shiftRow, bool wrap);
  const Image* TileImage(int32_t col, int32_t row);
  void NewTexture();

  CompassRect rect_;
  HGrModel disc_ = nullptr;
  ImgLevelTable window_ = nullptr;
  Image pattern_;
  Image missionImage_;
  bool missionTried_ = false;
  TileSlot tiles_[kTileSlots];
  uint32_t reloads_ = 0;
  MapRect mapRect_{};
  const ConstMissionRec* mission_ = nullptr;
  uint32_t rectWord_ = 0;  // the first word of the world-map rectangle the instance uses
  CellRect mapCells_{0, 0, 0, 0};
  CellRect mapBlocks_{0, 0, 0, 0};  // mapCells_ out to whole blocks
  CellRect loaded_{0, 0, 0, 0};
  uint64_t blocksCopied_ = 0;
  uint32_t texturesMade_ = 0;
  std::vector<uint32_t> logged_;  // files and tiles already reported as unusable
};
// Reads an image file as DXT1 (one level), converting other formats; an empty
// image when the file cannot be read.
CompassMap::Image CompassMapLoadTexture(const wchar* name);
// Where the map layer finds the current mission and the world map's tile
// files; tests put their own in place (null: the game's).
struct CompassMapSources {
  const ConstMissionRec* (*mission)();
  // The file name of tile (col, row) of world-map row 0-6; null when the
  // tile has none. *outside is set for a tile off the row's grid.
  const wchar* (*tileName)(uint32_t worldRow, uint32_t col, uint32_t row, bool* outside);
};
void CompassMapTestSetSources(const CompassMapSources* sources);

// The server's map markers as icon sprites.
class CompassMarker {
 public:
  explicit CompassMarker(const CompassRect& rect);
  ~CompassMarker();
  void SetRect(const CompassRect& rect) { rect_ = rect; }
  void AddModels(FrId frame, uint32_t mask) const;
  void Update(Vec2 centre, Vec2 dir);
  void Refresh(uint32_t id);
  void RetestAll();
  // The marker under a compass point (frame units) and its position; 0 none.
  uint32_t AtPoint(Vec2 p, Vec2* position) const;
  // The marker within reach of a world point; 0 none.
  uint32_t NearWorldPoint(Vec2 q) const;
  void SetHighlighted(uint32_t id) { highlighted_ = id; }
  // Test reads.
  struct Slot {
    uint32_t id, visible, cell;
    float x, y;
    uint32_t alpha;  // of the last update
  };
  const Slot* SlotOf(uint32_t id) const { return id < slots_.size() && slots_[id].id ? &slots_[id] : nullptr; }
  uint32_t SheetCount() const { return uint32_t(sheets_.size()); }
  HGrModel SheetModel(uint32_t sheet) const { return sheets_[sheet].model; }

 private:
  using Vertex = CompassVertex;
  struct Sheet {
    std::vector<Vertex> vertices;
    HGrDynaset dynaset;
    HGrModel model;
    HGrTexture texture;
  };
  bool Visible(uint32_t flags, Vec2 point) const;
  void MakeSheet();

  CompassRect rect_;
  int32_t cellRect_[4] = {0, 0, 0, 0};
  std::vector<Slot> slots_;
  std::vector<Sheet> sheets_;
  std::vector<uint16_t> indices_;
  uint32_t cells_ = 0;
  uint32_t highlighted_ = 0;
  bool loggedOutside_ = false;
};

// The agents as dots, the target ring, the view arrow and the quest target.
class CompassTarget {
 public:
  CompassTarget(FrId frame, const CompassRect& rect);
  ~CompassTarget();
  void SetRect(const CompassRect& rect) { rect_ = rect; }
  void AddModels(FrId frame, uint32_t mask) const;
  void Update(Vec2 centre, Vec2 dir, Vec2 heading, float dt);
  void ShowQuest(uint32_t quest, Vec2 point, bool announce);
  void HideQuest();
  int32_t QuestId() const { return questId_; }
  // Test reads.
  uint32_t DotCount() const { return uint32_t(dots_.size()); }
  uint32_t DotAgent(uint32_t i) const { return dots_[i].agent; }
  Vec2 DotPosition(uint32_t i) const { return dots_[i].at; }
  HGrModel DotModel() const { return dotModel_; }
  HGrModel RingModel() const { return ring_; }
  HGrModel ArrowModel() const { return arrow_; }
  HGrModel QuestModel() const { return quest_; }
  uint32_t DotColour(uint32_t i) const { return dots_[i].colour; }
  float DotU(uint32_t i) const { return dots_[i].u; }
  float Phase() const { return phase_; }
  float Pulse() const { return pulse_; }
  Vec2 QuestPosition() const { return questAt_; }

 private:
  using Vertex = CompassVertex;
  void Arrow(Vec2 centre, Vec2 dir, Vec2 heading);
  void Quest(Vec2 centre, Vec2 dir, float dt);

  FrId frame_;
  CompassRect rect_;
  // A dot as drawn: the agent, the middle, the colour and the image's left edge.
  struct Dot {
    uint32_t agent;
    Vec2 at;
    uint32_t colour;
    float u;
  };
  std::vector<Dot> dots_;
  std::vector<uint16_t> indices_;
  Array<uint32_t> passAgents_[7];  // each dot pass's agents, listed in one walk
  HGrDynaset dynaset_ = nullptr;
  HGrModel dotModel_ = nullptr;
  HGrModel ring_ = nullptr;
  HGrModel arrow_ = nullptr;
  HGrModel quest_ = nullptr;
  uint32_t arrowArt_ = 0;
  int32_t questId_ = -1;
  Vec2 questPoint_;
  Vec2 questAt_{0, 0};
  float phase_ = 0;
  float pulse_ = 1;
};

// ---- Test reads -------------------------------------------------------------------------
struct CompassTestState {
  uint32_t selected, pending;
  Vec2 heading, centre, target, velocity, dir;
  CompassRect rect;
  CompassModel* model;
  CompassMap* map;
  CompassMarker* marker;
  CompassTarget* targets;
  CompassCanvas* canvas;
  CompassButtons* buttons;
};
// The live compass's state; 0 when none exists.
int CompassTestRead(CompassTestState* out);
// Runs the live compass's per-frame update with an exact elapsed time.
void CompassTestStep(float dt);
struct CompassEffectState {
  FrId frame;
  float age, scale;
  uint32_t alpha;
};
// The live quest effect's state; 0 when none exists.
int CompassQuestEffectTestRead(CompassEffectState* out);
// Runs the live effect's frame with an exact elapsed time (it may end itself).
void CompassQuestEffectTestStep(float dt);
