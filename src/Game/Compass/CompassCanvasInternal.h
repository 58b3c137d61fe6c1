#pragma once
// The compass layers players put things on: the canvas (flags, pings and
// drawings) and the flag buttons. Declared here for their modules and the
// tests' reads; the compass frame knows them only through CompassInternal.h.
#include "Base/rtl/CrcApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Sound/SndApi.h"
#include "Game/Compass/CompassInternal.h"

#include <cmath>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

constexpr float kCanvasFlagRadius = 0.40625f;
constexpr float kCanvasPingRadius = 0.375f;
constexpr float kCanvasCell = 96.0f;
constexpr uint32_t kCanvasPingRed = 0xFFFF0000u;
constexpr uint32_t kCanvasPathColour = 0xFFFFFF20u;
constexpr uint32_t kCanvasStrokeColour = 0xFFFFFFFFu;
constexpr uint32_t kCanvasPings = 8;
constexpr uint32_t kCanvasFlags = 8;
constexpr uint32_t kCanvasBatch = 16;             // points a drawing message carries
constexpr uint32_t kCanvasStrokePoints = 4096;    // a received stroke is cut there
constexpr uint32_t kCanvasStrokes = 256;          // strokes the table holds at most
constexpr uint32_t kCanvasSendMs = 250;
constexpr uint32_t kCanvasSampleMs = 25;
constexpr int32_t kCanvasPathOwner = -1;

// The geometry the canvas shares: compass positions are frame units from the
// square's lower-left corner (y up), without its base.
struct CanvasView {
  CompassRect rect;
  Vec2 centre, dir;
  // World to compass; a point beyond `radius` (a share of the side) is pulled
  // onto that circle. `inside` says whether it was within.
  Vec2 ToCompass(Vec2 world, float radius, bool* inside = nullptr) const;
};
// Compass (frame units) to world by the followed agent and the view's direction.
Vec2 CanvasToWorld(const CompassRect& rect, Vec2 p);
// Whether a frame point lies in the disc.
bool CanvasInDisc(const CompassRect& rect, Vec2 p);
// A world point's cell and back.
inline int32_t CanvasCellOf(float v) { return int32_t(std::lround(std::fmax(-32768.0f, std::fmin(32767.0f, v / kCanvasCell)))); }

class CompassCanvasLayer : public CompassCanvas {
 public:
  struct Point {
    uint32_t appear;  // milliseconds; 0 for own points
    float age;        // seconds
    float x, y;
  };
  struct Stroke {
    int32_t owner, id;
    uint32_t colour;
    std::vector<Point> points;
    bool loggedCut = false;
  };
  struct Ping {
    float age;
    uint32_t agent;
    uint32_t colour;
    HGrModel ring, ripple;
    float x, y;
    HSound sound;
    bool followsAgent;
    // Where the ring and the ripple's centre sit and their colours (test reads).
    Vec2 ringAt, rippleAt;
    uint32_t ringColour, rippleColour;
  };
  struct Flag {
    bool placed = false;
    HGrModel model = nullptr;
    float x = 0, y = 0;
    uint32_t cell = 0;
    Vec2 at{0, 0};  // compass position of the last update
  };
  using Vertex = CompassVertex;

  CompassCanvasLayer(FrId frame, const CompassRect& rect, HFrameImageList flagImages);
  ~CompassCanvasLayer() override;
  void SetRect(const CompassRect& rect) override;
  void AddModels(FrId frame, uint32_t mask) override;
  void Update(Vec2 centre, Vec2 dir) override;
  void PlaceFlag(uint32_t slot, Vec2 world, uint32_t plane) override;
  void PlaceFlagAtCompass(uint32_t slot, Vec2 p) override;
  void PlaceFlagAtScreen(uint32_t slot, Vec2 screen) override;
  void ClearFlag(uint32_t slot) override;
  void ClearAll() override;
  void BeginStroke(Vec2 p) override;
  void ContinueStroke(Vec2 p) override;
  void EndStroke() override;
  void ShowPath(uint32_t count, const Vec2* points) override;
  void OnEvent(uint32_t number, uintptr_t record, uint32_t nearMarker) override;

  // The flag event: `agent` 0 is the party's flag.
  void FlagEvent(uint32_t agent, Vec2 point, uint32_t plane, uint32_t nearMarker);
  void PingAgent(uint32_t agent);
  void PingPoint(Vec2 world, uint32_t colour);
  void ReceivedDrawing(int32_t owner, int32_t id, uint32_t count, const GameEvtCharCompassPair* cells);

  // Test reads.
  const Flag& FlagAt(uint32_t slot) const { return flags_[slot]; }
  const std::vector<Ping>& Pings() const { return pings_; }
  const Stroke* StrokeOf(int32_t owner, int32_t id) const;
  uint32_t StrokeCount() const { return uint32_t(strokes_.size()); }
  int32_t OwnStroke() const { return ownId_; }
  bool Drawing() const { return drawing_; }
  uint32_t QueuedPoints() const { return uint32_t(queue_.size() / 2); }
  uint32_t Countdown() const { return countdown_; }
  const std::vector<Vertex>& Vertices() const { return vertices_; }
  const std::vector<uint16_t>& Indices() const { return indices_; }
  const std::vector<uint32_t>& StrokeCounts() const { return counts_; }
  HGrModel DrawingModel() const { return model_; }

 private:
  struct Key {
    int32_t owner, id;
    bool operator==(const Key& o) const { return owner == o.owner && id == o.id; }
  };
  struct KeyHash {
    size_t operator()(const Key& k) const { return HashCalc(&k, sizeof k, HASH_CALC_SEED); }
  };

  void Send(uint32_t slot, Vec2 world, uint32_t plane);
  void Restore(uint32_t slot, Vec2 point);
  HGrModel FlagModel(uint32_t cell) const;
  void RemovePing(size_t i);
  void AddPing(uint32_t agent, Vec2 world, uint32_t colour, bool follows);
  Stroke* Make(int32_t owner, int32_t id, uint32_t colour);
  void Free(Key key);
  void UpdatePings(const CanvasView& v, float elapsed);
  void UpdateFlags(const CanvasView& v);
  void UpdateStrokes(const CanvasView& v, uint32_t now, uint32_t elapsed);
  void SendQueue();
  void Ribbon();

  FrId frame_;
  CompassRect rect_;
  HFrameImageList flagImages_ = nullptr;
  Flag flags_[kCanvasFlags];
  std::vector<Ping> pings_;
  uint32_t lastUpdate_ = 0;

  // Drawings.
  std::unordered_map<Key, Stroke, KeyHash> strokes_;
  std::deque<int32_t> freeIds_;
  int32_t nextId_ = 8;
  int32_t ownId_ = -1;
  bool drawing_ = false;
  uint32_t lastSample_ = 0;
  std::vector<uint32_t> queue_;  // cell pairs x, y
  uint32_t countdown_ = kCanvasSendMs;
  HGrDynaset dynaset_ = nullptr;
  HGrModel model_ = nullptr;
  // Scratch, reused every frame.
  std::vector<Vec2> positions_;
  std::vector<float> alphas_;
  std::vector<uint32_t> colours_;
  std::vector<uint32_t> counts_;
  std::vector<Vertex> vertices_;
  std::vector<uint16_t> indices_;
  std::vector<Key> dead_;
};

class CompassAIControl : public CompassButtons {
 public:
  CompassAIControl(Vec2 size, HFrameImageList images);
  ~CompassAIControl() override;
  void SetSize(Vec2 size) override;
  void AddModels(FrId frame, uint32_t mask) override;
  uint32_t At(Vec2 p) override;
  bool Claims(Vec2 p) override;
  bool Available(uint32_t slot) override;
  void Hover(Vec2 p, bool inside) override;

  // The slot under a point and whether it is the clear button (no frame needed).
  struct Hit {
    uint32_t slot;  // 0-3, 8 none
    bool clear;
    bool band;
  };
  Hit HitAt(Vec2 p) const;
  // The cell button i (0-3, 4 the clear button) is drawn with.
  uint32_t CellOf(uint32_t i) const;
  uint32_t TipKind() const { return tipKind_; }
  uint32_t Hovered() const { return hovered_; }
  bool ClearHovered() const { return clearHovered_; }
  HGrModel Ring() const { return ring_; }
  struct TipPlace {
    uint32_t frameAlign, tipAlign;
    Vec2 offset;
  };
  const TipPlace& TipPlacement() const { return tipPlace_; }

 private:
  bool AnyPlaced() const;
  bool Placed(uint32_t slot) const;
  uint32_t Selected() const;
  float FrameHeight() const;
  void Tip();

  FrId frame_ = 0;
  uint32_t hovered_ = 8;
  uint32_t tipKind_ = 7;
  HFrameImageList images_ = nullptr;
  bool clearHovered_ = false;
  Vec2 size_;
  HGrModel ring_ = nullptr;
  std::vector<wchar> tipText_;
  struct TipHolder;
  TipHolder* tip_ = nullptr;
  TipPlace tipPlace_{0, 0, {0, 0}};
};
