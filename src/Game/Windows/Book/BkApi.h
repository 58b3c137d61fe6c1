#pragma once
// The book viewer: child 10 "Book" of the game view shows a book item of the
// player's character in one of four layouts, all built on one context of
// the open book, the book table of the game data and the item client's
// per-book page texts.
#include "Client/Const/ConstApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Graphics/GrApi.h"

#include <cstdint>

using BookKindRecord = ConstItemRecord33;
using BookPageEntry = ConstBookPageRec;

constexpr uint32_t BK_KIND_NONE = 33, BK_LAYOUT_NONE = 4, BK_TEXT_NONE = 100298;
constexpr uint32_t BK_MODEL_NONE = 0xFFFFFFFFu;
// Page entry flags.
constexpr uint32_t BK_PAGE_PORTRAIT = 0x1, BK_PAGE_SMALL = 0x2, BK_PAGE_REMOVABLE = 0x4;
// Book flags: the book action button.
constexpr uint32_t BK_BOOK_ACTION = 0x2;

// The one context of the open book (process-wide).
struct BkContext {
  uint32_t bookItem;
  uint32_t kind;
  uint32_t bookFlags;
  uint32_t coverPicture;
  uint32_t coverText;
  uint32_t layout;
  uint32_t slots;        // page entries + 1: slot 0 the contents, slots 1..n the pages
  uint32_t presentMask;  // bit p-1: page p is in the book
};

// The item client's four texts of a page (null where none).
struct BookPageTexts {
  const wchar* title;
  const wchar* missingTitle;
  const wchar* body;
  const wchar* hint;
};

// One slot as every frame sees it.
struct BookPageInfo {
  uint32_t slot;
  uint32_t heldItem;  // 0 none
  uint32_t present;
  BookPageTexts texts;
  const BookPageEntry* entry;  // null for slot 0
};

BkContext* BkContextCreate();  // a second one is fatal
BkContext* BkContextGet();     // none is fatal
bool BkContextExists();
void BkContextFree();

// Fills the context from the book and (re)makes the viewer's child 0; see BkMain.cpp.
void BkOpenBook(FrId viewer, uint32_t bookItem, uint32_t opening, uint32_t soundFile);
FrProc BkGetLayoutProc(uint32_t layout);  // above 3 fatal
uint32_t BkPageCount();
const BookPageEntry* BkUtilGetPageEntry(uint32_t slot);  // null for slot 0
bool BkIsPagePresent(uint32_t slot);
uint32_t BkGetHeldPageItem(uint32_t slot);
int32_t BkFindPageOfItem(uint32_t item);  // -1 none
uint32_t BkSlotToPageIndex(uint32_t slot);  // slot 0 or past the last fatal
const wchar* BkPageTitle(const BookPageInfo& info);
const wchar* BkGetBookName();
BookPageInfo BkPageInfoGet(uint32_t slot);

// The viewer (filled into the windows seam's BkBookProc) and the layouts.
uint32_t BkMainProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t BkTurnBookProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);     // layout 0
uint32_t BkModelLayoutProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);  // layout 1
uint32_t BkGridLayoutProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);   // layout 2
uint32_t BkPictureLayoutProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);  // layout 3

// The viewer's messages and its child 0's.
constexpr uint32_t BK_MSG_OPEN = 70, BK_MSG_REFRESH = 71, BK_MSG_RELOAD = 72;
// Notifications of child 0 to the viewer.
constexpr uint32_t BK_NOTIFY_CLOSE = 6, BK_NOTIFY_ACTION = 7, BK_NOTIFY_TAKE_OUT = 8, BK_NOTIFY_INSERT = 9;
// The record of the viewer's message 70 (the game view's event record).
struct BkOpenRec {
  uint32_t bookItem;
  uint32_t soundFile;
};
constexpr uint32_t BK_PREF_NO_CLOSE_KEY = 69, BK_CLOSE_KEY = 9;

// ---- The art set -------------------------------------------------------------------------
constexpr uint32_t BK_ART_COUNT = 11;
struct BkArtRow {
  uint32_t width, height;
  uint32_t layouts;  // bit per layout
  uint32_t file;
};
const BkArtRow& BkArtGetRow(uint32_t art);  // above 10 fatal
void BkArtBuild(uint32_t layout);
HGrMaterial BkArtGetMaterial(uint32_t art);  // a new handle; missing art or no set fatal
bool BkArtHas(uint32_t art);                 // the current set holds the art
Vec2 BkArtGetSize(uint32_t art);
void BkArtFree();
void BkArtDrawEdge(FrId frame, bool mirrored, const FrRect& rect);
// Draws the art over the rectangle (texture 0..1, x exchanged when mirrored).
void BkArtDraw(FrId frame, uint32_t art, const FrRect& rect, bool mirrored, uint32_t layer);

// ---- Text styles, strips and buttons ------------------------------------------------------
uint32_t BkTextStyle12Proc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t BkTextStyle13Proc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t BkTextStyle14Proc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t BkMarkedTextProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);  // style 12, no mouse
uint32_t BkStripAProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);      // art 8
uint32_t BkStripBProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);      // art 9
uint32_t BkStripMirror(uint32_t strip);                                      // 0 A, 1 B
// The skinned scroll view (base the scroll view) whose bars are drawn by
// BkScrollBarProc (base the scroll bar): arrows of list 329770, the track
// of texture 329771, the thumb a nine-grid of 329772, 16 units across.
uint32_t BkScrollViewProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t BkScrollBarProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Picture button: message 70 with a BkPictureRec.
struct BkPictureRec {
  uint32_t fileFlag, picture, sizeKind, greyed;
};
uint32_t BkButtonProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Icon button: 81 the state override (3 live), 82 the variant.
constexpr uint32_t BK_ICON_MSG_STATE = 81, BK_ICON_MSG_VARIANT = 82, BK_ICON_LIVE = 3, BK_ICON_NONE = 5;
uint32_t BkButtonAProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The cell an icon button draws (15: none) for a state override, variant and live state.
uint32_t BkIconCell(uint32_t override, uint32_t variant, uint32_t live);
// Arrow button: style bit 0x800000 chooses its list.
constexpr uint32_t BK_ARROW_STYLE_CLOSE = 0x800000, BK_ARROW_STYLE_BACK = 0x1000000;
uint32_t BkButtonBProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The live state of a button: 2 disabled or held, 1 hovered, else 0.
uint32_t BkButtonLiveState(FrId button);

// Resets the process-wide state (the context, the art set, the strips' flags).
void BkResetAll();
