#pragma once
// The shared control kit of the UI (control instance, skins, tooltips, name
// creator, district controls). The rules of UiApi.h hold here too.
#include "Engine/Frame/FrApi.h"

#include <cstdint>
#include <initializer_list>
#include <utility>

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
// Margins (left, bottom, right, top) in units and texels; null: a third of
// the texture.
void UiCtlAddNineGrid(FrId frame, const FrRect* rect, uint32_t artId, uint32_t layer, HGrModel* out,
                      const float* margins = nullptr);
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
// A message dialog (`proc`, UiCtlMsgDlgProc or one built on it) as child `id`
// of `parent` in place of one already there, with the dialog frame, its
// message (null: none) and the caption text of each (message, text id) given.
FrId UiCtlOpenMsgDialog(FrId parent, int32_t id, uint32_t style, FrProc proc, const wchar* text,
                        std::initializer_list<std::pair<uint32_t, uint32_t>> captions);
uint32_t UiCtlViewProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// ---- Control skins ---------------------------------------------------------------
// Each names an engine control (or another skin) as its base in the class
// query, or is pushed on a control that has one. They draw the parts the
// control asks for with message 1 and end there (the engine's grey default
// stays unseen), answer the control's look and caption queries, and pass
// every other message on.

// Button and check box (base CtlBtnProc). The face shows only with style
// UI_CTL_BTN_FACE (which also leaves out the engine's check-mark box);
// handler flags choose the toggle look and a least preferred width.
constexpr uint32_t UI_CTL_BTN_FACE = 0x20000;
constexpr uint32_t UI_CTL_BTN_TOGGLE = 0x01;
constexpr uint32_t UI_CTL_BTN_WIDTH_100 = 0x02;
constexpr uint32_t UI_CTL_BTN_WIDTH_120 = 0x04;
uint32_t UiCtlBtnProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Square button (base UiCtlBtnProc): a panel face while hovered or held, a
// tick while checked.
uint32_t UiCtlSquareBtnProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The candidate window's page buttons (base UiCtlSquareBtnProc), captioned ">" and "<".
uint32_t UiCtlImeNextProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t UiCtlImePrevProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Expand toggle (base UiCtlBtnProc; a check box that clicks on the press):
// an arrow cell by checked state and hover.
uint32_t UiCtlBtnExpandProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Message 4 of a button class with a fixed caption: base UiCtlBtnProc,
// style UI_CTL_BTN_FACE and `styleBits` added, the encoded string `textId`
// as the button's creation datum.
void UiBtnClassQueryText(uintptr_t query, uint32_t textId, uint32_t styleBits);

// Drop list (base CtlDropListProc) and its open list (base UiCtlListProc).
uint32_t UiCtlDropListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t UiCtlDropPopupProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// List with columns (base CtlListProc): the selection border, the bar skin,
// spacings and the item text colours.
uint32_t UiCtlListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Tabbed pages (base CtlPageProc) and the procedures it has pushed on every
// page and tab.
uint32_t UiCtlPageProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t UiCtlPageBodyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t UiCtlPageTabProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Scroll bar (base CtlScrollProc, or pushed on one).
uint32_t UiCtlScrollProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The UI's edit box (base CtlEditProc), which pushes its look
// UiCtlEditBoxProc on attach.
uint32_t UiCtlEditHostProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t UiCtlEditBoxProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The input-method windows of the edit box: candidate window (base
// CtlImeCandProc), reading window (base CtlImeReadingProc), a candidate row
// (base UiCtlSelectItemProc) and the page label (base CtlTextProc).
uint32_t UiCtlImeCandProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t UiCtlImeReadingProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t UiCtlImeItemProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t UiCtlImeTextProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Selectable text entry (base CtlTextSelectableProc).
uint32_t UiCtlSelectItemProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// The skins by the names other windows know them by.
inline constexpr FrProc UiEditBoxProc = UiCtlEditHostProc;
inline constexpr FrProc UiCtlEditProc = UiCtlEditHostProc;
inline constexpr FrProc UiCtlEditLineProc = UiCtlEditHostProc;
inline constexpr FrProc UiCtlPagesProc = UiCtlPageProc;

// Shared by the control skins: an image list of equal cells cut from an
// art-table texture, the whole of an art texture over a rectangle, and the
// glow added over a face while the pointer is over it.
HFrameImageList UiCtlLoadArtCells(uint32_t artId, uint32_t cellWidth, uint32_t cellHeight, uint32_t cells,
                                  PixelFormat format = PIXEL_ARGB8888, uint32_t stageFlags = 0);
// The art rectangle shows the texels from (0, 0) over `source` (width,
// height; null: the whole texture) through the texture combine code `combine`.
constexpr uint32_t UI_CTL_COMBINE_PLAIN = 7, UI_CTL_COMBINE_GLOW = 14;
void UiCtlAddArtRect(FrId frame, const FrRect* rect, uint32_t artId, const uint32_t* source, uint32_t combine,
                     uint32_t layer, HGrModel* out = nullptr);
void UiCtlAddGlow(FrId frame, const FrRect* rect, uint32_t layer);

// The text of a tip (base CtlTextProc): white, text style 8, on its own plate.
uint32_t UiCtlTipTextProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
inline constexpr FrProc UiTitleTextProc = UiCtlTipTextProc;

// The hover broadcast's record (its parameter 1): the frame now under the
// pointer and the one before (0 for none, or for a null record).
struct UiCtlHoverMove {
  FrId now, before;
};
inline UiCtlHoverMove UiCtlHoverMoveOf(uintptr_t p1) {
  const auto* words = reinterpret_cast<const uint32_t*>(p1);
  return words ? UiCtlHoverMove{words[0], words[1]} : UiCtlHoverMove{0, 0};
}

// A window whose children a layout places, shown at 0.7 opacity and faded to
// full while the pointer is over it or a descendant.
uint32_t UiCtlFadeWindowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
inline constexpr FrProc UiCtlHoverFadeProc = UiCtlFadeWindowProc;
// Applies a window's layout to the client size of message 51 (its parameter 1).
namespace Ui {
class CLayout;
}
void UiWindowLayoutChildren(FrId frame, Ui::CLayout* layout, const float* sized);

// ---- Small controls ----------------------------------------------------------------
// Engine controls with the game's look or one behaviour added; the option
// pages and the game windows build on them.

// Slider (base CtlSliderProc): track and thumb by the enabled state.
uint32_t UiCtlSliderSkinProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Text (base CtlTextProc) in text style 3.
uint32_t UiCtlTextStyledProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Section header: an expand toggle and a caption (creation datum: the caption
// to decode). Style bits: UI_CTL_GROUP_FIXED hides the toggle and disables the
// caption; UI_CTL_GROUP_NO_MOUSE leaves the caption deaf to the mouse.
// Notifications: 6 with 1 opened, 0 closed; 7 with the caption's arrived key.
// Messages: 70 the open state into the word parameter 2 points at; 71 the
// caption into the Array<wchar> parameter 2 points at; 72 the open state set
// (parameter 1) without a notification; 73 a caption to decode (parameter 1).
constexpr uint32_t UI_CTL_GROUP_FIXED = 0x1000;
constexpr uint32_t UI_CTL_GROUP_NO_MOUSE = 0x2000;
uint32_t UiCtlGroupHeaderProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Divider line, one pixel unit thick (style bits choose the look; with
// UI_CTL_DIVIDER_VERTICAL it stands upright). Deaf to the mouse.
constexpr uint32_t UI_CTL_DIVIDER_ALT = 0x1000;
constexpr uint32_t UI_CTL_DIVIDER_WIDE = 0x2000;
constexpr uint32_t UI_CTL_DIVIDER_VERTICAL = 0x4000;
uint32_t UiCtlDividerProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Text (base CtlTextProc) dim until the pointer is over a watched sibling:
// the parent's child whose id is the creation datum (message 78 changes it).
uint32_t UiCtlTextShyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Check box drawn by its owner: the frame's handlers answer background parts
// 1 (checked) or 2 on layer 0, 4 (checked) or 5 with the drawing value (the
// creation datum; message 71 sets it) on layer 1, and 3 on layer 2 while
// unchecked and highlighted or hovered. Messages: 70 highlighted and 72
// checked (parameter 1). A left press toggles it and notifies 7 checked, 6
// unchecked. Style UI_CTL_CHECK_FIXED: no face and deaf to the mouse.
constexpr uint32_t UI_CTL_CHECK_FIXED = 0x1000;
uint32_t UiCtlCheckProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Bullet (base CtlImageListProc): cell 0 of the shared bullet list, or cell 1
// after message 74 with 0.
uint32_t UiCtlBulletProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// The chat's auto-complete edit (base CtlEditAutoProc) with the edit-box look
// and its suggestion popup, drawn upside down while it stands low.
uint32_t UiCtlEditAutoProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t UiCtlEditAutoPopupProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Spinner (base UiCtlScrollProc, arrows only): message 79 the range; its
// lower arrow notifies 6 (one step down), its upper arrow 7 (one step up).
uint32_t UiCtlSpinnerProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Drop menu: a button (child 0) that opens a list of entries (child 1),
// which the parent fills when told with notification 6; a chosen entry's
// value comes as notification 7. Creation datum: a UiCtlDropMenuButton; the
// button is made with CTL_ITEM_STYLE_FACE, so a picture procedure over the
// item draw hook (CtlSetItemDrawProc) serves as the button.
// Messages: 70 and 71 (UiCtlDropMenuItem*) add an entry, 71 a disabled one;
// 72 a separator (its procedure, null for the divider); 73 the button's id
// into the word parameter 2 points at; 74 empties the list (notifies 6 again);
// 75 the button's message 71 with parameter 1.
struct UiCtlDropMenuButton {
  FrProc proc;
  uintptr_t userData;
};
struct UiCtlDropMenuItem {
  uint32_t value;
  FrProc proc;          // null: UiCtlDropMenuEntryProc
  uintptr_t userData;   // for the default entry: a UiCtlDropMenuEntryDesc*
};
// The default entry: an optional picture (it gets message 70 with 1 while
// the entry is enabled and hovered, else 0) and a text to decode.
struct UiCtlDropMenuEntryDesc {
  FrProc pictureProc;
  uintptr_t pictureData;
  const wchar* text;
};
uint32_t UiCtlDropMenuProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t UiCtlDropMenuEntryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// The small controls by the names other windows know them by.
inline constexpr FrProc UiCtlGroupHeader = UiCtlGroupHeaderProc;
inline constexpr FrProc UiSeparatorProc = UiCtlDividerProc;
inline constexpr FrProc UiCtlSeparatorProc = UiCtlDividerProc;
inline constexpr FrProc UiCtlSliderProc = UiCtlSliderSkinProc;
inline constexpr FrProc UiDropMenuProc = UiCtlDropMenuProc;
inline constexpr FrProc UiDropMenuItemProc = UiCtlDropMenuEntryProc;
inline constexpr FrProc UiEditAutoCompleteProc = UiCtlEditAutoProc;
inline constexpr FrProc UiSpinnerProc = UiCtlSpinnerProc;

// ---- Name creator --------------------------------------------------------------------
// The entry of a new name: character names (use 0, the creation datum),
// guild names (1) and guild tags (2). The player picks the name's writing
// system among those of the account's territory (the list hides when there
// is one) and types the name; every change is checked with the name rules,
// shown per rule as a passed or failed row and summed up in a result line,
// and the parent hears notification 6. Gaining the focus hands it to the
// edit. Messages: 70 copies the name into the buffer parameter 2 points at
// (parameter 1 its size in characters with the terminator); 71 the name's
// length and 72 1 when it passes every rule, answered and written to the
// word parameter 2 points at, if any.
uint32_t UiNameCreatorProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// One rule row of the name creator: a passed or failed mark and the rule's
// text. Creation datum: a CtlPairRec* {row 0 to 5, use}. Messages: 70 the
// kind the text speaks of (5: none yet); 71 the pass flag.
uint32_t UiNameCreatorRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// ---- Hide-interface and web-link buttons ---------------------------------------------
// Hide-interface check box (base UiCtlBtnProc, check-box style): while it is
// checked, ten seconds without a key press or mouse event hide the frames of
// state 0x4000 and the cursor, and the next one shows them again. One exists
// at a time: a new one destroys the older one's frame. Message 71 checks or
// unchecks it (parameter 1) without a notification, as for every button.
uint32_t UiCtlHideUiProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
inline constexpr FrProc UiCtlHideUi = UiCtlHideUiProc;

// Web-link button (base CtlTextBtnProc): the creation datum is the link
// index (below UI_CTL_URL_LINKS), which chooses the caption and the page a
// click opens (UiOpenUrl). UI_CTL_URL_MSG_SET_LINK sets another index
// (parameter 1).
constexpr uint32_t UI_CTL_URL_LINKS = 26;
constexpr uint32_t UI_CTL_URL_MSG_SET_LINK = 81;
uint32_t UiCtlUrlProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// ---- Web and game links, button host ---------------------------------------------------
// Game link: a text button (child 0, caption text 3 until message 78) that
// opens a page of the web site: a numbered site page, or the site's article
// on a quest, a guild, a map, a skill or a profession's skills. Its tooltip
// shows where it leads; a click broadcasts the address (GameEvtUiTextMsg).
// Style UI_CTL_WEB_LINK_TALL makes it 8 units taller.
// Messages: 70 a site page (1 to 51; others are fatal); 71 a quest id; 72 a
// guild name (wchar*); 73 a map (UiWebLinkMapRec*); 74 a skill id; 75 a
// profession id; 76 the caption into the Array<wchar> parameter 2 points at;
// 77 the set word (always 1) into the word parameter 2 points at; 78 a
// caption to decode. Ids out of range and empty names come from server data:
// they are logged and leave the link as it was. Notification 7 carries the
// caption's arrived value.
enum UiWebLinkKind : uint32_t {
  UI_WEB_LINK_PAGE = 0,
  UI_WEB_LINK_QUEST = 1,
  UI_WEB_LINK_GUILD = 2,
  UI_WEB_LINK_MAP = 3,
  UI_WEB_LINK_SKILL = 4,
  UI_WEB_LINK_PROFESSION = 5,
  UI_WEB_LINK_NONE = 6,
};
struct UiWebLinkMapRec {
  uint32_t map, explorable;  // explorable: 0 outpost or town, 1 explorable area or mission
};
constexpr uint32_t UI_CTL_WEB_LINK_TALL = 0x1000;
constexpr uint32_t UI_WEB_LINK_ADDRESS_BYTES = 256;
uint32_t UiCtlWebLinkProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The address of a link into `address` (size bytes, at least 1): `value` is
// the page or id, `explorable` the map flag, `guild` the name of a guild link.
// The game-link text (page 20's argument) is cut before the first character
// whose escape no longer fits, so the address is whole and its escapes too.
void UiWebLinkAddress(uint32_t kind, uint32_t value, uint32_t explorable, const wchar* guild, char* address,
                      size_t size);
// The part of an address a link's tooltip shows: without a leading
// "http://" or "https://" (any case), and only the host of a wiki address.
// Returns where it starts in `address`; `length` receives its byte count.
const char* UiWebLinkTipPart(const char* address, size_t* length);

// Button host (base UiCtlTipProc): one UI button (child 0) captioned with the
// creation datum, with the host's style but 0x280 in its low 12 bits; enabling
// and disabling reach the button, notifications above 5 the host's parent,
// messages 70 and above the button.
uint32_t UiCtlBtnHostProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// ---- Labelled edit box, animated selection, stat line ------------------------------
// Labelled edit box (the store's form fields): a UI edit box (child 0) and a
// marked-up label (child 1) on its left, deaf to the mouse. Creation datum:
// a UiCtlLabelledEditDesc*. The edit's notifications 6 to 11 reach the parent
// as the field's own; messages 70 to 81 go to the edit; 82 writes the
// label's preferred size to the Vec2 parameter 2 points at; 83 sets the
// label's span colour (parameter 1).
struct UiCtlLabelledEditDesc {
  uint32_t editStyle;  // the edit's style (0x300 is added)
  const wchar* label;  // marked-up text, or null
};
uint32_t UiCtlLabelledEditProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Message 82 of a labelled edit box: the label's preferred size.
Vec2 CtlQueryMsg82Pair(FrId frame);
// Message 83 with one value.
void UiFrameSendMsg83(FrId frame, uintptr_t value);

// Animated selection: a band around the frame whose pattern runs round it.
// Style UI_CTL_ANIM_SELECTION_THIN: a thinner band, scrolling slower.
constexpr uint32_t UI_CTL_ANIM_SELECTION_THIN = 0x1000;
uint32_t UiCtlAnimSelectionProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Stat line: a caption (child 0) and a value on a small panel (child 1).
// Messages: 70 the caption and 71 the value text (texts to decode, not null);
// 72 the value as a signed number (text 4, or text 5 with the magnitude of a
// negative number).
uint32_t UiCtlStatProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The stat line's value (base CtlTextProc): light text on a panel, at least 23 units wide.
uint32_t UiCtlStatValueProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Text (base CtlTextProc) in text style 8 without margins, or with half a
// line above and below it under style UI_CTL_TEXT_PADDED_HALF_LINE.
constexpr uint32_t UI_CTL_TEXT_PADDED_HALF_LINE = 0x20000;
uint32_t UiCtlTextPaddedProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Window placement handle: an outline with eight grips and the title laid
// over a game window (the target, a sibling of the handle) while the
// customization page is open. Dragging its grips or its inside moves and
// sizes the target, the arrow keys nudge it by a pixel, and every placement
// the player finishes is saved in the window's preference. A target that is
// missing or of no size, or whose preference changed, is looked for again
// after each layout pass until it is found. The handle shows with the page
// and goes when the page closes; it floats above the other frames (class
// style 0x20). Creation datum: a UiCtlPlaceRec*.
struct UiCtlPlaceRec {
  int32_t target;       // the target's child id in the handle's parent
  uint32_t windowPref;  // the window preference (below PR_WINDOW_COUNT)
};
// Parts of the handle: the grips at (x0, y1), (x1, y1), (x1, y0), (x0, y0),
// the middles of the y1, x1, y0 and x0 edges, and the inside.
constexpr uint32_t UI_PLACE_GRIP_X0_Y1 = 4, UI_PLACE_GRIP_X1_Y1 = 5, UI_PLACE_GRIP_X1_Y0 = 6,
                   UI_PLACE_GRIP_X0_Y0 = 7, UI_PLACE_GRIP_Y1 = 8, UI_PLACE_GRIP_X1 = 9, UI_PLACE_GRIP_Y0 = 10,
                   UI_PLACE_GRIP_X0 = 11, UI_PLACE_INSIDE = 12;
// Outline colours: with the keyboard focus, hovered, otherwise.
constexpr uint32_t UI_PLACE_FOCUS_COLOUR = 0xFFFFFF00u, UI_PLACE_HOVER_COLOUR = 0xFFFFFFFFu,
                   UI_PLACE_COLOUR = 0xFFC8C8C8u;
uint32_t UiCtlPlaceProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// The controls by the names other windows know them by.
inline constexpr FrProc UiCtlLabeledEditProc = UiCtlLabelledEditProc;
inline constexpr FrProc UiCtlAnimSelection = UiCtlAnimSelectionProc;
inline constexpr FrProc UiCtlStat = UiCtlStatProc;
inline constexpr FrProc UiCtlTitleTextProc = UiCtlTextPaddedProc;
inline constexpr FrProc UiCtlHeadingProc = UiCtlTextPaddedProc;
