// The vendor window: a dialog frame whose only child is the page control.
// Each dialog notice adds one tab with the page of its kind, in the order
// the server sends them; the window closes when a page asks it to.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Common/GmWinSharedApi.h"
#include "Game/Windows/Vendor/VnApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

namespace {

constexpr uint32_t kVnFrameMinWidth = 420, kVnFrameMinHeight = 460;
constexpr uint32_t kVnFrameNotifyTab = 6, kVnFrameNotifyPage = 7, kVnFrameNotifyClose = 6;

// Pages not built yet show an empty frame under their tab, as kind 7 does.
const VnPageRow kVnPageRows[VN_PAGE_KINDS] = {
    {VnAcctNameSetProc, 58765},  // 0 account name entry
    {VnBuyProc, 964},           // 1 merchant buy
    {VnCollectProc, 968},       // 2 collector
    {VnCraftProc, 972},         // 3 crafter
    {VnCustomizeProc, 977},     // 4 customize
    {VnGuildAddServiceProc, 980},  // 5 guild services
    {VnGuildAdjustFactionProc, 1008},  // 6 guild faction
    {VnPageEmptyProc, 100298},  // 7 unassigned: no page, no title
    {VnGuildRegisterProc, 1023},  // 8 guild register
    {VnGuildTabardProc, 1036},  // 9 guild tabard
    {VnLearnSkillProc, 1038},   // 10 skill learning
    {VnSellProc, 1045},         // 11 merchant sell
    {VnTradeBuyProc, 1049},     // 12 trader buy
    {VnTradeSellProc, 1056},    // 13 trader sell
    {VnUnlockHeroProc, 36206},  // 14 hero unlock
    {VnUnlockItemProc, 1071},   // 15 item unlock
    {VnUnlockSkillProc, 1077},  // 16 skill unlock
};

class VnFrame : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    FrCreate(frameId, VN_FRAME_PAGES_STYLE, VN_FRAME_CHILD_PAGES, UiCtlPagesProc, 0, u"Pages");
    // Room for a page even before the pages have said what they need.
    FrSetMinSize(frameId, kVnFrameMinWidth, kVnFrameMinHeight);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    EDASSERTMSG(n->childId == VN_FRAME_CHILD_PAGES, "VnFrame: a notification from a child other than the pages");
    if (n->code == kVnFrameNotifyTab) {
      // Every page hears of the switch, the one now shown included.
      const int32_t count = pageCount_;
      for (int32_t id = 0; id < count; ++id)
        if (const FrId page = CtlPageGetPage(Pages(), id)) FrSendMsg(page, VN_PAGE_MSG_TAB_SWITCH, 0, 0);
    } else if (n->code == kVnFrameNotifyPage) {
      const auto* forwarded = reinterpret_cast<const CtlPageNotifyRec*>(n->p1);
      if (forwarded && forwarded->code == kVnFrameNotifyClose) FrDestroy(frameId);
    }
  }

  // The page control fills the window.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    const FrId pages = Pages();
    if (!size || !pages) return;
    FrRect room{0, 0, size[0], size[1]};
    FrPlaceInRect(pages, FR_PLACE_FILL_X | FR_PLACE_FILL_Y, &room, nullptr);
  }

  void OnPreferredSize(uintptr_t p) override { CtlSizeFromChild0(frameId, reinterpret_cast<const FrPreferredSizeRec*>(p)); }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message == VN_FRAME_MSG_ADD_PAGE) AddPage(reinterpret_cast<const VnPageRecord*>(p));
    return 0;
  }

 private:
  FrId Pages() const { return FrGetChild(frameId, VN_FRAME_CHILD_PAGES); }

  void AddPage(const VnPageRecord* rec) {
    if (!rec) {
      LOG_AT(2, "VnFrameAddPage: no record");
      return;
    }
    if (rec->kind >= VN_PAGE_KINDS) {
      LOG_AT(2, "VnFrameAddPage (%u): no page", rec->kind);
      return;
    }
    const FrId pages = Pages();
    if (!pages) return;
    const VnPageRow& row = kVnPageRows[rec->kind];
    CtlPageAddPage(pages, TextFromId(row.titleText),
                   CtlPageSpec{0, pageCount_, row.proc, reinterpret_cast<uintptr_t>(rec)});
    ++pageCount_;
    FrRefreshPlacement(frameId);
  }

  int32_t pageCount_ = 0;
};

}  // namespace

const VnPageRow& VnPageRowOf(uint32_t kind) {
  EDASSERTMSG(kind < VN_PAGE_KINDS, "VnPageRowOf: a page kind above 16");
  return kVnPageRows[kind < VN_PAGE_KINDS ? kind : VN_PAGE_UNASSIGNED];
}

uint32_t VnPageEmptyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return FrCallNextProc(msg, p1, p2); }

uint32_t VnFrameProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<VnFrame>(msg, p1, p2);
}

uint32_t VnErrorTextId(uint32_t kind, uint32_t code) {
  static constexpr uint32_t kVnErrorTexts[] = {1084,  58771, 0,    1083, 1084, 1085, 1086, 1088, 1089, 1087,
                                               1055,  1064,  1035, 1084, 1034, 1091, 1084, 1090, 1092, 1093};
  constexpr uint32_t kVnErrorRefused = 2, kVnErrorOther = 1084;
  if (code == kVnErrorRefused) return kind == VN_PAGE_ACCT_NAME ? 58770 : kind == VN_PAGE_GUILD_REGISTER ? 1033 : kVnErrorOther;
  return code < sizeof kVnErrorTexts / sizeof kVnErrorTexts[0] ? kVnErrorTexts[code] : kVnErrorOther;
}

uint32_t VnBagPrefIdOwn(uint32_t bag) {
  static constexpr uint32_t kVnBagPrefs[5] = {61, 62, 63, 64, 79};
  return bag < 5 ? kVnBagPrefs[bag] : VN_BAG_PREF_NONE;
}
