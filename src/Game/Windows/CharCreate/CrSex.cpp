// The sex step of character creation: a card per sex showing the character
// as that sex. Where the device can render to textures, each card's face is
// a target the step renders the character into at every draw; elsewhere the
// cards show fixed pictures. The two targets are shared by every step alive.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/CharCreate/CrApi.h"
#include "Ui/UiCardSelectApi.h"
#include "Ui/UiChModelApi.h"
#include "Ui/UiCharModelApi.h"

#include <cmath>

namespace {

// Keeps one character model per sex, dressed from the context, and draws both into textures that
// serve as card faces. OnAttach loads the fixed pictures first, then makes the cards with whatever
// Face returns: the target's material if there is one, else the picture. Render notices a device
// reset by its count, remakes the targets and sends the faces again. Creation is all or nothing,
// so one failure puts both cards back on pictures. The targets live outside the class and are
// counted by users, so the last OnDetach releases them.
constexpr uint32_t kCrSexCardStyle = FR_STYLE_FILL, kCrSexCardTextStyle = 9;
constexpr UiCardSelectCreate kCrSexCards = {0.4f, 0.8f, -0.2f, 0, 1.0f, 4};  // 0.8 = 0.4 x 512 / 256
constexpr uint32_t kCrSexPictures[2] = {164467, 164465}, kCrSexCaptions[2] = {421, 420};
constexpr uint32_t kCrSexStage = 384, kCrSexPictureFlags = 448, kCrSexTargetFlags = 384;
// Both offsets are added to the model's attachment point. The eye stands about 67 along y and
// looks back along negative y; from eye to target is (0, -67.07, -0.70). Since up is negative z,
// the view tilts very slightly upward.
constexpr Vec3 kCrSexEyeOffset = {0, 67.06707000732422f, 1.401402f};
constexpr Vec3 kCrSexTargetOffset = {0, 0, 0.7007009983062744f};
constexpr Vec3 kCrSexUp = {0, 0, -1};

// Shared by every step alive: the targets and their materials, the reset
// count they were made at, and the steps using them.
struct CrSexShared {
  // Each material draws the target with the same index. They are made and released as pairs, so
  // Face need only test the material.
  HGrTexture targets[2] = {};
  HGrMaterial materials[2] = {};
  uint32_t resetCount = 0;
  uint32_t users = 0;
};
// Built on the first call, and the same object is returned to every caller.
CrSexShared& CrSexState() {
  static CrSexShared shared;
  return shared;
}

// One texture in one stage. The fixed pictures and the render targets both use it, differing only
// in flags and sort order.
HGrMaterial CrSexMaterial(HGrTexture texture, uint32_t flags, uint32_t sortOrder) {
  const uint32_t code = 0, stage = kCrSexStage;
  return GrMaterialCreate(1, &texture, &code, &stage, nullptr, nullptr, flags, sortOrder);
}

class CrSexStep : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    ctx_ = reinterpret_cast<CrContext*>(CtlCreationDatum(p));
    EDASSERTMSG(ctx_, "CrSex.cpp: a sex step without its context");
    UiCharModelAcquire();
    for (UiChModel*& view : views_) view = UiChModelInit();
    ++CrSexState().users;
    // Settled once per step. When it is false, Render returns at once and this step makes no
    // targets.
    previews_ = (GrDeviceGetOption(nullptr, 19) & CR_SEX_RENDER_TARGETS) != 0;
    if (previews_) {
      CrSexState().resetCount = GrDeviceGetResetCount(nullptr);
      CrSexCreateTargets();
    }
    // Loaded even when previews work: a picture is the background behind the character and the
    // face to fall back on. It must come before the cards, because Face reads pictures_.
    for (uint32_t s = 0; s < 2; ++s) LoadPicture(s);
    const FrId cards = FrCreate(frameId, kCrSexCardStyle, 0, UiCardSelectProc,
                                reinterpret_cast<uintptr_t>(&kCrSexCards), nullptr);
    FrSetTextStyle(cards, kCrSexCardTextStyle);
    for (uint32_t s = 0; s < 2; ++s) {
      UiCardAddRec card = {1, Face(s), {0, 0, 1, 1}, {}};
      FrSendMsg(cards, UI_CARD_SELECT_MSG_ADD, reinterpret_cast<uintptr_t>(&card), 0);
      const UiCardLabelRec label = {s, 0, 0, TextFromId(kCrSexCaptions[s])};
      FrSendMsg(cards, UI_CARD_SELECT_MSG_LABEL, reinterpret_cast<uintptr_t>(&label), 0);
    }
    FrSendMsg(cards, UI_CARD_SELECT_MSG_SELECT, uintptr_t(CrContextGetSex(ctx_)), 0);
    // Needs the card control to exist already, as it sends each card an enable message.
    UpdateCards();
    FrListen(frameId, FR_BCAST_LAID_OUT);
    FrListen(frameId, CR_EVT_PROFESSION);
  }

  void OnDetach() override {
    for (uint32_t s = 0; s < 2; ++s) {
      HandleReleaseIfSet(&backgrounds_[s]);
      HandleReleaseIfSet(&pictures_[s]);
    }
    // The targets go with the last step that uses them.
    if (CrSexState().users && !--CrSexState().users) CrSexReleaseTargets();
    UiCharModelRelease();
    list_.FreeStorage();
    for (UiChModel*& view : views_) {
      if (view) view->Release();
      view = nullptr;
    }
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p);
    if (rec->childId != 0 || rec->code != UI_CARD_SELECT_NOTIFY_SELECTED) return;
    const uint32_t index = uint32_t(rec->p2);
    EDASSERTMSG(index < 2, "CrSex.cpp: a card beyond the two sexes");
    if (index >= 2) return;
    CrContextSetSex(ctx_, index);
    // As in the other steps, a nonzero first value also asks the parent to go on, after the
    // context has the new sex.
    if (rec->p1) FrNotifyParent(frameId, CR_NOTIFY_NEXT, 0, 0);
  }

  void OnDraw(uintptr_t p) override { Render(*reinterpret_cast<const float*>(p)); }

  uint32_t OnControl(uint32_t message, uintptr_t, uintptr_t) {
    if (message == CR_EVT_PROFESSION) UpdateCards();
    return 0;
  }

 private:
  FrId Cards() const { return FrGetChild(frameId, 0); }
  // Looks at the shared state on each call, so after a release the same call gives the picture
  // without further bookkeeping.
  HGrMaterial Face(uint32_t s) const {
    const CrSexShared& shared = CrSexState();
    return shared.materials[s] ? shared.materials[s] : pictures_[s];
  }

  void LoadPicture(uint32_t s) {
    wchar name[FILE_NAME_CHARS];
    FileIdToName(kCrSexPictures[s], name);
    HGrTexture texture = GrTextureLoad(name, 0);
    pictures_[s] = CrSexMaterial(texture, kCrSexPictureFlags, 1);
    HandleCloseSafe(texture);
    backgrounds_[s] = GrBuildQuadModel(0, 0, 1, 1, 1, 0, pictures_[s]);
    // Without a quad the picture still works as a card face; Render checks for the background
    // before adding it.
    if (!backgrounds_[s]) return;
    // Drawn over the whole target behind the character, by a camera of the unit square.
    GrTransPush(GR_STACK_OBJECT);
    GrTransIdentity(GR_STACK_OBJECT);
    GrModelSetTransform(backgrounds_[s], 0);
    GrTransPop(GR_STACK_OBJECT, 1);
    // The camera is given to the quad once, here. The saved projection and view are put back
    // afterwards, so loading does not disturb the caller's transforms.
    GrTransPush(GR_STACK_PROJECTION);
    GrTransPush(GR_STACK_VIEW);
    GrTransIdentity(GR_STACK_PROJECTION);
    GrTransOrtho(GR_STACK_PROJECTION, {0, 0, 1, 1}, 1);
    GrTransIdentity(GR_STACK_VIEW);
    GrModelSetCameraMany(1, &backgrounds_[s]);
    GrTransPop(GR_STACK_PROJECTION, 1);
    GrTransPop(GR_STACK_VIEW, 1);
  }

  void UpdateCards() {
    // For a PvP character the number is the variant plus one, so variant 0 gives 1. Otherwise it
    // is the chapter, with 0 taken as 1.
    const uint32_t chapter = CrContextIsPvp(ctx_) ? CrContextGetVariant(ctx_) + 1
                                                  : (CrContextGetChapter(ctx_) ? CrContextGetChapter(ctx_) : 1);
    for (uint32_t s = 0; s < 2; ++s) {
      UiChModelSetAppearance(views_[s], CrContextGetWordForSex(ctx_, s));
      UiChModelDressDefault(views_[s], chapter, CrContextGetSlotDye(ctx_, 0));
      FrSendMsg(Cards(), UI_CARD_SELECT_MSG_ENABLE, s, 0);
    }
  }

  void Render(float seconds) {
    // A disabled step draws nothing, and its models do not advance meanwhile.
    if (!previews_ || !FrIsEffectivelyEnabled(frameId)) return;
    CrSexShared& shared = CrSexState();
    const uint32_t resets = GrDeviceGetResetCount(nullptr);
    // The targets are remade after a reset, and the cards must then be told, since they were given
    // the old materials. If the remaking fails, Face returns pictures and the same messages carry
    // those.
    if (resets != shared.resetCount) {
      shared.resetCount = resets;
      CrSexReleaseTargets();
      CrSexCreateTargets();
      for (uint32_t s = 0; s < 2; ++s) {
        const UiCardFaceRec face = {s, Face(s)};
        FrSendMsg(Cards(), UI_CARD_SELECT_MSG_FACE, reinterpret_cast<uintptr_t>(&face), 0);
      }
    }
    if (!shared.targets[0]) return;
    const CrSexCalls& c = g_crSexCalls;
    for (uint32_t s = 0; s < 2; ++s) {
      if (!shared.targets[s]) continue;
      // Emptied for each model, so that points_[0] cannot be the other sex's point.
      points_.SetCount(0);
      directions_.SetCount(0);
      UiChModelGetSlotData(views_[s], CR_SEX_ATTACH_KEY, &points_, &directions_);
      const Vec3 at = points_.Count() ? points_[0] : Vec3{0, 0, 0};
      // A point of exactly zero, which also stands in when the model reports none, means there is
      // no character to show yet; only the background is then drawn.
      const bool present = at.x != 0 || at.y != 0 || at.z != 0;
      const Vec3 eye = Vec3Sum(at, kCrSexEyeOffset), target = Vec3Sum(at, kCrSexTargetOffset);
      GrTransPush(GR_STACK_PROJECTION);
      GrTransPush(GR_STACK_VIEW);
      GrTransIdentity(GR_STACK_VIEW);
      GrTransLookAt(GR_STACK_VIEW, eye, target, kCrSexUp);
      GrTransIdentity(GR_STACK_PROJECTION);
      // Uses the target's own size, not the card's size on screen, for the aspect.
      CrPreviewProjectionOwn({float(CR_SEX_TARGET_WIDTH), float(CR_SEX_TARGET_HEIGHT)}, CR_SEX_FOV, CR_SEX_DISTANCE);
      const Vec3 dir = Vec3Normalize(Vec3Diff(target, eye));
      ModelViewChanged(eye.x, eye.y, eye.z, dir.x, dir.y, dir.z);
      list_.SetCount(0);
      // Advanced even when no point was found; what it lists is then thrown away below.
      UiChModelAdvance(views_[s], seconds, &list_);
      if (!present) {
        list_.SetCount(0);
      } else if (list_.Count()) {
        GrModelSetCameraMany(list_.Count(), list_.Data());
        UiCharModelSetLightZone(list_.Count(), list_.Data());
      }
      // Added after the camera call above, so the quad keeps the unit square camera it got in
      // LoadPicture.
      if (backgrounds_[s]) list_.Add(backgrounds_[s]);
      // A scene is ended before the switch to the target and again after the switch back, which
      // keeps the preview's drawing apart from the rest of the frame.
      c.endScene(nullptr);
      c.setTarget(nullptr, shared.targets[s], 1);
      const uint32_t black = 0;
      // Cleared even when the list is empty, so the face does not keep the previous draw.
      c.clear(nullptr, 2, &black);
      if (list_.Count()) c.render(nullptr, list_.Count(), list_.Data(), 0);
      c.setTarget(nullptr, nullptr, 1);
      c.endScene(nullptr);
      GrTransPop(GR_STACK_PROJECTION, 1);
      GrTransPop(GR_STACK_VIEW, 1);
    }
  }

  CrContext* ctx_ = nullptr;
  UiChModel* views_[2] = {};
  HGrModel backgrounds_[2] = {};
  HGrMaterial pictures_[2] = {};
  bool previews_ = false;
  // Refilled for each sex in Render; kept as a member so its storage is reused from draw to draw.
  Array<HGrModel> list_{64};
  // One call fills both; only the first point is read.
  Array<Vec3> points_{8}, directions_{8};
};

}  // namespace

// Creating and drawing the targets goes through this table rather than calling the device
// directly. It can be written to, so its entries can be replaced. The entries are matched to the
// fields by position, so their order matters.
CrSexCalls g_crSexCalls = {GrTextureCreateTarget, GrDeviceSetRenderTarget,      GrDeviceEndScene,
                           GrDeviceClear,         GrDeviceRenderModels, GrDeviceValidateMaterial,
                           GrDeviceCommitOptions};

// Leaves either both targets usable or neither: if the second fails, the first is released with
// it.
void CrSexCreateTargets() {
  CrSexShared& shared = CrSexState();
  const CrSexCalls& c = g_crSexCalls;
  for (uint32_t s = 0; s < 2; ++s) {
    // A target already made by another step is kept, so a second step reuses it.
    if (shared.targets[s]) continue;
    shared.targets[s] = c.createTarget({CR_SEX_TARGET_WIDTH, CR_SEX_TARGET_HEIGHT}, 0);
    bool drawn = shared.targets[s] != nullptr;
    // A trial run: the target is bound and a scene ended on it, and a zero result counts as
    // failure just as a null target does.
    if (drawn) {
      c.endScene(nullptr);
      c.setTarget(nullptr, shared.targets[s], 1);
      drawn = c.endScene(nullptr) != 0;
    }
    if (!drawn) {
      LogMsg(2, "CrSex: preview target %u cannot be drawn to; the cards show pictures\n", unsigned(s));
      // The default target is put back before the release, because the failed one may still be
      // bound.
      c.setTarget(nullptr, nullptr, 1);
      c.endScene(nullptr);
      CrSexReleaseTargets();
      return;
    }
    shared.materials[s] = CrSexMaterial(shared.targets[s], kCrSexTargetFlags, 0);
    // A device that will not draw the material, or will not take the options,
    // is no reason to stop: the cards show their pictures instead.
    if (!c.validate(nullptr, shared.materials[s])) {
      LogMsg(2, "CrSex: the device refuses the preview material; the cards show pictures\n");
      c.setTarget(nullptr, nullptr, 1);
      c.endScene(nullptr);
      CrSexReleaseTargets();
      return;
    }
  }
  // Reached when both targets passed, or already existed; the last one tried must not stay bound
  // for the drawing that follows.
  c.setTarget(nullptr, nullptr, 1);
  c.endScene(nullptr);
  if (!c.commit(nullptr)) {
    LogMsg(2, "CrSex: the device options cannot be committed; the cards show pictures\n");
    CrSexReleaseTargets();
  }
}

// Each material goes before the target it draws. The user count is not touched, so a reset or a
// failed creation can call this while steps are alive.
void CrSexReleaseTargets() {
  CrSexShared& shared = CrSexState();
  for (uint32_t s = 0; s < 2; ++s) {
    HandleReleaseIfSet(&shared.materials[s]);
    HandleReleaseIfSet(&shared.targets[s]);
  }
}

// Null for an index past 1, and also while no targets exist.
HGrTexture CrSexTarget(uint32_t sex) { return sex < 2 ? CrSexState().targets[sex] : nullptr; }
HGrMaterial CrSexTargetMaterial(uint32_t sex) { return sex < 2 ? CrSexState().materials[sex] : nullptr; }

// The angle is horizontal and in radians; the height follows from the aspect. If tan(fov / 2) is
// 0.5 and the distance 10, a viewport of 200 by 400 gives a half width of 5 and, with aspect 0.5,
// a half height of 10. A zero side makes the aspect 1 and avoids dividing by zero.
void CrPreviewProjectionOwn(Vec2 viewport, float fov, float distance) {
  GrTransIdentity(GR_STACK_PROJECTION);
  const float aspect = viewport.x != 0 && viewport.y != 0 ? viewport.x / viewport.y : 1.0f;
  const float halfWidth = std::tan(fov / 2) * distance, halfHeight = halfWidth / aspect;
  GrTransWindow(GR_STACK_PROJECTION, {-halfWidth, -halfHeight, halfWidth, halfHeight}, distance);
}

uint32_t CrSexProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return UiCtlInstanceProc<CrSexStep>(msg, p1, p2); }
