// The canvas of the compass: the flags that send the party or a hero to a
// place, the pings players point with, and the lines they draw. Flags and
// pings come from the server as game events; the player's own placements go
// out as requests and only show once the server echoes them.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Map/MapQueryApi.h"
#include "AgentView/AvApi.h"
#include "Game/Camera/GmCamApi.h"
#include "Game/Compass/CompassCanvasInternal.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiArtApi.h"
#include "Ui/UiGameWindowApi.h"

#include <algorithm>
#include <cmath>

namespace {

// Keeps the canvas's flags and pings and moves them with the compass. OnEvent sorts game events
// into FlagEvent, PingAgent, PingPoint and ReceivedDrawing; Update then ages the pings and places
// pings and flags for the current centre and direction, before it turns to the strokes and the
// ribbon. The placing and clearing methods work the other way: they find a world position and hand
// it to Send, which leaves the stored flags alone. Models, sounds and the duplicated image list
// are held as raw handles, so whatever drops one must close it.
constexpr uint32_t kCanvasPrefNorthUp = 92;
constexpr uint32_t kCanvasLayer = 6;
constexpr uint32_t kCanvasDrawingContent = 4, kCanvasMarkContent = 8;
constexpr uint32_t kCanvasFlagFormat = 257;     // position, one coordinate set
constexpr uint32_t kCanvasRibbonFormat = 265;  // position, colour, one coordinate set
constexpr float kCanvasUnitsPerShare = 11076.923f;  // world units per share of the side
constexpr float kCanvasRingScale = 19.2f;
constexpr float kCanvasPingLife = 3.0f;
constexpr uint32_t kCanvasRippleSegments = 16;
constexpr uint32_t kCanvasInstanceFlags = 1;  // flag requests only count in this instance type
constexpr uint32_t kCanvasOneLevel = 0x20;

HGrMaterial CanvasMaterial(uint32_t art, uint32_t kind, uint32_t blend, uint32_t flags, uint32_t sort,
                           uint32_t textureFlags = 0) {
  HGrTexture texture = CompassLoadTexture(art, textureFlags);
  HGrMaterial material = GrMaterialCreate(1, &texture, &kind, &blend, nullptr, nullptr, flags, sort);
  HandleCloseSafe(texture);
  return material;
}

// With `keep` the caller owns the sound and must close it later, as RemovePing does; without it
// the handle is closed at once.
void CanvasSound(uint32_t art, HSound* keep) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(art, name);
  HSound sound = UiPlaySound(name, 0);
  if (keep) *keep = sound;
  else HandleCloseSafe(sound);
}

// Translation by `at`, then a uniform scale.
void CanvasPlace(HGrModel model, Vec2 at, float scale) {
  GrTransPush(GR_STACK_OBJECT);
  GrTransIdentity(GR_STACK_OBJECT);
  GrTransTranslate(GR_STACK_OBJECT, Vec3{at.x, at.y, 0});
  // A scale of 0 means translation only, which SetRect and the ripple use.
  if (scale > 0 && scale < 10000) GrTransScaleUniform(GR_STACK_OBJECT, scale);
  GrModelSetTransform(model, 0);
  GrTransPop(GR_STACK_OBJECT, 1);
}

uint32_t CanvasAlpha(uint32_t colour, float share) {
  // Rounds down: 0xFFFF0000 at a share of 0.75 has alpha 191.25, so 191, and becomes 0xBFFF0000.
  const float a = std::floor(float(colour >> 24) * std::clamp(share, 0.0f, 1.0f));
  return uint32_t(a) << 24 | (colour & 0xFFFFFF);
}

Vec2 CanvasUnit(Vec2 v) {
  const float len = std::sqrt(v.x * v.x + v.y * v.y);
  return len > 0 && std::isfinite(len) ? Vec2{v.x / len, v.y / len} : Vec2{0, 0};
}

bool CanvasFinite(Vec2 p) { return std::isfinite(p.x) || std::isfinite(p.y); }

}  // namespace

Vec2 CanvasView::ToCompass(Vec2 world, float radius, bool* inside) const {
  const Vec2 f = CompassOffset(world, centre);
  Vec2 t = CompassTurn(f, dir);
  const bool in = f.x * f.x + f.y * f.y <= radius * radius;
  if (inside) *inside = in;
  if (!in) {
    // Keeps the direction and replaces the distance: a point far to the right with radius 0.40625
    // becomes (0.90625, 0.5), or (181.25, 100) in a square of 200. The rect's left and base are
    // left for the caller to add.
    const Vec2 n = CanvasUnit(Vec2{t.x - 0.5f, t.y - 0.5f});
    t = Vec2{n.x * radius + 0.5f, n.y * radius + 0.5f};
  }
  return Vec2{t.x * rect.width, t.y * rect.height};
}

Vec2 CanvasToWorld(const CompassRect& rect, Vec2 p) {
  Vec2 centre{0, 0}, d{1, 0};
  if (const uint32_t agent = AvGetFocusAgent()) {
    Vec3 at{0, 0, 0};
    AvGetAgentPos(agent, &at);
    centre = Vec2{at.x, at.y};
    if (PrGetBool(kCanvasPrefNorthUp)) {
      d = Vec2{0, 1};
    } else {
      const Vec3 view = GmCamGetViewVector(0);
      const Vec2 u = CanvasUnit(Vec2{view.x, view.y});
      // A view straight down has no direction on the ground, so it falls back to the +y axis, as
      // with north up.
      d = u.x || u.y ? u : Vec2{0, 1};
    }
  }
  const float w = rect.width > 0 ? rect.width : 1, h = rect.height > 0 ? rect.height : 1;
  const float a = (p.y - rect.base) / h - 0.5f, b = (p.x - rect.left) / w - 0.5f;
  // a runs along d and b to its right. With d at (0, 1), a point a quarter of the side above the
  // middle has a = 0.25 and b = 0, and lands about 2769 world units along +y from the centre.
  return Vec2{centre.x + (a * d.x + b * d.y) * kCanvasUnitsPerShare, centre.y + (a * d.y - b * d.x) * kCanvasUnitsPerShare};
}

bool CanvasInDisc(const CompassRect& rect, Vec2 p) {
  if (rect.width <= 0 || rect.height <= 0) return false;
  const float a = (p.y - rect.base) / rect.height - 0.5f, b = (p.x - rect.left) / rect.width - 0.5f;
  return a * a + b * b < kCompassDiscSq;
}

CompassCanvas* CompassCanvasMake(FrId frame, const CompassRect& rect, HFrameImageList flagImages) {
  return new CompassCanvasLayer(frame, rect, flagImages);
}

// ---- Creation --------------------------------------------------------------------------------

CompassCanvasLayer::CompassCanvasLayer(FrId frame, const CompassRect& rect, HFrameImageList flagImages)
    : frame_(frame), rect_(rect) {
  for (int32_t id = 0; id < 8; ++id) freeIds_.push_back(id);
  dynaset_ = GrDynasetCreate(kCanvasRibbonFormat, 0);
  const HandleRec* geometry = dynaset_;
  HGrMaterial material = CanvasMaterial(UI_ART_COMPASS_STROKE, 4, 482, 992, 4);
  model_ = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
  HandleCloseSafe(material);
  GrModelSetLayer(model_, kCanvasLayer);
  SetRect(rect);
  if (flagImages) flagImages_ = HandleDuplicate(flagImages);
  // Without a start time the first Update would count the whole clock as elapsed and could end a
  // fresh ping at once.
  lastUpdate_ = TimeGetMs();
  pings_.reserve(kCanvasPings);
  // The flags the server placed before the compass existed.
  AgPos party{};
  ChCliGetPartyFlag(&party);
  if (CanvasFinite(Vec2{party.x, party.y})) Restore(0, Vec2{party.x, party.y});
  uint32_t cursor = 0;
  uint32_t slot = 1;
  // Slots follow the order of the hero table, so a hero without a flag still uses up a number;
  // FlagEvent counts the same way.
  while (const ChCliActiveHero* hero = ChCliGetHeroTable(&cursor)) {
    if (slot >= kCanvasFlags) break;
    if (CanvasFinite(Vec2{hero->moveX, hero->moveY})) Restore(slot, Vec2{hero->moveX, hero->moveY});
    ++slot;
  }
}

CompassCanvasLayer::~CompassCanvasLayer() {
  for (Flag& f : flags_) HandleCloseSafe(f.model);
  while (!pings_.empty()) RemovePing(pings_.size() - 1);
  HandleCloseSafe(model_);
  HandleCloseSafe(dynaset_);
  HandleCloseSafe(flagImages_);
}

void CompassCanvasLayer::SetRect(const CompassRect& rect) {
  rect_ = rect;
  CanvasPlace(model_, Vec2{rect.left, rect.base}, 0);
}

void CompassCanvasLayer::AddModels(FrId frame, uint32_t mask) {
  CompassAddModel(frame, mask, model_, kCanvasDrawingContent);
  for (const Ping& p : pings_) {
    CompassAddModel(frame, mask, p.ripple, kCanvasMarkContent);
    CompassAddModel(frame, mask, p.ring, kCanvasMarkContent);
  }
  for (const Flag& f : flags_) CompassAddModel(frame, mask, f.model, kCanvasMarkContent);
}

// ---- Flags -----------------------------------------------------------------------------------

HGrModel CompassCanvasLayer::FlagModel(uint32_t cell) const {
  if (!flagImages_) return nullptr;
  Vec2 size{0, 0}, origin{0, 0};
  // The cell's origin and size serve as texture coordinates. v0, the top of the cell, goes with y
  // = 0.5 because the compass's y runs up; the quad is one unit wide and centred so that
  // UpdateFlags can scale and place it.
  HGrMaterial material = FrImgListGetCell(flagImages_, cell, &size, &origin);
  const float u0 = origin.x, v0 = origin.y, u1 = origin.x + size.x, v1 = origin.y + size.y;
  struct V {
    float x, y, z, u, v;
  } v[4] = {{-0.5f, 0.5f, 0, u0, v0}, {-0.5f, -0.5f, 0, u0, v1}, {0.5f, 0.5f, 0, u1, v0}, {0.5f, -0.5f, 0, u1, v1}};
  uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  return CompassModelOf(GrGeosetCreate(4, kCanvasFlagFormat, v, 6, indices, 0), material, kCanvasLayer);
}

void CompassCanvasLayer::FlagEvent(uint32_t agent, Vec2 point, uint32_t plane, uint32_t nearMarker) {
  uint32_t slot = 0;
  if (agent) {
    uint32_t cursor = 0;
    bool found = false;
    while (const ChCliActiveHero* hero = ChCliGetHeroTable(&cursor)) {
      // Raised before the test, so the first hero is slot 1; the eighth gives 8 and ends the
      // search unfound.
      if (++slot >= kCanvasFlags) break;
      if (hero->agentId == agent) {
        found = true;
        break;
      }
    }
    if (!found) {
      LogMsg(2, "CompassCanvas: a flag for agent %u, which is not among the first seven heroes", agent);
      return;
    }
  }
  Flag& f = flags_[slot];
  if (CanvasFinite(point) || plane) {
    // Slots 4 to 7 share cell 1, and a near marker adds 4: slot 2 gives 2 or 6, slot 5 gives 1 or
    // 5.
    const uint32_t cell = (slot < 4 ? slot : 1) + (nearMarker ? 4 : 0);
    if (!f.model || f.cell != cell) {
      HandleCloseSafe(f.model);
      f.model = FlagModel(cell);
      f.cell = cell;
    }
    f.placed = true;
    CanvasSound(UI_ART_COMPASS_FLAG_SOUND, nullptr);
    f.x = point.x;
    f.y = point.y;
    AvFlagShow(slot, point.x, point.y, plane);
  } else {
    AvFlagRemove(slot);
    HandleCloseSafe(f.model);
    f = Flag{};
  }
  FrInvalidate(frame_);
}

// A flag the server placed before the compass existed.
void CompassCanvasLayer::Restore(uint32_t slot, Vec2 point) {
  // Sets the flag without the sound or the AvFlagShow call of FlagEvent. Without flag images the
  // model stays null and UpdateFlags passes over it, though the flag counts as placed.
  Flag& f = flags_[slot];
  f.cell = slot < 4 ? slot : 1;
  f.model = FlagModel(f.cell);
  f.placed = true;
  f.x = point.x;
  f.y = point.y;
}

void CompassCanvasLayer::PlaceFlag(uint32_t slot, Vec2 world, uint32_t plane) { Send(slot, world, plane); }

void CompassCanvasLayer::Send(uint32_t slot, Vec2 world, uint32_t plane) {
  EDASSERTMSG(slot < kCanvasFlags, "CompassCanvas: a flag slot above 7");
  // A bad slot or another instance type drops the request silently here, as does a slot without a
  // hero below.
  if (slot >= kCanvasFlags || MsCliGetInstanceType() != kCanvasInstanceFlags) return;
  if (slot == 0) return ChCliSendPartyFlag(world.x, world.y, plane);
  if (const uint32_t hero = CompassGetHeroAgent(slot)) ChCliSendHeroFlag(hero, world.x, world.y, plane);
}

void CompassCanvasLayer::PlaceFlagAtCompass(uint32_t slot, Vec2 p) {
  if (slot >= kCanvasFlags || !CanvasInDisc(rect_, p)) return;
  // A point on the compass gives no plane, so 0 is sent; PlaceFlagAtScreen sends the plane its ray
  // hit.
  Send(slot, CanvasToWorld(rect_, p), 0);
}

void CompassCanvasLayer::PlaceFlagAtScreen(uint32_t slot, Vec2 screen) {
  EDASSERTMSG(slot < kCanvasFlags, "CompassCanvas: a flag slot above 7");
  if (slot >= kCanvasFlags) return;
  // The two points under the screen position span the picking ray; its direction is brought to
  // length 1 before the map is tested.
  const Vec3 nearPoint = GrTransScreenToWorld(0, screen.x, screen.y), farPoint = GrTransScreenToWorld(1, screen.x, screen.y);
  Vec3 d{farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z};
  const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (!(len > 0) || !std::isfinite(len)) return;
  d = Vec3{d.x / len, d.y / len, d.z / len};
  Vec3 hit{0, 0, 0};
  uint32_t plane = 0;
  if (!MapIntersectSegment(nearPoint, d, &hit, &plane)) return;
  Send(slot, Vec2{hit.x, hit.y}, plane);
}

void CompassCanvasLayer::ClearFlag(uint32_t slot) {
  EDASSERTMSG(slot <= kCanvasFlags, "CompassCanvas: a flag slot above 8");
  // A slot of 8 means all. Asking the frame first limits the requests to flags that are placed.
  // Two infinities stand for no place: with plane 0, FlagEvent takes them as a removal.
  for (uint32_t s = 0; s < kCanvasFlags; ++s)
    if ((slot == kCanvasFlags || s == slot) && FrSendMsg(frame_, COMPASS_MSG_FLAG_PLACED, s, 0))
      Send(s, Vec2{INFINITY, INFINITY}, 0);
}

void CompassCanvasLayer::ClearAll() { ClearFlag(kCanvasFlags); }

void CompassCanvasLayer::UpdateFlags(const CanvasView& v) {
  const float s = std::min(rect_.width, rect_.height);
  for (Flag& f : flags_) {
    if (!f.model) continue;
    f.at = v.ToCompass(Vec2{f.x, f.y}, kCanvasFlagRadius);
    // A flag is an eighth of the side: 32 units at 256, 25 at 200.
    CanvasPlace(f.model, Vec2{rect_.left + f.at.x, rect_.base + f.at.y}, s / 256 * 32);
  }
}

// ---- Pings -----------------------------------------------------------------------------------

void CompassCanvasLayer::AddPing(uint32_t agent, Vec2 world, uint32_t colour, bool follows) {
  if (pings_.size() >= kCanvasPings) return;
  Ping p{};
  p.agent = agent;
  p.colour = colour;
  p.x = world.x;
  p.y = world.y;
  p.followsAgent = follows;
  p.ring = CompassModelOf(GrBuildQuadGeoset(-0.5f, -0.5f, 0.5f, 0.5f, 1, 0),
                          CanvasMaterial(UI_ART_COMPASS_PING_RING, 4, 410, 992, 0), kCanvasLayer);
  GrModelSetColor(p.ring, colour);
  const float s = std::min(rect_.width, rect_.height);
  // One level: shrunk a hundredfold at a ripple's start, a mip chain would
  // smear the ring into the clamped edges and streak the whole disc.
  HGrMaterial ripple = CanvasMaterial(UI_ART_COMPASS_PING_RIPPLE, 4, 2458, 992, 0, kCanvasOneLevel);
  // The disc is built at the rect's current size in frame units, hence placed without a scale; the
  // lower bound avoids a radius of zero.
  p.ripple = GrBuildDiscModel(Vec3{rect_.width / 2, rect_.height / 2, 0}, kCanvasRippleSegments,
                              std::max(s * kCompassDisc, 1e-3f), 1, ripple);
  HandleCloseSafe(ripple);
  if (p.ripple) {
    GrModelSetLayer(p.ripple, kCanvasLayer);
    CanvasPlace(p.ripple, Vec2{rect_.left, rect_.base}, 0);
    GrModelSetColor(p.ripple, colour);
  }
  if (FrIsEffectivelyEnabled(frame_)) CanvasSound(UI_ART_COMPASS_PING_SOUND, &p.sound);
  pings_.push_back(p);
  FrInvalidate(frame_);
}

void CompassCanvasLayer::PingAgent(uint32_t agent) {
  // The position is a placeholder; UpdatePings reads the agent's own position before it places the
  // ring.
  if (agent) AddPing(agent, Vec2{0, 0}, kCanvasPingRed, true);
}

void CompassCanvasLayer::PingPoint(Vec2 world, uint32_t colour) { AddPing(0, world, colour, false); }

// Ping has no destructor, so its three handles are closed here before the entry goes. Later pings
// move down one index.
void CompassCanvasLayer::RemovePing(size_t i) {
  Ping& p = pings_[i];
  HandleCloseSafe(p.ring);
  HandleCloseSafe(p.ripple);
  HandleCloseSafe(p.sound);
  pings_.erase(pings_.begin() + ptrdiff_t(i));
}

void CompassCanvasLayer::UpdatePings(const CanvasView& v, float elapsed) {
  bool removed = false;
  for (size_t i = 0; i < pings_.size();) {
    Ping& p = pings_[i];
    p.age += elapsed;
    // A followed ping also ends once AvViewedAgentFlag no longer holds for its agent. i is not
    // advanced after a removal, since the next ping has moved into its place.
    if (p.age > kCanvasPingLife || (p.followsAgent && !AvViewedAgentFlag(p.agent))) {
      RemovePing(i);
      removed = true;
      continue;
    }
    ++i;
    float k = 1;
    if (p.followsAgent) {
      Vec3 at{0, 0, 0};
      AvGetAgentPos(p.agent, &at);
      p.x = at.x;
      p.y = at.y;
      // Doubles the texture scale, so a ripple around an agent is half as wide.
      k = 2;
    }
    // f restarts at every full second and q fades from 1 towards 0 within it. At age 1.5, f is
    // 0.5, q is 0.75 and l is 0.2: the first ripple grows to full size, the later ones to 0.4 of
    // it. The floor of 0.001 keeps k / l finite.
    const float f = std::fmod(p.age, 1.0f), q = 1 - f * f;
    const float l = std::max(p.age > 1 ? f * 0.4f : f, 0.001f);
    // The ripple's texture is centred on the point (o: the point's offset
    // with the rim at 1, turned like the compass).
    const Vec2 off{(p.x - v.centre.x) / kCompassRange, (p.y - v.centre.y) / kCompassRange};
    const Vec2 o{off.x * v.dir.y - off.y * v.dir.x, off.x * v.dir.x + off.y * v.dir.y};
    const float s = std::min(rect_.width, rect_.height);
    p.rippleAt = Vec2{rect_.width / 2 + o.x * s * kCompassDisc, rect_.height / 2 + o.y * s * kCompassDisc};
    p.rippleColour = CanvasAlpha(p.colour, q);
    // Solid for two seconds, then fading through the third: at age 2.5 an opaque colour's alpha is
    // 191.
    p.ringColour = p.age > 2 ? CanvasAlpha(p.colour, q) : p.colour;
    if (p.ripple) {
      GrModelSetColor(p.ripple, p.rippleColour);
      GrTransPush(GR_STACK_TEXCOORD);
      GrTransIdentity(GR_STACK_TEXCOORD);
      // The last translation acts first: it moves the ping's point to the texture's middle, and
      // the other three steps scale around that middle. A larger k / l shrinks the ripple.
      GrTransTranslate(GR_STACK_TEXCOORD, Vec3{0.5f, 0.5f, 0});
      GrTransScaleUniform(GR_STACK_TEXCOORD, k / l);
      GrTransTranslate(GR_STACK_TEXCOORD, Vec3{-0.5f, -0.5f, 0});
      // The disc's v runs down the compass.
      GrTransTranslate(GR_STACK_TEXCOORD, Vec3{-o.x / 2, o.y / 2, 0});
      GrModelSetTexTransform(p.ripple, 0);
      GrTransPop(GR_STACK_TEXCOORD, 1);
    }
    // The ring is held within its radius, so a ping off the compass still shows its direction,
    // while the ripple keeps its true centre.
    p.ringAt = v.ToCompass(Vec2{p.x, p.y}, kCanvasPingRadius);
    if (p.ring) {
      CanvasPlace(p.ring, Vec2{rect_.left + p.ringAt.x, rect_.base + p.ringAt.y}, kCanvasRingScale);
      GrModelSetColor(p.ring, p.ringColour);
    }
  }
  if (removed) FrInvalidate(frame_);
}

// ---- Events ----------------------------------------------------------------------------------

void CompassCanvasLayer::OnEvent(uint32_t number, uintptr_t record, uint32_t nearMarker) {
  if (!record) return;
  switch (number) {
    case GameEvtCharCompassNotice::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtCharCompassNotice>(record);
      return ReceivedDrawing(int32_t(rec->first), int32_t(rec->second), rec->pairs ? rec->count : 0, rec->pairs);
    }
    case GameEvtCharCompassNotice2::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtCharCompassNotice2>(record);
      // The event carries cells: cell 10 becomes 960 world units.
      return PingPoint(Vec2{float(rec->low) * kCanvasCell, float(rec->high) * kCanvasCell}, rec->second);
    }
    case GameEvtPartyMemberValue::kNumber:
      // A member called a target: the called agent is pinged.
      return PingAgent(GameEvtRecordOf<GameEvtPartyMemberValue>(record)->value);
    case GameEvtCharHeroMove::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtCharHeroMove>(record);
      return FlagEvent(rec->agent, Vec2{rec->point.x, rec->point.y}, rec->point.plane, nearMarker);
    }
    case GameEvtCharWaypointSet::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtCharWaypointSet>(record);
      return FlagEvent(0, Vec2{rec->x, rec->y}, rec->plane, nearMarker);
    }
    default:
      return;
  }
}

// ---- The frame's update ------------------------------------------------------------------------

void CompassCanvasLayer::Update(Vec2 centre, Vec2 dir) {
  const uint32_t now = TimeGetMs();
  // Unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFFF0 to 0x10
  // gives 32.
  const uint32_t elapsed = now - lastUpdate_;
  lastUpdate_ = now;
  const CanvasView v{rect_, centre, dir};
  UpdatePings(v, float(elapsed) * 0.001f);
  UpdateFlags(v);
  UpdateStrokes(v, now, elapsed);
  Ribbon();
}
