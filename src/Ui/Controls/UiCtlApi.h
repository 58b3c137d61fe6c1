#pragma once
// The shared control kit of the UI (control instance, skins, tooltips, name
// creator, district controls). The rules of UiApi.h hold here too.
#include "Engine/Frame/FrApi.h"

#include <cstdint>

// Text colours of every screen and control, as 0xAARRGGBB words.
inline constexpr uint32_t UI_CTL_TEXT_NORMAL = 0xFFF0F0F0u;
inline constexpr uint32_t UI_CTL_TEXT_HIGHLIGHTED = 0xFFFFEAB8u;  // written (184, 234, 255, 255) in memory order B, G, R, A
inline constexpr uint32_t UI_CTL_TEXT_DISABLED = 0xFFA0A0A0u;

// ---- Window skins --------------------------------------------------------------
// Frame procedures pushed on a frame (or named as a class's base) that give it
// the game's look: they answer paint, margins and hit tests and pass every
// message on afterwards unless said otherwise. The handler flags they are
// pushed with choose the variant and are read at every message, so
// FrSetHandlerFlags may change them later.

// The dialog frame, pushed on top of a dialog's own procedure. Its handler
// user-data word is the tint (ARGB, 0 when pushed; UI_CTL_MSG_SET_TINT sets it).
constexpr uint32_t UI_CTL_DLG_CLOSE_BOX = 0x01;
constexpr uint32_t UI_CTL_DLG_NO_ESCAPE = 0x02;       // Escape does not close it
constexpr uint32_t UI_CTL_DLG_NO_MOVE_NOTICE = 0x04;  // no GameEvtUiWindowPlaced
constexpr uint32_t UI_CTL_DLG_CORNER_A = 0x08;        // resize corner (hit 9; 6 with B)
constexpr uint32_t UI_CTL_DLG_CORNER_B = 0x10;        // resize corner (hit 10; 6 with A)
constexpr uint32_t UI_CTL_DLG_THIN = 0x20;            // thin borders
constexpr uint32_t UI_CTL_DLG_CAPTION = 0x40;         // caption strip (implied by A or B)
constexpr uint32_t UI_CTL_DLG_TRANSLUCENT = 0x80;     // translucent body
// Sets the tint of a dialog or tip skin (parameter 1); repaints when it changed.
constexpr uint32_t UI_CTL_MSG_SET_TINT = 0x7FFFFFFFu;
// The boolean preference "do not close windows with Escape".
constexpr uint32_t UI_CTL_PREF_NO_ESCAPE_CLOSE = 69;
uint32_t UiCtlDlgProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Shared by the skins: a nine-grid of an art-table texture, the close box's
// cell for the decoration's pressed and hovered hit codes, and a list of
// 16 x 16 close-box cells loaded from an art-table texture.
void UiCtlAddNineGrid(FrId frame, const FrRect* rect, uint32_t artId, uint32_t layer, HGrModel* out);
uint32_t UiCtlCloseBoxCell(uint32_t pressed, uint32_t hover);
HFrameImageList UiCtlLoadCloseBoxes(uint32_t artId, uint32_t cells);
// A solid rectangle of an ARGB tint.
void UiCtlAddTintFill(FrId frame, const FrRect* rect, uint32_t tint, uint32_t layer);
// Message UI_CTL_MSG_SET_TINT: keeps the tint in the handler's user-data word
// and repaints when it changed.
void UiCtlSetTint(const FrMsgRec* msg, uintptr_t tint);
// Hit tests: the point of `hit` inside `box` (in the same units).
bool UiCtlHitInside(const FrHitRec* hit, const FrRect& box);

// The tip window, the base of every tooltip; its handler user-data word is
// the tint as for the dialog.
constexpr uint32_t UI_CTL_TIP_CLOSE_BOX = 0x01;
uint32_t UiCtlTipProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The tip skin by the names other windows know it by.
inline constexpr FrProc UiCtlTip = UiCtlTipProc;

// The hint balloon; 0x02 and 0x04 choose its two other looks.
constexpr uint32_t UI_CTL_HINT_CLOSE_BOX = 0x01;
constexpr uint32_t UI_CTL_HINT_ALT = 0x02;
constexpr uint32_t UI_CTL_HINT_WARN = 0x04;
uint32_t UiCtlHintProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// The plain panel. 0x01 draws in layer 9 alone and leaves the margins to the
// handler below; otherwise layer 0 in one of five looks; 0x20 at half alpha.
constexpr uint32_t UI_CTL_PANEL_OVERLAY = 0x01;
constexpr uint32_t UI_CTL_PANEL_RAISED = 0x02;
constexpr uint32_t UI_CTL_PANEL_SUNKEN = 0x04;
constexpr uint32_t UI_CTL_PANEL_WIDE = 0x08;
constexpr uint32_t UI_CTL_PANEL_DARK = 0x10;
constexpr uint32_t UI_CTL_PANEL_HALF = 0x20;
uint32_t UiCtlPanelProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The panel by the names other windows know it by; the look is the handler
// flag word they push it with.
inline constexpr FrProc UiWindowBackgroundProc = UiCtlPanelProc;
inline constexpr FrProc UiCtlPanelBackgroundProc = UiCtlPanelProc;

// The caption strip of windows without a dialog frame.
uint32_t UiCtlCaptionProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// The message dialog (base DlgMsgProc) with the UI's button and view skins,
// and the scroll view (base CtlViewProc) with the UI's scroll-bar skin.
uint32_t UiCtlMsgDlgProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t UiCtlViewProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Control skins whose code is not written yet: each passes every message on
// to the next handler until it is filled in, in its own file.
uint32_t UiCtlBtnProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t UiCtlScrollProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// The text of a tip (base CtlTextProc): white, text style 8, on its own plate.
uint32_t UiCtlTipTextProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
inline constexpr FrProc UiTitleTextProc = UiCtlTipTextProc;

// A window whose children a layout places, shown at 0.7 opacity and faded to
// full while the pointer is over it or a descendant.
uint32_t UiCtlFadeWindowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
inline constexpr FrProc UiCtlHoverFadeProc = UiCtlFadeWindowProc;
// Applies a window's layout to the client size of message 51 (its parameter 1).
namespace Ui {
class CLayout;
}
void UiWindowLayoutChildren(FrId frame, Ui::CLayout* layout, const float* sized);
