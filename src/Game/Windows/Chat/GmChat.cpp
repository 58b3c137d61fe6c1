// The HUD's chat window: its children, display modes, tabs, filter bar,
// edit hooks and the requests other windows send it.
#include "Base/rtl/AssertApi.h"
#include "Client/Chat/CommCliApi.h"
#include "Client/Chat/CtApi.h"
#include "Client/Chat/CtChatEditApi.h"
#include "Client/Chat/CtChatLogApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Chat/GmChatInternal.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiGameWindowApi.h"

#include <algorithm>

namespace {

// One row per tab in the page's order.
struct GmChatTabRow {
  // The tab id, not the row's position, identifies a tab: the second row is tab 2 and the fifth is
  // tab 1. The channel picks the colour row in kGmChatColours, and altText replaces text while
  // mission flag 4 is set.
  uint32_t tab, channel;
  wchar prefix;
  uint32_t key, flags, text, altText;
};
// A tab with the first flag is unusable while mission flag 4 is set; one with the second is
// unusable while the window's inGuild is zero.
constexpr uint32_t kGmChatTabFlagMission = 1, kGmChatTabFlagGuild = 2;
// GmChatBuildTabs adds the pages in this row order, so moving a row moves its tab on screen.
// Preferences and messages carry the tab id and do not depend on the order.
constexpr GmChatTabRow kGmChatTabs[] = {
    {0, 3, u'!', 49, 1, 722, 722},   {2, 9, u'@', 50, 2, 723, 723}, {3, 11, u'#', 51, 0, 725, 724},
    {4, 12, u'$', 52, 1, 726, 726},  {1, 0, u'%', 53, 2, 16194, 16194}, {5, 14, u'"', 3, 0, 727, 727},
};
// Gives null for an id outside the table, such as 6, so a caller that takes an id from elsewhere
// has to test the result.
const GmChatTabRow* GmChatRowOfTab(uint32_t tab) {
  for (const GmChatTabRow& row : kGmChatTabs)
    if (row.tab == tab) return &row;
  return nullptr;
}

// The filter bar's buttons: channel and text ids (plain, mission flag 4).
struct GmChatFilterRow {
  uint32_t channel, text, altText;
};
// A row's index is also the child id of its check box. GmChatFilterProc creates buttons 0 to 5
// from these rows and uses the notifying child's id as the index, so the row count and its loops
// must change together.
constexpr GmChatFilterRow kGmChatFilters[] = {{3, 718, 718}, {9, 717, 717},     {11, 720, 719},
                                              {12, 721, 721}, {0, 27504, 27504}, {6, 716, 716}};

// Indexed by channel 0 to 15, then 0 for the main colour and 1 for the alternate. The bytes are
// red, green, blue and alpha, the order in which GmChatEditHookProc packs them. An entry of four
// zero bytes would be taken there as no colour given.
constexpr uint8_t kGmChatColours[16][2][4] = {
    {{255, 192, 96, 255}, {224, 224, 224, 255}},  {{96, 160, 255, 255}, {224, 224, 224, 255}},
    {{192, 208, 255, 255}, {192, 208, 255, 255}}, {{255, 255, 128, 255}, {255, 255, 255, 255}},
    {{204, 204, 204, 255}, {176, 176, 176, 255}}, {{80, 255, 223, 255}, {80, 255, 223, 255}},
    {{255, 255, 255, 255}, {255, 255, 255, 255}}, {{204, 204, 204, 255}, {204, 204, 204, 255}},
    {{204, 204, 204, 255}, {80, 255, 223, 255}},  {{0, 255, 96, 255}, {224, 224, 224, 255}},
    {{128, 255, 128, 255}, {128, 255, 128, 255}}, {{128, 192, 255, 255}, {224, 224, 224, 255}},
    {{255, 192, 196, 255}, {255, 196, 192, 255}}, {{255, 144, 32, 255}, {255, 144, 32, 255}},
    {{128, 192, 255, 255}, {224, 224, 224, 255}}, {{204, 204, 204, 255}, {204, 204, 204, 255}},
};

constexpr uint32_t kGmChatStyleTabs = 0x20000;
constexpr uint32_t kGmChatStyleState = 0x10000, kGmChatStyleMessage = 0x2020000, kGmChatStyleName = 0x492e000;
constexpr uint32_t kGmChatNameLimit = 20, kGmChatNameHint = 730;
constexpr uint32_t kGmChatHintPendingText = 728, kGmChatHintWhisper = 729;
constexpr uint32_t kGmChatBtnMode = 81, kGmChatPageMode = 79, kGmChatLogFlag = 70;
constexpr uint32_t kGmChatPageAdd = 70, kGmChatPageDisable = 71, kGmChatPageCurrent = 73, kGmChatPageSelect = 77;
constexpr uint32_t kGmChatActionCommand = 192;
constexpr uint32_t kGmChatLinkRoom = 120, kGmChatLinkRefused = 63457, kGmChatNoticeChannel = 7;
constexpr uint32_t kGmChatPrefMode = 1;
constexpr uint32_t kGmChatFilterPlace = 0x94, kGmChatFilterSizeKind = 9;
constexpr float kGmChatFilterRow = 20;
constexpr float kGmChatWarningWidth = 400, kGmChatWarningLine = 20;

// Notification codes of the children.
constexpr uint32_t kGmChatNotifyClicked = 6, kGmChatNotifyChanged = 6, kGmChatNotifyColour = 12,
                   kGmChatNotifyKey = 13, kGmChatNotifyChecked = 7, kGmChatNotifyUnchecked = 8;

// Messages of the window.
enum : uint32_t {
  kGmChatMsgCollapse = 70,
  kGmChatMsgFocus = 71,
  kGmChatMsgIsCollapsed = 72,
  kGmChatMsgOpen = 73,
  kGmChatMsgOpenTyping = 74,
  kGmChatMsgWhisper = 75,
  kGmChatMsgObject = 99,  // the object into the pointer parameter 2 points at
};

// The frame's user data slot holds the object's address. The result is null when there is no slot
// or when it holds zero, as it does after FR_MSG_DETACH.
GmChatWindow* GmChatObject(const FrMsgRec* msg) {
  return msg->userData ? reinterpret_cast<GmChatWindow*>(*msg->userData) : nullptr;
}

uint32_t GmChatMissionFlag4() { return MsCliTestMissionFlag4() ? 1 : 0; }

// Mission flag 4 rules out tabs 0 and 4, and being outside a guild rules out tabs 1 and 2. Tabs 3
// and 5 carry no flag and stay usable, which is what lets GmChatFirstEnabledTab find a result.
bool GmChatTabUsable(const GmChatWindow* w, const GmChatTabRow& row) {
  if ((row.flags & kGmChatTabFlagMission) && GmChatMissionFlag4()) return false;
  if ((row.flags & kGmChatTabFlagGuild) && !w->inGuild) return false;
  return true;
}

// An empty selection at the text's length puts the caret after the last character, so typing
// continues the text: after "/" it stands at 1.
void GmChatFocusEdit(FrId edit) {
  if (!edit) return;
  FrSetFocus(edit);
  const uint32_t length = CtlEditGetTextLength(edit);
  CtlEditSetSelection(edit, length, length);
}

// The callback hands back a saved text and whether its edit had the focus. With nothing saved the
// edit is left untouched, focus included.
void GmChatRestore(FrId edit, void (*restore)(StrCharArrayW*, int*)) {
  StrCharArrayW text;
  int focus = 0;
  restore(&text, &focus);
  std::u16string saved(text.Data() ? text.Data() : u"", text.Count());
  // Cuts at the first terminator, because the array's count may take in the closing zero and the
  // text would then not test as empty.
  saved.resize(std::char_traits<char16_t>::length(saved.c_str()));
  if (saved.empty()) return;
  GmChatSetEditText(edit, saved);
  if (focus) GmChatFocusEdit(edit);
}

// The list is a local array, so the address sent to the edit is good only for the duration of the
// send.
void GmChatGiveNames(GmChatWindow* w) {
  StrCharArrayW names;
  CtChatEditNameList(&names);
  if (const FrId edit = GmChatChild(w, GM_CHAT_CHILD_NAME))
    FrSendMsg(edit, CTL_EDITAUTO_MSG_CANDIDATES, reinterpret_cast<uintptr_t>(&names), 0);
}

// Builds the window in a fixed order: the children first, then their restored texts, the tabs, and
// last the mode, which depends on them. GmChatSetMode needs modeHandler to be set, and the choice
// of tab reads the restored name.
void GmChatCreate(GmChatWindow* w) {
  const FrId frame = w->frame;
  FrCreate(frame, kGmChatStyleState, GM_CHAT_CHILD_STATE, GmChatBtnProc, 0, u"BtnStateSwitch");
  const FrId message = FrCreate(frame, kGmChatStyleMessage, GM_CHAT_CHILD_MESSAGE, UiEditBoxProc, 0, u"EditMessage");
  FrAddHandler(message, GmChatEditHookProc, 0);
  const FrId name = FrCreate(frame, kGmChatStyleName, GM_CHAT_CHILD_NAME, UiEditAutoCompleteProc, 0, u"EditName");
  FrAddHandler(name, GmChatEditHookProc, 0);
  FrSendMsg(name, kGmChatEditLimit, kGmChatNameLimit, 0);
  FrSendMsg(name, kGmChatEditHint, reinterpret_cast<uintptr_t>(TextFromId(kGmChatNameHint)), 0);
  FrCreate(frame, 0, GM_CHAT_CHILD_FILTERS, GmChatFilterProc, 0, u"Filters");
  const FrId log = FrCreate(frame, 0, GM_CHAT_CHILD_LOG, GmChatLogProc, 0, u"Log");
  FrSetLayer(log, -1);
  // The log stays hidden until the first GmChatSetMode that makes a change shows it.
  FrShow(log, 0);
  FrApplyForm(frame, u"GmChat");

  GmChatRestore(message, CtChatEditRestoreMessage);
  GmChatRestore(name, CtChatEditRestoreName);
  // When no unsent name was restored, the last whispered name fills the edit, which also lets a
  // saved whisper tab be kept below.
  if (GmChatEditText(name).empty())
    if (const wchar* last = CtChatEditLastWhisperName(); last && *last) GmChatSetEditText(name, last);

  GmChatBuildTabs(w);
  FrAddHandler(frame, UiWindowBackgroundProc, 4);
  // Reserves a handler entry with no procedure yet. GmChatSetMode puts the procedure for the
  // current mode into this entry, so it has to exist before the first mode is set.
  w->modeHandler = FrAddHandler(frame, nullptr, 0);

  uint32_t mode = GmChatSavedMode();
  uint32_t tab = PrGetValue(kGmChatPrefTab);
  // A whisper tab without a name gives way to tab 0. The next step moves on again if tab 0 is
  // unusable, so with mission flag 4 set and no guild the result is tab 3.
  if (tab == GM_CHAT_TAB_WHISPER && GmChatEditText(name).empty()) tab = 0;
  tab = GmChatFirstEnabledTab(w, tab);
  // The collapsed mode hides the message edit, and the pending hint is shown in that edit, so the
  // window starts in typing mode instead.
  if (mode == GM_CHAT_MODE_COLLAPSED && GmChatHintPending()) mode = GM_CHAT_MODE_TYPING;
  GmChatSetMode(w, mode, tab);
  UiSetChatPresent(1);

  GmChatGiveNames(w);
  for (uint32_t t = 6; t-- > 0;) FrAddHotkey(frame, GmChatTabKey(t), FR_HOTKEY_SHIFT);
  FrAddHotkey(frame, kGmChatActionCommand, FR_HOTKEY_ANY_MODS);
  // GmChatProcOwn has a case for each number listened to here; a new one needs both.
  for (uint32_t number : {GameEvtChatNames::kNumber, GameEvtGuildJoined::kNumber, GameEvtGuildLeft::kNumber, PR_MSG_BOOL_CHANGED, GameEvtGmChatLink::kNumber})
    FrListen(frame, number);
}

// Sorts the children's notifications by child id first, because the same code means different
// things from different children: 6 is a click from the state button, a changed text from an edit
// and a chosen tab from the page.
void GmChatNotify(GmChatWindow* w, const FrNotifyRec* n) {
  switch (n->childId) {
    case GM_CHAT_CHILD_STATE:
      if (n->code != kGmChatNotifyClicked) return;
      EDASSERTMSG(w->mode <= GM_CHAT_MODE_TYPING, "GmChat: the state button clicked without a mode");
      // Collapsed turns to open, while both open and typing turn to collapsed. The tab is kept.
      GmChatSetMode(w, w->mode == GM_CHAT_MODE_COLLAPSED ? GM_CHAT_MODE_OPEN : GM_CHAT_MODE_COLLAPSED, w->tab);
      return;
    case GM_CHAT_CHILD_MESSAGE:
    case GM_CHAT_CHILD_NAME: {
      const FrId edit = GmChatChild(w, n->childId);
      const bool isMessage = n->childId == GM_CHAT_CHILD_MESSAGE;
      if (n->code == FR_NOTIFY_DESTROYING) {
        // The text is read while the edit still exists and is saved with its focus state, which
        // GmChatRestore picks up when the window is next created.
        const std::u16string text = GmChatEditText(edit);
        (isMessage ? CtChatEditSaveMessage : CtChatEditSaveName)(text.c_str(), FrHasFocus(edit) ? 1 : 0);
      } else if (n->code == kGmChatNotifyChanged) {
        // In a whisper the name takes up part of the line, so a longer or shorter name changes how
        // much message fits.
        if (!isMessage) GmChatSetMessageLimit(w, w->tab);
        GmChatCheckText(w, w->tab);
      } else if (n->code == kGmChatNotifyColour && isMessage) {
        // The parameter is the four-byte buffer of GmChatEditHookProc's draw step, filled in
        // place. The name edit's request is left unanswered, so its buffer stays zero and it draws
        // in its own colour.
        GmChatInputColor(w, reinterpret_cast<uint8_t*>(n->p1));
      } else if (n->code == kGmChatNotifyKey) {
        const auto* key = reinterpret_cast<const FrKeyMsgRec*>(n->p1);
        if (isMessage)
          GmChatMessageKey(w, edit, key);
        else
          GmChatNameKey(w, edit, key);
      }
      return;
    }
    case GM_CHAT_CHILD_LOG:
      if (n->code == kGmChatNotifyChanged) GmChatWhisper(w, reinterpret_cast<const wchar*>(n->p1));
      return;
    case GM_CHAT_CHILD_TABS: {
      if (n->code != kGmChatNotifyChanged) return;
      const uint32_t tab = uint32_t(n->p1);
      EDASSERTMSG(tab <= GM_CHAT_TAB_WHISPER, "GmChat: the tab page named no tab");
      // The mode is kept, so choosing a tab neither opens nor collapses the window. Setting it
      // first shows or hides the name edit before the focus is given.
      GmChatSetMode(w, w->mode, tab);
      const FrId name = GmChatChild(w, GM_CHAT_CHILD_NAME);
      if (tab == GM_CHAT_TAB_WHISPER && GmChatEditText(name).empty())
        FrSetFocus(name);
      else
        FrSetFocus(GmChatChild(w, GM_CHAT_CHILD_MESSAGE));
      return;
    }
    default:
      return;
  }
}

// Without a form for the mode (content that has none), the children are
// placed here: state button and tabs along the top, the edits along the
// bottom, the filter bar above them and the log between.
void GmChatPlaceChildren(GmChatWindow* w, float width, float height) {
  // Heights count from the bottom edge. At 300 by 200 with name and filters visible, the top row
  // starts at 178, the name is 100 wide, the message starts at 102 and is 198 wide, the filters
  // sit at 24, and the log runs from 48 for 128.
  constexpr float kRow = 22, kGap = 2, kButton = 22, kName = 120;
  auto place = [w](int32_t id, float x, float y, float cx, float cy) {
    // Sizes are held to at least 1, since a very small window would make the differences below
    // zero or negative.
    if (const FrId child = GmChatChild(w, id)) FrSetRect(child, Vec2{x, y}, Vec2{std::max(cx, 1.0f), std::max(cy, 1.0f)});
  };
  const float top = height - kRow;
  place(GM_CHAT_CHILD_STATE, 0, top, kButton, kRow);
  place(GM_CHAT_CHILD_TABS, kButton + kGap, top, width - kButton - kGap, kRow);
  const FrId name = GmChatChild(w, GM_CHAT_CHILD_NAME);
  // A hidden name edit counts as zero wide, so the message edit starts at the left edge and takes
  // the whole row.
  const float nameWidth = name && FrIsVisible(name) ? std::min(kName, width / 3) : 0;
  place(GM_CHAT_CHILD_NAME, 0, 0, nameWidth, kRow);
  place(GM_CHAT_CHILD_MESSAGE, nameWidth ? nameWidth + kGap : 0, 0, width - (nameWidth ? nameWidth + kGap : 0), kRow);
  const FrId filters = GmChatChild(w, GM_CHAT_CHILD_FILTERS);
  float bottom = kRow + kGap;
  if (filters && FrIsVisible(filters)) {
    place(GM_CHAT_CHILD_FILTERS, 0, bottom, width, kRow);
    bottom += kRow + kGap;
  }
  place(GM_CHAT_CHILD_LOG, 0, bottom, width, top - kGap - bottom);
}

// The warning label beside its edit on the side with more room: from the
// edit's left edge when the edit is left of the screen's centre, else ending
// at its right edge; above it when low on the screen, else below.
void GmChatPlaceWarning(FrId edit) {
  const FrId label = FrGetChild(edit, GM_CHAT_CHILD_WARNING);
  if (!label) return;
  const FrRect r = FrGetClipRect(edit);
  const Vec2 screen = FrGetScreenSize();
  // Until its text is decoded the label measures nothing: it takes a line's
  // plate then.
  Vec2 size = FrGetPreferredSize(label, Vec2{kGmChatWarningWidth, 0});
  if (size.x < 1 || size.y < 1) size = Vec2{kGmChatWarningWidth / 2, kGmChatWarningLine};
  // The label is the edit's child, so its place is relative to the edit. On a 1000 by 800 screen,
  // an edit from 700 to 900 across and 20 to 42 up with a 300 by 20 label gives x = 200 - 300 =
  // -100 and y = 22, just above the edit.
  const float x = (r.x0 + r.x1) / 2 < screen.x / 2 ? 0 : (r.x1 - r.x0) - size.x;
  const float y = (r.y0 + r.y1) / 2 < screen.y / 2 ? (r.y1 - r.y0) : -size.y;
  FrSetRect(label, Vec2{x, y}, size);
}

// Replaces the collapsed mode alone. An open window stays open with its filter bar when a tab is
// picked, while a collapsed one gets the mode passed in.
uint32_t GmChatCollapsedOr(const GmChatWindow* w, uint32_t open) {
  return w->mode == GM_CHAT_MODE_COLLAPSED ? open : w->mode;
}

// Runs during static initialisation and hands the window's procedure to the table through which
// other code reaches it. The remaining entries of the record stay zero.
const bool s_gmChatFilled = [] {
  GmWindowsTable filled{};
  filled.GmChatProc = GmChatProcOwn;
  GmWindowsFill(filled);
  return true;
}();

}  // namespace

// Gives 0 for a missing window, frame or child, and callers test for that before sending.
FrId GmChatChild(const GmChatWindow* w, int32_t id) { return w && w->frame ? FrGetChild(w->frame, id) : 0; }

// Reserves one unit more than the length for the terminator, then cuts the string at it. A missing
// edit reads as empty text, so callers treat it like an empty one.
std::u16string GmChatEditText(FrId edit) {
  if (!edit) return {};
  const uint32_t length = CtlEditGetTextLength(edit);
  std::u16string text(length + 1, u'\0');
  CtlEditGetText(edit, length + 1, text.data());
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  return text;
}

void GmChatSetEditText(FrId edit, const std::u16string& text) {
  if (edit) CtlEditSetText(edit, text.c_str());
}

// An unknown tab gives 15, the last row of the colour table, so the result is a valid colour
// index.
uint32_t GmChatTabChannel(uint32_t tab) {
  const GmChatTabRow* row = GmChatRowOfTab(tab);
  return row ? row->channel : 15;
}
wchar GmChatChannelPrefix(uint32_t channel) {
  for (const GmChatTabRow& row : kGmChatTabs)
    if (row.channel == channel) return row.prefix;
  return 0;
}
uint32_t GmChatTabKey(uint32_t tab) {
  const GmChatTabRow* row = GmChatRowOfTab(tab);
  return row ? row->key : 117;
}
// The reverse of GmChatTabKey: key 49 gives tab 0 and key 53 gives tab 1. GM_CHAT_TAB_NONE tells
// the key handler that the key belongs to no tab.
uint32_t GmChatKeyTab(uint32_t key) {
  for (const GmChatTabRow& row : kGmChatTabs)
    if (row.key == key) return row.tab;
  return GM_CHAT_TAB_NONE;
}

// Writes four bytes to the caller's buffer and returns it. A channel above 15 takes the last row,
// so channel 20 gives 204, 204, 204, 255.
uint8_t* GmChatChannelColor(uint32_t channel, uint8_t out[4]) {
  std::copy_n(kGmChatColours[std::min(channel, 15u)][0], 4, out);
  return out;
}
uint8_t* GmChatChannelAltColor(uint32_t channel, uint8_t out[4]) {
  std::copy_n(kGmChatColours[std::min(channel, 15u)][1], 4, out);
  return out;
}
float GmChatLanguageLineGap(uint32_t language) {
  return language == 1 || (language >= 6 && language <= 8) ? 6.0f : 2.0f;
}

// Asks the frame for its object by message. The pointer starts as null and stays so if the frame
// does not answer.
GmChatWindow* GmChatWindowOf(FrId frame) {
  if (!frame) return nullptr;
  GmChatWindow* w = nullptr;
  FrSendMsg(frame, kGmChatMsgObject, 0, reinterpret_cast<uintptr_t>(&w));
  return w;
}

// A stored value outside the known modes counts as collapsed, so GmChatSetMode's range check holds
// for whatever the preference contains.
uint32_t GmChatSavedMode() {
  const uint32_t mode = PrGetValue(kGmChatPrefMode);
  return mode < GM_CHAT_MODE_NONE ? mode : GM_CHAT_MODE_COLLAPSED;
}

// The one place that changes mode and tab. It first works out what the pair needs, then applies it
// to the children, the form and the handler, and stores the pair last, because the comparisons
// near the end need the old values.
void GmChatSetMode(GmChatWindow* w, uint32_t mode, uint32_t tab) {
  // An unchanged pair does nothing at all, so code that replaces a child has to bring the new one
  // up to date itself, as GmChatBuildTabs does.
  if (mode == w->mode && tab == w->tab) return;
  EDASSERTMSG(mode <= GM_CHAT_MODE_TYPING, "GmChat: no such mode");
  const bool input = mode != GM_CHAT_MODE_COLLAPSED;
  const bool filters = mode == GM_CHAT_MODE_OPEN;
  const FrProc handler = mode == GM_CHAT_MODE_OPEN ? GmChatPassThroughProc : GmChatTransparentProc;
  const uint32_t logFlag = mode == GM_CHAT_MODE_OPEN ? 1 : 0;
  const wchar* form = u"";
  uint32_t hint = 0;
  bool nameShown = false;
  if (input) {
    EDASSERTMSG(tab <= GM_CHAT_TAB_WHISPER, "GmChat: the input shown without a tab");
    if (tab == GM_CHAT_TAB_WHISPER) {
      form = u"GmChat-NameAndMessage";
      hint = kGmChatHintWhisper;
      nameShown = true;
    } else {
      form = u"GmChat-MessageOnly";
      hint = GmChatHintPending() ? kGmChatHintPendingText : 0;
    }
  }
  const FrId message = GmChatChild(w, GM_CHAT_CHILD_MESSAGE);
  const FrId page = GmChatChild(w, GM_CHAT_CHILD_TABS);
  if (const FrId bar = GmChatChild(w, GM_CHAT_CHILD_FILTERS)) FrShow(bar, filters);
  if (message) FrShow(message, input);
  if (const FrId name = GmChatChild(w, GM_CHAT_CHILD_NAME)) FrShow(name, nameShown);
  if (page) FrShow(page, input);
  if (const FrId log = GmChatChild(w, GM_CHAT_CHILD_LOG)) {
    FrShow(log, 1);
    FrSendMsg(log, kGmChatLogFlag, logFlag, 0);
  }
  // The collapsed mode has no form of its own: the window's form places the
  // children again, or the places the input forms left would stay.
  w->formPlaced = FrApplyForm(w->frame, *form ? form : u"GmChat") ? 1 : 0;
  // Swaps the procedure inside the entry made at creation, so handlers do not pile up with each
  // change of mode.
  FrSetHandler(w->frame, w->modeHandler, handler, 0);
  FrInvalidate(w->frame);
  FrRequestLayout(w->frame);
  if (const FrId button = GmChatChild(w, GM_CHAT_CHILD_STATE)) FrSendMsg(button, kGmChatBtnMode, mode, 0);
  if (page) FrSendMsg(page, kGmChatPageMode, mode, 0);
  if (message) {
    FrSendMsg(message, kGmChatEditHint, hint ? reinterpret_cast<uintptr_t>(TextFromId(hint)) : 0, 0);
    FrSendMsg(message, kGmChatEditRedraw, 0, 0);
  }
  // The new tab is passed along because w->tab still holds the old one here.
  GmChatSetMessageLimit(w, tab);
  GmChatCheckText(w, tab);
  if (tab != w->tab && page) FrSendMsg(page, kGmChatPageSelect, tab, 0);
  if (w->mode != GM_CHAT_MODE_NONE && mode != w->mode) PrSetValue(kGmChatPrefMode, mode);
  if (w->tab != GM_CHAT_TAB_NONE && tab != w->tab) PrSetValue(kGmChatPrefTab, tab);
  w->mode = mode;
  w->tab = tab;
}

// Throws the tab page away and builds it again, because the texts and the disabled tabs depend on
// mission flag 4 and the guild. The old page's tab and visibility are read before it is destroyed
// and carried over to the new one.
void GmChatBuildTabs(GmChatWindow* w) {
  int32_t remembered = GM_CHAT_TAB_NONE;
  int shown = 1;
  if (const FrId old = GmChatChild(w, GM_CHAT_CHILD_TABS)) {
    uint32_t current = GM_CHAT_TAB_NONE;
    FrSendMsg(old, kGmChatPageCurrent, 0, reinterpret_cast<uintptr_t>(&current));
    remembered = int32_t(current);
    shown = FrIsVisible(old);
    FrDestroy(old);
  }
  // The six tabs wrap into a second row rather than being narrowed: in a
  // row as wide as the chat their words would be cut to a letter or two.
  const FrId page = FrCreate(w->frame, kGmChatStyleTabs, GM_CHAT_CHILD_TABS, GmChatPageProc, 0, u"Tabs");
  FrSetLayer(page, -1);
  FrApplyForm(w->frame, u"GmChat");
  const bool flag4 = GmChatMissionFlag4() != 0;
  for (const GmChatTabRow& row : kGmChatTabs) {
    CtlPageAddRec add{TextFromId(flag4 ? row.altText : row.text), 0, int32_t(row.tab), nullptr, 0};
    FrSendMsg(page, kGmChatPageAdd, reinterpret_cast<uintptr_t>(&add), 0);
    if (!GmChatTabUsable(w, row)) FrSendMsg(page, kGmChatPageDisable, row.tab, 0);
  }
  // The old tab is selected again only if the new page has it enabled. After leaving the guild on
  // tab 2 this is skipped, and GmChatFirstEnabledTab below finds a replacement.
  if (remembered >= 0 && remembered < int32_t(GM_CHAT_TAB_NONE) && CtlPageGetPage(page, remembered) &&
      CtlPageIsTabEnabled(page, remembered))
    FrSendMsg(page, kGmChatPageSelect, uint32_t(remembered), 0);
  FrShow(page, shown);
  if (w->mode != GM_CHAT_MODE_NONE) {
    // The page was made anew: it must select the tab again even if unchanged.
    const uint32_t tab = GmChatFirstEnabledTab(w, w->tab);
    const uint32_t mode = w->mode;
    // With the tab unchanged GmChatSetMode returns at once, so the new page's visibility has to be
    // set here.
    if (tab == w->tab) FrShow(page, mode != GM_CHAT_MODE_COLLAPSED);
    GmChatSetMode(w, mode, tab);
  }
}

// Keeps the wanted tab if it is usable, else takes the lowest usable id, not the first in page
// order. Wanting tab 2 outside a guild gives 0, or 3 when mission flag 4 is set as well.
uint32_t GmChatFirstEnabledTab(GmChatWindow* w, uint32_t tab) {
  auto usable = [w](uint32_t t) {
    const GmChatTabRow* row = GmChatRowOfTab(t);
    return row && GmChatTabUsable(w, *row);
  };
  if (usable(tab)) return tab;
  for (uint32_t t = 0; t < GM_CHAT_TAB_NONE; ++t)
    if (usable(t)) return t;
  EDASSERTMSG(false, "GmChat: no tab is enabled");
  return 0;
}

// A whisper shares the line with the name and two more characters: a name of 10 takes 12 from
// GM_CHAT_LINE_ROOM. The limit does not fall below 1, even when the name uses up the room.
void GmChatSetMessageLimit(GmChatWindow* w, uint32_t tab) {
  const FrId message = GmChatChild(w, GM_CHAT_CHILD_MESSAGE);
  if (!message) return;
  uint32_t limit = GM_CHAT_LINE_ROOM - 1;
  if (tab == GM_CHAT_TAB_WHISPER) {
    const uint32_t used = uint32_t(GmChatEditText(GmChatChild(w, GM_CHAT_CHILD_NAME)).size()) + 2;
    limit = used < GM_CHAT_LINE_ROOM ? GM_CHAT_LINE_ROOM - used : 1;
  }
  FrSendMsg(message, kGmChatEditLimit, limit, 0);
}

// Whispering goes its own way because it needs a name as well. For the other tabs the message is
// emptied and focused, and an unusable tab changes nothing.
void GmChatSelectTab(GmChatWindow* w, uint32_t tab) {
  const GmChatTabRow* row = GmChatRowOfTab(tab);
  if (!row || !GmChatTabUsable(w, *row)) return;
  if (tab == GM_CHAT_TAB_WHISPER) {
    GmChatWhisper(w, nullptr);
    return;
  }
  GmChatSetMode(w, GmChatCollapsedOr(w, GM_CHAT_MODE_TYPING), tab);
  const FrId message = GmChatChild(w, GM_CHAT_CHILD_MESSAGE);
  GmChatSetEditText(message, u"");
  FrSetFocus(message);
}

// A given text supplies the name. Without one, the name already in the edit is kept, else the last
// whispered name is used. If there is none, the focus goes to the name edit rather than the
// message. The table must keep its whisper row, since the lookup is used unchecked.
void GmChatWhisper(GmChatWindow* w, const wchar* text) {
  if (!GmChatTabUsable(w, *GmChatRowOfTab(GM_CHAT_TAB_WHISPER))) return;
  GmChatSetMode(w, GmChatCollapsedOr(w, GM_CHAT_MODE_TYPING), GM_CHAT_TAB_WHISPER);
  const FrId message = GmChatChild(w, GM_CHAT_CHILD_MESSAGE);
  const FrId name = GmChatChild(w, GM_CHAT_CHILD_NAME);
  GmChatSetEditText(message, u"");
  if (text && *text) {
    wchar leading[64] = {};
    CtCopyLeadingWords(leading, text, 64);
    GmChatSetEditText(name, leading);
  } else if (GmChatEditText(name).empty()) {
    const wchar* last = CtChatEditLastWhisperName();
    if (last && *last) {
      GmChatSetEditText(name, last);
    } else {
      FrSetFocus(name);
      return;
    }
  }
  FrSetFocus(message);
}

// The caret must follow the slash, so this uses GmChatFocusEdit rather than plain focus. The slash
// also makes GmChatInputColor choose white.
void GmChatStartCommand(GmChatWindow* w) {
  GmChatSetMode(w, GmChatCollapsedOr(w, GM_CHAT_MODE_TYPING), w->tab);
  const FrId message = GmChatChild(w, GM_CHAT_CHILD_MESSAGE);
  GmChatSetEditText(message, u"/");
  GmChatFocusEdit(message);
}

// Typing mode is temporary and collapses when input ends; a window in open mode stays open and
// just loses the focus.
void GmChatEndInput(GmChatWindow* w) {
  FrSetFocus(0);
  if (w->mode == GM_CHAT_MODE_TYPING) GmChatSetMode(w, GM_CHAT_MODE_COLLAPSED, w->tab);
}

void GmChatInsertLink(GmChatWindow* w, const wchar* link) {
  if (!link) return;
  if (w->mode == GM_CHAT_MODE_COLLAPSED) GmChatSetMode(w, GM_CHAT_MODE_OPEN, w->tab);
  const FrId message = GmChatChild(w, GM_CHAT_CHILD_MESSAGE);
  std::u16string text = GmChatEditText(message);
  const size_t added = std::char_traits<char16_t>::length(link);
  // Text and link together may reach 120: 100 characters take a link of 20, while one of 21 is
  // refused with a notice and the text stays as it was.
  if (text.size() + added > kGmChatLinkRoom) {
    CommCliPostText(kGmChatNoticeChannel, TextFromId(kGmChatLinkRefused));
    return;
  }
  text += link;
  // The limit is widened first so that the longer text is not cut.
  FrSendMsg(message, kGmChatEditLimit, GM_CHAT_LINE_ROOM, 0);
  GmChatSetEditText(message, text);
  GmChatSetMessageLimit(w, w->tab);
  GmChatCheckText(w, w->tab);
}

// White marks a command or text for which checkFlags is set; otherwise the colour follows the tab.
// Tabs 0 and 5 use their channel's alternate colour and the others the main one.
void GmChatInputColor(GmChatWindow* w, uint8_t out[4]) {
  const std::u16string text = GmChatEditText(GmChatChild(w, GM_CHAT_CHILD_MESSAGE));
  if (w->checkFlags || (!text.empty() && text[0] == u'/')) {
    std::fill_n(out, 4, uint8_t(255));
    return;
  }
  switch (w->tab) {
    case 0: GmChatChannelAltColor(3, out); return;
    case 1: GmChatChannelColor(0, out); return;
    case 2: GmChatChannelColor(9, out); return;
    case 3: GmChatChannelColor(11, out); return;
    case 4: GmChatChannelColor(12, out); return;
    default: GmChatChannelAltColor(14, out); return;
  }
}

// The handler for the collapsed and typing modes. It ends painting here and answers hit tests with
// code 0 instead of passing them on; other messages go through.
uint32_t GmChatTransparentProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_PAINT_LAYERS:
      return 0;
    case FR_MSG_HIT_CLIENT:
    case FR_MSG_HIT_OUTER:
      if (const auto* hit = reinterpret_cast<const FrHitRec*>(p1); hit && hit->code) *hit->code = 0;
      return 0;
    default:
      return FrCallNextProc(msg, p1, p2);
  }
}

// The open mode's counterpart of GmChatTransparentProc. It gives the handler entry a procedure
// that changes nothing, so painting and hit tests reach the next handler.
uint32_t GmChatPassThroughProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return FrCallNextProc(msg, p1, p2); }

uint32_t GmChatFilterProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      const uint32_t result = FrCallNextProc(msg, p1, p2);
      const bool flag4 = GmChatMissionFlag4() != 0;
      for (int32_t i = 5; i >= 0; --i) {
        const GmChatFilterRow& row = kGmChatFilters[i];
        const FrId button = FrCreate(msg->frameId, CTL_BTN_STYLE_CHECKBOX, i, UiCtlBtnProc,
                                     reinterpret_cast<uintptr_t>(TextFromId(flag4 ? row.altText : row.text)), nullptr);
        // The preference says that a channel is hidden while the box says that it is shown, so the
        // value is turned round here and again when the box changes.
        FrSendMsg(button, 71, CtChatChannelHidden(row.channel) ? 0 : 1, 0);
      }
      return result;
    }
    case FR_MSG_CHILD_NOTIFY: {
      const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
      // The id is checked because it indexes kGmChatFilters; other children and codes are passed
      // on.
      if (n && n->childId >= 0 && n->childId < 6 &&
          (n->code == kGmChatNotifyChecked || n->code == kGmChatNotifyUnchecked)) {
        const uint32_t pref = CtChatChannelHiddenPref(kGmChatFilters[n->childId].channel);
        EDASSERTMSG(pref != 93, "GmChat: a filter of a channel without a preference");
        PrSetBool(pref, n->code == kGmChatNotifyChecked ? 0 : 1);
        return 0;
      }
      return FrCallNextProc(msg, p1, p2);
    }
    case FR_MSG_SIZE_CHANGED: {
      const auto* size = reinterpret_cast<const float*>(p1);
      const float w = size ? size[0] : 0, h = size ? size[1] : 0;
      // A bar two lines high holds the six buttons in two rows of three: a
      // sixth of the chat's width leaves a check box no room for its word.
      const int32_t rows = h >= 2 * kGmChatFilterRow ? 2 : 1, perRow = 6 / rows;
      for (int32_t row = 0; row < rows; ++row) {
        // Row 0 is the upper one, as heights count from the bottom. A bar of 300 by 40 puts
        // buttons 0 to 2 between 20 and 40 and buttons 3 to 5 between 0 and 20, each 100 by 20. At
        // height 20 all six share one row, 50 wide.
        FrRect rect{0, h - h / float(rows) * float(row + 1), w, h - h / float(rows) * float(row)};
        for (int32_t i = row * perRow; i < (row + 1) * perRow; ++i)
          if (const FrId button = FrGetChild(msg->frameId, i)) {
            FrSizeSpec spec{kGmChatFilterSizeKind, w / float(perRow), h / float(rows), 0, 0, 0, 0};
            FrPlaceInRect(button, kGmChatFilterPlace, &rect, &spec);
          }
      }
      return FrCallNextProc(msg, p1, p2);
    }
    default:
      return FrCallNextProc(msg, p1, p2);
  }
}

uint32_t GmChatEditHookProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId edit = msg->frameId;
  switch (msg->message) {
    case FR_MSG_KEY_DOWN:
      FrNotifyParent(edit, kGmChatNotifyKey, p1, 0);
      // The parent's key handling may have destroyed this edit, and then the message must not go
      // on to its next handler.
      if (!FrExists(edit)) return 0;
      return FrCallNextProc(msg, p1, p2);
    case CTL_EDIT_MSG_DRAW_TEXT: {
      uint8_t colour[4] = {};
      FrNotifyParent(edit, kGmChatNotifyColour, reinterpret_cast<uintptr_t>(colour), 0);
      // Four zero bytes mean that the parent gave no colour, so the edit draws its text as usual.
      if (!(colour[0] | colour[1] | colour[2] | colour[3])) return FrCallNextProc(msg, p1, p2);
      const auto* rec = reinterpret_cast<const FrTextRec*>(p1);
      // Moves alpha to the top byte: 255, 192, 196, 255 becomes 0xFFFFC0C4. The text is then drawn
      // here and the message ends, or it would be drawn a second time.
      const uint32_t argb = uint32_t(colour[3]) << 24 | uint32_t(colour[0]) << 16 | uint32_t(colour[1]) << 8 | colour[2];
      FrAddText(edit, rec->text, rec->length, rec->rect, rec->layoutFlags, -1, rec->renderFlags, argb, rec->out,
                rec->models, 6);
      return 0;
    }
    case kGmChatEditRedraw:
      FrInvalidate(edit);
      return 0;
    case kGmChatEditWarning: {
      const FrId label = FrGetChild(edit, GM_CHAT_CHILD_WARNING);
      if (uint32_t(p1) == kGmChatNoWarning) {
        if (label) FrDestroy(label);
        return 0;
      }
      // One label serves successive warnings. It is placed after its text is set, because its
      // position depends on its size.
      const FrId shown = label ? label : FrCreate(edit, 0x120, GM_CHAT_CHILD_WARNING, GmChatWarningProc, 0, nullptr);
      CtlTextSetText(shown, TextFromId(uint32_t(p1)));
      GmChatPlaceWarning(edit);
      return 0;
    }
    case FR_MSG_SIZE_CHANGED: {
      // The edit takes its new size first, since the warning's place is worked out from the edit's
      // rectangle.
      const uint32_t result = FrCallNextProc(msg, p1, p2);
      GmChatPlaceWarning(edit);
      return result;
    }
    default:
      return FrCallNextProc(msg, p1, p2);
  }
}

uint32_t GmChatWarningProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_CLASS_QUERY) {
    CtlClassSetBase(p1, UiCtlTipTextProc);
    return 0;
  }
  if (msg->message == FR_MSG_PREFERRED_SIZE) {
    const uint32_t result = FrCallNextProc(msg, p1, p2);
    // Caps the width at kGmChatWarningWidth and leaves the measured height alone.
    if (auto* size = reinterpret_cast<float*>(p2)) size[0] = std::min(size[0], kGmChatWarningWidth);
    return result;
  }
  return FrCallNextProc(msg, p1, p2);
}

// Works in two steps: the first switch handles messages that create, remove or look up the object
// and so may run without one; the second needs it. Events update the object before the tabs or
// edits are refreshed from it.
uint32_t GmChatProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // Class messages 4 to 6 come without an object.
  if (msg->message >= FR_MSG_CLASS_QUERY && msg->message <= 6) return FrCallNextProc(msg, p1, p2);
  GmChatWindow* w = GmChatObject(msg);
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      EDASSERTMSG(!w, "GmChat: created twice");
      w = new GmChatWindow;
      w->frame = msg->frameId;
      *msg->userData = reinterpret_cast<uintptr_t>(w);
      // The object is stored in the frame before this call, because messages that reach the window
      // while its children are made need to find it.
      GmChatCreate(w);
      return 0;
    }
    case FR_MSG_DETACH:
      UiSetChatPresent(0);
      delete w;
      if (msg->userData) *msg->userData = 0;
      return 0;
    // Answered ahead of the check below, so GmChatWindowOf gets null from a frame that has no
    // object yet.
    case kGmChatMsgObject:
      if (p2) *reinterpret_cast<GmChatWindow**>(p2) = w;
      return 0;
    default:
      break;
  }
  EDASSERTMSG(w, "GmChat: no chat window object");
  switch (msg->message) {
    case FR_MSG_CHAR:
      FrRemoveKeyListener(msg->frameId);
      return 0;
    case FR_MSG_KEY_DOWN: {
      const auto* key = reinterpret_cast<const FrKeyMsgRec*>(p1);
      if (!key) return 0;
      // The command key is tested first; keys that belong to no tab are dropped without effect.
      if (key->code == kGmChatActionCommand)
        GmChatStartCommand(w);
      else if (const uint32_t tab = GmChatKeyTab(key->code); tab != GM_CHAT_TAB_NONE)
        GmChatSelectTab(w, tab);
      return 0;
    }
    case FR_MSG_CHILD_NOTIFY:
      if (p1) GmChatNotify(w, reinterpret_cast<const FrNotifyRec*>(p1));
      return 0;
    case FR_MSG_PREFERRED_SIZE:
      return 0;
    case FR_MSG_SIZE_CHANGED:
      // Only a window whose form could not be applied is laid out by hand, so a form's placement
      // is not overwritten.
      if (p1 && !w->formPlaced) {
        const auto* size = reinterpret_cast<const float*>(p1);
        GmChatPlaceChildren(w, size[0], size[1]);
      }
      return FrCallNextProc(msg, p1, p2);
    case kGmChatMsgCollapse:
      GmChatSetMode(w, GM_CHAT_MODE_COLLAPSED, w->tab);
      return 0;
    case kGmChatMsgFocus: {
      const FrId name = GmChatChild(w, GM_CHAT_CHILD_NAME);
      const FrId message = GmChatChild(w, GM_CHAT_CHILD_MESSAGE);
      // An empty, visible name edit comes first, as a whisper needs a name. If neither edit is
      // visible, as when collapsed, the focus stays where it is.
      if (name && FrIsVisible(name) && GmChatEditText(name).empty())
        FrSetFocus(name);
      else if (message && FrIsVisible(message))
        FrSetFocus(message);
      return 0;
    }
    case kGmChatMsgIsCollapsed:
      // The answer goes out both through the pointer and as the result, and the pointer may be
      // null.
      if (p2) *reinterpret_cast<uint32_t*>(p2) = w->mode == GM_CHAT_MODE_COLLAPSED ? 1 : 0;
      return w->mode == GM_CHAT_MODE_COLLAPSED ? 1 : 0;
    case kGmChatMsgOpen:
      if (w->mode == GM_CHAT_MODE_COLLAPSED) GmChatSetMode(w, GM_CHAT_MODE_OPEN, w->tab);
      return 0;
    case kGmChatMsgOpenTyping:
      if (w->mode == GM_CHAT_MODE_COLLAPSED) GmChatSetMode(w, GM_CHAT_MODE_TYPING, w->tab);
      return 0;
    case kGmChatMsgWhisper:
      GmChatWhisper(w, reinterpret_cast<const wchar*>(p1));
      return 0;
    case GameEvtChatNames::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtChatNames>(p1);
      if (!rec) return 0;
      StrCharArrayW names;
      // A record without names leaves the list empty, and the empty list is still sent to the
      // edit.
      if (rec->names && rec->count) names.Append(rec->names, rec->count);
      if (const FrId name = GmChatChild(w, GM_CHAT_CHILD_NAME))
        FrSendMsg(name, CTL_EDITAUTO_MSG_CANDIDATES, reinterpret_cast<uintptr_t>(&names), 0);
      return 0;
    }
    case GameEvtGuildJoined::kNumber:
      // Set before the rebuild, because GmChatTabUsable reads it to decide which tabs are enabled.
      w->inGuild = 1;
      GmChatBuildTabs(w);
      return 0;
    case GameEvtGuildLeft::kNumber:
      w->inGuild = 0;
      GmChatBuildTabs(w);
      return 0;
    case PR_MSG_BOOL_CHANGED: {
      const uint32_t id = uint32_t(p1);
      if (id == 4 || (id >= 7 && id <= 10)) GmChatBuildTabs(w);
      return 0;
    }
    case GameEvtGmChatLink::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtGmChatLink>(p1);
      if (rec) GmChatInsertLink(w, rec->link);
      return 0;
    }
    default:
      return FrCallNextProc(msg, p1, p2);
  }
}
