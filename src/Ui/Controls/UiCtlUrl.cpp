// The web-link button: a text button captioned with one of the fixed web
// links, which it opens when clicked. Its handler's user-data slot holds the
// link index.
#include "Base/rtl/AssertApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiGameWindowApi.h"

namespace {

// Several entries can share a caption and still open different pages, as indexes 0 and 5 do.
struct UiCtlUrlLink {
  uint32_t urlId;    // the page for UiOpenUrl
  uint32_t caption;  // text id
};

// The position in this table is the link index that callers pass, so reordering entries changes
// what existing buttons open. Index 11, for example, is page 4 with caption 12.
constexpr UiCtlUrlLink kUiCtlUrlLinks[UI_CTL_URL_LINKS] = {
    {26, 40153}, {27, 13},    {28, 14},    {29, 16},    {30, 15},    {31, 40153}, {32, 13},
    {33, 89069}, {34, 16},    {35, 15},    {36, 15},    {4, 12},     {8, 31412},  {17, 59044},
    {40, 87515}, {41, 87516}, {42, 87517}, {43, 87518}, {44, 87519}, {45, 87520}, {46, 87521},
    {47, 87522}, {48, 87523}, {49, 87524}, {50, 87524}, {51, 87523},
};

// After the assertion, an index past the end falls back to entry 0, so 26 gives page 26 with
// caption 40153.
const UiCtlUrlLink& UiCtlUrlLinkAt(uintptr_t index) {
  EDASSERTMSG(index < UI_CTL_URL_LINKS, "UiCtlUrl.cpp: a link index above 25");
  return kUiCtlUrlLinks[index < UI_CTL_URL_LINKS ? index : 0];
}

}  // namespace

uint32_t UiCtlUrlProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY: {
      // The index comes from the query itself, not from the handler's slot, which is filled at
      // attach. The caption goes to the base class as its user data.
      const auto* query = reinterpret_cast<const FrClassQueryRec*>(p1);
      *query->baseProc = CtlTextBtnProc;
      *query->baseUserData = reinterpret_cast<uintptr_t>(TextFromId(UiCtlUrlLinkAt(query->userData).caption));
      return 0;
    }
    case FR_MSG_ATTACH:
      *msg->userData = CtlCreationDatum(p1);
      return 0;
    case FR_MSG_DETACH:
      *msg->userData = 0;
      return 0;
    // The page is looked up at the click, so it follows the last link set.
    case FR_MSG_OWN_NOTIFY:
      if (reinterpret_cast<const FrNotifyRec*>(p1)->code == CTL_NOTIFY_TEXTBTN_CLICKED)
        UiOpenUrl(UiCtlUrlLinkAt(*msg->userData).urlId);
      break;
    case UI_CTL_URL_MSG_SET_LINK:
      CtlTextBtnSetText(msg->frameId, TextFromId(UiCtlUrlLinkAt(p1).caption));
      *msg->userData = p1;
      return 0;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}
