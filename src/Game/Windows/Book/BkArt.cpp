// The book's art set: the textures of the open layout made into materials
// once, the ornament at a page's outer edge and the two shading strips of
// the turning leaf.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Game/Windows/Book/BkApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <utility>

namespace {

constexpr uint32_t L0 = 1, L1 = 2, L3 = 8;
constexpr BkArtRow kBkArt[BK_ART_COUNT] = {
    {256, 512, L1, 332762},      // page sheet of layout-1 books
    {128, 512, L1, 329763},      // image strip of the model layout
    {64, 64, L1, 335309},        // background of the match entry
    {256, 512, L0, 329742},      // left page sheet
    {256, 512, L0, 329744},      // left page sheet, highlighted
    {128, 128, L0, 329765},      // missing-page picture
    {256, 512, L0 | L1, 329746}, // right page sheet
    {512, 512, L3, 329768},      // parchment of the picture layout
    {128, 512, L0, 332766},      // shading strip A
    {128, 512, L0, 332768},      // shading strip B
    {64, 64, L0, 332770},        // ornament
};
constexpr uint32_t kBkTextureFlags = 48, kBkMaterialCode = 7, kBkMaterialStage = 402, kBkMaterialFlags = 992;
constexpr uint32_t kBkEdgeLayer = 1, kBkEdgeSize = 64;

struct BkArtSet {
  HGrMaterial materials[BK_ART_COUNT];
};
BkArtSet* s_bkArt = nullptr;
uint32_t s_bkStripMirror[2] = {0, 0};

HGrMaterial BkMaterialOfFile(uint32_t file) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file, name);
  HGrTexture texture = GrTextureLoad(name, kBkTextureFlags);
  if (!texture) return nullptr;
  HGrMaterial material =
      GrMaterialCreate(1, &texture, &kBkMaterialCode, &kBkMaterialStage, nullptr, nullptr, kBkMaterialFlags, 0);
  HandleClose(texture);
  return material;
}

}  // namespace

const BkArtRow& BkArtGetRow(uint32_t art) {
  EDASSERTMSG(art < BK_ART_COUNT, "BkArt.cpp: an art number above 10");
  return kBkArt[art];
}

void BkArtFree() {
  if (!s_bkArt) return;
  for (HGrMaterial& m : s_bkArt->materials) HandleReleaseIfSet(&m);
  delete s_bkArt;
  s_bkArt = nullptr;
}

void BkArtBuild(uint32_t layout) {
  BkArtFree();
  s_bkArt = new BkArtSet{};
  for (uint32_t art = 0; art < BK_ART_COUNT; ++art)
    if (kBkArt[art].layouts & (1u << layout)) s_bkArt->materials[art] = BkMaterialOfFile(kBkArt[art].file);
}

bool BkArtHas(uint32_t art) { return s_bkArt && art < BK_ART_COUNT && s_bkArt->materials[art]; }

HGrMaterial BkArtGetMaterial(uint32_t art) {
  EDASSERTMSG(art < BK_ART_COUNT, "BkArt.cpp: an art number above 10");
  EDASSERTMSG(s_bkArt, "BkArt.cpp: no art set");
  EDASSERTMSG(s_bkArt->materials[art], "BkArt.cpp: an art the set does not hold");
  return HandleDuplicate(s_bkArt->materials[art]);
}

Vec2 BkArtGetSize(uint32_t art) {
  const BkArtRow& row = BkArtGetRow(art);
  return Vec2{float(row.width), float(row.height)};
}

void BkArtDraw(FrId frame, uint32_t art, const FrRect& rect, bool mirrored, uint32_t layer) {
  HGrMaterial material = BkArtGetMaterial(art);
  const Vec2 size = mirrored ? Vec2{-1, 1} : Vec2{1, 1};
  const Vec2 origin = mirrored ? Vec2{1, 0} : Vec2{0, 0};
  FrAddSolidRect(frame, &rect, material, size, origin, layer, nullptr);
  HandleClose(material);
}

void BkArtDrawEdge(FrId frame, bool mirrored, const FrRect& rect) {
  FrRect r = rect;
  if (mirrored) {
    // Drawn reversed: x0 to the right of x1.
    r.x0 = rect.x0 + 60;
    r.x1 = rect.x0 - 4;
  } else {
    r.x0 = rect.x1 - float(kBkEdgeSize);
    r.x1 = rect.x1;
  }
  r.y0 = rect.y0 + 2;
  r.y1 = r.y0 + float(kBkEdgeSize);
  HGrMaterial material = BkArtGetMaterial(10);
  FrAddSolidRect(frame, &r, material, Vec2{1, 1}, Vec2{0, 0}, kBkEdgeLayer, nullptr);
  HandleClose(material);
}

// ---- The shading strips -----------------------------------------------------------------------
namespace {

template <uint32_t Strip>
class BkStrip : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override { FrSetMouseMask(frameId, 0, ~0u); }
  void OnPaint(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPaintRec*>(p);
    if (!(rec->mask & 1) || !BkArtHas(8 + Strip)) return;
    // The rectangle as given: a mirrored strip draws its x0 at the right.
    FrRect r = rec->client;
    if (s_bkStripMirror[Strip]) std::swap(r.x0, r.x1);
    HGrMaterial material = BkArtGetMaterial(8 + Strip);
    FrAddSolidRect(frameId, &r, material, Vec2{1, 1}, Vec2{0, 0}, 0, nullptr);
    HandleClose(material);
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message == 70 && s_bkStripMirror[Strip] != uint32_t(p != 0)) {
      s_bkStripMirror[Strip] = p != 0;
      FrInvalidate(frameId);
    }
    return 0;
  }
};

}  // namespace

uint32_t BkStripAProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<BkStrip<0>>(msg, p1, p2);
}
uint32_t BkStripBProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<BkStrip<1>>(msg, p1, p2);
}
uint32_t BkStripMirror(uint32_t strip) { return s_bkStripMirror[strip & 1]; }

void BkResetAll() {
  BkArtFree();
  BkContextFree();
  s_bkStripMirror[0] = s_bkStripMirror[1] = 0;
}
