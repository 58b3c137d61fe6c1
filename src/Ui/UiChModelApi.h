#pragma once
// One character shown as a 3D model outside the world (the select screen's
// cards and stage, character creation): a composite player built from the
// packed appearance word, its model, an optional attached model, an idle
// animation picked at random from per-purpose rows, a fade of its opacity and
// the model handles to draw this frame. Reference counted so that the
// screens can share one view: AddRef and Release of the base; the last
// release destroys it. Game thread only.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "AgentView/CpsApi.h"

#include <cstdint>

constexpr uint32_t UI_CH_MODEL_ROWS = 7;          // idle rows 0-6
constexpr uint32_t UI_CH_MODEL_PARTS = 9;
constexpr uint32_t UI_CH_MODEL_RANDOM_START = 0x1;  // flags: start at a random point at the next update
constexpr uint32_t UI_CH_MODEL_HIGHLIGHT_EFFECT = 4;

class UiChModel : public CHandleObject {
 public:
  UiChModel();
  ~UiChModel() override;  // releases everything; the count must be 0

  uint32_t appearance = 0;
  HCompositePlayer composite = nullptr;
  uint32_t flags = 0;
  float forward[3] = {0, 1, 0};
  ModelDrawList drawList{64};  // this frame's models, each handle owned
  uint32_t highlight = 0;      // non-zero: the model carries the highlight effect
  uint32_t parts[UI_CH_MODEL_PARTS] = {};
  HModel attached = nullptr;
  HModel model = nullptr;
  float targetOpacity = 1;
  float opacity = 1;
  float position[3] = {0, 0, 0};
  Array<uint32_t> sequences[UI_CH_MODEL_ROWS] = {Array<uint32_t>(64), Array<uint32_t>(64), Array<uint32_t>(64),
                                                 Array<uint32_t>(64), Array<uint32_t>(64), Array<uint32_t>(64),
                                                 Array<uint32_t>(64)};
  float animationTime = 0;   // seconds into the current sequence
  float sequenceLength = 0;  // seconds
  uint32_t sequenceIndex = 0;
};

// A new view holding one reference for the caller.
UiChModel* UiChModelInit();
// Destroys a view no one references any more.
void UiChModelDestroy(UiChModel* view);

// A change the composite takes in place keeps the model and its animation;
// any other makes a new composite and model with a fresh idle animation, and
// the attached model moves to it. An appearance the composite module cannot
// build leaves the view empty; its attached model waits for the next model.
void UiChModelSetAppearance(UiChModel* view, uint32_t appearance);
void UiChModelSetPosition(UiChModel* view, const float position[3], const float forward[3]);
// Items on the composite; `customDye` non-zero makes the dye the wearer's own.
void UiChModelSetItem(UiChModel* view, uint32_t itemId, uint32_t dye, uint32_t customDye);
void UiChModelResetItems(UiChModel* view);
// Stores `value` as appearance part `part` (0-8) and puts the part on the
// composite from the stored parts (no colours, flag 0). A view without
// composite or model logs and changes nothing.
void UiChModelSetPart(UiChModel* view, uint32_t value, uint32_t part);
// What a new character of the campaign (1-5) wears, in `dye` when it is one
// of the preset dyes, else in a preset picked at random.
void UiChModelSetDefaultItems(UiChModel* view, uint32_t campaign, uint32_t dye);
// Links a model file at its own link key; a file not loaded yet is dropped.
// A second attached model is a broken precondition.
void UiChModelAttach(UiChModel* view, uint32_t fileId);
// Replaces idle row `row` (0-6).
void UiChModelSetSequences(UiChModel* view, uint32_t row, uint32_t count, const uint32_t* ids);
// Makes the composite the default player and this view its owner.
void UiChModelMakeDefault(UiChModel* view);
// Adds or removes the highlight effect by the highlight field.
void UiChModelApplyHighlight(UiChModel* view);
void UiChModelRandomizeStart(UiChModel* view);
// Plays an idle of `row` from its start: a random id of the row (row 1's
// first when the row is empty), a random variant of it. The model must exist.
void UiChModelStartIdle(UiChModel* view, uint32_t row, uint32_t playFlags);
// The frame's update: fade, animation and this frame's draw list; with `out`
// the draw list's handles are appended to it too (the view keeps owning them).
void UiChModelUpdate(UiChModel* view, float seconds, ModelDrawList* out);
// Appends the draw list's handles to `list` (not null); the new count.
uint32_t UiChModelAppendDrawList(UiChModel* view, ModelDrawList* list);
// The positions (and directions) of the model's link points with `key`;
// nothing before the model is loaded.
void UiChModelGetSlotPoints(UiChModel* view, uint32_t key, Array<Vec3>* points, Array<Vec3>* directions);
float UiChModelGetScale(UiChModel* view);  // 1 without a model
// The vertical extent of the drawn model scaled to the tallest and the
// shortest height (out[0], out[1]); `extent` (may be null) the extent itself.
// Zeros without a composite, before the model is loaded or with nothing drawn.
void UiChModelMeasure(UiChModel* view, float out[2], float* extent);
// Gives up the default player when this view owns it, the draw list, the
// attached model's link, the composite and the models.
void UiChModelRelease(UiChModel* view);

// The names character creation knows them by.
inline void UiChModelDressDefault(UiChModel* view, uint32_t campaign, uint32_t dye) {
  UiChModelSetDefaultItems(view, campaign, dye);
}
inline void UiChModelGetSlotData(UiChModel* view, uint32_t key, Array<Vec3>* points, Array<Vec3>* directions) {
  UiChModelGetSlotPoints(view, key, points, directions);
}
inline void UiChModelAdvance(UiChModel* view, float seconds, ModelDrawList* out) { UiChModelUpdate(view, seconds, out); }

// For tests: the view owning the default player, or null.
UiChModel* UiChModelDefaultOwner();
// The composite call that puts items on (a seam for the tests, which watch
// what the default items are).
struct UiChModelCalls {
  decltype(&CpsSetItem) setItem;
};
extern UiChModelCalls g_uiChModelCalls;
