// The edit-box skin: the host that pushes the look, and the look itself:
// face, caret, selection, input-mode indicator, text colour, the Caps Lock
// tip and the input-method windows' skins.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Evt/EvtApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiArtApi.h"

namespace {

HGrMaterial g_uiEditCaret = nullptr;
HGrMaterial g_uiEditSelection = nullptr;
HFrameImageList g_uiEditModes = nullptr;

constexpr uint32_t kUiEditCaretColour = 0xFFF0F0F0u;      // (240, 240, 240, 255)
constexpr uint32_t kUiEditSelectionColour = 0x60A096DCu;  // (220, 150, 160, 96)
// Screen art: a default material is tested against the depth the 3D view left,
// which hides the caret and the selection over the map.
constexpr uint32_t kUiEditMaterialFlags = 992;
constexpr uint32_t kUiEditKindFace = 0, kUiEditKindCaret = 1, kUiEditKindIndicator = 12, kUiEditKindSelection = 13;
constexpr uint32_t kUiEditWarningText = 42;

// The indicator's cell for the platform's input kind and value: a plain
// keyboard state below 0x10000 (its kind, or 0 for a value of 0), else a
// conversion mode in the value's high word, counted from 4 for kind 2 and
// from 15 for kind 3. -1: nothing to show.
int32_t UiEditIndicatorCell(uint32_t kind, uint32_t value) {
  if (kind == 0 || kind == 5) return -1;
  if (value < 0x10000) return value ? int32_t(kind) : 0;
  EDASSERTMSG(kind == 2 || kind == 3, "UiCtlEditBox.cpp: a conversion mode of an input kind without one");
  return int32_t(value >> 16) + (kind == 2 ? 4 : 15);
}

void UiEditSolid(FrId frame, const FrBackgroundRec* rec, HGrMaterial material) {
  if (material) FrAddSolidRect(frame, &rec->rect, material, {1, 1}, {0, 0}, rec->layer, rec->out);
}

bool UiEditBackground(FrId frame, const FrBackgroundRec* rec) {
  switch (rec->word0) {
    case kUiEditKindFace: {
      const bool live = FrHasFocus(frame) && CtlGetMsg(frame, CTL_EDIT_MSG_GET_READ_ONLY, 0, 0) == 0;
      UiCtlAddNineGrid(frame, &rec->rect, live ? UI_ART_EDIT_FOCUSED : UI_ART_EDIT_FACE, rec->layer, rec->out);
      return true;
    }
    case kUiEditKindCaret:
      UiEditSolid(frame, rec, g_uiEditCaret);
      return true;
    case kUiEditKindSelection:
      UiEditSolid(frame, rec, g_uiEditSelection);
      return true;
    case kUiEditKindIndicator: {
      if (!FrHasFocus(frame) || !g_uiEditModes) return true;
      const int32_t cell = UiEditIndicatorCell(EvtOsGetInputKind(), EvtOsGetInputValue());
      if (cell >= 0) FrAddImageListCell(frame, &rec->rect, g_uiEditModes, uint32_t(cell), rec->layer, rec->out);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

uint32_t UiCtlEditHostProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, CtlEditProc);
      return 0;
    case FR_MSG_ATTACH:
      FrAddHandler(msg->frameId, UiCtlEditBoxProc, 0);
      break;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

uint32_t UiCtlEditBoxProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_CLASS_FIRST_USE:
      EDASSERTMSG(!g_uiEditModes, "UiCtlEditBox.cpp: the input-mode list made twice");
      g_uiEditCaret = GrBuildSolidMaterial(kUiEditCaretColour, kUiEditMaterialFlags, 0);
      g_uiEditSelection = GrBuildSolidMaterial(kUiEditSelectionColour, kUiEditMaterialFlags, 0);
      g_uiEditModes = UiCtlLoadArtCells(UI_ART_IME_MODES, 17, 17, 24);
      break;
    case FR_MSG_CLASS_LAST_GONE:
      HandleCloseSafe(g_uiEditCaret);
      HandleCloseSafe(g_uiEditSelection);
      HandleCloseSafe(g_uiEditModes);
      g_uiEditCaret = g_uiEditSelection = nullptr;
      g_uiEditModes = nullptr;
      break;
    case FR_MSG_DRAW_BACKGROUND:
      if (UiEditBackground(frame, reinterpret_cast<const FrBackgroundRec*>(p1))) return 0;
      break;
    case FR_MSG_ENABLED_CHANGED:
      FrInvalidate(frame);
      break;
    case FR_MSG_MARGINS: {
      auto* m = reinterpret_cast<float*>(p2);
      m[0] = 6, m[1] = 3, m[2] = 6, m[3] = 3;
      return 0;
    }
    case CTL_EDIT_MSG_DRAW_TEXT: {
      const auto* rec = reinterpret_cast<const FrTextRec*>(p1);
      FrAddText(frame, rec->text, rec->length, rec->rect, rec->layoutFlags, -1, rec->renderFlags,
                FrIsEnabled(frame) ? UI_CTL_TEXT_NORMAL : UI_CTL_TEXT_DISABLED, rec->out, rec->models, 6);
      return 0;
    }
    case CTL_EDIT_MSG_CAPS_HINT:
      if (auto* rec = reinterpret_cast<CtlEditCapsHintRec*>(p1)) *rec = {TextFromId(kUiEditWarningText), UiCtlTipProc};
      return 0;
    case CTL_EDIT_MSG_CHILD_PROCS: {
      auto* rec = reinterpret_cast<CtlEditChildProcsRec*>(p1);
      EDASSERTMSG(rec, "UiCtlEditBox.cpp: no record for the input-method skins");
      *rec = {UiCtlImeCandProc, UiCtlImeReadingProc, UiCtlScrollProc};
      return 0;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}
