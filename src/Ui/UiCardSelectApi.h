#pragma once
// The card row: options shown as 3D cards standing on an arc in front of a
// fixed camera. Cards flip up one after another, grow when hovered or
// selected, scroll sideways when there are more cards than slots, and are
// chosen with the mouse or the navigation keys. Each card has a face
// material, an optional label at the bottom of its face and an enabled state.
// Bound to its frame through UiCardSelectProc (the frame's creation data is a
// UiCardSelectCreate); game thread only.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <cstdint>

// Creation record: world sizes of a card, the depths of the arc's ends and
// middle, the divisor of the label's pixel box and the number of positions
// along the arc (at least 2).
struct UiCardSelectCreate {
  float cardWidth, cardHeight;
  float endDepth, middleDepth;
  float labelScale;
  uint32_t slotCount;
};
static_assert(sizeof(UiCardSelectCreate) == 24);

// Control messages.
enum : uint32_t {
  UI_CARD_SELECT_MSG_ADD = 70,        // UiCardAddRec*
  UI_CARD_SELECT_MSG_CLEAR = 71,
  UI_CARD_SELECT_MSG_DISABLE = 72,    // index
  UI_CARD_SELECT_MSG_ENABLE = 73,     // index
  UI_CARD_SELECT_MSG_SELECTED = 74,   // r: int32_t*, -1 for none
  UI_CARD_SELECT_MSG_ON_SCREEN = 75,  // index, r: uint32_t*
  UI_CARD_SELECT_MSG_RESTART = 76,
  UI_CARD_SELECT_MSG_SELECT = 77,     // index (int32_t; -1 none), no notice, no sound
  UI_CARD_SELECT_MSG_FACE = 78,       // UiCardFaceRec*
  UI_CARD_SELECT_MSG_LABEL = 79,      // UiCardLabelRec*
};
// Notices to the parent: 6 (highlighted flag, index), 7 (activated flag,
// index), 8 (index) for a click on a disabled card.
enum : uint32_t {
  UI_CARD_SELECT_NOTIFY_HIGHLIGHT = 6,
  UI_CARD_SELECT_NOTIFY_SELECTED = 7,
  UI_CARD_SELECT_NOTIFY_DISABLED = 8,
};
// The class flag the control adds on the class query (custom render).
constexpr uint32_t UI_CARD_SELECT_CLASS_FLAG = FR_STYLE_CLIP;
constexpr uint32_t UI_CARD_SELECT_VERTICAL_LABEL = 0x1;  // label flags
// The text language whose vertical labels are a column of characters.
constexpr uint32_t UI_CARD_SELECT_COLUMN_LANGUAGE = 7;

struct UiCardAddRec {
  uint32_t enabled;
  HGrMaterial material;
  float texRect[4];   // left, top, right, bottom texture coordinates
  uint32_t extra[4];  // not read
};
struct UiCardFaceRec {
  uint32_t index;
  HGrMaterial material;
};
struct UiCardLabelRec {
  uint32_t index;
  uint32_t flags;
  uint32_t unused;
  const wchar* text;  // encoded
};

// Card flags.
enum : uint32_t {
  UI_CARD_FLIP_STARTED = 0x1,
  UI_CARD_ENABLED = 0x2,
  UI_CARD_HIGHLIGHTED = 0x4,
  UI_CARD_SELECTED = 0x8,
  UI_CARD_VERTICAL = 0x10,
  UI_CARD_DRAWN = 0x20,
};

// A value eased toward its target (MathSmoothDamp).
struct UiCardSpring {
  float smoothTime, value, target, velocity;
};
inline void UiCardSpringStep(UiCardSpring* s, float dt) {
  MathSmoothDamp(&s->value, s->target, &s->velocity, s->smoothTime, dt);
}

struct UiCard {
  HGrModel body = nullptr;
  uint32_t flags = 0;
  HGrModel face = nullptr;
  float faceRect[4] = {};
  UiCardSpring scale = {0.1f, 1, 1, 0};
  float borderOffset = 0;
  HGrModel border = nullptr;
  Array<wchar> label{128};  // the encoded text with its terminator, then the decoded text
  Array<GrRect4> glyphRects{16};
  Array<HGrModel> glyphs{16};
  int32_t labelStart = -1;
  Vec3 labelOffset = {0, 0, 0};
  GrMatrix placed = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};  // the face's transform, for the picks
};

class UiCardSelect : public UiCtlInstance {
 public:
  ~UiCardSelect() override;
  void OnAttach(uintptr_t p) override;
  void OnDetach() override;
  void OnKeyDown(uintptr_t p) override;
  void OnFontsChanged(uintptr_t p) override;
  void OnButtonDown(uintptr_t p) override;
  void OnMouseMove(uintptr_t p) override;
  void OnDraw(uintptr_t p) override;
  void OnCustomRender(uintptr_t p) override;
  void OnLayout(uintptr_t p) override;
  void OnDecodedText(uintptr_t p) override;
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r);
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

  // The per-frame update of `dt` seconds without the framework's draw
  // message (the benchmark and OnDraw).
  void Update(float dt);
  // t(i): the card's place along the arc, 0..1 on screen.
  float Param(uint32_t index) const;
  // The pick ray through the mouse by the control's camera; 0 when it has no direction.
  int MouseRay(Vec3* origin, Vec3* direction) const;

  float faceRect[4] = {};
  float cardRect[4] = {};
  Array<UiCard*> cards{64};
  Vec2 viewport = {0, 0};
  Array<UiCardSpring> flips{16};
  float fov = 0;
  Vec2 mouse = {0, 0};
  UiCardSelectCreate create = {};
  Array<HGrModel> drawList{64};
  int32_t selected = -1;
  UiCardSpring scroll = {0.5f, 0, 0, 0};
  Array<Vec3> arc{8};
  uint32_t startCounter = 0;
  Vec2 labelBox = {0, 0};
  Vec3 labelScale = {1, 1, 1};
  float elapsed = 0;
  float arcWidth = 0;

 private:
  void BuildArc(float w, float h);
  void SetCamera();
  void AddCard(const UiCardAddRec& rec);
  void DestroyCards();
  void Disable(uint32_t index);
  void SelectByPlayer(uint32_t index, uint32_t activated);
  void ScrollIntoView();
  void Restart();
  void LayoutLabel(uint32_t index);
  void StoreTransforms(UiCard* card, bool selectedCard, const GrMatrix& at);
  int HitsFace(const UiCard* card, const Vec3& origin, const Vec3& direction) const;
  void PlayCardSound(uint32_t fileId) const;

  // Per-frame scratch kept between frames so that a frame allocates nothing.
  Array<HGrModel> m_models{16};
  Array<GrRect4> m_rects{16};
};

uint32_t UiCardSelectProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The live control of a frame, or null (tests and the selector read its state).
UiCardSelect* UiCardSelectOf(FrId frame);

// ---- The geometry, public for the tests and the benchmark ------------------------------
// The arc for a w x h viewport: slot count - 1 control points, the arc width
// and the camera's field of view.
void UiCardSelectBuildArc(const UiCardSelectCreate& create, float w, float h, Array<Vec3>* points, float* width,
                          float* fov);
// Catmull-Rom position and tangent (derivative by the segment fraction) at t
// in 0..1 through `count` points; t outside 0..1 is a broken precondition.
void UiCardSelectEvalArc(const Vec3* points, uint32_t count, float t, Vec3* position, Vec3* tangent);
// t(i) for `count` cards over `slots` positions scrolled by `scroll`.
// The numerator is a whole or half number, exact in a float, so that a card on
// a slot's place lies exactly there (0 and 1 included).
inline float UiCardSelectParam(uint32_t count, uint32_t slots, int32_t index, float scroll) {
  const float span = float(slots - 1);
  return (0.5f * span - 0.5f * float(int32_t(count) - 1) + float(index)) / span + scroll;
}
// The grey level of the highlight texture's texel (row, column).
uint32_t UiCardSelectHighlightGrey(uint32_t row, uint32_t column);
// The card's object transform on the arc: axes from the tangent, the flip
// about x (flip 0 edge-on, 1 upright). Rows as GrMatrix.
void UiCardSelectCardMatrix(const Vec3& position, const Vec3& tangent, float flip, GrMatrix* out);

// Whether the ray (unit direction) meets the front of a card's face: the
// rectangle `faceRect` (x0, y0, x1, y1) at the face's depth in the space of
// `placed`, within the pick's reach. The face model's own ray test, solved on
// the plane.
int UiCardSelectRayHitsFace(const GrMatrix& placed, const float faceRect[4], const Vec3& origin,
                            const Vec3& direction);

// The shared body model: live while any card of any control exists.
uint32_t UiCardSelectLiveCards();
HGrModel UiCardSelectBodyModel();
// The body mesh's vertex record (vertex format 0x107).
struct UiCardVertex {
  float x, y, z;
  uint32_t corner;
  float nx, ny, nz;
  float u, v;
};
static_assert(sizeof(UiCardVertex) == 36);
const Array<UiCardVertex>& UiCardSelectMesh();
const Array<uint16_t>& UiCardSelectMeshIndices();

// The sound call by archive file id (a seam for the tests, which watch which
// sounds play and when).
struct UiCardSelectCalls {
  void (*playSound)(uint32_t fileId);
};
extern UiCardSelectCalls g_uiCardSelectCalls;
