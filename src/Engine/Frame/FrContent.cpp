// Content layers: the paint queue that asks frames to repaint their invalid
// layers, opacity and its fades, the caret blink and the modal dimmer, and
// the public operations that add models to the layers being painted.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Frame/FrContentInternal.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrTransApi.h"

#include <algorithm>
#include <cmath>
#include <new>

struct FrDimmer {
  float elapsed;
  HGrModel model;  // null until the first repaint of layer 0
  ListLink link;   // in the dimmer list while fading in
};

namespace {

constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
constexpr uint32_t kLastLayer = FR_CONTENT_LAYERS - 1;
constexpr uint32_t kFrameViewLayers = 0x20F;
constexpr uint32_t kHidingStates = FR_STATE_UNDRAWABLE;
constexpr float kCaretHalfPeriod = 0.5f;
constexpr float kDimmerRise = 0.25f;

struct ContentState {
  List<FrContentPart> paint{LIST_LINK_OFFSET(FrContentPart, paintLink)};
  // Invalidated while being painted, or again once painted twice in this
  // update: painted in the next update, not this one.
  List<FrContentPart> paintNext{LIST_LINK_OFFSET(FrContentPart, paintLink)};
  List<FrContentPart> fades{LIST_LINK_OFFSET(FrContentPart, fadeLink)};
  List<FrContentPart> releases{LIST_LINK_OFFSET(FrContentPart, fadeLink)};
  List<FrDimmer> dimmers{LIST_LINK_OFFSET(FrDimmer, link)};
  uint32_t dimmerCount = 0;
  HGrMaterial dimMaterial = nullptr;
  FrameRec* caret = nullptr;
  uint32_t caretPhase = 1;
  float caretClock = 0;
  uint32_t painting = 0;        // layers of the paint in progress
  FrameRec* current = nullptr;  // the frame being painted
  uint32_t update = 0;          // the content update under way, or the last one
  bool updating = false;        // its paint queue is being emptied
  FrameRec* stepping = nullptr; // the frame whose fade is being stepped
  List<FrContentPart>* stepped = nullptr;  // the fades stepped in this update, while they are
  bool restarted = false;       // its fade was restarted meanwhile
};
ContentState s_content;

uint8_t AlphaOf(float opacity) { return uint8_t(std::lround(std::clamp(opacity, 0.0f, 1.0f) * 255.0f)); }

// Every change of a frame's layers or dimmer comes through here (a node not
// yet made starts stale).
void Changed(FrameRec* f) {
  if (FrOrderNode* n = FrOrderNodeOf(f)) n->digest.kind = FR_DIGEST_STALE;
}

Array<HGrModel>* Layer(FrameRec* f, uint32_t layer) {
  return layer < f->content.layerCount ? f->content.layers[layer] : nullptr;
}

template <typename Fn>
void EachModel(FrameRec* f, uint32_t layer, Fn fn) {
  if (Array<HGrModel>* models = Layer(f, layer))
    for (HGrModel m : *models) fn(m);
}

// Closes a layer's models, the last first; whether it had any. The render
// list lets go of them first: the renderer refuses to close a held model.
bool CloseLayer(FrameRec* f, uint32_t layer) {
  Array<HGrModel>* models = Layer(f, layer);
  if (!models || models->IsEmpty()) return false;
  FrDropRenderList();
  Changed(f);
  while (!models->IsEmpty()) HandleClose(models->Pop());
  return true;
}

bool CloseLayers(FrameRec* f, uint32_t mask) {
  bool any = false;
  for (uint32_t layer = 0; layer < f->content.layerCount; ++layer)
    if (mask & (1u << layer)) any |= CloseLayer(f, layer);
  return any;
}

bool Hidden(const FrameRec* f) {
  for (; f; f = f->relation.parent)
    if (f->state & kHidingStates) return true;
  return false;
}

FrRect ToClientLocal(const FrameRec* f, const FrRect& r) {
  const FrRect& c = f->rect.client;
  return {r.x0 - c.x0, r.y0 - c.y0, r.x1 - c.x0, r.y1 - c.y0};
}

FrRect Snapped(const FrRect& r) { return {FrSnapUp(r.x0), FrSnapUp(r.y0), FrSnapUp(r.x1), FrSnapUp(r.y1)}; }

bool IsPowerOfTwo(uint32_t v) { return v && !(v & (v - 1)); }

void CheckTextureSize(const uint32_t size[2]) {
  EDASSERTMSG(IsPowerOfTwo(size[0]) && IsPowerOfTwo(size[1]) && size[0] >= size[1],
              "FrContent: texture size not powers of two with the width not below the height");
}

void CheckLayer(uint32_t layer) { EDASSERTMSG(layer <= kLastLayer, "FrContent: layer above 9"); }

void CheckUnit(float value) { EDASSERTMSG(value >= 0 && value <= 1, "FrContent: opacity outside 0 to 1"); }

// A new model handed to the layer and, when asked, to the caller too.
void AddBuilt(FrameRec* f, HGrModel model, uint32_t layer, HGrModel* out) {
  FrContentAddModels(f, 1, &model, layer, out == nullptr);
  if (out) *out = model;
}

void SetLayerVisible(FrameRec* f, uint32_t layer, uint32_t visible) {
  EachModel(f, layer, [visible](HGrModel m) { GrModelSetVisible(m, visible); });
}

// Layers 0 to 3 and 9 are seen through the frame's visible area, the others through its clip rectangle.
void AttachCameras(FrameRec* f, uint32_t mask) {
  for (uint32_t layer = 0; layer < f->content.layerCount; ++layer) {
    Array<HGrModel>* models = f->content.layers[layer];
    if (!(mask & (1u << layer)) || !models || models->IsEmpty()) continue;
    if (kFrameViewLayers & (1u << layer))
      FrSetFrameTransforms(f);
    else
      FrSetClientTransforms(f);
    GrModelSetCameraMany(models->Count(), models->Data());
  }
}

// ---- Dimmer ----------------------------------------------------------------------

uint8_t DimmerAlpha(float t) {
  float s = std::max(0.0f, (kDimmerRise - t) * 4);
  return uint8_t(std::lround((0.2f - s * s * 0.2f) * 255.0f));
}

void RebuildDimmer(FrDimmer* d) {
  FrDropRenderList();  // the old model goes, and the new one must be drawn
  if (d->model) HandleClose(d->model);
  FrameRec* root = FrGetRootRec();
  d->model = FrBuildQuad(ToClientLocal(root, root->rect.outer), {0, 0}, {1, 1}, s_content.dimMaterial);
  FrSetClientTransforms(root);
  GrModelSetCamera(d->model);
  GrModelSetAlpha(d->model, DimmerAlpha(d->elapsed));
}

void DestroyDimmer(FrameRec* f) {
  FrDimmer* d = f->content.dimmer;
  if (!d) return;
  f->content.dimmer = nullptr;
  Changed(f);
  ListLinkUnlink(&d->link);
  if (d->model) {
    FrDropRenderList();
    HandleClose(d->model);
  }
  d->~FrDimmer();
  MemFree(d);
  if (--s_content.dimmerCount) return;
  HandleClose(s_content.dimMaterial);
  s_content.dimMaterial = nullptr;
}

// ---- Opacity ---------------------------------------------------------------------

void ApplyOpacity(FrameRec* f, float x) {
  FrId id = f->handlers.id;
  uint8_t alpha = AlphaOf(x);
  if ((alpha == 0) != ((f->state & FR_STATE_INVISIBLE) != 0)) {
    FrSetFlags(f, 0, 0, FR_STATE_INVISIBLE);
    if (!FrIsValid(id)) return;
  }
  if (f->state & FR_STATE_OWN_OPACITY) {
    FrOpacityRec rec = {x};
    FrSendToTop(&f->handlers, FR_MSG_APPLY_OPACITY, reinterpret_cast<uintptr_t>(&rec), 0);
    if (!FrIsValid(id)) return;
  } else {
    for (uint32_t layer = 0; layer < f->content.layerCount; ++layer)
      EachModel(f, layer, [alpha](HGrModel m) { GrModelSetAlpha(m, alpha); });
  }
  // The children's handlers may add, move or end siblings: a cursor keeps the walk's place.
  FrRelationPart cursor;
  FrRelationCursorInit(&cursor);
  for (uint32_t kind = FR_REL_FIRST;; kind = FR_REL_NEXT) {
    FrameRec* child = FrRelationCursorStep(&f->relation, kind, &cursor);
    if (!child) break;
    if (child->style & (FR_STYLE_POPUP | FR_STYLE_OVERLAY)) continue;
    ApplyOpacity(child, x * child->content.opacity);
    if (!FrIsValid(id)) break;
  }
  FrRelationCursorEnd(&cursor);
}

// The elapsed time that puts a fade at the frame's current opacity.
void FadeResume(FrContentPart& c) {
  float d = c.fadeDuration;
  c.fadeElapsed = d > 0 && c.fadeStart != c.fadeEnd ? d * (c.opacity - c.fadeStart) / (c.fadeEnd - c.fadeStart) : d;
}

void AdvanceFades(float dt) {
  // Stepped frames wait in a list of their own, so a handler that ends or
  // restarts a fade cannot disturb the walk.
  List<FrContentPart> done{LIST_LINK_OFFSET(FrContentPart, fadeLink)};
  s_content.stepped = &done;
  while (FrContentPart* part = s_content.fades.First()) {
    done.AddTail(part);
    FrContentPart& c = *part;
    c.fadedIn = s_content.update;
    FrameRec* f = c.frame;
    FrId id = f->handlers.id;
    c.fadeElapsed += dt;
    float d = c.fadeDuration;
    c.opacity = d > 0 ? c.fadeStart + std::min(c.fadeElapsed / d, 1.0f) * (c.fadeEnd - c.fadeStart) : c.fadeEnd;
    s_content.stepping = f;
    s_content.restarted = false;
    ApplyOpacity(f, FrContentEffectiveOpacity(f));
    bool restarted = s_content.restarted;
    s_content.stepping = nullptr;
    if (!FrIsValid(id) || restarted || c.fadeElapsed < d) continue;
    uint32_t flags = c.fadeFlags;
    done.Unlink(part);
    if (flags & FR_FADE_FOCUS) {
      FrSetFocus(id);
      if (!FrIsValid(id)) continue;
    }
    if (flags & FR_FADE_RELEASE) s_content.releases.AddTail(part);
  }
  s_content.stepped = nullptr;
  while (FrContentPart* part = done.Last()) s_content.fades.AddHead(part);
}

void AdvanceDimmers(float dt) {
  for (FrDimmer* d = s_content.dimmers.First(); d;) {
    FrDimmer* next = s_content.dimmers.Next(d);
    d->elapsed += dt;
    if (d->model) GrModelSetAlpha(d->model, DimmerAlpha(d->elapsed));
    if (d->elapsed >= kDimmerRise) s_content.dimmers.Unlink(d);
    d = next;
  }
}

void AdvanceCaret(float dt) {
  s_content.caretClock += dt;
  if (s_content.caretClock <= kCaretHalfPeriod) return;
  if (s_content.caret) SetLayerVisible(s_content.caret, FR_LAYER_CARET, s_content.caretPhase ? 0 : 1);
  s_content.caretPhase ^= 1;
  s_content.caretClock = 0;
}

void FreeContent(FrameRec* f) {
  FrContentPart& c = f->content;
  CloseLayers(f, kAllLayers);
  for (uint32_t layer = 0; layer < c.layerCount; ++layer) {
    if (Array<HGrModel>* models = c.layers[layer]) {
      models->~Array<HGrModel>();
      MemFree(models);
    }
    c.layers[layer] = nullptr;
  }
  c.layerCount = 0;
  Changed(f);
  DestroyDimmer(f);
  ListLinkUnlink(&c.fadeLink);
  ListLinkUnlink(&c.paintLink);
  if (s_content.caret == f) s_content.caret = nullptr;
  if (s_content.current == f) s_content.current = nullptr;
  if (s_content.stepping == f) s_content.stepping = nullptr;
}

FrameRec* Rec(FrId id) { return FrGetRecord(id); }

}  // namespace

// ---- Part hooks --------------------------------------------------------------------

void FrContentConstruct(FrameRec* f, FrameRec*) {
  FrContentPart& c = f->content;
  c.frame = f;
  c.fadeDuration = c.fadeElapsed = 0;
  c.fadeFlags = 0;
  c.fadeStart = c.fadeEnd = 0;
  c.dimmer = nullptr;
  std::fill(std::begin(c.layers), std::end(c.layers), nullptr);
  c.layerCount = 0;
  c.opacity = 1;
  // A reused record's stamps would hold the new frame back.
  c.paintedIn = (s_content.update - 1) << 1;
  c.fadedIn = s_content.update - 1;
  FrContentInvalidate(f, kAllLayers);
}

void FrContentAttach(FrameRec* f) {
  if (!(f->style & FR_STYLE_MODAL) || f->content.dimmer) return;
  if (!s_content.dimmerCount++) {
    HGrTexture black = GrBuildSolidTextureEx(0xFF000000u, 0);
    const uint32_t op = 7, flags = 0x12;
    s_content.dimMaterial = GrMaterialCreate(1, &black, &op, &flags, nullptr, nullptr, 0x3E0, 10);
    HandleClose(black);
  }
  auto* d = new (MEMALLOC(sizeof(FrDimmer), 0)) FrDimmer{0, nullptr, {}};
  f->content.dimmer = d;
  Changed(f);
  s_content.dimmers.AddTail(d);
}

void FrContentOnStateChange(FrameRec* f, uint32_t oldState) {
  uint32_t changed = oldState ^ f->state;
  if (changed & FR_STATE_FOCUSED) {
    bool gained = f->state & FR_STATE_FOCUSED;
    SetLayerVisible(f, FR_LAYER_CARET, gained);
    s_content.caretPhase = 1;
    s_content.caretClock = 0;
    s_content.caret = gained ? f : nullptr;
  }
  if (((oldState & kHidingStates) != 0) != ((f->state & kHidingStates) != 0)) FrContentInvalidateTree(f);
}

void FrContentDestroy(FrameRec* f) { FreeContent(f); }

void FrContentTestForget(FrameRec* f) { FreeContent(f); }

void FrContentTestReset() {
  s_content.paint.UnlinkAll();
  s_content.paintNext.UnlinkAll();
  s_content.fades.UnlinkAll();
  s_content.releases.UnlinkAll();
  s_content.dimmers.UnlinkAll();
  if (s_content.dimMaterial) HandleClose(s_content.dimMaterial);
  s_content.dimMaterial = nullptr;
  s_content.dimmerCount = 0;
  s_content.caret = s_content.current = s_content.stepping = nullptr;
  s_content.caretPhase = 1;
  s_content.caretClock = 0;
  s_content.painting = 0;
  s_content.updating = false;
  s_content.stepped = nullptr;
}

// ---- For the other modules -----------------------------------------------------------

void FrContentAddModels(FrameRec* f, uint32_t count, const HGrModel* models, uint32_t layer, int takeOver) {
  EDASSERTMSG(count && models, "FrContent: no models to add");
  CheckLayer(layer);
  EDASSERTMSG(s_content.painting & (1u << layer), "FrContent: adding to a layer that is not being painted");
  FrContentPart& c = f->content;
  for (; c.layerCount <= layer; ++c.layerCount) c.layers[c.layerCount] = nullptr;
  f->extras |= FR_HAS_LAYERS;
  Array<HGrModel>*& target = c.layers[layer];
  if (!target) target = new (MEMALLOC(sizeof(Array<HGrModel>), 0)) Array<HGrModel>(64);
  uint32_t first = target->Count();
  for (uint32_t i = 0; i < count; ++i) target->Add(takeOver ? models[i] : HandleDuplicate(models[i]));
  Changed(f);
  if (!(f->state & FR_STATE_OWN_OPACITY)) {
    uint8_t alpha = AlphaOf(FrContentEffectiveOpacity(f));
    if (alpha != 255)
      for (uint32_t i = first; i < target->Count(); ++i) GrModelSetAlpha((*target)[i], alpha);
  }
  FrDropRenderList();
  if (layer == FR_LAYER_CARET && !(s_content.caret == f && s_content.caretPhase)) SetLayerVisible(f, layer, 0);
}

void FrContentInvalidate(FrameRec* f, uint32_t mask) {
  EDASSERTMSG(mask, "FrContent: invalidating no layers");
  f->content.invalid |= mask;
  // Painted twice in this update already: frames invalidating one another
  // on every paint would keep the update going for ever. Once is allowed, as
  // a frame's paint may change what a frame painted before it shows.
  if (f == s_content.current || (s_content.updating && f->content.paintedIn == (s_content.update << 1 | 1)))
    s_content.paintNext.AddTail(&f->content);
  else
    s_content.paint.AddTail(&f->content);
}

// Invalidating runs no handler, so the children cannot change under the walk:
// it follows their links without a cursor of its own, and writes nothing of
// the siblings. Placeholders of walks suspended further out are passed over.
void FrContentInvalidateTree(FrameRec* f) {
  if (f->extras & FR_HAS_CHILDREN) {
    const List<FrRelationPart>& children = f->relation.created;
    for (const FrRelationPart* c = children.First(); c; c = children.Next(c))
      if (c->frame) FrContentInvalidateTree(c->frame);
  }
  FrContentInvalidate(f, kAllLayers);
}

void FrContentNotify(FrameRec* f, uint32_t kind, uint32_t mask) {
  EDASSERTMSG(kind <= 4, "FrContent: notification kind above 4");
  switch (kind) {
    case 0:
    case 2:
      FrContentInvalidate(f, kAllLayers);
      break;
    case 1:
    case 3:
      AttachCameras(f, kAllLayers);
      break;
    default:
      FrContentInvalidate(f, mask);
      break;
  }
}

int FrContentCollectLayer(FrameRec* f, uint32_t layer, Array<HGrModel>* out) {
  if (layer == 0 && f->content.dimmer && f->content.dimmer->model) out->Add(f->content.dimmer->model);
  if (layer >= f->content.layerCount) return 0;
  if (Array<HGrModel>* models = f->content.layers[layer])
    for (HGrModel m : *models) out->Add(m);
  return 1;
}

void FrContentDigestUpdate(const FrameRec* f, FrLayerDigest& d) {
  const FrContentPart& c = f->content;
  d.layerCount = uint8_t(c.layerCount);
  d.kind = FR_DIGEST_IN_PLACE;
  if (c.dimmer) return;  // its model comes and goes as it fades in, without a change of the layers
  uint32_t n = 0, ends = 0, filled = 0;
  for (uint32_t layer = 0; layer < c.layerCount; ++layer) {
    if (const Array<HGrModel>* models = c.layers[layer]) {
      if (models->Count() > FrLayerDigest::kModels - n) return;
      std::copy(models->begin(), models->end(), d.models + n);
      n += models->Count();
      if (!models->IsEmpty()) filled |= 1u << layer;
    }
    ends |= n << (FrLayerDigest::kEndBits * layer);
  }
  d.ends = ends;
  d.filled = uint16_t(filled);
  d.kind = FR_DIGEST_INLINE;
}

float FrContentEffectiveOpacity(const FrameRec* f) {
  float x = 1;
  for (; f; f = f->relation.parent) {
    x *= f->content.opacity;
    if (f->style & (FR_STYLE_POPUP | FR_STYLE_OVERLAY)) break;
  }
  return std::clamp(x, 0.0f, 1.0f);
}

void FrPaintContent(FrameRec* f) {
  FrContentPart& c = f->content;
  FrId id = f->handlers.id;
  FrRect outer = ToClientLocal(f, f->rect.outer);
  if (Hidden(f) || !(outer.x1 > outer.x0) || !(outer.y1 > outer.y0)) {
    // Repainted in full once drawable again (the state change re-queues it).
    CloseLayers(f, kAllLayers);
    return;
  }
  uint32_t mask = c.invalid;
  CloseLayers(f, mask);
  const uint32_t now = s_content.update << 1;
  c.paintedIn = (c.paintedIn & ~1u) == now ? now | 1 : now;
  s_content.painting = mask;
  s_content.current = f;
  c.invalid = 0;
  auto end = [] {
    s_content.painting = 0;
    s_content.current = nullptr;
  };
  if (mask & 1) {
    if (c.dimmer) RebuildDimmer(c.dimmer);
    FrBackgroundRec bg = {0, 0, outer, 0, nullptr};
    FrSendToTop(&f->handlers, FR_MSG_DRAW_BACKGROUND, reinterpret_cast<uintptr_t>(&bg), 0);
    if (!FrIsValid(id)) return end();
  }
  float w = f->rect.client.x1 - f->rect.client.x0, h = f->rect.client.y1 - f->rect.client.y0;
  FrPaintRec rec = {mask, w, h, {0, 0, w, h}, outer, 0, 0};
  FrNonClientPaintCodes(f, &rec.pressed, &rec.hover);
  FrSendToTop(&f->handlers, FR_MSG_PAINT_LAYERS, reinterpret_cast<uintptr_t>(&rec), 0);
  if (!FrIsValid(id)) return end();
  AttachCameras(f, mask);
  // A frame that invalidates itself on every paint would hold the update
  // for ever: it waits in the next update's queue instead.
  if (c.invalid) LogMsgW(1, u"Frame: Cyclical model invalidation detected (layers:%u)", c.invalid);
  end();
}

void FrContentUpdate(float dt) {
  ++s_content.update;
  s_content.updating = true;
  while (FrContentPart* c = s_content.paint.First()) {
    s_content.paint.Unlink(c);
    FrPaintContent(c->frame);
  }
  s_content.updating = false;
  while (FrContentPart* c = s_content.paintNext.First()) s_content.paint.AddTail(c);
  while (FrContentPart* c = s_content.releases.First()) {
    s_content.releases.Unlink(c);
    FrRelease(c->frame);
  }
  AdvanceCaret(dt);
  AdvanceFades(dt);
  AdvanceDimmers(dt);
}

// ---- Public operations ---------------------------------------------------------------

void FrAddSolidRect(FrId frame, const FrRect* rect, HGrMaterial material, Vec2 texSize, Vec2 texOrigin,
                    uint32_t layer, HGrModel* out) {
  FrameRec* f = Rec(frame);
  CheckLayer(layer);
  Vec2 end = {texOrigin.x + texSize.x, texOrigin.y + texSize.y};
  AddBuilt(f, FrBuildQuad(Snapped(*rect), texOrigin, end, material), layer, out);
}

void FrAddImageListCell(FrId frame, const FrRect* rect, HFrameImageList list, uint32_t cell, uint32_t layer,
                        HGrModel* out) {
  FrameRec* f = Rec(frame);
  CheckLayer(layer);
  Vec2 texSize, texOrigin;
  HGrMaterial material = FrImgListGetCell(list, cell, &texSize, &texOrigin);
  Vec2 end = {texOrigin.x + texSize.x, texOrigin.y + texSize.y};
  HGrModel model = FrBuildQuad(Snapped(*rect), texOrigin, end, material);
  HandleClose(material);
  AddBuilt(f, model, layer, out);
}

void FrAddModelRec(FrId frame, const FrRect* rect, const FrOutlineRec* rec) {
  FrameRec* f = Rec(frame);
  CheckLayer(rec->layer);
  AddBuilt(f, FrBuildOutline(Snapped(*rect), rec->color, rec->pattern), rec->layer, rec->out);
}

void FrAddModels(FrId frame, uint32_t count, const HGrModel* models, uint32_t layer) {
  FrContentAddModels(Rec(frame), count, models, layer, 0);
}

void FrAddTexturedRect(FrId frame, const FrRect* rect, const wchar* texture, const uint32_t texSize[2],
                       const uint32_t offset[2], const uint32_t size[2], uint32_t stageOp, uint32_t stageFlags,
                       uint32_t layer, HGrModel* out) {
  FrameRec* f = Rec(frame);
  CheckLayer(layer);
  CheckTextureSize(texSize);
  if (out) *out = nullptr;
  if (!(rect->x1 > rect->x0) || !(rect->y1 > rect->y0)) return;
  AddBuilt(f, FrBuildTexturedQuad(Snapped(*rect), texture, texSize, offset, size, stageOp, stageFlags), layer, out);
}

void FrAddNineGridEx(FrId frame, const FrRect* rect, const float margins[4], const wchar* texture,
                     const uint32_t texSize[2], uint32_t stageOp, uint32_t stageFlags, uint32_t layer, HGrModel* out) {
  FrameRec* f = Rec(frame);
  CheckLayer(layer);
  CheckTextureSize(texSize);
  AddBuilt(f, FrBuildNineGrid(Snapped(*rect), margins, texture, texSize, stageOp, stageFlags), layer, out);
}

void FrAddNineGrid(FrId frame, const FrRect* rect, const wchar* texture, const uint32_t texSize[2],
                   uint32_t stageOp, uint32_t stageFlags, uint32_t layer, HGrModel* out) {
  const float third = 0.33333334f;
  float mx = float(texSize[0]) * third, my = float(texSize[1]) * third;
  const float margins[4] = {mx, my, mx, my};
  FrAddNineGridEx(frame, rect, margins, texture, texSize, stageOp, stageFlags, layer, out);
}

void FrDrawBackground(FrId frame, uint32_t word0, uint32_t word1, const FrRect* rect, uint32_t layer, HGrModel* out) {
  FrameRec* f = Rec(frame);
  FrBackgroundRec rec = {word0, word1, *rect, layer, out};
  FrSendToTop(&f->handlers, FR_MSG_DRAW_BACKGROUND, reinterpret_cast<uintptr_t>(&rec), 0);
}

void FrInvalidate(FrId frame) { FrContentInvalidate(Rec(frame), kAllLayers); }

void FrInvalidateLayers(FrId frame, uint32_t mask) { FrContentInvalidate(Rec(frame), mask); }

void FrSetOpacity(FrId frame, float opacity) {
  FrameRec* f = Rec(frame);
  CheckUnit(opacity);
  FrContentPart& c = f->content;
  if (opacity == c.opacity) return;
  c.opacity = opacity;
  if (ListLinkIsLinked(&c.fadeLink)) FadeResume(c);
  ApplyOpacity(f, FrContentEffectiveOpacity(f));
}

float FrGetOpacity(FrId frame) { return Rec(frame)->content.opacity; }

void FrSetOwnOpacity(FrId frame, int own) {
  FrameRec* f = Rec(frame);
  if (own)
    FrSetFlags(f, FR_STATE_OWN_OPACITY, 0, 0);
  else
    FrSetFlags(f, 0, FR_STATE_OWN_OPACITY, 0);
}

void FrFadeTo(FrId frame, uint32_t flags, float start, float end, float seconds) {
  FrameRec* f = Rec(frame);
  CheckUnit(start);
  CheckUnit(end);
  EDASSERTMSG(seconds >= 0, "FrContent: negative fade duration");
  FrContentPart& c = f->content;
  if (flags & FR_FADE_FROM_START) c.opacity = start;
  c.fadeDuration = seconds;
  c.fadeFlags = flags;
  c.fadeStart = start;
  c.fadeEnd = end;
  FadeResume(c);
  // Stepped once in this update already: restarted from every step, its own
  // or another frame's, it would be stepped again and again.
  if (s_content.stepped && c.fadedIn == s_content.update)
    s_content.stepped->AddTail(&c);
  else
    s_content.fades.AddTail(&c);
  if (f == s_content.stepping) s_content.restarted = true;
}

// ---- The solid background ------------------------------------------------------------

uint32_t FrSolidBackgroundProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message != FR_MSG_DRAW_BACKGROUND) return FrCallNextProc(msg, p1, p2);
  const auto* rec = reinterpret_cast<const FrBackgroundRec*>(p1);
  CheckLayer(rec->layer);
  // Grey and alpha by layer.
  static const uint8_t kGrey[FR_CONTENT_LAYERS] = {0, 32, 128, 255, 128, 128, 255, 255, 0, 0};
  static const uint8_t kAlpha[FR_CONTENT_LAYERS] = {255, 255, 255, 255, 255, 255, 255, 255, 32, 32};
  uint32_t g = kGrey[rec->layer];
  uint32_t argb = uint32_t(kAlpha[rec->layer]) << 24 | g << 16 | g << 8 | g;
  HGrMaterial material = GrBuildSolidMaterial(argb, 0, 0);
  FrAddSolidRect(msg->frameId, &rec->rect, material, {1, 1}, {0, 0}, rec->layer, rec->out);
  HandleClose(material);
  return 0;
}
