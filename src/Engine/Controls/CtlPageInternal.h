#pragma once
// The page control's object and tab geometry, for its own file and its tests.
#include "Engine/Controls/CtlApi.h"

struct CPage {
  FrId frame;
  int32_t current;  // page id shown, -1 for none
};

// Whether the tab row is hidden: style 0x2000 with at most one page.
bool CtlPageTabsHidden(FrId control);
// Shows the page (nothing when it is current or unknown); notification 6
// with its id when asked.
void CtlPageSelect(CPage* page, int32_t pageId, bool notify);
// The cap on the widths of tabs that share one row `avail` wide, `gap`
// after each: the widest are narrowed first, to the next width below, until
// the row holds them or an even share is the larger.
float CtlPageTabCap(const float* widths, uint32_t count, float avail, float gap);
