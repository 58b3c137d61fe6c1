#pragma once
// The select screen's offer panel: a picture, two lines and a button that
// point the player to content the account does not own yet. The offer is
// chosen from the account's masks and upgrades when the panel is made, and
// the flag word the authentication server sends (control message 70) may
// replace the lines and the picture. A click on the button or the panel
// notifies the parent UI_CH_PURCHASE_NOTIFY_OPEN.
#include "Engine/Frame/FrApi.h"

#include <cstdint>

constexpr uint32_t UI_CH_PURCHASE_MSG_FLAGS = 70;     // parameter 1: the offer flags
constexpr uint32_t UI_CH_PURCHASE_NOTIFY_OPEN = 6;    // open the purchase page
constexpr uint32_t UI_CH_PURCHASE_OFFER_NONE = 100;   // no offer row applies
constexpr int32_t UI_CH_PURCHASE_BUTTON = 0, UI_CH_PURCHASE_LINE1 = 1, UI_CH_PURCHASE_LINE2 = 2;
constexpr uint32_t UI_CH_PURCHASE_LINE_EMPTY = 1;     // the text id of an empty line
constexpr uint32_t UI_CH_PURCHASE_LINE_NONE = 0;      // no text set on the line

uint32_t UiChPurchaseProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// The account as the offer table reads it.
struct UiChPurchaseAccount {
  uint64_t content, feature;
  uint32_t (*upgradeCount)(uint32_t upgradeId);
};
// The first offer row the account passes, or UI_CH_PURCHASE_OFFER_NONE.
uint32_t UiChPurchaseChooseOffer(const UiChPurchaseAccount& account);
// The same for the account the authentication connection holds.
uint32_t UiChPurchaseChooseOfferNow();

// What the panel shows for an offer and flags.
struct UiChPurchaseLook {
  uint32_t offer;            // after 0x800, 0x1000 or 0x2000 switched it
  uint32_t line1, line2;     // text ids; UI_CH_PURCHASE_LINE_NONE keeps the creation's line
  uint32_t style1, style2;   // the lines' text styles
  uint32_t pictureFile;      // archive file of the picture
  uint32_t texSize[2], origin[2], extent[2];
  Vec2 preferred;
  float insetLeft, insetRight, insetTop;  // after the 15 at the top and bottom
  uint32_t textFlags;        // placement flags of the lines
  bool line1First;           // line 1 is placed before line 2
};
// The creation's lines for `offer` (line 2 UI_CH_PURCHASE_LINE_NONE when it has none).
void UiChPurchaseOfferLines(uint32_t offer, uint32_t* line1, uint32_t* line2);
// The look for `offer` and `flags` with the feature mask `feature`; the lines
// are the replacement message 70 makes (NONE where it keeps them).
UiChPurchaseLook UiChPurchaseLookFor(uint32_t offer, uint32_t flags, uint64_t feature);
// The panel's current offer and the look its flags would give; false while
// no message 70 has come (the panel then shows none of it).
bool UiChPurchaseGetLook(FrId panel, UiChPurchaseLook* out);
