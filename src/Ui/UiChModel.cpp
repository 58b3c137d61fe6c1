// The character model view of the pre-game screens.
#include "Ui/UiChModelApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/RandomApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "Ui/UiCharModelApi.h"

#include <cmath>

// Holds a character's composite, model, attached model and idle animation together and turns them
// into draw handles frame by frame. UiChModelSetAppearance has to succeed first: items, parts,
// attachments and drawing need the composite or the model it makes. UiChModelUpdate then fades,
// advances and refills the view's draw list, which UiChModelAppendDrawList and UiChModelMeasure
// read. g_uiChModelDefaultOwner remembers which view supplied the default player, so a rebuild or
// a release of that view keeps the composite module in step. Item calls go through the table on
// this line and can be redirected there.
UiChModelCalls g_uiChModelCalls = {CpsSetItem};

namespace {

// Full model detail and the alternative skeleton, at full resolution.
constexpr uint32_t kUiChModelCreateFlags = 3;
constexpr uint32_t kUiChModelFirstPlayFlags = 0;
constexpr uint32_t kUiChModelReplayFlags = MODEL_PLAY_NO_FADE;
// UiChModelStartIdle falls back to the first id of this row when the asked row is empty, so the
// row has to keep at least one id.
constexpr uint32_t kUiChModelIdleRow = 1;
constexpr uint32_t kUiChModelDefaultSlots = 4;
constexpr uint32_t kUiChModelHeightField = 5;
constexpr uint32_t kUiChModelProfessionField = 3;
constexpr uint32_t kUiChModelFirstProfession = 1, kUiChModelLastProfession = 10;
constexpr float kUiChModelFadePerSecond = 4;
// Widens the last step by a hundredth of a percent, so float error cannot leave a tiny gap that
// costs another frame.
constexpr float kUiChModelFadeSnap = 1.0001f;
// The random start lands in the first 49 % of the sequence.
constexpr uint32_t kUiChModelStartSteps = 50;
constexpr float kUiChModelStartStep = 0.01f;

// One starting id for each row; a zero leaves the row empty, so rows 0 and 2 play the fallback of
// row 1 until UiChModelSetSequences fills them.
constexpr uint32_t kUiChModelInitialRows[UI_CH_MODEL_ROWS] = {0, 0x8985FC38, 0, 0x7F6FAA22, 0xC2420D5A, 0xD0EB63A4,
                                                              0x372E7A83};

// Compared by address only and not counted as a reference; UiChModelRelease clears it before the
// view can go.
UiChModel* g_uiChModelDefaultOwner = nullptr;

// Closes one handle per entry, which is right only because UiChModelUpdate stores duplicates in
// the list.
void UiChModelDropDrawList(UiChModel* view) {
  for (HGrModel handle : view->drawList) HandleClose(handle);
  view->drawList.SetCount(0);
}

// Whether the view has what a call on its composite needs; logs when not.
bool UiChModelHasComposite(const UiChModel* view, const char* caller) {
  if (view->composite) return true;
  LogMsg(2, "%s: the view has no composite (appearance 0x%08x)", caller, view->appearance);
  return false;
}

// The attached model leaves the view's model (which is going) and, when
// `next` is given, hangs from that one at its key.
void UiChModelMoveAttached(UiChModel* view, HModel next) {
  if (!view->attached) return;
  // The key is read from the attached model itself, so the unlink here and the link to the next
  // model use the same one.
  const uint32_t key = ModelGetLinkKey(view->attached);
  if (view->model) ModelApiUnlink(view->model, key, view->attached);
  if (next) ModelApiLink(next, key, view->attached, 0);
}

// Packing all ones yields the field's mask; its bits are cleared before the new value goes in, and
// the other fields stay as they were.
uint32_t UiChModelWithField(uint32_t word, uint32_t field, uint32_t value) {
  return (word & ~ChCliPackField(field, 0xFFFFFFFFu)) | ChCliPackField(field, value);
}

}  // namespace

UiChModel::UiChModel() {
  for (uint32_t row = 0; row < UI_CH_MODEL_ROWS; ++row)
    if (kUiChModelInitialRows[row]) sequences[row].Add(kUiChModelInitialRows[row]);
}

UiChModel::~UiChModel() { UiChModelRelease(this); }

UiChModel* UiChModelInit() {
  UiChModel* view = new UiChModel;
  view->AddRef();
  return view;
}

void UiChModelDestroy(UiChModel* view) {
  // The count is tested again after the assertion, so a view still in use is not deleted even
  // where assertions do not stop the program.
  EDASSERTMSG(view->RefCount() == 0, "UiChModelDestroy: the view is still referenced");
  if (view->RefCount() == 0) delete view;
}

UiChModel* UiChModelDefaultOwner() { return g_uiChModelDefaultOwner; }

// Two random draws: first an id of the row, then a variant of that id. With 3 ids a draw of 7
// takes id 1; if that id has 4 variants starting at index 12, a draw of 6 plays index 14.
void UiChModelStartIdle(UiChModel* view, uint32_t row, uint32_t playFlags) {
  EDASSERTMSG(view->model, "UiChModelStartIdle: no model");
  if (!view->model) return;
  const Array<uint32_t>& ids = view->sequences[row];
  const uint32_t id = ids.Count() ? ids[RandUint() % ids.Count()] : view->sequences[kUiChModelIdleRow][0];
  uint32_t variants = 0, first = 0;
  ModelGetSequenceInfo(view->model, id, &variants, &first);
  // An id without variants plays index 0, which also avoids a modulo by zero.
  const uint32_t index = variants ? first + RandUint() % variants : 0;
  uint32_t seqId = 0, extra = 0;
  float seconds = 0;
  ModelQuerySequence(view->model, index, &seqId, &seconds, &extra);
  // Kept because the random start in UiChModelUpdate is a fraction of this length.
  view->sequenceLength = seconds;
  view->sequenceIndex = index;
  view->animationTime = 0;
  ModelPlaySequenceIndex(view->model, index, playFlags);
}

void UiChModelSetAppearance(UiChModel* view, uint32_t appearance) {
  // Stored before anything can fail, so the log lines and UiChModelSetDefaultItems see the word
  // last asked for.
  view->appearance = appearance;
  // The word comes from a server's summary: a character the composite module
  // cannot build (it knows professions 1-10 only) is shown as nothing.
  const uint32_t profession = ChCliUnpackField(kUiChModelProfessionField, appearance);
  const bool buildable = profession >= kUiChModelFirstProfession && profession <= kUiChModelLastProfession;
  // Success in place returns early: model, animation, draw list and default player all stay. The
  // profession test comes first, so an unsupported word does not reach the composite module.
  if (buildable && view->composite && CpsUpdateAppearance(view->composite, appearance, nullptr)) return;
  HandleReleaseIfSet(&view->composite);
  HModel model = nullptr;
  if (buildable)
    view->composite = CpsCreatePlayer(kUiChModelCreateFlags, 0, appearance, view->position, &model, nullptr);
  // Both results are needed; when only one was made, the lines below let it go again.
  if (!view->composite || !model) {
    LogMsg(2, "UiChModelSetAppearance: no composite model for appearance 0x%08x", appearance);
    HandleReleaseIfSet(&view->composite);
    HandleCloseSafe(model);
    // The attachment waits, unlinked, for the next model.
    UiChModelMoveAttached(view, nullptr);
    HandleReleaseIfSet(&view->model);
    // The default player is withdrawn but the owner is kept, so the next appearance that can be
    // built becomes the default again.
    if (g_uiChModelDefaultOwner == view) CpsSetDefaultPlayer(nullptr);
    UiChModelDropDrawList(view);
    return;
  }
  if (g_uiChModelDefaultOwner == view) CpsSetDefaultPlayer(view->composite);
  // Has to run while view->model is still the old model, since the unlink goes through it; the old
  // handle is closed only afterwards.
  UiChModelMoveAttached(view, model);
  if (view->model) {
    HandleClose(view->model);
    view->model = model;
    UiChModelStartIdle(view, kUiChModelIdleRow, kUiChModelReplayFlags);
    // UiChModelStartIdle has just set the time to 0, so this advances the new model by nothing and
    // collects no draw handles.
    ModelUpdateForDraw(view->model, nullptr, view->animationTime, 0);
  } else {
    view->model = model;
    UiChModelStartIdle(view, kUiChModelIdleRow, kUiChModelFirstPlayFlags);
  }
  ModelSetPosition(view->model, view->position, view->forward);
  // The listed handles belong to the previous model; the next UiChModelUpdate collects those of
  // the new one.
  UiChModelDropDrawList(view);
}

// The values are kept even without a model, and UiChModelSetAppearance applies them to the one it
// builds.
void UiChModelSetPosition(UiChModel* view, const float position[3], const float forward[3]) {
  for (int i = 0; i < 3; ++i) {
    view->position[i] = position[i];
    view->forward[i] = forward[i];
  }
  if (view->model) ModelSetPosition(view->model, view->position, view->forward);
}

void UiChModelSetItem(UiChModel* view, uint32_t itemId, uint32_t dye, uint32_t customDye) {
  if (UiChModelHasComposite(view, "UiChModelSetItem")) g_uiChModelCalls.setItem(view->composite, itemId, dye, customDye);
}

void UiChModelResetItems(UiChModel* view) {
  if (UiChModelHasComposite(view, "UiChModelResetItems")) CpsResetItems(view->composite);
}

void UiChModelSetPart(UiChModel* view, uint32_t value, uint32_t part) {
  EDASSERTMSG(part < UI_CH_MODEL_PARTS, "UiChModelSetPart: part above 8");
  if (!UiChModelHasComposite(view, "UiChModelSetPart")) return;
  if (!view->model) {
    LogMsg(2, "UiChModelSetPart: the view has no model (appearance 0x%08x)", view->appearance);
    return;
  }
  // Written only after both checks, so a refused call leaves the stored parts alone. `part`
  // indexes the array and must be below 9.
  view->parts[part] = value;
  UiCompositeSetPart(view->composite, view->model, view->parts, nullptr, part, 0);
}

void UiChModelSetDefaultItems(UiChModel* view, uint32_t campaign, uint32_t dye) {
  if (!UiChModelHasComposite(view, "UiChModelSetDefaultItems")) return;
  CpsResetItems(view->composite);
  uint32_t presets = 0;
  bool preset = false;
  // The preset list ends at the first zero id. The loop runs on after a match because the random
  // pick needs the full count.
  while (const uint32_t id = ConstGetDefaultDyeId(presets)) {
    preset = preset || id == dye;
    ++presets;
  }
  // Without presets the given dye stays, and the modulo is not reached with zero.
  if (!preset && presets) dye = ConstGetDefaultDyeId(RandUint() % presets);
  const uint32_t profession = ChCliUnpackField(kUiChModelProfessionField, view->appearance);
  for (uint32_t slot = 0; slot < kUiChModelDefaultSlots; ++slot) {
    const ConstDefaultItem item = ConstGetDefaultItem(campaign, profession, slot);
    if (item.itemId) g_uiChModelCalls.setItem(view->composite, item.itemId, dye, item.customDye);
  }
}

void UiChModelAttach(UiChModel* view, uint32_t fileId) {
  EDASSERTMSG(!view->attached, "UiChModelAttach: a model is attached already");
  if (view->attached) return;
  if (!view->model) {
    LogMsg(2, "UiChModelAttach: no character model to attach file %u to", fileId);
    return;
  }
  wchar name[FILE_NAME_CHARS];
  FileIdToName(fileId, name);
  const float origin[3] = {0, 0, 0};
  HModel attached = ModelCreateFromFile(name, origin, 0, nullptr);
  // On this path view->attached stays null, so the caller may try again later.
  if (!ModelIsLoaded(attached)) {
    HandleClose(attached);
    return;
  }
  ModelApiLink(view->model, ModelGetLinkKey(attached), attached, 0);
  view->attached = attached;
}

void UiChModelSetSequences(UiChModel* view, uint32_t row, uint32_t count, const uint32_t* ids) {
  EDASSERTMSG(row < UI_CH_MODEL_ROWS, "UiChModelSetSequences: row above 6");
  EDASSERTMSG(!count || ids, "UiChModelSetSequences: no ids");
  if (row >= UI_CH_MODEL_ROWS || (count && !ids)) return;
  // The sequence now playing goes on; the new ids count from the next UiChModelStartIdle.
  view->sequences[row].SetCount(0);
  view->sequences[row].Append(ids, count);
}

// A view without a composite may become the owner too: UiChModelSetAppearance then supplies the
// player once it has built one.
void UiChModelMakeDefault(UiChModel* view) {
  CpsSetDefaultPlayer(view->composite);
  g_uiChModelDefaultOwner = view;
}

void UiChModelApplyHighlight(UiChModel* view) {
  if (!view->model) return;
  if (view->highlight)
    ModelAddEffect(view->model, UI_CH_MODEL_HIGHLIGHT_EFFECT);
  else
    ModelRemoveEffect(view->model, UI_CH_MODEL_HIGHLIGHT_EFFECT);
}

// Only raises a flag, which UiChModelUpdate uses up in the first frame where the model is visible.
void UiChModelRandomizeStart(UiChModel* view) { view->flags |= UI_CH_MODEL_RANDOM_START; }

void UiChModelUpdate(UiChModel* view, float seconds, ModelDrawList* out) {
  // Runs before the early returns, so a view without a model or fully faded out offers no handles
  // of an earlier frame.
  UiChModelDropDrawList(view);
  if (!view->model) return;
  if (view->opacity != view->targetOpacity) {
    // A step that reaches the target within rounding lands on it: steps
    // adding up to the fade's time must end it exactly.
    const float step = kUiChModelFadePerSecond * seconds;
    // At 4 per second a full fade takes 0.25 s. From 0 to 1 with frames of 0.1 s the step is 0.4:
    // opacity goes 0.4, 0.8, then the gap of 0.2 is within a step and it lands on 1.
    const float gap = view->targetOpacity - view->opacity;
    view->opacity = std::fabs(gap) <= step * kUiChModelFadeSnap ? view->targetOpacity
                                                                : view->opacity + std::copysign(step, gap);
    ModelSetAlpha(view->model, uint32_t(std::lround(view->opacity * 255.0f)));
  }
  view->animationTime += seconds;
  // An invisible model is neither advanced nor listed, and a pending random start waits.
  if (view->opacity == 0) return;
  float advance = seconds;
  if (view->flags & UI_CH_MODEL_RANDOM_START) {
    view->flags &= ~UI_CH_MODEL_RANDOM_START;
    view->animationTime = float(RandUint() % kUiChModelStartSteps) * view->sequenceLength * kUiChModelStartStep;
    // The jump replaces this frame's seconds. A draw of 20 in a 5 s sequence gives 20 * 5 * 0.01 =
    // 1 s.
    advance = view->animationTime;
  }
  ModelUpdateForDraw(view->model, &view->drawList, advance, 0);
  // Swaps each collected handle for a duplicate the view owns; without this UiChModelDropDrawList
  // would close handles it does not own.
  for (HGrModel& handle : view->drawList) handle = HandleDuplicate(handle);
  // These are the view's own handles, not further duplicates: the receiver must not close them,
  // nor use them once the view drops its list.
  if (out) out->Append(view->drawList.Data(), view->drawList.Count());
}

uint32_t UiChModelAppendDrawList(UiChModel* view, ModelDrawList* list) {
  EDASSERTMSG(list, "UiChModelAppendDrawList: no list");
  if (!list) return 0;
  list->Append(view->drawList.Data(), view->drawList.Count());
  // The length of the whole list, including what it held before.
  return list->Count();
}

void UiChModelGetSlotPoints(UiChModel* view, uint32_t key, Array<Vec3>* points, Array<Vec3>* directions) {
  if (view->model && ModelIsLoaded(view->model)) ModelSetSlotData(view->model, key, points, directions);
}

float UiChModelGetScale(UiChModel* view) { return view->model ? ModelGetScale(view->model) : 1.0f; }

void UiChModelMeasure(UiChModel* view, float out[2], float* extent) {
  out[0] = out[1] = 0;
  if (extent) *extent = 0;
  if (!view->composite || !view->model || !ModelIsLoaded(view->model) || !view->drawList.Count()) return;
  float tallest = 0, shortest = 0;
  // The composite is set to two other heights just to read their scales, then put back below; an
  // exit in between would leave the character at the wrong height.
  CpsUpdateAppearance(view->composite, UiChModelWithField(view->appearance, kUiChModelHeightField, 8), &tallest);
  CpsUpdateAppearance(view->composite, UiChModelWithField(view->appearance, kUiChModelHeightField, 7), &shortest);
  CpsUpdateAppearance(view->composite, view->appearance, nullptr);
  const float point[2] = {0, 0};
  float reach = 0, range[2] = {0, 0};
  GrBoundModelsRange(view->drawList.Count(), view->drawList.Data(), point, &reach, range);
  const float e = range[1] - range[0];
  const float scale = ModelGetScale(view->model);
  if (scale <= 0) return;
  // With an extent of 2, a model scale of 0.8 and height scales of 1.1 and 0.9, the results are
  // 2.75 and 2.25.
  out[0] = e / scale * tallest;
  out[1] = e / scale * shortest;
  if (extent) *extent = e;
}

// Order matters: the default player is withdrawn before its composite is released, and the
// attached model is unlinked while both models still exist.
void UiChModelRelease(UiChModel* view) {
  if (g_uiChModelDefaultOwner == view) {
    CpsSetDefaultPlayer(nullptr);
    g_uiChModelDefaultOwner = nullptr;
  }
  UiChModelDropDrawList(view);
  if (view->attached && view->model) ModelApiUnlink(view->model, ModelGetLinkKey(view->attached), view->attached);
  HandleReleaseIfSet(&view->composite);
  HandleReleaseIfSet(&view->model);
  HandleReleaseIfSet(&view->attached);
}
