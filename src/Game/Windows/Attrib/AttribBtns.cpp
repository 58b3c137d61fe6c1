// An attribute row's lower and raise buttons: shown and enabled by the
// character client's ranks, costs and free points and by the current map,
// each sending its request on a click, and their shared drawing.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWinResetApi.h"
#include "Game/Windows/Attrib/AttribApi.h"
#include "Ui/Controls/GmCharApi.h"

#include <algorithm>

namespace {

constexpr uint32_t kAttribBtnTextNumber = 4;
constexpr uint32_t kAttribBtnRowLower = 0, kAttribBtnRowRaise = 1;
// Control message that asks the button whether it is held down.
constexpr uint32_t kAttribBtnMsgHeld = 73;
constexpr uint32_t kAttribBtnTipFrame = 10, kAttribBtnTipAnchor = 5;
constexpr float kAttribBtnTipOffsetLower = -13, kAttribBtnTipOffsetRaise = -46;
constexpr uint32_t kAttribBtnTextLayout = 5, kAttribBtnTextRender = 0x40;
// Two image rows of four drawing states: the highest index used is 3 + 4 * 1 = 7.
constexpr uint32_t kAttribBtnCells = 8;

// The buttons' shared image list and the number of button frames using it.
HFrameImageList g_attribBtnArt = nullptr;
// Raised and lowered by AttribBtnDrawProc as it is attached to and detached from a button.
uint32_t g_attribBtnUsers = 0;

// Kept per button frame from attach to detach; row tells the lower button from the raise button.
struct AttribBtnObject {
  uint32_t agent, attribute, row;
};

// Asks for the attribute only once the agent is known to have a record. On false, *out is null.
bool AttribSlotOf(uint32_t agent, uint32_t attribute, const AttribSlot** out) {
  *out = ChCliHasAttributeRecord(agent) ? ChCliGetAgentAttribute(agent, attribute) : nullptr;
  return *out != nullptr;
}

// Brings one button up to date with the client's current values. Visibility is set on the outer
// frame, while enabling and caption go to the button inside it.
void AttribBtnRefresh(FrId frame, const AttribBtnObject& o) {
  const AttribBtnState state =
      o.row == kAttribBtnRowLower ? AttribLowerState(o.agent, o.attribute) : AttribRaiseState(o.agent, o.attribute);
  FrShow(frame, state.shown);
  const FrId button = FrGetChild(frame, 0);
  if (!button) return;
  FrEnable(button, state.enabled);
  const AttribSlot* slot = nullptr;
  // Without a slot the state above has already hidden the frame, so its old caption and tool tip
  // can stay.
  if (!AttribSlotOf(o.agent, o.attribute, &slot)) return;
  // The caption is what lowering gives back or what raising costs. A cost of -1 is never seen,
  // because AttribRaiseState hides that button.
  const int32_t points = o.row == kAttribBtnRowLower ? slot->refund : slot->raiseCost;
  CtlBtnSetText(button, TextFormatId(kAttribBtnTextNumber, 1, points, 0));
  const GmTipCharAttribRec tip{o.agent, o.attribute};
  FrSetTooltip(frame, o.row == kAttribBtnRowLower ? GM_TIP_ATTRIB_LOWER : GM_TIP_ATTRIB_RAISE, GmTipCharAttrib, &tip,
               sizeof tip);
  FrSetTooltipPlacement(frame, kAttribBtnTipFrame, kAttribBtnTipAnchor,
                        Vec2{o.row == kAttribBtnRowLower ? kAttribBtnTipOffsetLower : kAttribBtnTipOffsetRaise, 0});
}

// Shared by both button kinds, with row as the only difference. A click merely sends a request;
// the display changes when the client's events come back and trigger a refresh.
uint32_t AttribBtnProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2, uint32_t row) {
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      const auto* rec = reinterpret_cast<const AttribRowRec*>(CtlCreationDatum(p1));
      // The record is needed at once, since agent and attribute are copied from it into the
      // frame's object.
      EDASSERTMSG(rec, "AttribBtns: a button without its record");
      EDASSERTMSG(rec->attribute <= ATTRIB_LAST_ATTRIBUTE, "AttribBtns: attribute out of range");
      const auto* object = CTL_OBJECT_NEW(AttribBtnObject, msg, true, AttribBtnObject{rec->agent, rec->attribute, row});
      const FrId button = FrCreate(msg->frameId, ATTRIB_BTN_STYLE, 0, CtlBtnProc, 0, nullptr);
      // The drawing handler sees only the inner button, so the row is stored there for it to pick
      // the image row and the caption shift.
      FrSetAppValue(button, row);
      FrAddHandler(button, AttribBtnDrawProc, 0);
      (void)object;
      FrListen(msg->frameId, GameEvtCharAttribPoints::kNumber);
      FrListen(msg->frameId, GameEvtCharAttribChanged::kNumber);
      return 0;
    }
    case FR_MSG_CREATED:
      // A frame hidden inside its own creation is shown again once made: refreshed here.
      if (const auto* object = CtlObject<AttribBtnObject>(msg)) AttribBtnRefresh(msg->frameId, *object);
      return 0;
    case FR_MSG_DETACH:
      CtlObjectDelete<AttribBtnObject>(msg);
      return 0;
    case FR_MSG_SIZE_CHANGED: {
      const auto* size = reinterpret_cast<const float*>(p1);
      if (const FrId button = FrGetChild(msg->frameId, 0); button && size)
        FrSetRect(button, Vec2{0, 0}, Vec2{size[0], size[1]});
      return 0;
    }
    case FR_MSG_CHILD_NOTIFY: {
      const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
      const auto* object = CtlObject<AttribBtnObject>(msg);
      // Other children and other notifications are passed on to the next handler.
      if (!object || !n || n->childId != 0 || n->code != CTL_NOTIFY_BTN_CLICKED) break;
      if (object->row == kAttribBtnRowLower) ChCliAttribLower(object->agent, object->attribute);
      else ChCliAttribRaise(object->agent, object->attribute);
      return 0;
    }
    case GameEvtCharAttribPoints::kNumber: {
      const auto* object = CtlObject<AttribBtnObject>(msg);
      const auto* rec = GameEvtRecordOf<GameEvtCharAttribPoints>(p1);
      // Free points decide whether any raise is affordable, so this event refreshes the buttons of
      // all the agent's attributes.
      if (object && rec && rec->agent == object->agent) AttribBtnRefresh(msg->frameId, *object);
      return 0;
    }
    case GameEvtCharAttribChanged::kNumber: {
      const auto* object = CtlObject<AttribBtnObject>(msg);
      const auto* rec = GameEvtRecordOf<GameEvtCharAttribChanged>(p1);
      // A changed slot concerns one attribute, so the buttons of the agent's other rows ignore it.
      if (object && rec && rec->slot && rec->agent == object->agent && rec->slot->attributeId == object->attribute)
        AttribBtnRefresh(msg->frameId, *object);
      return 0;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

// The 32 x 32 square centred in a rectangle.
FrRect AttribBtnSquare(const FrRect& r) {
  // A rectangle from 0 to 40 gives (0 + 40 - 32) / 2 = 4, so the square runs from 4 to 36. In one
  // narrower than 32 it sticks out equally on both sides.
  const float x = (r.x0 + r.x1 - ATTRIB_BTN_CELL) / 2, y = (r.y0 + r.y1 - ATTRIB_BTN_CELL) / 2;
  return FrRect{x, y, x + ATTRIB_BTN_CELL, y + ATTRIB_BTN_CELL};
}

// Closes the list whatever the count says. With the count at 0, a release that arrives afterwards
// finds nothing to do.
void AttribBtnArtClose() {
  HandleCloseSafe(g_attribBtnArt);
  g_attribBtnArt = nullptr;
  g_attribBtnUsers = 0;
}

void AttribBtnArtUse() {
  // Only the step from 0 to 1 loads the list. The user is counted even if loading fails, which
  // keeps uses and releases paired.
  if (g_attribBtnUsers++) return;
  wchar name[FILE_NAME_CHARS];
  FileIdToName(ATTRIB_BTN_ART, name);
  g_attribBtnArt = FrImgListLoad(PixelFormat(17), 7, 18, 32, 32, 128, 64, name, kAttribBtnCells);
}

void AttribBtnArtRelease() {
  // The first test keeps the unsigned count from wrapping below 0; the second leaves the list open
  // while other buttons use it. Only the step from 1 to 0 closes it.
  if (!g_attribBtnUsers || --g_attribBtnUsers) return;
  HandleCloseSafe(g_attribBtnArt);
  g_attribBtnArt = nullptr;
}
// Registered during static initialisation, so a reset of the windows also closes the list.
const bool s_attribBtnReset = GmWinResetRegister("AttribBtns", AttribBtnArtClose);

}  // namespace

AttribBtnState AttribLowerState(uint32_t agent, uint32_t attribute) {
  const AttribSlot* slot = nullptr;
  if (!AttribSlotOf(agent, attribute, &slot)) return {false, false};
  // A base of 0 leaves nothing to lower and hides the button. Otherwise it shows, but is enabled
  // only in instance type 0 or with the mission flag set.
  return {slot->base != 0, MsCliGetInstanceType() == 0 || MsCliTestMissionFlag0() != 0};
}

AttribBtnState AttribRaiseState(uint32_t agent, uint32_t attribute) {
  const AttribSlot* slot = nullptr;
  // A cost of -1 means no raise is offered, so the button is hidden rather than disabled.
  if (!AttribSlotOf(agent, attribute, &slot) || slot->raiseCost == -1) return {false, false};
  // With a cost of 5, 4 free points leave the button shown but disabled, while 5 are enough.
  const bool tooFew = ChCliGetAttributePoints(agent) < slot->raiseCost;
  // The map flag has no effect in instance type 0.
  const bool barred = (MsCliGetMapFlags() & ATTRIB_MAP_FLAG_NO_RAISE) && MsCliGetInstanceType() != 0;
  return {true, !tooFew && !barred};
}

bool AttribBtnArtOpen() { return g_attribBtnArt != nullptr; }

uint32_t AttribBtnDrawState(bool enabled, bool held, bool hover) {
  // The order is the priority: a disabled button gives 3 even when held, and a held one gives 2
  // even under the mouse.
  return !enabled ? 3 : held ? 2 : hover ? 1 : 0;
}

Vec2 AttribBtnTextShift(uint32_t row, bool enabled, bool held, bool hover) {
  // A held raise button under the mouse gets (-1, -3). A disabled one away from the mouse gets
  // (-1, -3) too, from (0, -2) less 1 on both axes; a disabled lower button there gets (-1, -1).
  Vec2 d{hover ? -1.0f : 0.0f, row == kAttribBtnRowLower ? -1.0f : held ? -3.0f : -2.0f};
  if (!enabled) {
    d.x -= 1;
    if (row != kAttribBtnRowLower) d.y -= 1;
  }
  return d;
}

uint32_t AttribBtnDecProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return AttribBtnProc(msg, p1, p2, kAttribBtnRowLower);
}

uint32_t AttribBtnIncProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return AttribBtnProc(msg, p1, p2, kAttribBtnRowRaise);
}

// Sits on the inner button and replaces its background and caption drawing: both cases return
// without calling the next handler, which would otherwise draw its own as well.
uint32_t AttribBtnDrawProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    // The list lives while a button does, not for the framework's whole class life.
    case FR_MSG_ATTACH:
      AttribBtnArtUse();
      return 0;
    case FR_MSG_DETACH:
      AttribBtnArtRelease();
      return 0;
    case FR_MSG_CLASS_LAST_GONE:
      // Once no frame of the class is left the list must go, whatever the count.
      AttribBtnArtClose();
      return 0;
    case FR_MSG_DRAW_BACKGROUND: {
      const auto* rec = reinterpret_cast<const FrBackgroundRec*>(p1);
      // Background requests with a nonzero first word are left to the next handler.
      if (!rec || rec->word0 != 0) return FrCallNextProc(msg, p1, p2);
      const bool hover = FrIsMouseOver(frame) || FrHasFocus(frame);
      // The state picks the column and the application value the row: an enabled raise button
      // under the mouse, not held, uses cell 1 + 4 * 1 = 5.
      const uint32_t state = AttribBtnDrawState(FrIsEnabled(frame), CtlGetMsg(frame, kAttribBtnMsgHeld, 0, 0), hover);
      const FrRect square = AttribBtnSquare(rec->rect);
      if (g_attribBtnArt)
        FrAddImageListCell(frame, &square, g_attribBtnArt, state + 4 * FrGetAppValue(frame), rec->layer, rec->out);
      return 0;
    }
    case 79: {
      const auto* rec = reinterpret_cast<const FrTextRec*>(p1);
      if (!rec) return 0;
      const bool enabled = FrIsEnabled(frame), hover = FrIsMouseOver(frame) || FrHasFocus(frame);
      const bool held = CtlGetMsg(frame, kAttribBtnMsgHeld, 0, 0) != 0;
      const uint32_t colour = !enabled ? ATTRIB_BTN_TEXT_DISABLED : hover ? ATTRIB_BTN_TEXT_HOVER : ATTRIB_BTN_TEXT_PLAIN;
      // Focus counts for the colour but not here: a button that only has the focus gets the hover
      // colour without the shift to the left.
      const Vec2 d = AttribBtnTextShift(FrGetAppValue(frame), enabled, held, FrIsMouseOver(frame));
      const FrRect sq = AttribBtnSquare(FrRect{rec->rect[0], rec->rect[1], rec->rect[2], rec->rect[3]});
      // Both corners move by the same amount, so the caption keeps its 32 x 32 area and stays
      // centred within it.
      const float rect[4] = {sq.x0 + d.x, sq.y0 + d.y, sq.x1 + d.x, sq.y1 + d.y};
      // The flags are set, not added: the button already centres its caption,
      // and a sum would turn centring into the lower right corner.
      FrAddText(frame, rec->text, rec->length, rect, rec->layoutFlags | kAttribBtnTextLayout, -1,
                rec->renderFlags | kAttribBtnTextRender, colour, rec->out, rec->models, ATTRIB_BTN_TEXT_LAYER);
      return 0;
    }
    default:
      return FrCallNextProc(msg, p1, p2);
  }
}
