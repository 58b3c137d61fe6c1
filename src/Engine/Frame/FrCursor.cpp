// The mouse pointer: which image shows (the hovered frame's own, else a
// standard one) and how (the device's hardware cursor, else a small model
// drawn last in every frame); and the cursor frame that follows the mouse.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Frame/FrContentInternal.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTransApi.h"

#include <new>

struct FrCursorImage {
  uint32_t hotX, hotY;  // the pixel, from the top-left, that lies on the mouse point
  HGrMaterial material;  // made when the software cursor first shows the image
  HGrTexture texture;    // 32 x 32
  uint32_t changed;      // to be handed to the hardware cursor again
  const wchar* name;     // the named table's copy of the file it came from, null for a copy or a texture
};

// The built-in arrow: 8 x 8 DXT1 blocks, each with colours 0x0000 and 0xFFFF
// in the three-colour mode (index 0 black, 1 white, 3 transparent), rows of
// blocks from the top, each block's pixels row by row from bit 0.
extern const uint32_t kFrCursorArrowIndices[64] = {
    0xC4F0FCFC, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
    0x54545414, 0xC5F1FCFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
    0x54545454, 0x15555515, 0xC0F1FCFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
    0xF0C41454, 0x0F13C3C4, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
    0xFFFFFFFC, 0x3F3F4F4F, 0xFCF1FCFC, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
    0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
    0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
    0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
};

namespace {

constexpr uint32_t kStdCount = 6;
constexpr uint32_t kSize = 32;
// Cursor-sized and modifiable: every load is an object of its own, so pixels
// copied into one image never show in another sharing the file.
constexpr uint32_t kLoadFlags = GR_TEX_CURSOR | GR_TEX_MODIFIABLE;
constexpr uint32_t kMaterialFlags = 0x3E0;
constexpr uint32_t kStageFlags = 0x12;

struct NamedTexture {
  wchar* name;
  HGrTexture texture;
  HashLink link;
};

struct CursorState {
  FrCursorImage std[kStdCount] = {};
  FrCursorImage* current = nullptr;
  FrCursorPart* currentPart = nullptr;
  uint32_t stdIndex = 0;
  int32_t visible = 0;
  float mouseX = 0, mouseY = 0;
  bool software = false;     // the device has no hardware cursor
  HGrModel model = nullptr;  // the software cursor, made at the draw that first needs it
  FrameRec* frame = nullptr;  // the cursor frame
  float frameHotX = 0, frameHotY = 0;
  Hash<NamedTexture>* named = nullptr;
  uint32_t parts = 0;
};
CursorState s;

void FreeImageData(FrCursorImage* img) {
  if (img->material) HandleClose(img->material);
  if (img->texture) HandleClose(img->texture);
  img->material = nullptr;
  img->texture = nullptr;
}

// The texture loaded once for the name; `key` gets the table's copy of the name.
HGrTexture Named(const wchar* name, const wchar** key = nullptr) {
  if (!s.named) s.named = new (MEMALLOC(sizeof(Hash<NamedTexture>), 0)) Hash<NamedTexture>(HASH_LINK_OFFSET(NamedTexture, link));
  uint32_t hash = StrHashIW(name);
  NamedTexture* rec = s.named->Find(hash, [name](const NamedTexture& t) { return StrCmpIW(t.name, name) == 0; });
  if (!rec) {
    HGrTexture texture = GrTextureLoad(name, kLoadFlags);
    EDASSERTMSG(texture, "FrCursor: texture not loaded");
    rec = new (MEMALLOC(sizeof(NamedTexture), 0)) NamedTexture{StrDupW(name), texture, {}};
    s.named->Add(rec, hash);
  }
  if (key) *key = rec->name;
  return rec->texture;
}

void FreeNamed() {
  if (!s.named) return;
  while (NamedTexture* t = s.named->First()) {
    s.named->Remove(t);
    HandleClose(t->texture);
    MemFree(t->name);
    MemFree(t);
  }
  s.named->~Hash<NamedTexture>();
  MemFree(s.named);
  s.named = nullptr;
}

// New pixels into the image's texture, or a handle of its own on `texture`.
void SetTexture(FrCursorImage* img, HGrTexture texture, const wchar* name = nullptr) {
  if (img->texture)
    GrTextureCopy(img->texture, {0, 0}, texture, 0);
  else
    img->texture = GrTextureDuplicate(texture);
  img->changed = 1;
  img->name = name;
}

HGrMaterial MaterialOf(FrCursorImage* img) {
  EDASSERTMSG(img->texture, "FrCursor: an image without a texture");
  if (!img->material) {
    uint32_t code = 0, flags = kStageFlags;
    img->material = GrMaterialCreate(1, &img->texture, &code, &flags, nullptr, nullptr, kMaterialFlags, 0);
  }
  return img->material;
}

// The model's lower-left corner at the mouse point moved by the hotspot
// offset, so the centre of the hotspot pixel lies on the point.
void PlaceModel() {
  if (!s.model || !s.current) return;
  float u = FrGetPixelUnit();
  Vec2 screen = FrGetScreenSize();
  float x = s.mouseX * screen.x - (float(s.current->hotX) + 0.5f) * u;
  float y = s.mouseY * screen.y - (31.5f - float(s.current->hotY)) * u;
  GrTransIdentity(GR_STACK_OBJECT);
  GrTransTranslate(GR_STACK_OBJECT, {x, y, 0});
  GrModelSetTransform(s.model, 0);
}

void ShowOnModel(FrCursorImage* img) {
  GrModelSetMaterial(s.model, MaterialOf(img));
  PlaceModel();
}

void Select(FrCursorPart* part) {
  FrCursorImage* img = part ? (part->cursor ? part->cursor : &s.std[0]) : &s.std[s.stdIndex];
  if (img != s.current) {
    s.current = img;
    if (s.model)
      ShowOnModel(img);
    else if (!s.software)
      img->changed = 1;
  }
  s.currentPart = part;
}

void BuildModel() {
  float u = FrGetPixelUnit();
  FrRect r = {0, 0, kSize * u, kSize * u};
  s.model = FrBuildQuad(r, {0, 0}, {1, 1}, MaterialOf(s.current));
  // Root coordinates over the whole screen, fixed until the screen size changes.
  FrSetClientTransforms(FrGetRootRec());
  GrModelSetCamera(s.model);
}

void Start() {
  ImgLevelTable mem = GrImageAlloc(PIXEL_DXT1, {kSize, kSize}, 1, nullptr);
  auto* blocks = static_cast<uint32_t*>(mem[0]);
  for (uint32_t i = 0; i < 64; ++i) blocks[2 * i] = 0xFFFF0000u, blocks[2 * i + 1] = kFrCursorArrowIndices[i];
  HGrTexture arrow = GrTextureCreate(mem, PIXEL_DXT1, {kSize, kSize}, 1, kLoadFlags);
  GrImageFree(mem);
  for (FrCursorImage& img : s.std) {
    SetTexture(&img, arrow);
    img.hotX = img.hotY = 0;
  }
  HandleClose(arrow);
  uint32_t features = 0;
  GrDeviceQueryBackEnd(0, 0, 0, nullptr, &features, nullptr);
  // The model needs the root's transforms, which do not exist yet: the
  // first draw makes it.
  s.software = !(features & 0x40);
  Select(nullptr);
}

void Stop() {
  if (s.model) HandleClose(s.model);
  s.model = nullptr;
  s.software = false;
  for (FrCursorImage& img : s.std) FreeImageData(&img), img = {};
  FreeNamed();
  s.current = nullptr;
  s.currentPart = nullptr;
}

FrCursorPart* PartOf(FrId id) { return &FrGetRecord(id)->cursor; }

// The part's own image, made when missing: a copy of standard image 0 (true
// then) or, with `empty`, without texture.
bool OwnImage(FrCursorPart* part, bool empty) {
  if (part->cursor) return false;
  part->cursor = MEMNEW(FrCursorImage);
  if (!empty) {
    SetTexture(part->cursor, s.std[0].texture);
    part->cursor->hotX = s.std[0].hotX, part->cursor->hotY = s.std[0].hotY;
  }
  return true;
}

// A changed image of the current part shows at once: its hotspot and, for a
// new image, the image itself.
void Reshow(FrCursorPart* part, bool made) {
  if (part != s.currentPart) return;
  if (made) return Select(part);
  if (s.model && s.current == part->cursor) PlaceModel();
}

}  // namespace

// ---- Part hooks ------------------------------------------------------------------

void FrCursorConstruct(FrameRec* frame, FrameRec*) {
  frame->cursor.cursor = nullptr;
  if (s.parts++ == 0) Start();
}

void FrCursorDestroy(FrameRec* frame) {
  EDASSERTMSG(s.parts > 0, "FrCursor: more cursor parts destroyed than made");
  if (s.parts == 0) return;
  FrCursorPart* part = &frame->cursor;
  if (part == s.currentPart) Select(nullptr);
  if (FrCursorImage* img = part->cursor) {
    if (img == s.current) Select(s.currentPart);
    FreeImageData(img);
    MemFree(img);
    part->cursor = nullptr;
  }
  if (frame == s.frame) s.frame = nullptr;
  if (--s.parts == 0) Stop();
}

void FrCursorTestForget(FrameRec* frame) {
  if (FrCursorImage* img = frame->cursor.cursor) FreeImageData(img), MemFree(img);
  frame->cursor.cursor = nullptr;
}

void FrCursorTestReset() {
  if (s.parts) Stop();
  if (s.named) FreeNamed();
  s = CursorState{};
}

HGrModel FrCursorTestModel() { return s.model; }
int32_t FrCursorTestVisibleCount() { return s.visible; }
const wchar* FrCursorTestName(FrId frame) {
  const FrCursorImage* img = PartOf(frame)->cursor;
  return img ? img->name : nullptr;
}

// ---- Images ----------------------------------------------------------------------

void FrSetStdCursor(uint32_t index, const wchar* name, uint32_t hotX, uint32_t hotY) {
  EDASSERTMSG(index < kStdCount, "FrCursor: standard cursor index above 5");
  EDASSERTMSG(name, "FrCursor: null cursor name");
  EDASSERTMSG(s.parts, "FrCursor: standard cursors set before the framework started");
  if (index >= kStdCount || !name || !s.parts) return;
  FrCursorImage* img = &s.std[index];
  SetTexture(img, Named(name));
  img->hotX = hotX, img->hotY = hotY;
  if (img == s.current && s.model) PlaceModel();
}

void FrSetCursor(FrId frame, uint32_t index) {
  EDASSERTMSG(index < kStdCount, "FrCursor: standard cursor index above 5");
  FrCursorPart* part = PartOf(frame);
  if (index >= kStdCount) return;
  bool made = OwnImage(part, true);
  SetTexture(part->cursor, s.std[index].texture);
  part->cursor->hotX = s.std[index].hotX, part->cursor->hotY = s.std[index].hotY;
  Reshow(part, made);
}

void FrSetCursorImage(FrId frame, const wchar* name, uint32_t hotX, uint32_t hotY) {
  EDASSERTMSG(name, "FrCursor: null cursor name");
  FrCursorPart* part = PartOf(frame);
  if (!name) return;
  OwnImage(part, true);
  const wchar* key = nullptr;
  HGrTexture texture = Named(name, &key);
  SetTexture(part->cursor, texture, key);
  part->cursor->hotX = hotX, part->cursor->hotY = hotY;
  // Shown at once, hovered or not, until the hover next changes.
  s.current = nullptr;
  Select(part);
}

void FrSetCursorName(FrId frame, const wchar* name) {
  EDASSERTMSG(name, "FrCursor: null cursor name");
  FrCursorPart* part = PartOf(frame);
  if (!name) return;
  bool made = OwnImage(part, false);
  const wchar* key = nullptr;
  HGrTexture texture = Named(name, &key);
  SetTexture(part->cursor, texture, key);
  Reshow(part, made);
}

void FrSetCursorTexture(FrId frame, HGrTexture texture) {
  EDASSERTMSG(texture, "FrCursor: null cursor texture");
  FrCursorPart* part = PartOf(frame);
  if (!texture) return;
  bool made = OwnImage(part, false);
  SetTexture(part->cursor, texture);
  Reshow(part, made);
}

void FrClearCursor(FrId frame) {
  FrCursorPart* part = PartOf(frame);
  FrCursorImage* img = part->cursor;
  if (!img) return;
  part->cursor = nullptr;
  if (img == s.current) Select(s.currentPart);
  FreeImageData(img);
  MemFree(img);
}

// ---- Showing ---------------------------------------------------------------------

void FrShowCursor(uint32_t show) {
  int32_t before = s.visible;
  s.visible += show ? 1 : -1;
  if (s.software || !s.parts) return;
  if (show) {
    if (before < 0 && s.current) s.current->changed = 1;
  } else if (before >= 0) {
    const int32_t hot[2] = {0, 0};
    GrDeviceSetCursor(FrGetDevice(), nullptr, hot);
  }
}

void FrCursorSelectStd(uint32_t index) {
  EDASSERTMSG(index < kStdCount, "FrCursor: standard cursor index above 5");
  if (index >= kStdCount) return;
  s.stdIndex = index;
  if (!s.currentPart && s.parts) Select(nullptr);
}

void FrCursorHoverChanged(FrameRec* hovered) {
  if (s.parts) Select(hovered ? &hovered->cursor : nullptr);
}

void FrCursorRefresh() {
  if (s.software || s.visible < 0 || !s.current || !s.current->changed) return;
  EDASSERTMSG(s.current->texture, "FrCursor: an image without a texture");
  if (!s.current->texture) return;
  const int32_t hot[2] = {int32_t(s.current->hotX), int32_t(s.current->hotY)};
  GrDeviceSetCursor(FrGetDevice(), s.current->texture, hot);
  s.current->changed = 0;
}

void FrCursorDraw(float) {
  if (!s.software || s.visible < 0) return;
  if (!s.model) {
    EDASSERTMSG(s.current, "FrCursor: no image to draw");
    if (!s.current) return;
    BuildModel();
    PlaceModel();
  }
  GrDeviceRenderModels(nullptr, 1, &s.model, 0);
}

void FrCursorSetScreenSize(uint32_t, uint32_t) {
  // The size depends on the pixel unit: made again, for the new screen, at the next draw.
  if (!s.model) return;
  EDASSERTMSG(s.current, "FrCursor: no image after a screen-size change");
  HandleClose(s.model);
  s.model = nullptr;
}

void FrCursorMouseMoved(float x, float y) {
  s.mouseX = x, s.mouseY = y;
  PlaceModel();
  if (!s.frame) return;
  Vec2 screen = FrGetScreenSize();
  FrSetPos(s.frame->handlers.id, {x * screen.x - s.frameHotX, y * screen.y - s.frameHotY});
}

// ---- The cursor frame ------------------------------------------------------------

FrId FrOpenCursorFrame(uint32_t style, FrProc proc, uintptr_t userData, Vec2 size, Vec2 hotspot) {
  EDASSERTMSG(proc, "FrCursor: a cursor frame without a procedure");
  EDASSERTMSG(!s.frame, "FrCursor: a cursor frame is already open");
  if (!proc || s.frame) return 0;
  FrameRec* f = FrNew(FrGetRootRec(), style | FR_STYLE_POPUP, FR_CHILD_CURSOR, proc, userData, nullptr);
  if (!f) return 0;
  FrId id = f->handlers.id;
  s.frame = f;
  s.frameHotX = hotspot.x, s.frameHotY = hotspot.y;
  FrSetMouseMask(id, 0, ~0u);
  Vec2 screen = FrGetScreenSize();
  FrSetRect(id, {s.mouseX * screen.x - hotspot.x, s.mouseY * screen.y - hotspot.y}, size);
  return FrIsValid(id) ? id : 0;
}

int FrCloseCursorFrame() {
  FrameRec* f = s.frame;
  if (!f) return 0;
  s.frame = nullptr;
  return FrRequestClose(f);
}

void FrCursorCloseFrame() { FrCloseCursorFrame(); }

int FrIsCursorFrame(const FrameRec* frame) { return frame && frame == s.frame; }
