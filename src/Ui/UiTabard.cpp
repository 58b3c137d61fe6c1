// The tabard registry (a hash table of designs and an id table whose slot 0
// stays empty, freed ids reused last-freed first) and the tabard control.
#include "Ui/UiTabardApi.h"

#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/HashApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Guild/GuCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "AgentView/CpsApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

// Gives equal guild designs one shared material and draws them as banners. The control turns its
// source into a description, the registry turns that into a counted id, and the control holds a
// single id at a time. Nothing is rendered at that point: the first paint asks for the material,
// which is then built through this call table and kept in the entry. When the last holder releases
// the id, the entry and its material go together.
UiTabardCalls g_uiTabardCalls = {GrMaterialCreate, GrMaterialCreateEx, GrDeviceValidateMaterial};

namespace {

constexpr uint32_t kUiTabardOverlayFile = 107270;
constexpr uint32_t kUiTabardOverlayFlags = 16;
constexpr uint32_t kUiTabardRenderFlags = 992;
constexpr uint32_t kUiTabardCombineEmblem = 7, kUiTabardCombineOverlay = 13;
// Explicit stages' argument bits: each stage takes its own texture in colour
// and alpha (a stage that took only the current value would have nothing to
// take on the first stage).
constexpr uint32_t kUiTabardStageTexture = 0x3;
// Bit 5 of the paint mask, 1 << 5 = 0x20, so it must change together with the layer number below.
constexpr uint32_t kUiTabardLayerBit = 0x20;
constexpr uint32_t kUiTabardLayer = 5;
constexpr float kUiTabardMaxWidth = 64;

struct UiTabardNode {
  UiTabardEntry entry;
  HashLink link;
};

// Hashes the raw bytes, flags included, so the same cape with and without overlay makes two
// designs. Unused cape words must be zeroed, or equal designs would not match.
uint32_t UiTabardHash(const UiTabardDesc& desc) { return HashCalc(&desc, sizeof desc); }

class UiTabardRegistry {
 public:
  // The null put in slot 0 makes the first design's id 1, which leaves 0 free to mean "no design"
  // in the control.
  UiTabardRegistry() : table_(HASH_LINK_OFFSET(UiTabardNode, link)) { ids_.Add(nullptr); }
  ~UiTabardRegistry() {
    for (UiTabardNode* node : ids_) Destroy(node);
  }
  UiTabardRegistry(const UiTabardRegistry&) = delete;
  UiTabardRegistry& operator=(const UiTabardRegistry&) = delete;

  uint32_t AddRef(const UiTabardDesc& desc) {
    const uint32_t hash = UiTabardHash(desc);
    UiTabardNode* node = table_.Find(
        hash, [&desc](const UiTabardNode& n) { return std::memcmp(&n.entry.desc, &desc, sizeof desc) == 0; });
    if (!node) {
      // The count starts at 0 because the shared increment below takes the first reference for new
      // and found designs alike.
      node = new UiTabardNode{{desc, 0, nullptr, 0}, {}};
      if (freeIds_.Count()) {
        // Takes the newest freed id: after releasing 2 and then 3, the next new design gets 3 and
        // the one after it 2.
        node->entry.id = freeIds_[freeIds_.Count() - 1];
        freeIds_.SetCount(freeIds_.Count() - 1);
        ids_[node->entry.id] = node;
      } else {
        node->entry.id = ids_.Count();
        ids_.Add(node);
      }
      table_.Add(node, hash);
    }
    ++node->entry.refs;
    return node->entry.id;
  }

  void Release(uint32_t id) {
    UiTabardNode* node = Node(id);
    EDASSERTMSG(node->entry.refs, "UiTabard: releasing a design nobody holds");
    if (--node->entry.refs) return;
    // Clearing the slot makes a released id fail the check in Node until the id is given out
    // again. It also keeps the destructor from destroying the node twice.
    ids_[id] = nullptr;
    freeIds_.Add(id);
    table_.Remove(node);
    Destroy(node);
  }

  UiTabardNode* Node(uint32_t id) const {
    EDASSERTMSG(id && id < ids_.Count() && ids_[id], "UiTabard: an invalid tabard id");
    return ids_[id];
  }

 private:
  static void Destroy(UiTabardNode* node) {
    if (!node) return;
    HandleCloseSafe(node->entry.material);
    delete node;
  }

  Hash<UiTabardNode> table_;
  Array<UiTabardNode*> ids_;
  Array<uint32_t> freeIds_;
};

UiTabardRegistry s_uiTabards;

HGrMaterial UiTabardBuildMaterial(const UiTabardDesc& desc) {
  const uint32_t resolution = (desc.flags & UI_TABARD_FULL_SIZE) ? 0 : 1;
  HGrTexture emblem = CpsCreateEmblemTexture(resolution);
  CpsBlitTexture(emblem, resolution, (desc.flags & UI_TABARD_NO_EMBLEM) ? nullptr : desc.cape, desc.teamColour);
  GrTextureUnpack(emblem, 1);

  HGrTexture textures[2] = {emblem, nullptr};
  const uint32_t codes[2] = {kUiTabardCombineEmblem, kUiTabardCombineOverlay};
  // The emblem's stage takes the model's texture transform 0: the control
  // turns the emblem a quarter on the banner.
  const uint32_t stageFlags[2] = {GR_STAGE_USE_TRANSFORM, 0};
  uint32_t stages = 1;
  HGrMaterial material = nullptr;
  if (desc.flags & UI_TABARD_WITH_OVERLAY) {
    wchar name[FILE_NAME_CHARS];
    FileIdToName(kUiTabardOverlayFile, name);
    textures[1] = GrTextureLoad(name, kUiTabardOverlayFlags);
    stages = 2;
    const uint32_t blends[1] = {0}, stageCounts[1] = {2};
    const uint32_t arguments[2] = {kUiTabardStageTexture, kUiTabardStageTexture};
    material = g_uiTabardCalls.createEx(1, blends, stageCounts, 2, arguments, textures, codes, codes, stageFlags,
                                        nullptr, nullptr, 0, 0);
    // A material the device refuses is dropped here, and the null handle then leads into the plain
    // creation below.
    if (material && !g_uiTabardCalls.validate(nullptr, material)) HandleReleaseIfSet(&material);
  }
  // Reached without an overlay, where stages is 1 and only the first array elements count, and
  // also as the fall-back for the explicit two-stage form.
  if (!material)
    material = g_uiTabardCalls.create(stages, textures, codes, stageFlags, nullptr, nullptr, kUiTabardRenderFlags, 0);
  HandleCloseSafe(textures[1]);
  HandleClose(emblem);  // the material keeps its own
  return material;
}

// ---- The control -----------------------------------------------------------------------------
class UiTabardObj : public UiCtlInstance {
 public:
  ~UiTabardObj() override {
    if (id_) UiTabardRelease(id_);
  }
  void OnAttach(uintptr_t p) override {
    FrSetMouseMask(frameId, 0, ~0u);
    // An own-guild control ignores the creation datum. Without that style a null datum leaves the
    // id at 0, and nothing is painted until a set message arrives.
    if (FrTestStyle(frameId, UI_TABARD_STYLE_OWN_GUILD)) {
      FrListen(frameId, GameEvtGuildNotice::kNumber);
      TakeOwnGuild();
    } else if (const auto* source = reinterpret_cast<const UiTabardSource*>(CtlCreationDatum(p))) {
      Take(*source);
    }
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    Vec2 size;
    size.x = std::min(rec->availWidth, kUiTabardMaxWidth);
    size.y = 2 * size.x;
    // Too tall for the space, so the width shrinks by the same ratio. With 100 by 100 available,
    // 64 by 128 becomes 50 by 100.
    if (size.y > rec->availHeight) {
      size.x *= rec->availHeight / size.y;
      size.y = rec->availHeight;
    }
    *rec->answer = size;
  }
  void OnPaint(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPaintRec*>(p);
    if (!(rec->mask & kUiTabardLayerBit) || !id_) return;
    const Vec2 size = {rec->width, rec->height};
    if (size.x <= 0 || size.y <= 0) return;
    // Fits a 1:2 banner into the frame and centres it. A 100 by 100 frame has d = 1, so across is
    // 0.5 and the banner spans x 25 to 75 at full height. A 40 by 160 frame has d = 0.25, so down
    // is 0.5 and it spans y 40 to 120 at full width.
    const float d = size.x / size.y;
    const float across = d > 0.5f ? 0.5f / d : 1.0f;
    const float down = d > 0.5f ? 1.0f : 2 * d;
    const float x0 = (1 - across) * size.x / 2, y0 = (1 - down) * size.y / 2;
    const FrRect rect = {x0, y0, x0 + size.x * across, y0 + size.y * down};
    // This handle is the paint's own and is closed once the rectangle is added; the registry's
    // entry keeps another.
    HGrMaterial material = UiTabardGetMaterial(id_);
    HGrModel model = nullptr;
    FrAddSolidRect(frameId, &rect, material, {1, 1}, {0, 0}, kUiTabardLayer, &model);
    HandleClose(material);
    if (!model) return;
    // A quarter turn of the texture coordinates: the emblem stands upright on the banner.
    static const float kRow0[4] = {0, -1, 0, 0}, kRow1[4] = {1, 0, 0, 0}, kRow2[4] = {0, 0, 1, 0};
    // The model must take the transform before the pop, which restores the stack for whoever uses
    // it next. Only the emblem's stage is flagged to use it, so the overlay is not turned.
    GrTransPush(GR_STACK_TEXCOORD);
    GrTransIdentity(GR_STACK_TEXCOORD);
    GrTransMultiply(GR_STACK_TEXCOORD, kRow0, kRow1, kRow2);
    GrModelSetTexTransform(model, 0);
    GrTransPop(GR_STACK_TEXCOORD, 1);
    HandleClose(model);
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    (void)r;
    if (message == UI_TABARD_MSG_SET) {
      EDASSERTMSG(p, "UiTabard: no design");
      Take(*reinterpret_cast<const UiTabardSource*>(p));
    } else if (message == GameEvtGuildNotice::kNumber) {
      TakeOwnGuild();
    }
    return 0;
  }

 private:
  void Take(const UiTabardSource& source) {
    // Zeroed first, since the whole struct is hashed and compared: without a cape its seven words
    // must be equal for every such design.
    UiTabardDesc desc = {};
    desc.teamColour = source.teamColour;
    if (source.cape) {
      std::memcpy(desc.cape, source.cape, sizeof desc.cape);
    } else {
      desc.flags |= UI_TABARD_NO_EMBLEM;
    }
    if (FrTestStyle(frameId, UI_TABARD_STYLE_OVERLAY)) desc.flags |= UI_TABARD_WITH_OVERLAY;
    if (FrTestStyle(frameId, UI_TABARD_STYLE_FULL_SIZE)) desc.flags |= UI_TABARD_FULL_SIZE;
    // The new reference is taken before the old one is released. Setting the same design again
    // moves its count from 1 to 2 and back to 1, whereas the reverse order would destroy the
    // material and build it anew.
    const uint32_t id = UiTabardAddRef(&desc);
    if (id_) UiTabardRelease(id_);
    id_ = id;
    FrInvalidate(frameId);
  }
  void TakeOwnGuild() {
    // Without guild detail the control keeps the design it already shows.
    if (const uint32_t* detail = GuCliGetGuildDetail(0)) Take({0, detail});
  }

  uint32_t id_ = 0;
};

}  // namespace

uint32_t UiTabardAddRef(const UiTabardDesc* desc) {
  EDASSERTMSG(desc, "UiTabard: no description");
  return s_uiTabards.AddRef(*desc);
}

void UiTabardRelease(uint32_t id) { s_uiTabards.Release(id); }

// The pointer holds until the design's last release; nodes are allocated singly, so a growing id
// table does not move them.
const UiTabardEntry* UiTabardGetEntry(uint32_t id) { return &s_uiTabards.Node(id)->entry; }

HGrMaterial UiTabardGetMaterial(uint32_t id) {
  UiTabardEntry& entry = s_uiTabards.Node(id)->entry;
  // Built once per design, however many controls show it; each caller gets a duplicate that it
  // must close.
  if (!entry.material) entry.material = UiTabardBuildMaterial(entry.desc);
  return HandleDuplicate(entry.material);
}

uint32_t UiTabardProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<UiTabardObj>(msg, p1, p2);
}
