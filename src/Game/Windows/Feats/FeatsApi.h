#pragma once
// The feats board: the best results recorded for a mission (the feats) on
// three pages of entries, a place, a score and a name each, with the party's
// names in a tool tip. The server names the feat set to show; the mission
// client fetches and caches the lists the board asks for.
#include "Base/rtl/BaseTypesApi.h"
#include "Engine/Frame/FrApi.h"

#include <cstdint>

struct MsCliFeatEntry;

// ---- The board ---------------------------------------------------------------------------
uint32_t FeatBoardOwnProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t { FEAT_CHILD_DESCRIPTION = 0, FEAT_CHILD_PAGES = 1 };
constexpr uint32_t FEAT_CHILD_STYLE = 768, FEAT_PAGE_VIEW_STYLE = 0x20000;
constexpr uint32_t FEAT_SETS = 13;        // feat sets 0-12
constexpr uint32_t FEAT_SET_NONE = 13;    // the board shows no set yet
constexpr uint32_t FEAT_PAGES = 3;        // pages 0, 1, 2
constexpr float FEAT_REQUEST_SECONDS = 30;
constexpr uint32_t FEAT_TIMER_REQUEST = 0;
// A page's tab title and header text (100298 for a page not among 0-2).
struct FeatPageTexts {
  uint32_t tab, header;
};
FeatPageTexts FeatPageTextsOf(int32_t page);

// ---- A board page --------------------------------------------------------------------------
// User data: the page id. Message 70 adds an entry's row (child id = its
// place), message 71 empties the list.
uint32_t FeatBoardPageProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t { FEAT_PAGE_CHILD_HEADER = 0, FEAT_PAGE_CHILD_LIST = 1 };
constexpr uint32_t FEAT_PAGE_HEADER_STYLE = 0x24300, FEAT_PAGE_LIST_STYLE = 0x4300;
constexpr uint32_t FEAT_PAGE_MSG_ENTRY = 70, FEAT_PAGE_MSG_CLEAR = 71;

// ---- An entry row ----------------------------------------------------------------------------
// Creation datum: the mission client's entry.
uint32_t FeatEntryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t { FEAT_ROW_CHILD_PLACE = 0, FEAT_ROW_CHILD_SCORE = 1, FEAT_ROW_CHILD_NAME = 2, FEAT_ROW_CHILD_MEDAL = 3 };
constexpr uint32_t FEAT_ROW_TEXT_STYLE = 0x84300, FEAT_ROW_COLOUR = 0xFFF0F0F0, FEAT_ROW_BAND = 0x20FFFFFF;
constexpr uint32_t FEAT_TEXT_PLACE = 27505;
constexpr uint32_t FEAT_MEDAL_ART = 193161, FEAT_DETAIL_MEDAL_ART = 193163;
// The text style of a place (8, 7, 7, then 0) and its medal's size (32, 24, 24; 0 without a medal).
uint32_t FeatPlaceTextStyle(uint32_t place);
float FeatMedalSize(uint32_t place);
// Tool tip placement: right of the screen's middle (2, 4), else (4, 2).
struct FeatTipPlacement {
  uint32_t frameAlign, tipAlign;
};
FeatTipPlacement FeatTipPlacementAt(float rowCentreX, float screenWidth);

// ---- The detail tip ------------------------------------------------------------------------
// A tool tip made from {feat set, page, place}: the medal, the mission's name,
// the summary line and the party's names flowing in lines with bullets between.
struct FeatDetailRec {
  uint32_t set, page, place;
};
uint32_t FeatDetailProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t { FEAT_TIP_CHILD_MEDAL = 0, FEAT_TIP_CHILD_SUMMARY = 1, FEAT_TIP_CHILD_MISSION = 2,
                 FEAT_TIP_CHILD_NAME0 = 3, FEAT_TIP_CHILD_BULLET0 = 11 };
constexpr uint32_t FEAT_TIP_TEXT_STYLE = 0x80300, FEAT_TEXT_SUMMARY = 34034;
constexpr float FEAT_TIP_MIN_WIDTH = 224, FEAT_TIP_EXTRA_WIDTH = 68, FEAT_TIP_MIN_HEIGHT = 96;
constexpr float FEAT_BULLET = 7, FEAT_NAME_GAP = 2, FEAT_BULLET_ADVANCE = 9;
// The names' flow: each name's left edge and line (0 the first), and whether
// the bullet before it shows, for names of the given widths in a row of
// `right` units from x = 0.
struct FeatNameSpot {
  float x;
  uint32_t line;
  bool bulletBefore;
  float bulletX;
};
void FeatFlowNames(const float* widths, uint32_t count, float right, FeatNameSpot* out);

// ---- The credits ---------------------------------------------------------------------------
// A chapter's credits: with style bit 0x1000 a dialog with the chapter drop
// list (child 1) over a scroll view (child 0) of blocks; otherwise the list
// (child 0) rolls up across the window at 16 units a second and the window
// destroys itself once it has crossed. Message 70 shows a chapter.
uint32_t CreditsOwnProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t { CREDITS_CHILD_LIST = 0, CREDITS_CHILD_CHAPTERS = 1 };
constexpr uint32_t CREDITS_STYLE_DIALOG = 0x1000, CREDITS_MSG_CHAPTER = 70;
constexpr uint32_t CREDITS_CHAPTERS = 5;
constexpr float CREDITS_ROLL_PER_MS = 0.016f;
// A block per credit row (creation datum: the row): the heading (child 0),
// the subheading (child 1), the single-column texts (children 2, 3, ...) and
// the two-column texts (0x1000003 left, 0x1000004 right, ...).
uint32_t CreditsCategoryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t { CREDITS_BLOCK_HEADING = 0, CREDITS_BLOCK_SUBHEADING = 1, CREDITS_BLOCK_SINGLE = 2 };
constexpr int32_t CREDITS_BLOCK_TWO = 0x1000003, CREDITS_BLOCK_SINGLE_LIMIT = 0x1000002,
                  CREDITS_BLOCK_TWO_LIMIT = 0x11000003;
constexpr uint32_t CREDITS_PART_SINGLE = 2, CREDITS_PART_TWO = 0x1000003;
// Splits a decoded text at ";" into the block's children from `first` up
// (below `limit`), reusing or making them and destroying those left over.
void CreditsCategorySetText(FrId block, const wchar* text, int32_t first, int32_t limit, bool hasSingle);
