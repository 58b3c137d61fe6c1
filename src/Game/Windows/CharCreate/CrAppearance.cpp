// The appearance step of character creation: four pickers (hair style, hair
// colour, face, skin colour), each a grid of up to sixteen small dolls that
// show the current character with one choice of the picker's feature. Only
// the picker under the mouse is active: its dolls fade in and animate, and
// the arrow keys move through its grid. Dolls get their look one at a time
// so a picker's sixteen composites are not all built in one frame.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/RandomApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/CharCreate/CrApi.h"
#include "Game/Windows/Dolls/GmDollApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiGameWindowApi.h"

#include <algorithm>
#include <cmath>

namespace {

// Builds a tree of frames over one shared CrContext: the group creates the pickers, a picker
// creates its cells, and a cell is a doll with a frame drawn on it. Hover enters at the group,
// which turns it into activate messages for the pickers. A click or an arrow key writes the choice
// to the context, not to the cells; the context's event then makes the pickers move the selection
// or send cells new appearance words. A picker that is not active notes the work it owes in flags
// and does it when next activated.
struct CrPickRow {
  const wchar* name;
  uint32_t field, cellStyle, label;
};
// The order matters: a row's index becomes the picker's child id in the group. Ids 0 and 1 form
// the left column, 2 and 3 the right one, and id 0 is the picker activated when the step opens.
const CrPickRow kCrPickRows[CR_APPEARANCE_PICKERS] = {
    {u"HairStyle", CR_FIELD_HAIR_STYLE, 5, 415},
    {u"HairColor", CR_FIELD_HAIR_COLOR, 5, 416},
    {u"FaceType", CR_FIELD_FACE, 4, 419},
    {u"SkinColor", CR_FIELD_SKIN, 3, 417},
};

constexpr uint32_t kCrPickStyle = 256, kCrCellStyle = 0x18200;
// Both ids may be 0 because the timers belong to different frames, one to the picker and one to
// each cell.
constexpr uint32_t kCrPickLoadTimer = 0, kCrCellFadeTimer = 0;
constexpr float kCrPickLoadStep = 0.03125f, kCrCellFadeStep = 0.01666f, kCrPickFade = 0.5f;
constexpr float kCrPickBackgroundDim = 0.1f;
// The lift is half the growth, (78.2 - 68) / 2 = 5.1, so a cell moved down and left by the lift
// grows about its own centre. Change one of the three and the others must follow.
constexpr float kCrCellSize = 68, kCrCellGrown = 78.2f, kCrCellLift = 5.1f, kCrCellSmooth = 0.075f;
constexpr float kCrMarkerSize = 85.1f, kCrMarkerX = 8.1f, kCrMarkerY = 7.1f;
constexpr float kCrLabelX = 12, kCrLabelBand = 27, kCrLabelHeight = 27;
constexpr float kCrPickMargin = 20, kCrPickBottom = 36, kCrPickGap = 40;
constexpr uint32_t kCrLabelColour = 0xFFFFEAB8u, kCrLabelTextStyle = 8, kCrLabelStyleFlags = 16;
constexpr int32_t kCrPickBackground = 0, kCrPickLabel = 1, kCrPickSelection = 2, kCrPickFirstCell = 3;
constexpr float kCrBackgroundMargins[4] = {13, 10, 11, 13};
constexpr uint32_t kCrBackgroundSize[2] = {128, 128}, kCrCellFrameSize[2] = {64, 64},
                   kCrLabelBackdropSize[2] = {256, 64};
constexpr uint32_t kCrArtStageOp = 7;

void CrAppearancePlay(uint32_t file) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file, name);
  UiPlaySound(name, 0);
}

// The appearance word a cell shows: the current word with the picker's field
// set to the cell's choice and the height left open.
uint32_t CrCellWord(const CrContext* ctx, uint32_t field, uint32_t index) {
  // A choice index means nothing alone: its stored value depends on variant, sex and profession.
  // After a change of one of these, words sent to the cells earlier are out of date.
  const uint32_t value = CrAppearanceValue(field, index, CrContextGetField(ctx, CR_FIELD_VARIANT),
                                          CrContextGetSex(ctx), CrContextGetProfession(ctx));
  const uint32_t word = CrAppearanceWordWith(CrContextGetWord(ctx), field, value);
  return CrAppearanceWordWith(word, CR_FIELD_HEIGHT, ~0u);
}

// The current choice of a field, 0 where the inverse search finds none.
uint32_t CrCurrentChoice(const CrContext* ctx, uint32_t field) {
  const uint32_t n = CrAppearanceChoiceCount(ctx, field);
  const uint32_t c = CrAppearanceChoice(field, CrContextGetField(ctx, field), CrContextGetField(ctx, CR_FIELD_VARIANT),
                                        CrContextGetSex(ctx), CrContextGetProfession(ctx));
  // With no choices n is 0 and the answer is still 0, so callers that need a real cell must check
  // the count themselves.
  return c < n ? c : 0;
}

// ---- The cell ---------------------------------------------------------------------------
class CrAppearanceCell : public UiCtlInstance {
 public:
  // A cell is a doll underneath: the doll's messages pass through it.
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    // Only the class query is answered here, naming GmDollProc as the base; that is what lets
    // FrCallNextProc in CrAppearanceCellProc reach the doll.
    if (msg->message != FR_MSG_CLASS_QUERY) return FrCallNextProc(msg, p1, p2);
    CtlClassSetBase(p1, GmDollProc);
    return 0;
  }
  void OnAttach(uintptr_t p) override {
    // The record is a local of the picker's creation loop, so its fields are copied now and the
    // pointer is not kept. The context it points to must outlive the cell.
    const auto* rec = reinterpret_cast<const CrAppearanceCellData*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->ctx, "CrAppearancePick.cpp: a cell without its context");
    ctx_ = rec->ctx;
    field_ = rec->field;
    index_ = rec->index;
    // Both springs share one smoothing time and start at rest, so the lift stays at half the
    // growth throughout the movement, not just at its end: at size 73.1 the lift is 2.55.
    size_ = {kCrCellSize, kCrCellSize, 0, kCrCellSmooth};
    lift_ = {0, 0, 0, kCrCellSmooth};
    FrListen(frameId, FR_BCAST_TICK);
    FrSendMsg(frameId, GM_DOLL_MSG_ENTRY, CrCellWord(ctx_, field_, index_), 0);
  }
  void OnPaint(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPaintRec*>(p);
    if (!rec || !(rec->mask & 1)) return;
    wchar name[FILE_NAME_CHARS];
    FileIdToName(CR_APPEARANCE_CELL_FILE, name);
    // The art reaches 2.5 beyond the cell on every side. A cell of 68 thus paints 73 wide, exactly
    // the grid's pitch, and the frames of resting neighbours meet without a gap.
    const FrRect box = {-2.5f, -2.5f, rec->width + 2.5f, rec->height + 2.5f};
    const uint32_t offset[2] = {0, 0};
    FrAddTexturedRect(frameId, &box, name, kCrCellFrameSize, offset, kCrCellFrameSize, kCrArtStageOp, 0, 0, nullptr);
  }
  void OnButtonDown(uintptr_t p) override {
    const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p);
    // A missing mouse record counts as a left click; only a record naming another button is turned
    // away. The cell does not select itself: the picker does that in Mark when CR_EVT_FIELD
    // arrives.
    if (mouse && mouse->value != FrButtonLeft) return;
    CrContextSetField(ctx_, field_, index_);
    CrAppearancePlay(CR_SOUND_APPEARANCE);
  }
  void OnHover(uintptr_t p) override {
    hovered_ = p != 0;
    // A selected cell stays grown whether or not the mouse is on it; hovered_ is still kept up to
    // date for the moment it loses the selection.
    if (!selected_) Look(hovered_);
  }
  void OnTick(uintptr_t p) override {
    const auto* tick = reinterpret_cast<const FrTickRec*>(p);
    if (!tick) return;
    CrSpringStep(&size_, tick->smoothed);
    CrSpringStep(&lift_, tick->smoothed);
    Place();
  }
  void OnTimer(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrTimerRec*>(p);
    // The check on the duration also guards the division below.
    if (!rec || rec->id != kCrCellFadeTimer || fade_.duration <= 0) return;
    fade_.elapsed += rec->elapsed;
    const bool done = fade_.elapsed >= fade_.duration;
    // Holding elapsed at the duration makes the last step land exactly on the target opacity,
    // however late the timer came.
    if (done) fade_.elapsed = fade_.duration;
    const float value = fade_.from + (fade_.to - fade_.from) * fade_.elapsed / fade_.duration;
    FrSendMsg(frameId, GM_DOLL_MSG_OPACITY, GmDollOpacityBits(value), 0);
    FrSetOpacity(frameId, value);
    if (!done) FrRestartTimer(frameId, kCrCellFadeTimer, kCrCellFadeStep);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    switch (message) {
      case CR_CELL_MSG_SELECTED:
        // Mark sends this to all sixteen cells each time, so an unchanged state is ignored. A cell
        // that loses the selection under the mouse stays grown.
        if ((p != 0) != selected_) {
          selected_ = p != 0;
          Look(selected_ || hovered_);
        }
        return 0;
      case CR_CELL_MSG_FADE:
        if (const auto* f = reinterpret_cast<const float*>(p)) Fade(f[0], f[1], f[2]);
        return 0;
      case CR_CELL_MSG_STATE:
        if (auto* out = reinterpret_cast<CrAppearanceCellState*>(r))
          *out = {size_, lift_, fade_, selected_, hovered_};
        return 0;
      default:
        return 0;
    }
  }

 private:
  void Look(bool grown) {
    size_.target = grown ? kCrCellGrown : kCrCellSize;
    lift_.target = grown ? kCrCellLift : 0;
    // A grown cell overlaps its neighbours, so it moves one layer above them; the selection
    // marker, on layer 4, stays above both.
    FrSetLayer(frameId, grown ? 2 : 1);
  }
  void Fade(float from, float to, float duration) {
    const float now = FrGetOpacity(frameId);
    fade_.from = from;
    fade_.to = to;
    fade_.duration = duration;
    // Starts the fade at the point that matches the present opacity, so a reversal does not jump.
    // Fading 1 to 0 over 0.5 s from an opacity of 0.4 gives 0.5 * (0.4 - 1) / (0 - 1) = 0.3 s
    // already elapsed and 0.2 s to go. It also makes repeated activations harmless to the cells:
    // one already at its target has no time left. Equal ends would divide by zero and start at 0
    // instead.
    fade_.elapsed = to != from ? std::clamp(duration * (now - from) / (to - from), 0.0f, duration) : 0;
    FrRestartTimer(frameId, kCrCellFadeTimer, kCrCellFadeStep);
  }
  void Place() {
    // The grid hangs from the picker's top edge, so a cell's place depends on how many rows there
    // are; working it out on every call lets cells follow a change in the count.
    const float height = CrAppearancePickSize(CrAppearanceChoiceCount(ctx_, field_)).y;
    const Vec2 base = CrAppearanceCellBase(index_, height);
    FrSetRect(frameId, Vec2{base.x - lift_.current, base.y - lift_.current}, Vec2{size_.current, size_.current});
  }

  CrContext* ctx_ = nullptr;
  uint32_t field_ = 0, index_ = 0;
  CrSpring size_{}, lift_{};
  CrFade fade_{};
  bool selected_ = false, hovered_ = false;
};

// ---- The picker -------------------------------------------------------------------------
uint32_t CrPanelBackgroundProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_PAINT_LAYERS) {
    const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
    if (rec && (rec->mask & 1)) {
      wchar name[FILE_NAME_CHARS];
      FileIdToName(CR_APPEARANCE_BACKGROUND_FILE, name);
      const FrRect box = {0, 0, rec->width, rec->height};
      FrAddNineGridEx(msg->frameId, &box, kCrBackgroundMargins, name, kCrBackgroundSize, kCrArtStageOp, 0, 0,
                      nullptr);
    }
  }
  return FrCallNextProc(msg, p1, p2);
}

class CrAppearancePick : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const CrAppearancePickData*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->ctx, "CrAppearancePick.cpp: a picker without its context");
    ctx_ = rec->ctx;
    field_ = rec->field;
    // Assumed rather than read from the context: the group activates its first picker right after
    // creation, and Activate does nothing visible unless step_ is the appearance step. CR_EVT_STEP
    // later replaces the value.
    step_ = CR_STEP_APPEARANCE;
    const FrId background = FrCreate(frameId, 0, kCrPickBackground, CrPanelBackgroundProc, 0, u"Background");
    FrSetOpacity(background, kCrPickBackgroundDim);
    // Below the label band and the cells it is overlapped by: siblings of one
    // layer share a depth, and the renderer orders see-through art of one depth
    // by its ids, which depend on what was drawn before.
    FrSetLayer(background, -1);
    const FrId label = FrCreate(frameId, 0, kCrPickLabel, CtlTextProc, 0, u"Label");
    FrAddHandler(label, CrLabelBackdropProc, 0);
    FrSetTextStyle(label, kCrLabelTextStyle);
    FrSendMsg(label, 74, kCrLabelColour, 0);
    FrSendMsg(label, 75, kCrLabelStyleFlags, 0);
    CtlTextSetText(label, TextFromId(LabelText()));
    const FrId marker = FrCreate(frameId, 0, kCrPickSelection, UiCtlAnimSelectionProc, 0, u"Selection");
    FrSetOpacity(marker, 0);
    FrSetLayer(marker, 4);
    for (uint32_t i = 0; i < CR_APPEARANCE_CELLS; ++i) {
      wchar name[16];
      StrPrintfW(name, 16, u"Face%d", int(i + 1));
      const CrAppearanceCellData data = {ctx_, field_, i};
      const FrId cell = FrCreate(frameId, kCrCellStyle, kCrPickFirstCell + int32_t(i),
                                 CrAppearanceCellProc, reinterpret_cast<uintptr_t>(&data), name);
      FrSetLayer(cell, 1);
      const uint32_t look[2] = {rec->cellStyle, 1}, view[3] = {0, 0, rec->cellStyle};
      FrSendMsg(cell, GM_DOLL_MSG_LOOK, reinterpret_cast<uintptr_t>(look), 0);
      // As 32 bits, -16 is 0xFFFFFFF0, all bits but the lowest four. The cast through uint32_t
      // comes first so that a 64-bit uintptr_t gets zeros, not ones, in its upper half.
      FrSendMsg(cell, GM_DOLL_MSG_PART_MASK, uintptr_t(uint32_t(-16)), 0);
      FrSendMsg(cell, GM_DOLL_MSG_VIEW, reinterpret_cast<uintptr_t>(view), 0);
      FrShow(cell, 0);
      FrSetOpacity(cell, 0);  // the first activation fades it in
      FrRequestLayout(cell);
    }
    for (uint32_t e : {uint32_t(CR_EVT_FIELD), uint32_t(CR_EVT_SEX), uint32_t(CR_EVT_PROFESSION), uint32_t(CR_EVT_STEP)})
      FrListen(frameId, e);
    FrApplyForm(frameId, u"CharCreate-AppearancePick");
    // A starting state that does not look at the context; the next Mark selects the cell of the
    // real choice.
    FrSendMsg(Cell(0), CR_CELL_MSG_SELECTED, 1, 0);
    // Relies on the four key codes being consecutive, 28 to 31, as does the range check in
    // OnKeyDown.
    for (uint32_t key = CR_KEY_ROW_ON; key <= CR_KEY_ROW_BACK; ++key) FrAddHotkey(frameId, key, FR_HOTKEY_ANY_MODS);
  }
  void OnKeyDown(uintptr_t p) override {
    const auto* key = reinterpret_cast<const FrKeyMsgRec*>(p);
    // All four pickers register the same keys, so active_ decides which one acts on them.
    if (!key || !active_ || key->code < CR_KEY_ROW_ON || key->code > CR_KEY_ROW_BACK) return;
    const uint32_t n = Count();
    if (!n) return;
    const uint32_t next = CrAppearanceKeyStep(key->code, CrCurrentChoice(ctx_, field_), n);
    EDASSERTMSG(next < n, "CrAppearancePick.cpp: a key step beyond the choices");
    if (next < n) CrContextSetField(ctx_, field_, next);
  }
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    // The label along the band above the rows.
    if (size) FrSetRect(FrGetChild(frameId, kCrPickLabel), Vec2{kCrLabelX, size[1] - kCrLabelBand}, Vec2{size[0] - 2 * kCrLabelX, kCrLabelHeight});
    PlaceMarker();
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    // The height follows the count: 5 choices take two rows, 2 * 73 + 27 = 173, and none leaves
    // just the label band of 27. The background is sized here too, so that it always matches the
    // answer given.
    const Vec2 size = CrAppearancePickSize(Count());
    if (rec && rec->answer) *rec->answer = size;
    FrSetRect(FrGetChild(frameId, kCrPickBackground), Vec2{0, 0}, size);
  }
  void OnTimer(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrTimerRec*>(p);
    if (rec && rec->id == kCrPickLoadTimer) LoadNext();
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    switch (message) {
      case CR_PICK_MSG_ACTIVATE:
        Activate(p != 0);
        break;
      case CR_PICK_MSG_STATE:
        if (auto* out = reinterpret_cast<CrAppearancePickState*>(r))
          *out = {active_, needsRefresh_, reloadPending_, loaded_};
        break;
      case CR_EVT_FIELD:
        if (uint32_t(p) == field_) {
          // The cells differ only in this field and each already shows its own choice of it, so no
          // doll needs a new word; only the selection moves.
          Mark();
        } else if (p != CR_FIELD_HEIGHT && p != CR_FIELD_PROFESSION) {
          // The other cells' looks include the changed field, so they must be sent again. Height
          // is left out because CrCellWord leaves it open, and profession because
          // CR_EVT_PROFESSION handles it. An inactive picker waits until Activate.
          reloadPending_ = true;
          if (active_) RestartLoading();
        }
        break;
      case CR_EVT_SEX:
      case CR_EVT_PROFESSION:
        // A new sex or profession can change the number of choices as well as the looks, hence the
        // layout request. An inactive picker keeps the flag and refreshes when activated.
        needsRefresh_ = true;
        FrRequestLayout(frameId);
        if (active_) Refresh();
        break;
      case CR_EVT_STEP:
        step_ = CrContextGetStep(ctx_);
        if (step_ == CR_STEP_APPEARANCE) {
          // During other steps Activate only stores its flag, so it is run again with the stored
          // value to show what was missed.
          Activate(active_);
          Mark();
          for (uint32_t i = 0; i < CR_APPEARANCE_CELLS; ++i)
            if (FrIsVisible(Cell(i))) FrRequestLayout(Cell(i));
        }
        break;
      default:
        break;
    }
    return 0;
  }

 private:
  FrId Cell(uint32_t i) const { return FrGetChild(frameId, kCrPickFirstCell + int32_t(i)); }
  uint32_t Count() const { return std::min(CrAppearanceChoiceCount(ctx_, field_), CR_APPEARANCE_CELLS); }
  uint32_t LabelText() const {
    for (const CrPickRow& row : kCrPickRows)
      if (row.field == field_) return row.label;
    return 0;
  }
  static void SendFade(FrId cell, float from, float to) {
    const float fade[3] = {from, to, kCrPickFade};
    FrSendMsg(cell, CR_CELL_MSG_FADE, reinterpret_cast<uintptr_t>(fade), 0);
  }

  void Activate(bool active) {
    // Stored before the early return, so that a hover during another step still counts when
    // CR_EVT_STEP brings this one back.
    active_ = active;
    if (step_ != CR_STEP_APPEARANCE || FrIsDestroying(frameId)) return;
    const uint32_t n = Count();
    for (uint32_t i = 0; i < CR_APPEARANCE_CELLS; ++i) {
      const FrId cell = Cell(i);
      if (i >= n) {
        FrShow(cell, 0);
      } else if (active) {
        SendFade(cell, 0, 1);
        FrShow(cell, 1);
        // Each doll gets its own random draw. The helper is used here just to pass a float through
        // an integer argument; the number can exceed 1 and is not an opacity.
        FrSendMsg(cell, GM_DOLL_MSG_FREEZE, GmDollOpacityBits(RandFloatRange(0, 2)), 0);
      } else {
        SendFade(cell, 1, 0);
      }
    }
    const FrId background = FrGetChild(frameId, kCrPickBackground), marker = FrGetChild(frameId, kCrPickSelection);
    if (!active) {
      FrFadeTo(background, 0, 1, kCrPickBackgroundDim, kCrPickFade);
      FrFadeTo(marker, 0, 1, 0, kCrPickFade);
      return;
    }
    // Work put off while inactive is done now. Refresh sends all the words in one pass, while
    // RestartLoading spreads them over timer steps.
    if (needsRefresh_) Refresh();
    if (reloadPending_) RestartLoading();
    FrFadeTo(background, 0, kCrPickBackgroundDim, 1, kCrPickFade);
    // Without choices there is no cell for the marker to ring.
    if (n)
      FrFadeTo(marker, 0, 0, 1, kCrPickFade);
    else
      FrSetOpacity(marker, 0);
    FrSetFocus(frameId);
  }
  void RestartLoading() {
    reloadPending_ = false;
    // Stops a step pending from an earlier run. Loading begins again at cell 0 even when
    // interrupted halfway, because the words already sent are out of date too.
    FrKillTimer(frameId, kCrPickLoadTimer);
    loaded_ = 0;
    LoadNext();
  }
  void LoadNext() {
    // Ends the chain, since the timer is armed again only below this check. With 16 choices the
    // first word goes at once and the last after 15 steps of 1/32 s, about 0.47 s, just within the
    // half-second fade.
    if (loaded_ >= Count()) return;
    FrRestartTimer(frameId, kCrPickLoadTimer, kCrPickLoadStep);
    FrSendMsg(Cell(loaded_), GM_DOLL_MSG_ENTRY, CrCellWord(ctx_, field_, loaded_), 0);
    ++loaded_;
  }
  void Refresh() {
    needsRefresh_ = false;
    const uint32_t n = Count();
    for (uint32_t i = 0; i < n; ++i) FrSendMsg(Cell(i), GM_DOLL_MSG_ENTRY, CrCellWord(ctx_, field_, i), 0);
    Mark();
    for (uint32_t i = n; i < CR_APPEARANCE_CELLS; ++i) FrShow(Cell(i), 0);
  }
  // The current choice's cell selected, the others not, and the marker on it.
  void Mark() {
    // Without choices this is 0 and the hidden cell 0 gets selected; Activate keeps the marker
    // transparent in that case.
    const uint32_t chosen = CrCurrentChoice(ctx_, field_);
    for (uint32_t i = 0; i < CR_APPEARANCE_CELLS; ++i) FrSendMsg(Cell(i), CR_CELL_MSG_SELECTED, i == chosen, 0);
    PlaceMarker();
  }
  void PlaceMarker() {
    const Vec2 base = CrAppearanceCellBase(CrCurrentChoice(ctx_, field_), CrAppearancePickSize(Count()).y);
    // Leaves room around the grown cell: that one spans -5.1 to 73.1 from the base point on both
    // axes, the marker -8.1 to 77 across and -7.1 to 78 up.
    FrSetRect(FrGetChild(frameId, kCrPickSelection), Vec2{base.x - kCrMarkerX, base.y - kCrMarkerY},
              Vec2{kCrMarkerSize, kCrMarkerSize});
  }

  CrContext* ctx_ = nullptr;
  uint32_t field_ = 0, step_ = 0, loaded_ = 0;
  bool active_ = false, needsRefresh_ = false, reloadPending_ = false;
};

// ---- The group --------------------------------------------------------------------------
class CrAppearanceGroup : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    // Here the creation datum is the context itself, not a record holding it as for pickers and
    // cells.
    ctx_ = reinterpret_cast<CrContext*>(CtlCreationDatum(p));
    EDASSERTMSG(ctx_, "CrAppearance.cpp: an appearance step without its context");
    for (uint32_t i = 0; i < CR_APPEARANCE_PICKERS; ++i) {
      const CrAppearancePickData data = {ctx_, kCrPickRows[i].field, kCrPickRows[i].cellStyle};
      FrCreate(frameId, kCrPickStyle, int32_t(i), CrAppearancePickProc, reinterpret_cast<uintptr_t>(&data),
               kCrPickRows[i].name);
    }
    FrApplyForm(frameId, u"CharCreate-AppearanceGroup");
    FrListen(frameId, CR_EVT_SEX);
    FrListen(frameId, CR_EVT_PROFESSION);
    FrListen(frameId, FR_BCAST_HOVER);
    FrRequestLayout(frameId);
    // Makes the first picker active without waiting for the mouse, so the arrow keys have a picker
    // to work on from the start.
    FrSendMsg(FrGetChild(frameId, 0), CR_PICK_MSG_ACTIVATE, 1, 0);
  }
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    const float w = size[0], h = size[1];
    for (uint32_t column = 0; column < 2; ++column) {
      // The names refer to child ids, not to height on screen: y grows upwards, so the low id
      // stands at the top of the column, 36 below the edge, and the high id 40 beneath it. In a
      // height of 800, pickers 319 and 246 high get y = 800 - 319 - 36 = 445 and 445 - 246 - 40 =
      // 159.
      const FrId low = FrGetChild(frameId, int32_t(column * 2)), high = FrGetChild(frameId, int32_t(column * 2 + 1));
      const Vec2 lowSize = FrGetPreferredSize(low, Vec2{0, 0}), highSize = FrGetPreferredSize(high, Vec2{0, 0});
      const float x = column ? w - lowSize.x - kCrPickMargin : kCrPickMargin;
      const float y = h - lowSize.y - kCrPickBottom;
      FrSetRect(low, Vec2{x, y}, lowSize);
      FrSetRect(high, Vec2{x, y - highSize.y - kCrPickGap}, highSize);
    }
  }
  // The picker under the mouse is the active one.
  void Hovered(FrId frame) {
    // The hover moves while the step is taken down too.
    if (FrIsDestroying(frameId)) return;
    // At most one picker is hit; the others are told to deactivate. When the mouse is over none of
    // them, all four fade out.
    bool found = false;
    for (uint32_t i = 0; i < CR_APPEARANCE_PICKERS; ++i) {
      const FrId picker = FrGetChild(frameId, int32_t(i));
      if (!picker || FrIsDestroying(picker)) continue;
      const bool hit = !found && frame && FrIsAncestor(picker, frame);
      found = found || hit;
      FrSendMsg(picker, CR_PICK_MSG_ACTIVATE, hit ? 1 : 0, 0);
    }
  }
  uint32_t OnControl(uint32_t message, uintptr_t, uintptr_t) {
    // The pickers' heights follow their choice counts, which can change here, and the lower
    // picker's place depends on the upper one's height.
    if (message == CR_EVT_SEX || message == CR_EVT_PROFESSION) FrRequestLayout(frameId);
    return 0;
  }

 private:
  CrContext* ctx_ = nullptr;
};

}  // namespace

uint32_t CrLabelBackdropProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_PAINT_LAYERS) {
    const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
    if (rec && (rec->mask & 1)) {
      wchar name[FILE_NAME_CHARS];
      FileIdToName(CR_APPEARANCE_LABEL_FILE, name);
      // The band reaches 5 past the label's left edge and 8 beyond its top and bottom, so a label
      // 27 high gets a band of 43.
      const FrRect box = {-5, -8, rec->width, rec->height + 8};
      const uint32_t offset[2] = {0, 0};
      FrAddTexturedRect(msg->frameId, &box, name, kCrLabelBackdropSize, offset, kCrLabelBackdropSize, kCrArtStageOp,
                        0, 0, nullptr);
    }
  }
  return FrCallNextProc(msg, p1, p2);
}

// Moves the spring by t seconds with the closed-form solution for critical damping, where e
// approximates exp(-x) by a polynomial. smooth must not be 0, as it divides; t = 0 changes
// nothing. From 68 at rest towards 78.2 with smooth 0.075 and t = 0.0375: x = 1, e = 0.375, temp =
// -10.2, so current becomes 78.2 - 20.4 * 0.375 = 70.55 and velocity 102.
void CrSpringStep(CrSpring* s, float t) {
  const float omega = 2 / s->smooth, x = omega * t;
  const float e = 1 / (1 + x + x * x / 2 + x * x * x / 6);
  const float change = s->current - s->target;
  const float temp = (s->velocity + omega * change) * t;
  s->velocity = (s->velocity - omega * temp) * e;
  s->current = s->target + (change + temp) * e;
}

// Measured from the bottom left, y upwards. In a picker 173 high, cell 4 is column 0 of row 1: x =
// 8, y = 173 - 146 - 23 = 4. With a height from CrAppearancePickSize the last row always stands at
// y = 4.
Vec2 CrAppearanceCellBase(uint32_t index, float pickerHeight) {
  const uint32_t column = index % 4, row = index / 4;
  return Vec2{float(column) * 73 + 8, pickerHeight - float(row + 1) * 73 - 23};
}

// The width of 308 is four columns of 73 with 8 on each side; adding 3 before dividing counts a
// partial row as a whole one.
Vec2 CrAppearancePickSize(uint32_t count) { return Vec2{308, float((count + 3) / 4) * 73 + 27}; }

uint32_t CrAppearanceKeyStep(uint32_t key, uint32_t c, uint32_t n) {
  if (!n) return c;
  // A choice outside the range is treated as the first, which keeps every result below n.
  if (c >= n) c = 0;
  switch (key) {
    case CR_KEY_ROW_ON:
      // Past the last row the move wraps to the top of the same column: with n = 10, 5 goes to 9
      // but 7 goes to 3.
      return c + 4 >= n ? c % 4 : c + 4;
    case CR_KEY_BACK:
      return c == 0 ? n - 1 : c - 1;
    case CR_KEY_ON:
      return c + 1 >= n ? 0 : c + 1;
    case CR_KEY_ROW_BACK: {
      if (c >= 4) return c - 4;
      // Takes the same column in the last row, counted as if full. With n = 10, choice 1 gives 1 +
      // 12 - 4 = 9, which exists; choice 3 gives 11, which does not, and steps up to 7. The steps
      // end at c at the latest, and c is below n.
      uint32_t next = c + (n + 3) / 4 * 4 - 4;
      while (next >= n) next -= 4;  // the partial last row's gap goes one row up
      return next;
    }
    default:
      return c;
  }
}

uint32_t CrAppearanceCellProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const uint32_t m = msg->message;
  // The wheel is swallowed before the doll underneath can see it.
  if (m == FR_MSG_MOUSE_WHEEL) return 0;
  // Control messages other than the cell's own three must bypass the instance, because its
  // OnControl answers 0 to unknown ones and the doll would never receive them.
  if (m >= FR_MSG_FIRST_CONTROL && m != CR_CELL_MSG_SELECTED && m != CR_CELL_MSG_FADE && m != CR_CELL_MSG_STATE)
    return FrCallNextProc(msg, p1, p2);
  return UiCtlInstanceProc<CrAppearanceCell>(msg, p1, p2);
}

uint32_t CrAppearancePickProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<CrAppearancePick>(msg, p1, p2);
}

uint32_t CrAppearanceProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_BCAST_HOVER) {
    const auto* rec = reinterpret_cast<const uint32_t*>(p1);  // {the hovered frame, the one before}
    // The broadcast is taken here, ahead of the instance's own dispatch, so the instance may not
    // exist yet; without stored user data it is just passed on.
    if (rec && msg->userData && *msg->userData)
      static_cast<CrAppearanceGroup*>(UiCtlInstanceGet(msg))->Hovered(FrId(rec[0]));
    return FrCallNextProc(msg, p1, p2);
  }
  return UiCtlInstanceProc<CrAppearanceGroup>(msg, p1, p2);
}
