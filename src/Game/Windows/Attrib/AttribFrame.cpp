// The attributes window: the player's doll, name and professions in a header,
// the experience bar below it and the page control with the factions, titles
// and points pages. The page chosen last is kept for the next window.
#include "Base/rtl/AssertApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvApi.h"
#include "Game/Controls/GmWinResetApi.h"
#include "Game/Windows/Attrib/AttribApi.h"
#include "Game/Windows/Dolls/GmAgentDollApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>

namespace {

// Assembles the window from child frames and fills in what belongs to the player, while each page
// runs its own procedure. Attach creates the children, adds the pages and then selects the
// remembered one; layout places the header, the bar and the pages from top to bottom. The chosen
// page lives in a file-wide variable that outlasts the window: it is read at attach and written
// when the page control is being destroyed. Profession text is rebuilt through one function, both
// at attach and on later events.
constexpr uint32_t kAttribProfessionCount = 11;
// The page control's current page (its message 73) and page selection (77).
constexpr uint32_t kAttribPageMsgCurrent = 73, kAttribPageMsgShow = 77;
// What the doll is told: the focus {0, snap}, and the view {no rotation, no cursor, focus mode 14}.
constexpr uint32_t kAttribDollLook[2] = {0, 1};
constexpr uint32_t kAttribDollView[3] = {0, 0, 14};
constexpr uint32_t kAttribPointsViewStyle = 0x20000;

// Shared by all windows made from this class. Its starting value matches the one
// AttribChosenPageReset puts back, so a reset equals a fresh start.
int32_t s_attribChosenPage = ATTRIB_PAGE_POINTS;
void AttribChosenPageReset() { s_attribChosenPage = ATTRIB_PAGE_POINTS; }
// The variable exists so that its initializer runs the registration during static initialization.
const bool s_attribChosenReset = GmWinResetRegister("AttribChosenPage", AttribChosenPageReset);

// Places a frame at a fixed size; the rectangle goes in by pointer, so the placement can take its
// room out of it.
void AttribPlaceFixed(FrId frame, uint32_t flags, FrRect* r, float w, float h) {
  FrSizeSpec spec{1 | 8, w, h, 0, 0, 0, 0};
  FrPlaceInRect(frame, flags, r, &spec);
}

class AttribFrame : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    FrCreate(frameId, ATTRIB_STATS_STYLE, ATTRIB_CHILD_STATS, AttribStatsProc, 0, nullptr);
    const FrId doll = FrCreate(frameId, ATTRIB_DOLL_STYLE, ATTRIB_CHILD_DOLL, GmAgentDollProc, 0, nullptr);
    FrSendMsg(doll, GM_AGENT_DOLL_MSG_AGENT, ChCliGetPlayerChar(), 0);
    FrSendMsg(doll, GM_AGENT_DOLL_MSG_LOOK, reinterpret_cast<uintptr_t>(kAttribDollLook), 0);
    FrSendMsg(doll, GM_AGENT_DOLL_MSG_VIEW, reinterpret_cast<uintptr_t>(kAttribDollView), 0);
    const FrId pages = FrCreate(frameId, ATTRIB_PAGES_STYLE, ATTRIB_CHILD_PAGES, UiCtlPageProc, 0, nullptr);
    const FrId name = FrCreate(frameId, ATTRIB_TEXT_STYLE, ATTRIB_CHILD_NAME, CtlTextProc, 0, nullptr);
    FrSetTextStyle(name, ATTRIB_NAME_TEXT_STYLE);
    // The name can be null, in which case the text is set to an empty string.
    const wchar* own = ChCliGetAgentName(ChCliGetPlayerChar());
    CtlTextSetText(name, own ? own : u"");
    const FrId professions = FrCreate(frameId, ATTRIB_TEXT_STYLE, ATTRIB_CHILD_PROFESSIONS, CtlTextProc, 0, nullptr);
    FrSetTextStyle(professions, ATTRIB_PROFESSIONS_TEXT_STYLE);

    CtlPageAddPage(pages, TextFromId(ATTRIB_TEXT_PAGE_FACTIONS), CtlPageSpec{0, ATTRIB_PAGE_FACTIONS, AttribFactionsProc, 0});
    CtlPageAddPage(pages, TextFromId(ATTRIB_TEXT_PAGE_TITLES), CtlPageSpec{0, ATTRIB_PAGE_TITLES, AttribTitlesProc, 0});
    // This page is a general view that needs its content made separately, whereas the other two
    // pages bring their own procedures. If the page could not be added, there is nothing to fill.
    const FrId points = CtlPageAddPage(pages, TextFromId(ATTRIB_TEXT_PAGE_POINTS),
                                       CtlPageSpec{kAttribPointsViewStyle, ATTRIB_PAGE_POINTS, UiCtlViewProc, 0});
    if (points) CtlViewCreateContent(points, 0, AttribListPaneProc, 0);
    // Comes after the pages are added, so that there is a page to select. The cast through
    // intptr_t widens the number with its sign before it becomes unsigned.
    FrSendMsg(pages, kAttribPageMsgShow, uintptr_t(intptr_t(s_attribChosenPage)), 0);
    // Looks up the professions child, so it must follow that child's creation. The event listened
    // for next keeps the line current.
    Professions();
    FrListen(frameId, GameEvtAvProfessions::kNumber);
  }

  // Saves the chosen page while the page control is going away but can still be asked.
  // Notifications from other children, or with other codes, are ignored.
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n || n->childId != ATTRIB_CHILD_PAGES || n->code != FR_NOTIFY_DESTROYING) return;
    // Stands as the answer if the message leaves the variable unwritten.
    uint32_t current = uint32_t(ATTRIB_PAGE_POINTS);
    FrSendMsg(FrGetChild(frameId, ATTRIB_CHILD_PAGES), kAttribPageMsgCurrent, 0, reinterpret_cast<uintptr_t>(&current));
    s_attribChosenPage = int32_t(current);
  }

  // Works down from the top: the rectangle's y1 is the top edge still free, so h - r.y1 is the
  // height used so far. The doll is placed first, with the name and professions stacked to its
  // right.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    const float w = size[0], h = size[1];
    FrRect r{0, 0, w, h};
    if (const FrId doll = Kid(ATTRIB_CHILD_DOLL)) AttribPlaceFixed(doll, 0x94, &r, ATTRIB_DOLL_SIZE, ATTRIB_DOLL_SIZE);
    FrInsetRect(FR_PLACE_MIN_X, &r, ATTRIB_TEXT_INSET_LEFT);
    FrInsetRect(FR_PLACE_MAX_Y, &r, ATTRIB_TEXT_INSET_TOP);
    if (const FrId name = Kid(ATTRIB_CHILD_NAME)) FrPlaceInRect(name, 0x114, &r, nullptr);
    FrInsetRect(FR_PLACE_MAX_Y, &r, ATTRIB_TEXT_GAP);
    if (const FrId professions = Kid(ATTRIB_CHILD_PROFESSIONS)) FrPlaceInRect(professions, 0x114, &r, nullptr);
    // The header is as tall as the taller of the two columns. With a doll of, say, 64 and text
    // ending 40 below the top, it is 64; with text ending at 80, it is 80.
    const float header = std::max(ATTRIB_DOLL_SIZE, h - r.y1);
    // Starts again from the whole window, because the text insets have moved the left edge and the
    // bar has to use the full width.
    r = FrRect{0, 0, w, h};
    FrInsetRect(FR_PLACE_MAX_Y, &r, header + ATTRIB_BAR_GAP);
    if (const FrId stats = Kid(ATTRIB_CHILD_STATS)) FrPlaceInRect(stats, 0x130, &r, nullptr);
    FrInsetRect(FR_PLACE_MAX_Y, &r, ATTRIB_PAGES_GAP);
    // Placed last, so the pages get the height that the header and bar have left.
    if (const FrId pages = Kid(ATTRIB_CHILD_PAGES)) FrPlaceInRect(pages, 0x60, &r, nullptr);
  }

  // The event names an agent, so changes to characters other than the player's are dropped.
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message != GameEvtAvProfessions::kNumber) return 0;
    const auto* rec = GameEvtRecordOf<GameEvtAvProfessions>(p);
    if (rec && rec->agent == ChCliGetPlayerChar()) Professions();
    return 0;
  }

 private:
  FrId Kid(int32_t id) const { return FrGetChild(frameId, id); }

  // With no player character both professions stay 0, which gives an empty line. The layout is
  // requested because the new text can change the line's height and so move everything below it.
  void Professions() {
    uint32_t primary = 0, secondary = 0;
    if (const uint32_t own = ChCliGetPlayerChar()) AvGetAgentProfessions(own, &primary, &secondary);
    if (const FrId line = Kid(ATTRIB_CHILD_PROFESSIONS)) CtlTextSetText(line, AttribProfessionsText(primary, secondary));
    FrRequestLayout(frameId);
  }
};

}  // namespace

// Changes when a window's page control is destroyed or on a reset; switching pages in an open
// window does not alter it until then.
int32_t AttribChosenPage() { return s_attribChosenPage; }

// Both numbers are brought into the range 0 to 10, where 0 means none. For 3 and 0 the result is
// the name of 3 alone; for 0 and 0 it is an empty string, never null.
const wchar* AttribProfessionsText(uint32_t primary, uint32_t secondary) {
  // A profession the constant table does not know counts as none.
  if (primary >= kAttribProfessionCount) primary = 0;
  // Clamped before the test below, so 3 with 12 is treated as 3 with 0 and shows a single name.
  if (secondary >= kAttribProfessionCount) secondary = 0;
  if (!secondary) return primary ? TextFromId(ConstGetProfessionNameId(primary)) : u"";
  // The names fill placeholders 10 and 11 of the combined text.
  return TextFormatId(ATTRIB_TEXT_PROFESSIONS, 10, TextFromId(ConstGetProfessionNameId(primary)), 11,
                      TextFromId(ConstGetProfessionNameId(secondary)), 0);
}

uint32_t AttribFrameProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<AttribFrame>(msg, p1, p2);
}
