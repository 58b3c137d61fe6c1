// The skill icon control: the bordered picture, its lazily built model, the
// overlay children the embedding window turns on, the overlay priority and
// the requirement badges it works out itself.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "AgentView/AvApi.h"
#include "Game/Controls/GmCtlSkImageApi.h"
#include "Game/Controls/GmCtlSkImageInternal.h"
#include "Game/Controls/GmCtlTextureCacheApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Client/Item/ItCliApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiGameWindowApi.h"

// ---- Rules ---------------------------------------------------------------------------------

GmSkIconSkill GmSkIconSkillOf(uint32_t skill) {
  // The result is dereferenced at once, so the id must name a record; the control only passes
  // non-zero ids that went through GmSkIdOrNone. The mask 0x1F keeps the five target bits
  // GmSkTargetMetBits can answer; a higher bit would count as unmet for good.
  const ConstSkillRec* rec = ConstGetSkill(skill);
  // The record's words 6 and 7 hold the weapon and target requirement bits,
  // byte 48 the kind badge.
  return {rec->type, rec->flags, rec->profession, rec->word6, rec->word7 & 0x1F, rec->byte48};
}

// The result is an even base for the look plus 1 for an elite skill, so it stays within 0 to 11.
// An elite skill of type 6 and profession 10 gives 2 + 1 + 8 = 11; without a skill it is 8, the
// same as a plain skill in an untyped control.
uint32_t GmSkBorderIndex(const GmSkIconSkill* skill, bool typed) {
  if (!skill) return 8;
  const uint32_t elite = (skill->flags & 0x4) ? 1 : 0;
  if (!typed) return 8 + elite;
  switch (skill->type) {
    case 4: return 4 + elite;
    case 6: return 2 + elite + (skill->profession == 10 ? 8 : 0);
    case 8: return 0 + elite;
    default: return 6 + elite;
  }
}

// Border indices and sheet cells are numbered differently. The table uses each of the cells 0 to
// 11 once, so index 8 reads cell 0 and index 4 reads cell 8; reordering the sheet means changing
// this table only.
uint32_t GmSkBorderCell(uint32_t borderIndex) {
  static constexpr uint32_t kCells[12] = {4, 5, 6, 7, 8, 9, 2, 3, 0, 1, 10, 11};
  EDASSERTMSG(borderIndex < 12, "GmCtlSkImage: a border index beyond the sheet");
  return kCells[borderIndex];
}

// Padding is skipped only when 0x8000 is set and 0x200 is clear: caps 0x8000 gives false, while 0
// and 0x8200 both give true.
bool GmSkPadsIcons(uint32_t caps) { return !(caps & 0x8000) || (caps & 0x200); }

// Splits skills by type and profession as GmSkBorderIndex does, but ignores elite. The null test
// comes first, so an empty slot gets white whether or not the control is typed.
uint32_t GmSkTypeColour(const GmSkIconSkill* skill, bool typed) {
  if (!skill) return 0xFFFFFFFFu;
  if (!typed) return 0xFFC3C1BBu;
  switch (skill->type) {
    case 4: return 0xFFE93DB5u;
    case 6: return skill->profession == 10 ? 0xFFBE9F49u : 0xFFA8D438u;
    case 8: return 0xFFDFB13Eu;
    default: return 0xFF4E9C49u;
  }
}

// Returns the target requirement bits the current target fulfils, in the numbering of targetBits.
// The kinds do not map in order: 3 gives 0x1, 1 gives 0x2 and 2 gives 0x4. A viewed target with
// stance 3, kind 1 and state 0x880 yields 0x2 + 0x8 + 0x10 = 0x1A.
uint32_t GmSkTargetMetBits(bool viewed, uint32_t stance, uint32_t kind, uint32_t state) {
  if (!viewed || (stance != 2 && stance != 3)) return 0;
  uint32_t met = 0;
  if (kind == 3) met |= 0x1;
  if (kind == 1) met |= 0x2;
  if (kind == 2) met |= 0x4;
  if (state & 0x80) met |= 0x8;
  if (state & 0x800) met |= 0x10;
  return met;
}

// Gives one bit in the numbering of weaponBits; types 22 and 26 share 0x4. An unlisted type,
// including the 0 that stands for no item, gives 0 and so can never satisfy a weapon requirement.
uint32_t GmSkWeaponBitOfItemType(uint32_t itemType) {
  switch (itemType) {
    case 2: return 0x1;
    case 5: return 0x2;
    case 15: return 0x10;
    case 22:
    case 26: return 0x4;
    case 27: return 0x80;
    case 32: return 0x8;
    case 35: return 0x20;
    case 36: return 0x40;
    default: return 0;
  }
}

namespace {

// The record's kind byte wins over the skill type. Only when it is not 1, 2 or 3 does the type
// decide, so a type 4 skill with kind byte 3 gets badge 0, not 4.
uint32_t GmSkKindBadge(const GmSkIconSkill* skill) {
  if (!skill) return GM_SK_KIND_NONE;
  switch (skill->kindByte) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 0;
    default: break;
  }
  switch (skill->type) {
    case 4: return 4;
    case 6: return 3;
    case 25: return 5;
    default: return GM_SK_KIND_NONE;
  }
}

// There is room for one badge, so the order of the tests is the precedence: bits 0x9 show badge 0
// and hide the need behind 0x8. GmSkEvalBadges still checks all the bits when it decides whether
// the need is met.
uint32_t GmSkTargetBadge(uint32_t bits) {
  if (bits & 0x2) return 1;
  if (bits & 0x4) return 2;
  if (bits & 0x1) return 0;
  if (bits & 0x8) return 3;
  if (bits & 0x10) return 4;
  return GM_SK_TARGET_NONE;
}

uint32_t GmSkWeaponBadge(uint32_t bits) {
  // The two group masks must be tested before the single bits, or the loop below would return the
  // first member of the group. 0xB9 is 0x1, 0x8, 0x10, 0x20 and 0x80 together; 0x46 is 0x2, 0x4
  // and 0x40.
  if ((bits & 0xB9) == 0xB9) return 4;
  if ((bits & 0x46) == 0x46) return 5;
  // The first matching entry wins, so 0x30 gives badge 3. Bit 0x4 has no entry: alone it yields no
  // badge, and GmSkEvalBadges then skips the weapon check too.
  static constexpr uint32_t kOrder[7][2] = {{0x1, 0}, {0x2, 1}, {0x8, 2}, {0x10, 3}, {0x20, 6}, {0x40, 7}, {0x80, 8}};
  for (const auto& [bit, badge] : kOrder)
    if (bits & bit) return badge;
  return GM_SK_WEAPON_NONE;
}

}  // namespace

// Works from the given facts alone and reads no game state. It first names the badge for each need
// and notes whether the need is met, then drops the badges that should not show.
GmSkBadges GmSkEvalBadges(const GmSkBadgeFacts& f) {
  GmSkBadges out{GmSkKindBadge(f.skill), GM_SK_TARGET_NONE, GM_SK_WEAPON_NONE, false};
  bool targetUnmet = false, weaponUnmet = false, weaponChecked = false;
  if (f.skill && f.ownerIsPlayer && f.skill->targetBits) {
    const uint32_t met = GmSkTargetMetBits(f.targetViewed, f.targetStance, f.targetKind, f.targetState);
    out.target = GmSkTargetBadge(f.skill->targetBits);
    // Every required target bit has to be met: bits 0x12 against met bits 0x2 leave 0x10 over, so
    // the target is unmet.
    targetUnmet = (f.skill->targetBits & ~met) != 0;
  }
  if (f.skill && f.ownerSet && f.skill->weaponBits) {
    out.weapon = GmSkWeaponBadge(f.skill->weaponBits);
    if (out.weapon != GM_SK_WEAPON_NONE && !f.missionFlag4) {
      weaponChecked = true;
      // Unlike the target test, one matching bit is enough here: weaponBits 0x6 is satisfied by
      // item type 22, which gives 0x4.
      weaponUnmet = !(GmSkWeaponBitOfItemType(f.equippedType) & f.skill->weaponBits);
    }
  }
  // A control that is not live keeps its target badge whether or not the need is met, shows no
  // weapon badge and never reports unmet, because out.unmet is still false at this return.
  if (!f.live) {
    out.weapon = GM_SK_WEAPON_NONE;
    return out;
  }
  if (!targetUnmet) out.target = GM_SK_TARGET_NONE;
  // A map that never checks the weapon still shows what the skill needs.
  if (weaponChecked && !weaponUnmet) out.weapon = GM_SK_WEAPON_NONE;
  // When the mission flag suppresses the weapon check, weaponUnmet is still false, so the weapon
  // badge can show while only the target can make the result unmet.
  out.unmet = targetUnmet || weaponUnmet;
  return out;
}

// The half-transparent overlay beats the clock, and the clock beats the animated one. The comma
// joins both assignments under each condition, so the flag is set only together with its overlay.
GmSkOverlayOut GmSkOverlayPriority(const GmSkOverlayIn& in) {
  GmSkOverlayOut out{};
  uint32_t flags = 0;
  if (in.hasHalfTransparent) out.showHalfTransparent = true, flags = 2;
  if (in.hasClock && !flags) out.showClock = true, flags = 8;
  if (in.hasAnimated && !flags) out.showAnimated = true, flags = 4;
  // The sweep may appear alone or beside the clock (flag 8), but not with the other two. With
  // clock, animated and sweep all present, the clock and the sweep show and flags ends as 9.
  if (in.hasSweep && !(flags & ~8u)) out.showSweep = true, flags |= 1;
  if (in.unmet) flags |= 0x10;
  // The highlight has the lowest rank: it needs flags to be 0, so any shown overlay or an unmet
  // requirement suppresses it.
  out.highlight = in.highlightRequested && !flags;
  out.flags = flags;
  return out;
}

// The child id is the index, so the table has to stay in id order and hold GM_SKIMG_CHILDREN
// entries. There is no range check; the same holds for GmSkChildLayer.
FrProc GmSkChildProc(int32_t child) {
  static constexpr FrProc kProcs[GM_SKIMG_CHILDREN] = {
      GmSkFxSmall3Proc,    GmSkFxSweepProc,       GmCtlSkCaptureProc, GmSkFxCountdownProc, GmSkFxHalfProc,
      GmSkFxPicture5Proc,  GmSkFxKeyProc,         GmSkFxPlaceholderProc, GmSkFxPicture8Proc, GmSkFxAnimatedProc,
      GmSkFxSmall1Proc,    GmSkFxHighlightProc,   GmSkFxClockProc,    GmSkFxBadgesProc,    GmSkFxPicture14Proc};
  return kProcs[child];
}

// The layers are a permutation of 0 to 14, so no two children share one. A new child needs a free
// layer here as well as a procedure in GmSkChildProc.
int32_t GmSkChildLayer(int32_t child) {
  static constexpr int32_t kLayers[GM_SKIMG_CHILDREN] = {8, 3, 14, 2, 11, 12, 10, 0, 13, 6, 9, 7, 4, 1, 5};
  return kLayers[child];
}

uint32_t GmSkIdOrNone(uint32_t skill) {
  if (skill <= GM_SKIMG_SKILL_MAX) return skill;
  // The flag is static, so a bad id is logged once for the whole process, however many controls or
  // later ids are affected.
  static bool s_gmSkImgLoggedId = false;
  if (!s_gmSkImgLoggedId) LogMsg(2, "GmCtlSkImage: skill id %u beyond the table counts as none", skill);
  s_gmSkImgLoggedId = true;
  return 0;
}

// ---- Shared resources -------------------------------------------------------------------

namespace {

constexpr uint32_t kGmSkImgVertexFormat = 769;  // position and two coordinate sets
constexpr uint32_t kGmSkImgIconFormat = 257;    // position and one coordinate set
constexpr uint32_t kGmSkImgModelLayer = 6;
constexpr uint32_t kGmSkImgContentLayer = 5;
constexpr uint32_t kGmSkImgMaterialFlags = 994;
constexpr uint32_t kGmSkImgOption = 19;
constexpr float kGmSkImgSheet = 256.0f, kGmSkImgCellSide = 56.0f;

// Arrays of this struct go to GrGeosetCreate as raw vertex data, so the field order and
// kGmSkImgVertexFormat must change together. GmSkImgIconVertex and kGmSkImgIconFormat are tied in
// the same way.
struct GmSkImgVertex {
  float x, y, z, u0, v0, u1, v1;
};
struct GmSkImgIconVertex {
  float x, y, z, u, v;
};

// Held from the first use of the control class until its last user is gone. The two materials are
// the fallbacks for controls without an icon texture, and emptyHeld records that the cache entry
// of the empty picture must be released.
struct GmSkImgShared {
  HGrTexture grey = nullptr;
  HGrTexture borders = nullptr;
  HGrMaterial normal = nullptr;
  HGrMaterial dimmed = nullptr;
  HGrGeoset geosets[12] = {};
  bool emptyHeld = false;
};
GmSkImgShared g_gmSkImg;

// Reads the shared border and grey textures, so both must be loaded before the first call. The
// normal material passes a count of 2 and leaves the grey texture out; only the dimmed one uses
// all three.
HGrMaterial GmSkImgMakeMaterial(HGrTexture icon, bool dimmed) {
  const HGrTexture textures[3] = {icon, g_gmSkImg.borders, g_gmSkImg.grey};
  return dimmed ? GrMaterialCreateShaded(g_gmSkImgDimmedImageBytes, g_gmSkImgDimmedImage, 3, textures, 0, nullptr,
                                         kGmSkImgMaterialFlags)
                : GrMaterialCreateShaded(g_gmSkImgNormalImageBytes, g_gmSkImgNormalImage, 2, textures, 0, nullptr,
                                         kGmSkImgMaterialFlags);
}

// Turns a border index into a cell on a sheet with four cells to a row. Index 10 is cell 10, so
// column 2 and row 2, with its corner at 112, 112. The half-texel inset gives 112.5 to 167.5 and
// keeps filtering from picking up the neighbouring cells.
HGrGeoset GmSkImgBorderGeoset(uint32_t borderIndex) {
  const uint32_t cell = GmSkBorderCell(borderIndex);
  const float x = static_cast<float>(cell % 4) * kGmSkImgCellSide, y = static_cast<float>(cell / 4) * kGmSkImgCellSide;
  const float l = (x + 0.5f) / kGmSkImgSheet, t = (y + 0.5f) / kGmSkImgSheet;
  const float r = (x + kGmSkImgCellSide - 0.5f) / kGmSkImgSheet, b = (y + kGmSkImgCellSide - 0.5f) / kGmSkImgSheet;
  // The corners form a unit square that OnPaint scales to the frame. The first coordinate set
  // crops a sixteenth off each side of the icon: 4 texels of a 64-texel picture, leaving 56.
  // Vertex y grows upward and v downward, so the lower corners take the larger v.
  GmSkImgVertex v[4] = {{0, 0, 0, 0.0625f, 0.9375f, l, b},
                        {1, 0, 0, 0.9375f, 0.9375f, r, b},
                        {0, 1, 0, 0.0625f, 0.0625f, l, t},
                        {1, 1, 0, 0.9375f, 0.0625f, r, t}};
  uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
  return GrGeosetCreate(4, kGmSkImgVertexFormat, v, 6, indices, 0);
}

HGrTexture GmSkImgLoad(uint32_t fileId, uint32_t flags) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(fileId, name);
  return GrTextureLoad(name, flags);
}

// The order matters: the cache is acquired before its current instance is used, and the grey and
// border textures exist before GmSkImgMakeMaterial reads them.
void GmSkImgStartup() {
  GmSkImgShared& s = g_gmSkImg;
  EDASSERTMSG(!s.grey && !s.borders && !s.normal && !s.dimmed && !s.emptyHeld,
              "GmCtlSkImage: the shared resources exist");
  GmCtlTextureCacheAcquire();
  s.grey = GrBuildSolidTexture(0xC0404040u);
  s.borders = GmSkImgLoad(GM_SKIMG_FILE_BORDERS, 16);
  const uint32_t caps = GrDeviceGetOption(FrGetDevice(), kGmSkImgOption);
  if (GmSkPadsIcons(caps)) {
    const GmCtlTexturePad pad{PIXEL_DXT1, 64, 64};
    GmCtlTextureCacheSetPad(GmCtlTextureCacheCurrent(), &pad);
  }
  HGrTexture empty = nullptr;
  GmCtlTextureCacheAcquireEntry(GmCtlTextureCacheCurrent(), GM_SKIMG_FILE_EMPTY, &empty);
  s.emptyHeld = true;
  s.dimmed = GmSkImgMakeMaterial(empty, true);
  s.normal = GmSkImgMakeMaterial(empty, false);
  // Closes only the local texture handle, after both materials were made from it. The cache entry
  // itself stays held until GmSkImgShutdown.
  if (empty) HandleClose(empty);
  for (uint32_t i = 12; i-- > 0;) {
    EDASSERTMSG(!s.geosets[i], "GmCtlSkImage: a border geoset exists");
    s.geosets[i] = GmSkImgBorderGeoset(i);
  }
}

// Mirrors the startup. The cache user is released last, because releasing the empty picture's
// entry still needs the current cache.
void GmSkImgShutdown() {
  GmSkImgShared& s = g_gmSkImg;
  EDASSERTMSG(s.grey && s.borders && s.normal && s.dimmed && s.emptyHeld,
              "GmCtlSkImage: the shared resources are missing");
  HandleClose(s.grey);
  GmCtlTextureCacheReleaseEntry(GmCtlTextureCacheCurrent(), GM_SKIMG_FILE_EMPTY);
  HandleClose(s.normal);
  HandleClose(s.dimmed);
  HandleClose(s.borders);
  for (HGrGeoset& g : s.geosets) {
    EDASSERTMSG(g, "GmCtlSkImage: a border geoset is missing");
    HandleClose(g);
    g = nullptr;
  }
  // Clears the closed handles, so that a later first use passes the assertions in GmSkImgStartup
  // and builds everything again.
  s = GmSkImgShared{};
  GmCtlTextureCacheReleaseUser();
}

// Closes neither handle; the callers keep their own. GmCtlSkImageDrawIcon closes its temporary
// geoset afterwards, while the control passes a shared geoset that must stay open.
HGrModel GmSkImgModelOf(HGrGeoset geoset, HGrMaterial material) {
  const HandleRec* geometry = geoset;
  HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
  GrModelSetLayer(model, kGmSkImgModelLayer);
  return model;
}

// ---- The control ----------------------------------------------------------------------------

class GmSkImage : public UiCtlInstance {
 public:
  // The shared resources follow the life of the class, not of one control. Each message is still
  // passed on, including the two handled here.
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == FR_MSG_CLASS_FIRST_USE) GmSkImgStartup();
    if (msg->message == FR_MSG_CLASS_LAST_GONE) GmSkImgShutdown();
    return FrCallNextProc(msg, p1, p2);
  }

  void OnAttach(uintptr_t) override {
    // Comes before the style test, because a control that is not live can show badges too. Only a
    // live one then listens to the game events that may change them, which is what AssertLive
    // relies on.
    EvalBadges();
    if (!Live()) return;
    FrListen(frameId, GameEvtAvStateFlags::kNumber);
    FrListen(frameId, GameEvtAvDisplayState::kNumber);
    FrListen(frameId, GameEvtAvTargets::kNumber);
    FrListen(frameId, GameEvtInvEquipped::kNumber);
    FrListen(frameId, GameEvtInvUnequipped::kNumber);
  }
  void OnDetach() override {
    DropPicture();
    if (iconKey_) GmCtlTextureCacheReleaseEntry(GmCtlTextureCacheCurrent(), iconKey_);
    iconKey_ = 0;
  }

  void OnPaint(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPaintRec*>(p);
    if (!(rec->mask & (1u << kGmSkImgContentLayer))) return;
    Build();
    GrTransIdentity(GR_STACK_OBJECT);
    GrTransScale(GR_STACK_OBJECT, Vec3{rec->width, rec->height, 1});
    GrModelSetTransform(model_, 0);
    FrAddModels(frameId, 1, &model_, kGmSkImgContentLayer);
    // The placeholder is made when the archive has no stream for the icon file. It gets the icon's
    // key as user data at creation, which is why SetSkill removes it when the skill changes.
    if (iconKey_ && !FileArchiveHasStream(nullptr, iconKey_, 0) && !Child(GM_SKIMG_CHILD_PLACEHOLDER))
      Make(GM_SKIMG_CHILD_PLACEHOLDER, iconKey_);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p);
    if (rec->childId != GM_SKIMG_CHILD_CLOCK || rec->code != GM_SKFX_CLOCK_DONE) return;
    // Once the clock is gone, the priority has to be worked out again, so that an animated overlay
    // or highlight it held back can show.
    Remove(GM_SKIMG_CHILD_CLOCK);
    Priority();
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    PlaceKey(size[0], size[1]);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    switch (message) {
      case GM_SKIMG_CAPTURE: Make(GM_SKIMG_CHILD_CAPTURE); break;
      case GM_SKIMG_MODEL: {
        auto* out = reinterpret_cast<GmSkImageModelRec*>(p);
        EDASSERTMSG(out, "GmCtlSkImage: message 71 without a record");
        // The picture may not have been painted yet, so it is built first. The record gets a
        // clone, which leaves DropPicture free to close model_ later.
        Build();
        *out = {GrModelCreateClone(model_), 0, 0, 1.0f, 1.0f};
        break;
      }
      case GM_SKIMG_OWNER:
        if (p != owner_) {
          owner_ = static_cast<uint32_t>(p);
          EvalBadges();
        }
        break;
      case GM_SKIMG_CHARGE: Charge(reinterpret_cast<const uint32_t*>(p)); break;
      case GM_SKIMG_CHARGE_TIMER:
        EDASSERTMSG(p, "GmCtlSkImage: message 74 without a time");
        // The time only reaches a sweep that already exists; it does not create one. Charge must
        // have made it first, otherwise the message has no effect.
        if (FrId sweep = Child(GM_SKIMG_CHILD_SWEEP)) FrSendMsg(sweep, GM_SKFX_SET2, p, 0);
        break;
      case GM_SKIMG_DIMMED:
        if ((p != 0) != dimmed_) {
          dimmed_ = p != 0;
          // The dimmed state is part of the material, so the picture is dropped and the next paint
          // of the content layer builds it anew.
          DropPicture();
          FrInvalidateLayers(frameId, 1u << kGmSkImgContentLayer);
        }
        break;
      case GM_SKIMG_COUNTDOWN: Countdown(reinterpret_cast<const GmSkTimePair*>(p)); break;
      case GM_SKIMG_KEY:
        EDASSERTMSG(p <= GM_SK_KEY_NONE, "GmCtlSkImage: a key index above 117");
        if (p == GM_SK_KEY_NONE) {
          Remove(GM_SKIMG_CHILD_KEY);
        } else {
          // The key child has no fill placement; PlaceKey positions it during layout. A new one
          // therefore needs a layout request, made after it has received its index.
          const bool made = !Child(GM_SKIMG_CHILD_KEY);
          FrSendMsg(Make(GM_SKIMG_CHILD_KEY), GM_SKFX_SET, p, 0);
          if (made) FrRequestLayout(frameId);
        }
        break;
      case GM_SKIMG_RECHARGE: {
        const auto* pair = reinterpret_cast<const GmSkTimePair*>(p);
        if (pair && pair->remaining > 0)
          FrSendMsg(Make(GM_SKIMG_CHILD_CLOCK), GM_SKFX_SET, p, 0);
        else
          Remove(GM_SKIMG_CHILD_CLOCK);
        Priority();
        break;
      }
      case GM_SKIMG_HIGHLIGHT:
        if ((p != 0) != highlight_) {
          highlight_ = p != 0;
          Priority();
        }
        break;
      case GM_SKIMG_SKILL: SetSkill(static_cast<uint32_t>(p)); break;
      case GameEvtAvStateFlags::kNumber: {
        AssertLive();
        const uint32_t agent = GameEvtRecordOf<GameEvtAvStateFlags>(p)->agent;
        // Only the current target's state affects the badges. The test for zero keeps an event
        // without an agent from matching when there is no target.
        if (agent && agent == AvGetTarget()) EvalBadges();
        break;
      }
      case GameEvtAvDisplayState::kNumber:
      case GameEvtAvTargets::kNumber: AssertLive(), EvalBadges(); break;
      case GameEvtInvEquipped::kNumber: {
        AssertLive();
        const auto* rec = GameEvtRecordOf<GameEvtInvEquipped>(p);
        BagChanged(rec->ownerKey, rec->slot);
        break;
      }
      case GameEvtInvUnequipped::kNumber: {
        AssertLive();
        const auto* rec = GameEvtRecordOf<GameEvtInvUnequipped>(p);
        BagChanged(rec->ownerKey, rec->slot);
        break;
      }
      default: Toggle(message, p); break;
    }
    (void)r;
    return 0;
  }

 private:
  bool Live() const { return FrTestStyle(frameId, GM_SKIMG_STYLE_LIVE) != 0; }
  bool Typed() const { return FrTestStyle(frameId, GM_SKIMG_STYLE_TYPED) != 0; }
  void AssertLive() const { EDASSERTMSG(Live(), "GmCtlSkImage: a game event without style 0x2000"); }

  FrId Child(int32_t child) const { return FrGetChild(frameId, child); }
  // Returns an existing child unchanged, in which case userData is ignored. A new child other than
  // the key is anchored to all four edges with zero offsets, so it follows the control's size.
  FrId Make(int32_t child, uintptr_t userData = 0) {
    if (FrId existing = Child(child)) return existing;
    const uint32_t style = child == GM_SKIMG_CHILD_KEY ? 256 : 128;
    const FrId f = FrCreate(frameId, style, child, GmSkChildProc(child), userData, nullptr);
    FrSetLayer(f, GmSkChildLayer(child));
    FrSetMouseMask(f, 0, ~0u);
    if (child != GM_SKIMG_CHILD_KEY) {
      const FrPlacement fill{FR_ANCHOR_MIN_X | FR_ANCHOR_MIN_Y | FR_ANCHOR_MAX_X | FR_ANCHOR_MAX_Y, 0, 0, 0, 0};
      FrSetPlacement(f, &fill);
    }
    return f;
  }
  bool Remove(int32_t child) {
    const FrId f = Child(child);
    if (f) FrDestroy(f);
    return f != 0;
  }

  // Messages 75, 78, 79, 81, 82, 83 and 85: a child shown or removed.
  void Toggle(uint32_t message, uintptr_t on) {
    int32_t child;
    switch (message) {
      case GM_SKIMG_SMALL3: child = GM_SKIMG_CHILD_SMALL3; break;
      case GM_SKIMG_HALF: child = GM_SKIMG_CHILD_HALF; break;
      case GM_SKIMG_PICTURE5: child = GM_SKIMG_CHILD_PICTURE5; break;
      case GM_SKIMG_PICTURE8: child = GM_SKIMG_CHILD_PICTURE8; break;
      case GM_SKIMG_ANIMATED: child = GM_SKIMG_CHILD_ANIMATED; break;
      case GM_SKIMG_SMALL1: child = GM_SKIMG_CHILD_SMALL1; break;
      case GM_SKIMG_PICTURE14: child = GM_SKIMG_CHILD_PICTURE14; break;
      // OnControl sends each message it does not know here, so an unrelated one has to end without
      // touching a child.
      default: return;
    }
    if (on)
      Make(child);
    else
      Remove(child);
    // Of the children toggled here, only these two take part in GmSkOverlayPriority; the others
    // show regardless of it.
    if (child == GM_SKIMG_CHILD_HALF || child == GM_SKIMG_CHILD_ANIMATED) Priority();
  }

  void Charge(const uint32_t* pair) {
    bool changed;
    // The strict comparison of unsigned values also rules out a zero divisor. A pair of 3 and 4
    // gives the fraction 0.75; 4 and 4 counts as full and removes the sweep.
    if (pair && pair[0] < pair[1]) {
      changed = !Child(GM_SKIMG_CHILD_SWEEP);
      const float fraction = static_cast<float>(pair[0]) / static_cast<float>(pair[1]);
      FrSendMsg(Make(GM_SKIMG_CHILD_SWEEP), GM_SKFX_SET, reinterpret_cast<uintptr_t>(&fraction), 0);
    } else {
      changed = Remove(GM_SKIMG_CHILD_SWEEP);
    }
    // A new fraction alone does not alter the priority; only the sweep appearing or disappearing
    // does.
    if (changed) Priority();
  }

  void Countdown(const GmSkTimePair* pair) {
    if (!pair || !(pair->remaining > 0)) {
      Remove(GM_SKIMG_CHILD_COUNTDOWN);
      return;
    }
    FrId bar = Child(GM_SKIMG_CHILD_COUNTDOWN);
    // The colour depends on the skill, not on the time, so it is sent once at creation. SetSkill
    // sends it again if the skill changes while the bar exists.
    if (!bar) {
      bar = Make(GM_SKIMG_CHILD_COUNTDOWN);
      FrSendMsg(bar, GM_SKFX_SET, Colour(), 0);
    }
    FrSendMsg(bar, GM_SKFX_SET2, reinterpret_cast<uintptr_t>(pair), 0);
  }

  uint32_t Colour() const {
    if (!skill_) return GmSkTypeColour(nullptr, Typed());
    const GmSkIconSkill s = GmSkIconSkillOf(skill_);
    return GmSkTypeColour(&s, Typed());
  }

  void PlaceKey(float width, float height) {
    const FrId key = Child(GM_SKIMG_CHILD_KEY);
    if (!key) return;
    FrRect rect{0, 0, width, height};
    // Top right, y growing upward.
    FrPlaceInRect(key, FR_PLACE_MAX_X | FR_PLACE_MAX_Y, &rect, nullptr);
  }

  // Swaps everything derived from the skill: picture, placeholder, cache entry, bar colour and
  // badges. The old icon's entry is released while iconKey_ still names it, and only then is the
  // new one acquired.
  void SetSkill(uint32_t skill) {
    skill = GmSkIdOrNone(skill);  // an unknown one shows the empty slot
    if (skill == skill_) return;
    skill_ = skill;
    DropPicture();
    Remove(GM_SKIMG_CHILD_PLACEHOLDER);
    if (iconKey_) GmCtlTextureCacheReleaseEntry(GmCtlTextureCacheCurrent(), iconKey_);
    iconKey_ = skill ? UiGetSkillIcon(skill) : 0;
    if (iconKey_) GmCtlTextureCacheAcquireEntry(GmCtlTextureCacheCurrent(), iconKey_, nullptr);
    if (FrId bar = Child(GM_SKIMG_CHILD_COUNTDOWN)) FrSendMsg(bar, GM_SKFX_SET, Colour(), 0);
    EvalBadges();
    FrInvalidateLayers(frameId, 1u << kGmSkImgContentLayer);
  }

  // Both pointers must be cleared: Build returns early while model_ is set and chooses the
  // fallback only while material_ is null.
  void DropPicture() {
    if (model_) HandleClose(model_);
    if (material_) HandleClose(material_);
    model_ = nullptr;
    material_ = nullptr;
  }

  // Does nothing while a model exists, so whoever changes the skill or the dimmed state must call
  // DropPicture first.
  void Build() {
    if (model_) return;
    GmSkIconSkill s{};
    if (skill_) {
      EDASSERTMSG(iconKey_, "GmCtlSkImage: a skill without its icon entry");
      s = GmSkIconSkillOf(skill_);
      HGrTexture icon = nullptr;
      GmCtlTextureCacheGetTexture(GmCtlTextureCacheCurrent(), iconKey_, &icon);
      if (icon) {
        material_ = GmSkImgMakeMaterial(icon, dimmed_);
        HandleClose(icon);
      }
    }
    // Reached without a skill or when the cache gave no texture. The shared material is
    // duplicated, so DropPicture can close material_ without knowing where it came from; the
    // border still follows the skill.
    if (!material_) material_ = HandleDuplicate(dimmed_ ? g_gmSkImg.dimmed : g_gmSkImg.normal);
    const uint32_t border = GmSkBorderIndex(skill_ ? &s : nullptr, Typed());
    model_ = GmSkImgModelOf(g_gmSkImg.geosets[border], material_);
  }

  // Has to run after any change to the children it looks up or to highlight_. Overlays that lose
  // are hidden but kept, so they can return later, whereas the highlight is created and destroyed.
  void Priority() {
    const FrId half = Child(GM_SKIMG_CHILD_HALF), clock = Child(GM_SKIMG_CHILD_CLOCK);
    const FrId animated = Child(GM_SKIMG_CHILD_ANIMATED), sweep = Child(GM_SKIMG_CHILD_SWEEP);
    const FrId badges = Child(GM_SKIMG_CHILD_BADGES);
    uint32_t unmet = 0;
    // The badges child writes its unmet state through the pointer. Without that child the value
    // stays 0 and nothing counts as unmet.
    if (badges) FrSendMsg(badges, GM_SKFX_SET, 0, reinterpret_cast<uintptr_t>(&unmet));
    const GmSkOverlayOut out =
        GmSkOverlayPriority({half != 0, clock != 0, animated != 0, sweep != 0, unmet != 0, highlight_});
    if (half) FrShow(half, out.showHalfTransparent);
    if (clock) FrShow(clock, out.showClock);
    if (animated) FrShow(animated, out.showAnimated);
    if (sweep) FrShow(sweep, out.showSweep);
    if (out.highlight)
      Make(GM_SKIMG_CHILD_HIGHLIGHT);
    else
      Remove(GM_SKIMG_CHILD_HIGHLIGHT);
  }

  void BagChanged(uint32_t bag, uint32_t slot) {
    // EvalBadges reads only slot 0 of the owner's bag, so a change in another slot or another bag
    // cannot affect the badges.
    if (owner_ && slot == 0 && bag == GmItemAgentBag(owner_)) EvalBadges();
  }

  // Collects the facts for GmSkEvalBadges and looks up the target or the item only if the skill
  // has such a need. Facts not looked up keep defaults that meet no requirement.
  void EvalBadges() {
    GmSkIconSkill s{};
    if (skill_) s = GmSkIconSkillOf(skill_);
    GmSkBadgeFacts f{};
    f.skill = skill_ ? &s : nullptr;
    f.ownerSet = owner_ != 0;
    f.ownerIsPlayer = owner_ && owner_ == ChCliGetPlayerChar();
    // Neither 2 nor 3, the stances GmSkTargetMetBits accepts, so without a viewed target no target
    // bit is met.
    f.targetStance = 7;
    f.live = Live();
    if (f.skill && f.ownerIsPlayer && s.targetBits) {
      const uint32_t target = AvGetTarget();
      f.targetViewed = target && AvViewedAgentFlag(target);
      if (f.targetViewed) {
        f.targetStance = AvGetCharAllegiance(target);
        f.targetKind = AvGetCharDisplayState(target);
        f.targetState = AvGetCharState(target);
      }
    }
    if (f.skill && f.ownerSet && s.weaponBits) {
      f.missionFlag4 = MsCliTestMissionFlag4() != 0;
      const uint32_t bag = f.missionFlag4 ? 0 : GmItemAgentBag(owner_);
      uint32_t visible = 0;
      const uint32_t item = bag ? ItCliGetBagSlotItem(bag, 0, &visible) : 0;
      const ItCliItemData* data = item ? ItCliGetItemData(item) : nullptr;
      f.equippedType = data ? data->type : 0;
    }
    const GmSkBadges b = GmSkEvalBadges(f);
    if (b.kind == GM_SK_KIND_NONE && b.target == GM_SK_TARGET_NONE && b.weapon == GM_SK_WEAPON_NONE) {
      Remove(GM_SKIMG_CHILD_BADGES);
      Priority();
      return;
    }
    const GmSkBadgesRec rec{b.kind, b.target, b.weapon, b.unmet ? 1u : 0u};
    // The record is a local and valid only during the call. The child's answer decides whether the
    // overlay priority is worked out again.
    if (FrSendMsg(Make(GM_SKIMG_CHILD_BADGES), GM_SKFX_SET2, reinterpret_cast<uintptr_t>(&rec), 0)) Priority();
  }

  bool dimmed_ = false;
  bool highlight_ = false;
  // Owned by this control together with model_: both are null until Build runs and are closed by
  // DropPicture.
  HGrMaterial material_ = nullptr;
  HGrModel model_ = nullptr;
  uint32_t skill_ = 0;
  // While this is non-zero, the control holds one texture cache entry under that key; SetSkill and
  // OnDetach release it.
  uint32_t iconKey_ = 0;
  uint32_t owner_ = 0;
};

}  // namespace

uint32_t GmCtlSkImageProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmSkImage>(msg, p1, p2);
}

// ---- Drawing a skill picture elsewhere ---------------------------------------------------------

HGrModel GmCtlSkImageDrawIcon(const FrRect& rect, HGrMaterial material, Vec2 origin, Vec2 size) {
  EDASSERTMSG(material, "GmCtlSkImageDrawIcon: a null material");
  // The lower edge y0 takes the larger texture coordinate, because y grows upward here and the
  // texture's rows run downward.
  GmSkImgIconVertex v[4] = {{rect.x0, rect.y0, 0, origin.x, origin.y + size.y},
                            {rect.x1, rect.y0, 0, origin.x + size.x, origin.y + size.y},
                            {rect.x0, rect.y1, 0, origin.x, origin.y},
                            {rect.x1, rect.y1, 0, origin.x + size.x, origin.y}};
  uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
  HGrGeoset geoset = GrGeosetCreate(4, kGmSkImgIconFormat, v, 6, indices, 0);
  HGrModel model = GmSkImgModelOf(geoset, material);
  HandleClose(geoset);
  return model;
}

HGrModel GmCtlSkImageDrawIcon(const FrRect& rect, HGrTexture texture, const FrRect& texRect) {
  const uint32_t code = 7, stageFlags = 410;
  HGrMaterial material = GrMaterialCreate(1, &texture, &code, &stageFlags, nullptr, nullptr, 992, 0);
  // Converts two corners into an origin and a size: x0 0.25 and x1 0.75 become origin 0.25 and
  // size 0.5. The temporary material is closed once the model has been made.
  HGrModel model = GmCtlSkImageDrawIcon(rect, material, Vec2{texRect.x0, texRect.y0},
                                        Vec2{texRect.x1 - texRect.x0, texRect.y1 - texRect.y0});
  HandleClose(material);
  return model;
}
