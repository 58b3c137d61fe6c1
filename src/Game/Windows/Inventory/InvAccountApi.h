#pragma once
// The account storage window: the storage the account shares between its
// characters. Up to fourteen storage pages (bags 7 to 20, one bag control
// each), the material page (bag 5) when the creation datum is non-zero, the
// stored gold, and the buttons that move gold in and out. Items reach a
// page by a drop on the page or on its tab; a drag resting on a tab opens
// its page.
#include "Engine/Frame/FrApi.h"

#include <cstdint>

uint32_t InvAccountProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// On top of the page control: tab drops reach their page.
uint32_t InvAccountPagesProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// On top of each tab: the page's icon and tip, drops and the resting drag.
uint32_t InvAccountTabProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

enum : int32_t {
  INV_ACCOUNT_CHILD_PAGES = 0,
  INV_ACCOUNT_CHILD_GOLD = 1,
  INV_ACCOUNT_CHILD_DEPOSIT = 2,
  INV_ACCOUNT_CHILD_WITHDRAW = 3,
  INV_ACCOUNT_CHILD_DEPOSIT_DIALOG = 4,
  INV_ACCOUNT_CHILD_WITHDRAW_DIALOG = 5,
};
// Page ids: 0-13 the storage bags 7-20, 14 the material storage (bag 5).
constexpr uint32_t INV_ACCOUNT_STORAGE_PAGES = 14, INV_ACCOUNT_MATERIAL_PAGE = 14;
constexpr uint32_t INV_ACCOUNT_FIRST_STORAGE_BAG = 7, INV_ACCOUNT_MATERIAL_BAG = 5;
// The preference that keeps the last page shown.
constexpr uint32_t INV_ACCOUNT_PREF_PAGE = 20;
// The page style with tabs; the title a single page shows without one.
constexpr uint32_t INV_ACCOUNT_PAGE_TABBED = 0x1000, INV_ACCOUNT_TEXT_SINGLE = 18434;
constexpr uint32_t INV_ACCOUNT_TEXT_DEPOSIT = 796, INV_ACCOUNT_TEXT_WITHDRAW = 799;
constexpr uint32_t INV_ACCOUNT_TEXT_DEPOSIT_PROMPT = 797, INV_ACCOUNT_TEXT_DEPOSIT_OK = 798,
                   INV_ACCOUNT_TEXT_WITHDRAW_PROMPT = 800, INV_ACCOUNT_TEXT_WITHDRAW_OK = 801;
// The tabs' pictures: one file of 18 cells of 32 x 32.
constexpr uint32_t INV_ACCOUNT_TAB_FILE = 277149, INV_ACCOUNT_TAB_CELLS = 18;
constexpr float INV_ACCOUNT_TAB_WIDTH = 43, INV_ACCOUNT_TAB_HEIGHT = 32;
// The seconds a drag rests on a tab before its page opens.
constexpr float INV_ACCOUNT_TAB_HOVER_SECONDS = 0.5f;
// The page control's code from a tab: a drop ({item, split}) for its page.
constexpr uint32_t INV_ACCOUNT_TAB_NOTIFY_DROP = 9;
// A tab's icon cell and tip text by page id.
uint32_t InvAccountTabIcon(uint32_t page);
uint32_t InvAccountTabText(uint32_t page);
// The tabs' shared picture list (null while no tab lives).
HFrameImageList InvAccountTabImages();
