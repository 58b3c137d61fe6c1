// The page control: pages as children named by page id, each with a tab
// button (child id ~page id) in a row at the top; one page shows at a time.
#include "Engine/Controls/CtlPageInternal.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

namespace {

// Control messages of the page control.
enum : uint32_t {
  kMsgAddPage = 70,
  kMsgDisableTab = 71,
  kMsgEnableTab = 72,
  kMsgCurrent = 73,
  kMsgGetPage = 74,
  kMsgTabToPage = 75,
  kMsgIsTabEnabled = 76,
  kMsgShowPage = 77,
  kMsgLook = 78,  // asked of its own handlers
};

// The button's message that sets the checked state without notifying.
constexpr uint32_t kBtnSetChecked = 71;
constexpr uint32_t kBtnClicked = 6;

enum : uint32_t { kNotifyChanged = 6, kNotifyPage = 7 };

constexpr uint32_t kStyleHideSingleTab = 0x2000;
constexpr uint32_t kStyleHeightOfCurrent = 0x8000;
constexpr uint32_t kStyleWidthOfCurrent = 0x10000;
constexpr uint32_t kStyleWrapTabs = 0x20000;
constexpr uint32_t kTabStyle = 0x10000 | FR_STYLE_RELAYOUT_PARENT;  // a button that clicks on press
constexpr uint32_t kRelFirst = 1, kRelNext = 5;

const CtlPageLook kDefaultLook = {nullptr, nullptr, 0.0f, 1.0f, 0.0f, 20.0f, 0.0f};

CPage* CtlPageObjectOf(const FrMsgRec* msg) {
  CPage* p = CtlObject<CPage>(msg);
  EDASSERTMSG(p, "CtlPage: no object");
  return p;
}

bool IsTab(FrId child) { return FrGetChildId(child) < 0; }

std::vector<FrId> Children(FrId control) {
  std::vector<FrId> out;
  for (FrId c = FrGetRelative(control, kRelFirst, 0); c; c = FrGetRelative(control, kRelNext, c)) out.push_back(c);
  return out;
}

// Asked at every layout, measure and look: a walk, with no list built.
uint32_t PageCount(FrId control) {
  uint32_t n = 0;
  for (FrId c = FrGetRelative(control, kRelFirst, 0); c; c = FrGetRelative(control, kRelNext, c)) n += IsTab(c) ? 0 : 1;
  return n;
}

CtlPageLook AskLook(FrId control) {
  CtlPageLook look = kDefaultLook;
  FrSendMsg(control, kMsgLook, CtlPageTabsHidden(control) ? 1 : 0, reinterpret_cast<uintptr_t>(&look));
  return look;
}

FrId PageOf(FrId control, int32_t pageId) { return pageId < 0 ? 0 : FrGetChild(control, pageId); }
FrId TabOf(FrId control, int32_t pageId) { return pageId < 0 ? 0 : FrGetChild(control, ~pageId); }

}  // namespace

bool CtlPageTabsHidden(FrId control) {
  return FrTestStyle(control, kStyleHideSingleTab) && PageCount(control) <= 1;
}

void CtlPageSelect(CPage* p, int32_t pageId, bool notify) {
  const FrId control = p->frame;
  const FrId page = PageOf(control, pageId);
  if (pageId == p->current || !page) return;
  if (FrId old = PageOf(control, p->current)) FrShow(old, 0);
  if (FrId oldTab = TabOf(control, p->current)) {
    FrSendMsg(oldTab, kBtnSetChecked, 0, 0);
    FrSetLayer(oldTab, -1);
  }
  FrShow(page, 1);
  if (FrId tab = TabOf(control, pageId)) {
    FrSendMsg(tab, kBtnSetChecked, 1, 0);
    FrSetLayer(tab, 1);  // above its neighbours
  }
  FrInvalidate(control);
  FrRequestLayout(control);
  if (FrTestStyle(control, kStyleHeightOfCurrent | kStyleWidthOfCurrent)) FrRefreshPlacement(control);
  p->current = pageId;
  FrBringToFront(page);
  if (notify) FrNotifyParent(control, kNotifyChanged, uintptr_t(pageId), 0);
}

float CtlPageTabCap(const float* widths, uint32_t count, float avail, float gap) {
  float cap = std::numeric_limits<float>::infinity();
  // Each round lowers the cap to one of the widths, so count + 1 rounds end it.
  for (uint32_t round = 0; round <= count; ++round) {
    float total = 0, below = -1;
    for (uint32_t i = 0; i < count; ++i) {
      const float w = std::min(widths[i], cap);
      total += gap + w;
      if (w < cap) below = std::max(below, w);
    }
    if (total <= avail) return cap;
    const float share = avail / float(count);
    // Every tab as wide as the cap: no narrower width to step down to.
    if (below < 0 || below < share) return share;
    cap = below;
  }
  return avail / float(count);
}

namespace {

void Add(FrId control, CPage* p, const CtlPageAddRec* rec, uintptr_t result) {
  EDASSERTMSG(rec && rec->pageId >= 0, "CtlPage: negative page id");
  const bool first = FrGetRelative(control, kRelFirst, 0) == 0;
  const FrId page = FrCreate(control, rec->style | FR_STYLE_REFRESH_PARENT, rec->pageId, rec->proc, rec->datum, nullptr);
  if (!page) return;
  FrShow(page, 0);
  const FrId tab = FrCreate(control, kTabStyle, ~rec->pageId, CtlBtnProc, reinterpret_cast<uintptr_t>(rec->tabDatum),
                            nullptr);
  if (!tab) return;
  FrSetLayer(tab, -1);

  // The look's procedures sit in slots kept as the children's application
  // values, so a later look can replace them.
  const CtlPageLook look = AskLook(control);
  FrSetAppValue(tab, FrAddHandler(tab, look.tabProc, 0));
  FrSetAppValue(page, FrAddHandler(page, look.pageProc, 0));

  if (first) {
    CtlPageSelect(p, rec->pageId, false);
    if (FrTestStyle(control, kStyleHideSingleTab)) FrShow(tab, 0);
  } else if (FrTestStyle(control, kStyleHideSingleTab)) {
    for (FrId c : Children(control)) {
      if (c == page || c == tab) continue;
      const bool isTab = IsTab(c);
      FrSetHandler(c, FrGetAppValue(c), isTab ? look.tabProc : look.pageProc, 0);
      if (isTab) FrShow(c, 1);
    }
  }
  FrInvalidate(control);
  FrRequestLayout(control);
  if (result) *reinterpret_cast<FrId*>(result) = page;
}

void CtlPageLayout(FrId control, float width, float height) {
  const CtlPageLook look = AskLook(control);
  const std::vector<FrId> children = Children(control);
  float pageHeight = height;
  if (!CtlPageTabsHidden(control)) {
    std::vector<FrId> tabs;
    std::vector<float> widths;
    for (FrId c : children) {
      if (!IsTab(c) || !FrIsVisible(c)) continue;
      tabs.push_back(c);
      widths.push_back(FrGetPreferredSize(c, {0, 0}).x);
    }
    const bool wrap = FrTestStyle(control, kStyleWrapTabs) != 0;
    const float avail = std::max(width - look.x, 0.0f);
    const float cap = wrap || tabs.empty() ? std::numeric_limits<float>::infinity()
                                           : CtlPageTabCap(widths.data(), uint32_t(tabs.size()), avail, look.gap);
    float x = look.x, y = height - look.rowHeight;
    for (size_t i = 0; i < tabs.size(); ++i) {
      const float w = std::max(std::min(widths[i], cap), look.leastWidth);
      // A tab already first in its row stays there: a new row would leave this one empty.
      if (wrap && x > look.x && x + w + look.gap > width) x = look.x, y -= look.rowHeight;
      FrSetRect(tabs[i], {x, y}, {w, look.rowHeight});
      x += w + look.gap;
    }
    pageHeight = std::max(y - look.space, 0.0f);
  }
  for (FrId c : children)
    if (!IsTab(c)) FrSetRect(c, {0, 0}, {width, pageHeight});
  if (FrTestStyle(control, kStyleWrapTabs)) FrRefreshPlacement(control);
}

void CtlPageMeasure(FrId control, const CPage* p, const FrPreferredSizeRec* rec) {
  Vec2 largest = {0, 0}, current = {0, 0};
  float top = -std::numeric_limits<float>::infinity(), bottom = std::numeric_limits<float>::infinity(), tallest = 0;
  for (FrId c : Children(control)) {
    if (IsTab(c)) {
      if (!FrIsVisible(c)) continue;
      Vec2 pos = {}, size = {};
      FrGetGeometry(c, &pos, &size, nullptr, nullptr);
      top = std::max(top, pos.y), bottom = std::min(bottom, pos.y), tallest = std::max(tallest, size.y);
      continue;
    }
    const Vec2 s = FrGetPreferredSize(c, {rec->availWidth, rec->availHeight});
    largest = {std::max(largest.x, s.x), std::max(largest.y, s.y)};
    if (FrGetChildId(c) == p->current) current = s;
  }
  Vec2 answer = largest;
  if (FrTestStyle(control, kStyleHeightOfCurrent)) answer.y = current.y;
  if (FrTestStyle(control, kStyleWidthOfCurrent)) answer.x = current.x;
  const bool hidden = CtlPageTabsHidden(control);
  if (!hidden) {
    const CtlPageLook look = AskLook(control);
    if (FrTestStyle(control, kStyleWrapTabs) && tallest > 0 && top > bottom)
      answer.y += std::floor((top - bottom) / tallest) * look.rowHeight;
    answer.y += look.rowHeight;
  }
  *rec->answer = answer;
}

void ChildNotified(CPage* p, const FrNotifyRec* rec) {
  if (rec->childId < 0) {
    if (rec->code == kBtnClicked) CtlPageSelect(p, ~rec->childId, true);
    return;
  }
  CtlPageNotifyRec relayed = {rec->childId, rec->code, rec->p1};
  FrNotifyParent(p->frame, kNotifyPage, reinterpret_cast<uintptr_t>(&relayed), 0);
}

uint32_t* ResultWord(uintptr_t p2) {
  EDASSERTMSG(p2, "CtlPage: null result pointer");
  return reinterpret_cast<uint32_t*>(p2);
}

int32_t PageIdArg(uintptr_t p1) {
  const int32_t id = int32_t(intptr_t(p1));
  EDASSERTMSG(id >= 0, "CtlPage: negative page id");
  return id;
}

uint32_t Command(const FrMsgRec* msg, CPage* p, uintptr_t p1, uintptr_t p2) {
  const FrId control = msg->frameId;
  switch (msg->message) {
    case kMsgAddPage:
      Add(control, p, reinterpret_cast<const CtlPageAddRec*>(p1), p2);
      break;
    case kMsgDisableTab:
    case kMsgEnableTab:
      if (FrId tab = TabOf(control, PageIdArg(p1))) FrEnable(tab, msg->message == kMsgEnableTab);
      break;
    case kMsgCurrent:
      *ResultWord(p2) = uint32_t(p->current);
      break;
    case kMsgGetPage: {
      const int32_t id = PageIdArg(p1);
      *ResultWord(p2) = PageOf(control, id);
      break;
    }
    case kMsgTabToPage: {
      const int32_t tabId = int32_t(intptr_t(p1));
      EDASSERTMSG(tabId < 0, "CtlPage: a page id where a tab child id belongs");
      *ResultWord(p2) = uint32_t(~tabId);
      break;
    }
    case kMsgIsTabEnabled: {
      const int32_t id = PageIdArg(p1);
      uint32_t* word = ResultWord(p2);
      const FrId tab = TabOf(control, id);
      EDASSERTMSG(tab, "CtlPage: no tab for the page");
      *word = FrIsEnabled(tab) ? 1 : 0;
      break;
    }
    case kMsgShowPage:
      CtlPageSelect(p, PageIdArg(p1), false);
      break;
    case kMsgLook:
      *reinterpret_cast<CtlPageLook*>(p2) = kDefaultLook;
      return 0;  // the look ends here
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

}  // namespace

uint32_t CtlPageProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, CtlDefTabStopProc);
      return 0;
    case FR_MSG_CLASS_FIRST_USE:
    case FR_MSG_CLASS_LAST_GONE:
      return 0;
    case FR_MSG_ATTACH:
      CTL_OBJECT_NEW(CPage, msg, true, CPage{msg->frameId, -1});
      return 0;
    case FR_MSG_DETACH:
      CtlObjectDelete<CPage>(msg);
      return 0;
    default:
      break;
  }
  CPage* p = CtlPageObjectOf(msg);
  if (msg->message >= FR_MSG_FIRST_CONTROL) return Command(msg, p, p1, p2);
  switch (msg->message) {
    case FR_MSG_CHILD_NOTIFY:
      ChildNotified(p, reinterpret_cast<const FrNotifyRec*>(p1));
      if (!FrExists(msg->frameId)) return 0;
      break;
    case FR_MSG_SIZE_CHANGED: {
      const auto* size = reinterpret_cast<const float*>(p1);
      CtlPageLayout(msg->frameId, size[0], size[1]);
      break;
    }
    case FR_MSG_PREFERRED_SIZE:
      CtlPageMeasure(msg->frameId, p, reinterpret_cast<const FrPreferredSizeRec*>(p1));
      break;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

// ---- Callers' functions ---------------------------------------------------------

FrId CtlPageAddPage(FrId control, const wchar* tabDatum, const CtlPageSpec& page) {
  const CtlPageAddRec rec = {tabDatum, page.style, page.pageId, page.proc, page.datum};
  FrId added = 0;
  FrSendMsg(control, kMsgAddPage, reinterpret_cast<uintptr_t>(&rec), reinterpret_cast<uintptr_t>(&added));
  return added;
}

FrId CtlPageGetPage(FrId control, int32_t pageId) {
  FrId page = 0;
  FrSendMsg(control, kMsgGetPage, uintptr_t(intptr_t(pageId)), reinterpret_cast<uintptr_t>(&page));
  return page;
}

int32_t CtlPageTabToPage(FrId control, int32_t tabChildId) {
  uint32_t page = 0;
  FrSendMsg(control, kMsgTabToPage, uintptr_t(intptr_t(tabChildId)), reinterpret_cast<uintptr_t>(&page));
  return int32_t(page);
}

int CtlPageIsTabEnabled(FrId control, int32_t pageId) {
  uint32_t enabled = 0;
  FrSendMsg(control, kMsgIsTabEnabled, uintptr_t(intptr_t(pageId)), reinterpret_cast<uintptr_t>(&enabled));
  return enabled ? 1 : 0;
}
