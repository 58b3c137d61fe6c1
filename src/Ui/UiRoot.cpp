// The root frame: the frame that outlives every screen. It holds the Game
// frame, the title-bar buttons and the dialogs asked from anywhere (quit,
// options, web page, offer), runs the per-frame services until the game view
// takes them over, and owns the screen-wide hotkeys, the performance graphs,
// the rating notice, the play-time reminder and the chat lines' way into the
// chat log.
#include "Ui/UiRootApi.h"

#include "Archive/DnApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Chat/CommCliApi.h"
#include "Client/Chat/CtApi.h"
#include "Client/Chat/CtChatEditApi.h"
#include "Client/Chat/CtChatLogApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Sound/SndApi.h"
#include "Engine/Text/TextApi.h"
#include "Host/Shell/HostShellApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Net/Connection/GcApi.h"
#include "Net/Msg/MsgApi.h"
#include "Platform/Evt/EvtApi.h"
#include "Platform/Exe/ExeThreadApi.h"
#include "Platform/Os/OsWindowApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiApi.h"
#include "Ui/UiArtApi.h"
#include "Ui/UiErrorApi.h"
#include "Ui/UiGameApi.h"
#include "Ui/UiGameWindowApi.h"
#include "Ui/UiNeighbourApi.h"
#include "Ui/UiStartApi.h"

#include <cmath>
#include <cstring>
#include <string>

// Adds a sample to each graph every second while the graphs exist.
void UiRootPerfSample(const EvtDispatchInfo*, const void*);

namespace {

// Device modes and options.
constexpr uint32_t kUiRootModeFull = 0, kUiRootModeWindowed = 2;
constexpr uint32_t kUiRootOptPosX = 6, kUiRootOptPosY = 7, kUiRootOptWidth = 10, kUiRootOptHeight = 11;
constexpr uint32_t kUiRootOptMaximised = 16;

// Timers of the root frame.
constexpr uint32_t kUiRootTimerRating = 0, kUiRootTimerReminder = 1;
// In seconds. The rating notice repeats hourly but is first due one second after its start event;
// the reminder timer only checks every five minutes whether an hour has passed.
constexpr float kUiRootRatingPeriod = 3600.0f, kUiRootRatingRestart = 1.0f, kUiRootReminderPeriod = 300.0f;
constexpr float kUiRootNoticeSeconds = 3.5f, kUiRootNoticeFade = 0.25f;
// In minutes, unlike the timer periods above, because they are compared with minute stamps.
constexpr uint32_t kUiRootReminderMinutes = 60, kUiRootReminderLongMinutes = 120;
constexpr uint32_t kUiRootReminderText = 31476, kUiRootReminderLongText = 31477, kUiRootReminderChannel = 2;
constexpr uint32_t kUiRootRatingPref = 18;
constexpr int32_t kUiRootRatingTerritory = 1;

// Dialog texts and styles.
constexpr uint32_t kUiRootQuitText = 1145, kUiRootQuitYes = 25, kUiRootQuitNo = 26, kUiRootQuitSelect = 58772;
constexpr uint32_t kUiRootQuitStyleGame = 0x355000, kUiRootQuitStyle = 0x354000;
constexpr uint32_t kUiRootOptionsTitle = 1345, kUiRootOptionsDlgFlags = 89;
constexpr uint32_t kUiRootOptionsStyleGameKey = 0x2020, kUiRootOptionsStyleGame = 0x20, kUiRootOptionsStyle = 0x1020;
constexpr uint32_t kUiRootWebText = 68604, kUiRootWebWikiJoin = 7, kUiRootWebWikiText = 69099;
constexpr uint32_t kUiRootWebCheckText = 68605, kUiRootWebStyle = 0x2B000;
constexpr uint32_t kUiRootOfferText = 87737, kUiRootOfferStyle = 0x89000;
constexpr uint32_t kUiRootYesText = 23, kUiRootNoText = 24;
// Message-dialog messages.
constexpr uint32_t kUiRootDlgCheckState = 71, kUiRootDlgText = 72, kUiRootDlgCaption2 = 73, kUiRootDlgCheck = 74;
constexpr uint32_t kUiRootDlgCaption3 = 75, kUiRootDlgCaption4 = 76, kUiRootDlgCaption5 = 77, kUiRootDlgCaption6 = 78;

// Chat lines.
constexpr uint32_t kUiRootChatLineText = 1643, kUiRootChatObserverText = 1644, kUiRootChatTitleText = 2067;
constexpr uint32_t kUiRootChatObserverChannel = 11;

// Title buttons and icons.
constexpr uint32_t kUiRootTitleCell = 21, kUiRootTitleCells = 6;
constexpr uint32_t kUiRootTitleStyleRestore = 0x1000000, kUiRootTitleStyleMin = 0x800000;
constexpr uint32_t kUiRootTitleStyleExit = 0x20000;
constexpr uint32_t kUiRootIconCell = 64, kUiRootIconCells = 3;
// The hot point of each standard cursor, in the same index order as UiArtCursor.
constexpr uint32_t kUiRootCursorHot[6][2] = {{0, 0}, {8, 0}, {16, 16}, {16, 16}, {16, 16}, {16, 16}};
constexpr uint32_t kUiRootNoticeLayer = 7;

// The events that rebuild the chat entry's list of addressable names.
constexpr uint32_t kUiRootNameEvents[] = {0x100000C9, 0x100000CA, 0x100000D6, 0x100000D7,
                                          0x100000D8, 0x10000112, 0x10000121, 0x10000126};
// Listened for only once a session begins, in UiRootOnSession, and not from the creation of the
// root.
constexpr uint32_t kUiRootChatEvents[] = {GameEvtCommText::kNumber, GameEvtCharChatAgent::kNumber,
                                          GameEvtCharChatNamed::kNumber, GameEvtCharChatPlayer::kNumber};
// The window-moved event of the interactive context.
constexpr uint32_t kUiRootEvtWindowMoved = 34;
constexpr uint32_t kUiRootAppNameFile = 4;

// Performance graphs: colours as four bytes in memory order (B, G, R, A).
constexpr uint32_t kUiRootOlive = 0xFFCDCD00, kUiRootTeal = 0xFF00CDCD, kUiRootYellow = 0xFFFFFF00;
constexpr float kUiRootPerfPeriod = 1.0f;

// State of the single root frame. It is cleared both when the root is created and when it is
// destroyed, so nothing carries over from one root to the next.
struct UiRootState {
  uint32_t created;
  // Remembers that the hotkey has hidden the interface, so that destruction can undo exactly that
  // and no more.
  bool interfaceHidden;
  bool graphsOn;
  HGrPerfGraph graphs[3];  // traffic, ping, server load
  // Set by the first sample and tells destruction that the sampling timer has to be killed.
  bool sampling;
  // The value last offered, or 1 once the player accepted. GameEvtUiOfferQuery reads it back, and
  // an offer of 0 clears it.
  uint32_t offer;
  char* url;  // the web question's address, while it is asked
};
UiRootState s_uiRoot = {};

// Shared by the three title buttons; loaded at the first use of their class and closed when the
// last one is gone.
HFrameImageList s_uiRootTitleCells = nullptr;

HGrDevice UiRootDevice() { return FrGetDevice(); }
bool UiRootWindowed() { return GrDeviceGetMode(UiRootDevice()) == kUiRootModeWindowed; }

void UiRootMinimise() { OsMinimizeWindow(HWin(GrDeviceGetWindow(UiRootDevice()))); }

// Only announces the wish to leave. The disconnect happens in UiRootOnLeaveGame when the root
// receives this same event.
void UiRootLeave(uint32_t toSelect) {
  GameEvtUiLeaveGameRec rec{1, toSelect};
  GameEvtSend<GameEvtUiLeaveGame>(&rec);
}

void UiRootUrlEvent(bool opened, const char* url) {
  // The length counts the terminating zero: an address of 10 bytes is sent with 11.
  GameEvtUiTextMsgRec rec = {uint32_t(strlen(url) + 1), url};
  if (opened) GameEvtSend<GameEvtUiUrlOpened>(&rec);
  else GameEvtSend<GameEvtUiUrlDeclined>(&rec);
}

// Wiki addresses and all others have separate warning preferences, so turning off the question for
// one kind leaves the other as it was.
uint32_t UiRootUrlAskPref(const char* url) {
  return UiUrlIsWiki(url) ? PR_BOOL_WARN_ON_URL_LAUNCH_WIKI : PR_BOOL_WARN_ON_URL_LAUNCH_GENERIC;
}

// The pointer is cleared along with the memory, so a second call cannot free the same address
// again.
void UiRootFreeUrl() {
  MemFree(s_uiRoot.url);
  s_uiRoot.url = nullptr;
}

// ---- Creation and destruction -------------------------------------------------------------

void UiRootSaveWindowPos(const EvtDispatchInfo*, const void*) {
  // Only a windowed position is stored. In other modes the preferences keep the last one.
  if (!FrIsStarted() || !UiRootWindowed()) return;
  const HGrDevice d = UiRootDevice();
  PrSetValue(PR_VALUE_WINDOW_POS_X, GrDeviceGetModeOption(d, kUiRootModeWindowed, kUiRootOptPosX));
  PrSetValue(PR_VALUE_WINDOW_POS_Y, GrDeviceGetModeOption(d, kUiRootModeWindowed, kUiRootOptPosY));
}

// Finds out by opening the file and closing it at once. A failed open counts as absent, and the
// error code is not passed on.
bool UiRootArchiveHas(uint32_t id) {
  if (!FileHasDefaultArchive()) return false;
  uint32_t error = 0;
  const HFile file = FileOpenId(id, FILE_OPEN_READ, &error);
  if (!file) return false;
  HandleClose(file);
  return true;
}

// The draw message drives the per-frame services, and the other two announce that the game view
// takes over. One list for both directions keeps every listen matched by its unlisten.
void UiRootListenFrameServices(FrId frame, bool on) {
  for (uint32_t m : {uint32_t(FR_BCAST_DRAW_BEGIN), GameEvtCharAgentInit::kNumber, UI_EVT_PLAY_START}) {
    if (on) FrListen(frame, m);
    else FrUnlisten(frame, m);
  }
}

// Sets up the shared state first, then cursors, hotkeys and events, then the children. The form
// comes after the children because it is what places them.
void UiRootOnCreate(FrId frame) {
  EDASSERTMSG(s_uiRoot.created == 0, "UiRoot.cpp: a second root frame");
  s_uiRoot = {};
  s_uiRoot.created = 1;
  EvtRegister(kUiRootEvtWindowMoved, UiRootSaveWindowPos, 0);
  OsSetAppName("Harrowmere", UiRootArchiveHas(kUiRootAppNameFile) ? 1 : 0);
  if (HFrameImageList icons = UiCtlLoadArtCells(UI_ART_MESSAGE_ICONS, kUiRootIconCell, kUiRootIconCell,
                                                kUiRootIconCells)) {
    DlgMsgSetIconImages(icons);
    // Only this function's handle is given up, and only after the dialogs have been handed the
    // list.
    HandleClose(icons);
  }
  for (uint32_t i = 0; i < 6; ++i) {
    wchar name[FILE_NAME_CHARS];
    FileIdToName(UiArtCursor(i), name);
    FrSetStdCursor(i, name, kUiRootCursorHot[i][0], kUiRootCursorHot[i][1]);
  }
  // Screenshot and language react with whatever modifiers are held, since they read or ignore them
  // later; the other two keys are bound to fixed combinations.
  FrAddHotkey(frame, UI_ROOT_ACTION_SCREENSHOT, FR_HOTKEY_PRIORITY | FR_HOTKEY_ANY_MODS);
  FrAddHotkey(frame, UI_ROOT_ACTION_LANGUAGE, FR_HOTKEY_PRIORITY | FR_HOTKEY_ANY_MODS);
  FrAddHotkey(frame, UI_ROOT_ACTION_HIDE_UI, FR_HOTKEY_PRIORITY | FR_HOTKEY_CTRL | FR_HOTKEY_SHIFT);
  FrAddHotkey(frame, UI_ROOT_ACTION_PERF_GRAPHS, FR_HOTKEY_PRIORITY | FR_HOTKEY_SHIFT);
  UiRootListenFrameServices(frame, true);
  for (uint32_t m : {GameEvtUiPlayState::kNumber, GameEvtUiLeaveGame::kNumber, GameEvtMissionConnClosed::kNumber,
                     UI_EVT_RATING_START, UI_EVT_RATING_STOP, GameEvtUiOffer::kNumber, GameEvtUiOfferQuery::kNumber})
    FrListen(frame, m);
  LdStatusIndicatorEnable(1);
  // The three buttons share one procedure and differ in their style bits, from which it picks the
  // picture. The exit bit is set on each of them, so it does not tell them apart.
  FrCreate(frame, kUiRootTitleStyleExit, UI_ROOT_BTN_EXIT, UiRootTitleBtnProc, 0, u"BtnExit");
  FrCreate(frame, kUiRootTitleStyleExit | kUiRootTitleStyleRestore, UI_ROOT_BTN_RESTORE, UiRootTitleBtnProc, 0,
           u"BtnRestore");
  FrCreate(frame, kUiRootTitleStyleExit | kUiRootTitleStyleMin, UI_ROOT_BTN_MIN, UiRootTitleBtnProc, 0, u"BtnMin");
  const FrId game = FrCreate(frame, 0, UI_ROOT_GAME, UiGameProc, 0, u"Game");
  FrSetLayer(game, -1);
  // A second procedure on the same frame. It and UiRootProc both pass each message on, so quit and
  // options are handled there without UiRootProc knowing of them.
  FrAddHandler(frame, UiRootMenuProc, 0);
  FrApplyForm(frame, u"UiRoot");
  for (uint32_t m : kUiRootNameEvents) FrListen(frame, m);
  FrListen(frame, GameEvtUiTextMsg::kNumber);
  FrListen(frame, FR_BCAST_SCREEN_PIXELS);
}

// Undoes what would outlive the frame: the graphs, the sampling timer, the hidden interface, the
// window event and the copied address. The state is cleared last, since the steps before it read
// it.
void UiRootOnDestroy() {
  EDASSERTMSG(s_uiRoot.created == 1, "UiRoot.cpp: an unbalanced destroy of the root frame");
  CtChatReset();
  if (s_uiRoot.graphs[0]) {
    for (HGrPerfGraph& g : s_uiRoot.graphs) {
      // The first graph stands for the whole set, but the second and third are made only under
      // certain conditions and may be null.
      if (g) HandleClose(g);
      g = nullptr;
    }
  }
  // This timer belongs to the event context and not to the frame. Left running, it would go on
  // firing and arming itself after the root is gone.
  if (s_uiRoot.sampling) EvtKillTimer(UiRootPerfSample, 0);
  // The interface hidden by its hotkey shows again: the framework's count of
  // hidden calls outlives the root.
  if (s_uiRoot.interfaceHidden) {
    FrShowTransparentFrames(1);
    UiAgentsShowAll();
  }
  EvtUnregister(kUiRootEvtWindowMoved, UiRootSaveWindowPos);
  UiRootFreeUrl();
  s_uiRoot = {};
}

// ---- Per-frame services ---------------------------------------------------------------------

void UiRootFrameServices(const FrDrawBeginRec* rec) {
  DnArchiveStep();
  // Seconds become rounded milliseconds: 0.0166 gives 17. A negative time is raised to 0 first,
  // since it would wrap to a huge unsigned value.
  TextCacheUpdate(uint32_t(std::lround(std::max(rec->smoothed, 0.0f) * 1000.0f)));
  TextFlushBuffers();
  GcFlushOutput(MsCliGetFlushMs());
  SndUpdate();
}

// Called for either of two events, and the list it unlistens holds both, so the one that comes
// first ends the root's interest in the other.
void UiRootOnPlayStart(FrId frame) {
  UiRootListenFrameServices(frame, false);
  CtChatLogSetPlaying(1);
}

// The root takes the per-frame services back here, having given them up at play start. Without
// this the network output would no longer be flushed.
void UiRootOnLeaveGame(FrId frame) {
  CtChatLogStop();
  MsCliGameDisconnect();
  UiRootListenFrameServices(frame, true);
}

// Runs at each play-state event. Queued chat is released and the old reminder stopped in every
// case; when both words are 0 there is no session and nothing is started again.
void UiRootOnSession(FrId frame, uintptr_t word0, uintptr_t word1) {
  CtChatReleaseQueued();
  FrKillTimer(frame, kUiRootTimerReminder);
  if (!word0 && !word1) return;
  CtChatStart();
  for (uint32_t m : kUiRootChatEvents) FrListen(frame, m);
  // The timer was killed above, so each new state starts a full period of five minutes.
  FrSetTimer(frame, kUiRootTimerReminder, kUiRootReminderPeriod);
}

// ---- Timers -------------------------------------------------------------------------------

void UiRootOnTimer(FrId frame, const FrTimerRec* rec) {
  if (rec->id == kUiRootTimerRating) {
    // Armed again before the tests below, so a return because of territory or preference does not
    // end the hourly series.
    FrSetTimer(frame, kUiRootTimerRating, kUiRootRatingPeriod);
    if (GcGetTerritory() != kUiRootRatingTerritory || !PrGetBool(kUiRootRatingPref)) return;
    FrId notice = FrGetChild(frame, UI_ROOT_RATING);
    // A notice that is still there is reused; otherwise a new one is made. It fades itself out on
    // its own timer in UiRatingNoticeProc.
    if (!notice) notice = FrCreate(frame, 0x20, UI_ROOT_RATING, UiRatingNoticeProc, 0, u"RatingKorea");
    FrSetLayer(notice, 1);
    FrFadeTo(notice, FR_FADE_FROM_START, 0.0f, 1.0f, kUiRootNoticeFade);
    FrApplyForm(frame, u"UiRoot");
    return;
  }
  if (rec->id != kUiRootTimerReminder) return;
  FrSetTimer(frame, kUiRootTimerReminder, kUiRootReminderPeriod);
  UiContext* context = UiContextGet();
  const uint32_t now = TimeGetMinuteStamp();
  // With the last reminder at minute 1000, minute 1059 gives 59 and returns, while 1060 goes on.
  // Since the check runs only every five minutes, a reminder may come a few minutes after the
  // hour.
  if (now - context->lastPlayReminder < kUiRootReminderMinutes) return;
  context->lastPlayReminder = now;
  const uint32_t played = now - context->playStart;
  // The long text needs more than 120 minutes; exactly 120 still gets the short one.
  const uint32_t text = played > kUiRootReminderLongMinutes ? kUiRootReminderLongText : kUiRootReminderText;
  // The stamps count minutes and the duration is formatted from seconds, hence the factor 60.
  CommCliPostText(kUiRootReminderChannel, TextFormatId(text, 10, ConstFormatDuration(played * 60), 0));
}

// ---- Hotkeys and performance graphs ---------------------------------------------------------

HGrPerfGraph UiRootGraph(const wchar* title, std::initializer_list<const wchar*> names,
                         std::initializer_list<uint32_t> colours, float top) {
  // Each graph starts at 0, and the caller gives the top in the unit of its samples.
  const float range[2] = {0.0f, top};
  return GrPerfGraphCreate(title, uint32_t(names.size()), names.begin(), colours.begin(), range, 0, nullptr);
}

// The first switch-on builds the graphs and starts sampling. Later presses only flip the debug
// view, so the graphs keep collecting while they are not shown.
void UiRootToggleGraphs() {
  s_uiRoot.graphsOn = !s_uiRoot.graphsOn;
  GrDeviceSetDebugView(UiRootDevice(), s_uiRoot.graphsOn ? 1 : 0);
  if (!s_uiRoot.graphsOn || s_uiRoot.graphs[0]) return;
  s_uiRoot.graphs[0] =
      UiRootGraph(u"Network Traffic", {u"Bytes in", u"Bytes out"}, {kUiRootOlive, kUiRootTeal}, 2000);
  // This condition and the one below are judged once, when the set is built. A graph left out then
  // stays out until the root is created anew.
  if (MsCliTestMissionFlag3())
    s_uiRoot.graphs[1] = UiRootGraph(u"Ping (ms)", {u"Current", u"Average"}, {kUiRootTeal, kUiRootYellow}, 1000);
  if (GcGetAccountType() == 1)
    s_uiRoot.graphs[2] = UiRootGraph(u"Srv Context Cpu", {u"Last CPU"}, {kUiRootOlive}, 100);
  // Called directly for an immediate first sample; the call also arms the timer for those that
  // follow.
  UiRootPerfSample(nullptr, nullptr);
}

void UiRootOnHotkey(FrId frame, const FrKeyMsgRec* key) {
  switch (key->code) {
    case UI_ROOT_ACTION_PERF_GRAPHS:
      // An exact match, so the key does nothing when a further modifier is held. The hide key
      // below tests its own combination in the same way.
      if (key->modifiers == 4) UiRootToggleGraphs();
      break;
    case UI_ROOT_ACTION_HIDE_UI:
      if (key->modifiers != 6) break;
      s_uiRoot.interfaceHidden = !s_uiRoot.interfaceHidden;
      // Frames and agents are switched together, and UiRootOnDestroy reverses both if the root
      // goes while they are hidden.
      FrShowTransparentFrames(s_uiRoot.interfaceHidden ? 0 : 1);
      if (s_uiRoot.interfaceHidden) UiAgentsHideAll();
      else UiAgentsShowAll();
      break;
    case UI_ROOT_ACTION_SCREENSHOT:
      UiScreenshotPrepare(!(key->modifiers & 4));
      // The picture is only prepared here. It is taken when the next drawn message arrives, which
      // also ends the listening, so one press gives one picture.
      FrListen(frame, FR_BCAST_DRAWN);
      break;
    case UI_ROOT_ACTION_LANGUAGE:
      UiLangToggleDefault();
      break;
    default:
      break;
  }
}

// ---- The web question and the offer --------------------------------------------------------

void UiRootAskOpenUrl(FrId frame, const GameEvtUiTextMsgRec* rec) {
  EDASSERTMSG(rec && rec->text, "UiRoot.cpp: a null web address");
  EDASSERTMSG(rec->text[0], "UiRoot.cpp: an empty web address");
  const char* url = rec->text;
  // With the warning for this kind of address switched off, it is opened at once and no dialog or
  // copy is made.
  if (!PrGetBool(UiRootUrlAskPref(url))) {
    UiOpenUrlNow(url);
    return;
  }
  // The question asked before goes first: its destruction frees its copy.
  if (const FrId open = FrGetChild(frame, UI_ROOT_WEB)) FrDestroy(open);
  UiRootFreeUrl();
  // The question stays open after this call returns, so it needs a copy of its own and cannot keep
  // the event's pointer.
  s_uiRoot.url = StrDupA(url);
  const wchar* text = TextFromId(kUiRootWebText);
  // A wiki address gets an extra sentence, appended by way of a joining text.
  if (UiUrlIsWiki(url)) text = TextAppendId(TextAppendId(text, kUiRootWebWikiJoin), kUiRootWebWikiText);
  const FrId dialog = UiCtlOpenMsgDialog(frame, UI_ROOT_WEB, kUiRootWebStyle, UiCtlMsgDlgProc, nullptr,
                                       {{kUiRootDlgCaption3, kUiRootWebCheckText},
                                        {kUiRootDlgCaption5, kUiRootYesText},
                                        {kUiRootDlgCaption2, kUiRootNoText}});
  // The box starts unticked. The text is sent afterwards because the dialog was opened without
  // one.
  FrSendMsg(dialog, kUiRootDlgCheck, 0, 0);
  FrSendMsg(dialog, kUiRootDlgText, reinterpret_cast<uintptr_t>(text), 0);
}

// The address must live from the question to the destruction of its dialog, since both answers
// read it. Only the destroying notification frees it, whichever way the dialog closes.
void UiRootOnWebNotify(FrId dialog, uint32_t code) {
  // Other codes return before the assertion, so they do not require an address.
  if (code != FR_NOTIFY_DESTROYING && code != DLG_MSG_RESULT_BUTTON2 && code != DLG_MSG_RESULT_BUTTON5) return;
  EDASSERTMSG(s_uiRoot.url, "UiRoot.cpp: the web question without its address");
  if (code == FR_NOTIFY_DESTROYING) {
    UiRootFreeUrl();
  } else if (code == DLG_MSG_RESULT_BUTTON2) {
    UiRootUrlEvent(false, s_uiRoot.url);
  } else {
    uint32_t ticked = 0;
    FrSendMsg(dialog, kUiRootDlgCheckState, 0, reinterpret_cast<uintptr_t>(&ticked));
    // The tick counts only together with yes. It turns off the question for this kind of address,
    // and later ones open directly.
    if (ticked) PrSetBool(UiRootUrlAskPref(s_uiRoot.url), 0);
    UiOpenUrlNow(s_uiRoot.url);
  }
}

// Zero withdraws the stored value without asking anything. Any other value is kept for queries and
// opens the question.
void UiRootShowOffer(FrId frame, uint32_t value) {
  s_uiRoot.offer = value;
  if (!value) return;
  UiCtlOpenMsgDialog(frame, UI_ROOT_OFFER, kUiRootOfferStyle, UiCtlMsgDlgProc, TextFromId(kUiRootOfferText),
                   {{kUiRootDlgCaption5, kUiRootYesText}, {kUiRootDlgCaption2, kUiRootNoText}});
}

// ---- Notifications ------------------------------------------------------------------------

void UiRootOnNotify(const FrNotifyRec* note) {
  const HGrDevice d = UiRootDevice();
  switch (note->childId) {
    case UI_ROOT_BTN_EXIT:
      if (note->code == CTL_NOTIFY_BTN_CLICKED) EvtQuit();
      break;
    case UI_ROOT_BTN_RESTORE:
      if (note->code != CTL_NOTIFY_BTN_CLICKED) break;
      // One button for two cases: in windowed mode it takes back the maximised state, and in any
      // other mode it switches to windowed. The commit after it applies either change.
      if (UiRootWindowed()) GrDeviceSetOption(d, kUiRootModeWindowed, kUiRootOptMaximised, 0);
      else GrDeviceSetMode(d, kUiRootModeWindowed);
      GrDeviceCommitOptions(d);
      break;
    case UI_ROOT_BTN_MIN:
      if (note->code == CTL_NOTIFY_BTN_CLICKED) UiRootMinimise();
      break;
    case UI_ROOT_WEB:
      UiRootOnWebNotify(note->frameId, note->code);
      break;
    case UI_ROOT_OFFER:
      // Only yes has an effect here. The stored offer becomes 1 whatever value was offered, the
      // masks are reset, and the player leaves for the selection.
      if (note->code != DLG_MSG_RESULT_BUTTON5) break;
      s_uiRoot.offer = 1;
      MsCliResetDerivedMasks();
      UiRootLeave(1);
      break;
    default:
      break;
  }
}

// ---- Display --------------------------------------------------------------------------------

void UiRootOnDisplayChange(FrId frame) {
  const HGrDevice d = UiRootDevice();
  // A size message may arrive when there is no device, and then there is nothing to read.
  if (!d) return;
  const bool windowed = UiRootWindowed();
  const uint32_t maximised = GrDeviceGetModeOption(d, kUiRootModeWindowed, kUiRootOptMaximised);
  // The root's own buttons are shown when not windowed, or when windowed and maximised. A plain
  // window hides all three.
  const int show = !windowed || maximised ? 1 : 0;
  for (int32_t id : {UI_ROOT_BTN_EXIT, UI_ROOT_BTN_RESTORE, UI_ROOT_BTN_MIN})
    if (const FrId button = FrGetChild(frame, id)) FrShow(button, show);
  PrSetBool(PR_BOOL_WINDOWED, windowed ? 1 : 0);
  PrSetValue(PR_VALUE_SCREEN_BORDERLESS, maximised);
  const uint32_t w = GrDeviceGetOption(d, kUiRootOptWidth), h = GrDeviceGetOption(d, kUiRootOptHeight);
  // Each mode has its own pair of size preferences, so a size seen in full screen does not
  // overwrite the remembered window size.
  PrSetValue(windowed ? PR_VALUE_WINDOW_SIZE_X : PR_VALUE_SCREEN_SIZE_X, w);
  PrSetValue(windowed ? PR_VALUE_WINDOW_SIZE_Y : PR_VALUE_SCREEN_SIZE_Y, h);
}

void UiRootApplyUiScale() {
  const HGrDevice d = UiRootDevice();
  if (!d) return;
  const uint32_t w = GrDeviceGetOption(d, kUiRootOptWidth), h = GrDeviceGetOption(d, kUiRootOptHeight);
  // The preference counts only from 801 by 601 upwards. 800 by 600 gives -1, and so does 1280 by
  // 600, as one short side is enough.
  const int32_t scale = w < 801 || h < 601 ? -1 : PrGetOption(PR_OPTION_UI_SCALE);
  if (scale != FrGetUiScale()) FrSetUiScale(scale);
}

// ---- Chat lines -----------------------------------------------------------------------------

void UiRootChatLine(uint32_t number, uintptr_t p1) {
  switch (number) {
    case GameEvtCommText::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtCommText>(p1);
      if (!rec->text) break;  // nothing to show
      CtChatLogAdd(rec->text, rec->channel);
      break;
    }
    case GameEvtCharChatAgent::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtCharChatAgent>(p1);
      if (!rec->text) break;  // nothing to show
      // The format call takes pairs of a parameter number and a value, ended by 0, so a null tag
      // is replaced and the pairs stay complete.
      CtChatLogAdd(TextFormatId(kUiRootChatLineText, 10, rec->tag ? rec->tag : u"", 11, rec->text, 0), rec->channel);
      break;
    }
    case GameEvtCharChatNamed::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtCharChatNamed>(p1);
      if (!rec->text) break;  // nothing to show
      const wchar* sender = rec->sender ? rec->sender : u"";
      // With a tag, sender and tag are first joined into one text that goes in as parameter 10;
      // without one the bare sender goes in as parameter 7. An empty tag counts as none.
      const wchar* line = rec->tag && rec->tag[0]
                              ? TextFormatId(kUiRootChatLineText, 10,
                                             TextFormatId(kUiRootChatTitleText, 7, sender, 8, rec->tag, 0), 11,
                                             rec->text, 0)
                              : TextFormatId(kUiRootChatLineText, 7, sender, 11, rec->text, 0);
      CtChatLogAdd(line, rec->channel);
      break;
    }
    case GameEvtCharChatPlayer::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtCharChatPlayer>(p1);
      if (!rec->text) break;  // nothing to show
      const wchar* name = ChCliGetCharNameText(rec->player);
      // Both the channel and the mission flag are needed for the observer form; a line on that
      // channel without the flag uses the usual text.
      const uint32_t text = rec->channel == kUiRootChatObserverChannel && MsCliTestMissionFlag4()
                                ? kUiRootChatObserverText
                                : kUiRootChatLineText;
      CtChatLogAdd(TextFormatId(text, 7, name ? name : u"", 11, rec->text, 0), rec->channel);
      break;
    }
    default:
      break;
  }
}

// UiRootProc asks this for messages that none of its cases take, so the event table can grow
// without a new case there.
bool UiRootIsNameEvent(uint32_t number) {
  for (uint32_t m : kUiRootNameEvents)
    if (m == number) return true;
  return false;
}

// ---- Menus ----------------------------------------------------------------------------------

void UiRootAskQuit(FrId frame) {
  const uint32_t screen = UiGetScreen();
  if (screen == UI_SCREEN_ACCOUNT || screen == UI_SCREEN_LOGIN || screen == UI_SCREEN_LOADING ||
      screen == UI_SCREEN_GAME_LEAVING)
    return;
  const wchar* text = TextFromId(kUiRootQuitText);
  if (screen == UI_SCREEN_GAME)
    UiCtlOpenMsgDialog(frame, UI_ROOT_QUIT, kUiRootQuitStyleGame, UiCtlMsgDlgProc, text,
                     {{kUiRootDlgCaption6, kUiRootQuitYes},
                      {kUiRootDlgCaption4, kUiRootQuitSelect},
                      {kUiRootDlgCaption2, kUiRootQuitNo}});
  else
    UiCtlOpenMsgDialog(frame, UI_ROOT_QUIT, kUiRootQuitStyle, UiCtlMsgDlgProc, text,
                     {{kUiRootDlgCaption6, kUiRootQuitYes}, {kUiRootDlgCaption4, kUiRootQuitNo}});
}

// Either action closes an open window. The game-only action is ignored outside a game, before it
// could close anything, and the style records from where and by which action the window was
// opened.
void UiRootToggleOptions(FrId frame, uint32_t action) {
  const uint32_t screen = UiGetScreen();
  if (screen == UI_SCREEN_LOADING || screen == UI_SCREEN_NONE) return;
  const bool inGame = screen == UI_SCREEN_GAME;
  if (action == UI_ROOT_ACTION_OPTIONS_GAME && !inGame) return;
  if (const FrId open = FrGetChild(frame, UI_ROOT_OPTIONS)) {
    FrDestroy(open);
    return;
  }
  const uint32_t style = !inGame                                   ? kUiRootOptionsStyle
                         : action == UI_ROOT_ACTION_OPTIONS_GAME ? kUiRootOptionsStyleGameKey
                                                                 : kUiRootOptionsStyleGame;
  const FrId options = FrCreate(frame, style, UI_ROOT_OPTIONS, UiOptionsWindowProc, 0, u"Options");
  FrAddHandler(options, UiCtlDlgProc, kUiRootOptionsDlgFlags);
  FrSetTitle(options, TextFromId(kUiRootOptionsTitle));
  uint32_t index = 0, key = 0;
  // The title shows the key now mapped to the general options action, even when the window was
  // opened by the game-only one.
  if (FrFindKeyMapping(UI_ROOT_ACTION_OPTIONS, &index, &key)) FrSetTitleKey(options, ConstGetKeyName(key));
  FrApplyForm(options, u"UiOptions");
  // The root's form places a window that restored no stored place at its
  // attach (a stored place keeps its own anchors, which the form leaves alone).
  FrApplyForm(frame, u"UiRoot");
}

void UiRootOnMenuKey(FrId frame, uint32_t action) {
  if (action == UI_ROOT_ACTION_QUIT) UiRootAskQuit(frame);
  else if (action == UI_ROOT_ACTION_OPTIONS || action == UI_ROOT_ACTION_OPTIONS_GAME)
    UiRootToggleOptions(frame, action);
}

// Reads the answer by the current screen, which must match the button layout chosen in
// UiRootAskQuit.
void UiRootOnMenuNotify(FrId frame, const FrNotifyRec* note) {
  if (note->childId != UI_ROOT_QUIT) return;
  const uint32_t screen = UiGetScreen();
  if (screen == UI_SCREEN_LOGIN || screen == UI_SCREEN_LOADING || screen == UI_SCREEN_GAME_LEAVING) return;
  const FrId dialog = FrGetChild(frame, UI_ROOT_QUIT);
  // Button 6 leaves on any screen that gets this far. Button 4 leaves only during a game;
  // elsewhere it falls through to the branch that merely closes the question.
  const bool leave = note->code == DLG_MSG_RESULT_BUTTON6 ||
                     (note->code == DLG_MSG_RESULT_BUTTON4 && screen == UI_SCREEN_GAME);
  if (leave) {
    if (dialog) FrDestroy(dialog);
    // Button 4 gives 1, back to the selection, and button 6 gives 0. The masks are reset only for
    // the former, before the leave event goes out.
    const uint32_t toSelect = note->code == DLG_MSG_RESULT_BUTTON4 ? 1 : 0;
    if (toSelect) MsCliResetDerivedMasks();
    UiRootLeave(toSelect);
    if (const FrId options = FrGetChild(frame, UI_ROOT_OPTIONS)) FrDestroy(options);
  } else if (note->code == DLG_MSG_RESULT_BUTTON2 || note->code == DLG_MSG_RESULT_BUTTON4) {
    if (dialog) FrDestroy(dialog);
  }
}

}  // namespace

// Arms its own timer on each run, so samples continue until UiRootOnDestroy kills it. A graph that
// was not made is skipped.
void UiRootPerfSample(const EvtDispatchInfo*, const void*) {
  s_uiRoot.sampling = true;
  EvtSetTimer(UiRootPerfSample, 0, kUiRootPerfPeriod);
  if (HGrPerfGraph g = s_uiRoot.graphs[0]) {
    const float values[2] = {float(MsgPerfRate(MSG_PERF_RECEIVED)), float(MsgPerfRate(MSG_PERF_SENT))};
    GrPerfGraphAddSample(g, values);
  }
  if (HGrPerfGraph g = s_uiRoot.graphs[1]) {
    uint32_t latest = 0, mean = 0;
    GcGetPing(&latest, &mean);
    const float values[2] = {float(latest), float(mean)};
    GrPerfGraphAddSample(g, values);
  }
  if (HGrPerfGraph g = s_uiRoot.graphs[2]) {
    // The load is scaled by 100 to fit the graph's range of 0 to 100: a load of 0.25 is drawn as
    // 25.
    const float values[1] = {GcGetServerLoad() * 100.0f};
    GrPerfGraphAddSample(g, values);
  }
}

// Copies the handles without passing on ownership; the root still closes them. Entries for graphs
// that were not made are null.
void UiRootTestGraphs(HGrPerfGraph out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = s_uiRoot.graphs[i];
}

constexpr size_t kUiRootUrlNoteChars = 512;  // the address shown when no program opens it

void UiOpenUrlNow(const char* url) {
  EDASSERTMSG(url, "UiOpenUrlNow: a null web address");
  EDASSERTMSG(url[0], "UiOpenUrlNow: an empty web address");
  if (HostShellOpen(url)) {
    // Only full-screen mode gives way to the program just opened; in the other modes the window
    // stays where it is.
    if (const HGrDevice d = UiRootDevice(); d && GrDeviceGetMode(d) == kUiRootModeFull) UiRootMinimise();
  } else {
    // Without a program for web pages the click would do nothing the player
    // can see: say so, with the address to open elsewhere.
    LogMsg(1, "UiOpenUrlNow: no program opened %s", url);
    wchar address[kUiRootUrlNoteChars] = {};
    StrUtf8ToUtf16(address, url, kUiRootUrlNoteChars);
    const std::u16string note = std::u16string(u"No program on this computer opens web pages. The page is ") + address;
    UiMessageBoxCreate(0, 0, TextFormatId(TextIdLiteral, 7, note.c_str(), 0), 0, 1);
  }
  UiRootUrlEvent(true, url);
}

// Dispatches the frame's messages and the game events it listens for, and then passes each message
// on, so handling one here does not keep it from the procedures after this one.
uint32_t UiRootProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_ATTACH:
      UiRootOnCreate(frame);
      break;
    case FR_MSG_DETACH:
      UiRootOnDestroy();
      break;
    case FR_MSG_KEY_DOWN:
      UiRootOnHotkey(frame, reinterpret_cast<const FrKeyMsgRec*>(p1));
      break;
    case FR_MSG_KEY_UP:
      // The other half of the language key: pressing it toggles the language, and releasing it
      // clears the overrides.
      if (reinterpret_cast<const FrKeyMsgRec*>(p1)->code == UI_ROOT_ACTION_LANGUAGE) UiLangClearOverrides();
      break;
    case FR_MSG_CHILD_NOTIFY:
      UiRootOnNotify(reinterpret_cast<const FrNotifyRec*>(p1));
      break;
    case FR_MSG_SIZE_CHANGED:
      UiRootOnDisplayChange(frame);
      break;
    case FR_MSG_TIMER:
      UiRootOnTimer(frame, reinterpret_cast<const FrTimerRec*>(p1));
      break;
    case FR_BCAST_DRAW_BEGIN:
      UiRootFrameServices(reinterpret_cast<const FrDrawBeginRec*>(p1));
      break;
    case FR_BCAST_DRAWN:
      // Unlistened before the picture is taken, so the drawn message is answered once for each
      // request.
      FrUnlisten(frame, FR_BCAST_DRAWN);
      UiScreenshotTake();
      break;
    case FR_BCAST_SCREEN_PIXELS:
      UiRootApplyUiScale();
      break;
    case GameEvtCharAgentInit::kNumber:
    case UI_EVT_PLAY_START:
      UiRootOnPlayStart(frame);
      break;
    case GameEvtUiPlayState::kNumber: {
      const GameEvtUiPlayStateRec* state = GameEvtRecordOf<GameEvtUiPlayState>(p1);
      UiRootOnSession(frame, state->travelling, state->second);
      break;
    }
    case GameEvtCommText::kNumber:
    case GameEvtCharChatAgent::kNumber:
    case GameEvtCharChatNamed::kNumber:
    case GameEvtCharChatPlayer::kNumber:
      UiRootChatLine(msg->message, p1);
      break;
    case GameEvtUiLeaveGame::kNumber:
      UiRootOnLeaveGame(frame);
      break;
    case GameEvtMissionConnClosed::kNumber:
      // A lost connection takes the game view down without a leave: the
      // per-frame services (the output flush above all) run here again, or
      // a reconnection's messages would never leave the send buffer.
      UiRootListenFrameServices(frame, true);
      break;
    case UI_EVT_RATING_START:
      // Any running period is dropped, so the notice appears after one second. UiRootOnTimer then
      // continues with the hourly period.
      FrKillTimer(frame, kUiRootTimerRating);
      FrSetTimer(frame, kUiRootTimerRating, kUiRootRatingRestart);
      break;
    case UI_EVT_RATING_STOP:
      FrKillTimer(frame, kUiRootTimerRating);
      break;
    case GameEvtUiTextMsg::kNumber:
      UiRootAskOpenUrl(frame, GameEvtRecordOf<GameEvtUiTextMsg>(p1));
      break;
    case GameEvtUiOffer::kNumber:
      UiRootShowOffer(frame, GameEvtValueOf<GameEvtUiOffer>(p1));
      break;
    case GameEvtUiOfferQuery::kNumber:
      *GameEvtRecordOf<GameEvtUiOfferQuery>(p1)->value = s_uiRoot.offer;
      break;
    default:
      if (UiRootIsNameEvent(msg->message)) CtChatEditRebuildNames();
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

// The part of the root that owns quit and options. Attach and detach go through the same two
// lists, so a hotkey or event added to one must be added to the other.
uint32_t UiRootMenuProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_ATTACH:
      for (uint32_t action : {UI_ROOT_ACTION_OPTIONS_GAME, UI_ROOT_ACTION_OPTIONS, UI_ROOT_ACTION_QUIT})
        FrAddHotkey(frame, action, FR_HOTKEY_ANY_MODS);
      for (uint32_t m : {GameEvtMissionConnecting::kNumber, UI_EVT_ASK_QUIT, GameEvtUiOpenOptions::kNumber})
        FrListen(frame, m);
      break;
    case FR_MSG_DETACH:
      for (uint32_t action : {UI_ROOT_ACTION_OPTIONS_GAME, UI_ROOT_ACTION_OPTIONS, UI_ROOT_ACTION_QUIT})
        FrRemoveHotkey(frame, action, FR_HOTKEY_ANY_MODS);
      for (uint32_t m : {GameEvtMissionConnecting::kNumber, UI_EVT_ASK_QUIT, GameEvtUiOpenOptions::kNumber})
        FrUnlisten(frame, m);
      break;
    case FR_MSG_KEY_DOWN:
      UiRootOnMenuKey(frame, reinterpret_cast<const FrKeyMsgRec*>(p1)->code);
      break;
    case FR_MSG_CHILD_NOTIFY:
      UiRootOnMenuNotify(frame, reinterpret_cast<const FrNotifyRec*>(p1));
      break;
    case GameEvtMissionConnecting::kNumber:
      // A new connection closes both windows, so no question asked on the earlier screen is left
      // to be answered while connecting.
      for (int32_t id : {UI_ROOT_QUIT, UI_ROOT_OPTIONS})
        if (const FrId child = FrGetChild(frame, id)) FrDestroy(child);
      break;
    case UI_EVT_ASK_QUIT:
      // Treated as if the key had been pressed, so the screen checks in UiRootAskQuit hold for
      // this event too. The options event below goes the same way.
      UiRootOnMenuKey(frame, UI_ROOT_ACTION_QUIT);
      break;
    case GameEvtUiOpenOptions::kNumber:
      UiRootOnMenuKey(frame, UI_ROOT_ACTION_OPTIONS);
      break;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

// A button class built on CtlBtnProc that replaces only the background. Clicks reach the root as
// ordinary button notifications.
uint32_t UiRootTitleBtnProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, CtlBtnProc);
      return 0;
    case FR_MSG_CLASS_FIRST_USE:
      s_uiRootTitleCells = UiCtlLoadArtCells(UI_ART_TITLE_BUTTONS, kUiRootTitleCell, kUiRootTitleCell,
                                             kUiRootTitleCells);
      break;
    case FR_MSG_CLASS_LAST_GONE:
      HandleCloseSafe(s_uiRootTitleCells);
      s_uiRootTitleCells = nullptr;
      break;
    case FR_MSG_DRAW_BACKGROUND: {
      const auto* rec = reinterpret_cast<const FrBackgroundRec*>(p1);
      // Draws only for word 0, and nothing at all when the picture list is not loaded.
      if (rec->word0 != 0 || !s_uiRootTitleCells) return 0;
      // The cells lie in pairs: 0 and 1 for exit, 2 and 3 for restore, 4 and 5 for minimise. The
      // odd one is picked first, and the line after steps back to the even one when the control's
      // state reads 0.
      uint32_t cell = msg->style & kUiRootTitleStyleMin       ? 5
                      : msg->style & kUiRootTitleStyleRestore ? 3
                                                              : 1;
      if (!CtlGetMsg73(msg->frameId)) --cell;
      FrAddImageListCell(msg->frameId, &rec->rect, s_uiRootTitleCells, cell, rec->layer, rec->out);
      return 0;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

// Shows the notice for 3.5 seconds after its creation and then fades it out over a quarter of a
// second. The fade-in is started by UiRootOnTimer, which also made the frame.
uint32_t UiRatingNoticeProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_PAINT_LAYERS: {
      const auto* paint = reinterpret_cast<const FrPaintRec*>(p1);
      // The mask has one bit for each layer asked for, and the picture belongs to layer 7 alone,
      // so it is added once and not for every layer.
      if (paint->mask & (1u << kUiRootNoticeLayer)) {
        // A fixed 256 by 128 measured from the client's first corner; the frame's own size does
        // not stretch it.
        const FrRect rect = {paint->client.x0, paint->client.y0, paint->client.x0 + 256, paint->client.y0 + 128};
        UiCtlAddArtRect(frame, &rect, UI_ART_RATING_NOTICE, nullptr, UI_CTL_COMBINE_PLAIN, kUiRootNoticeLayer);
      }
      break;
    }
    case FR_MSG_ATTACH:
      FrSetTimer(frame, 0, kUiRootNoticeSeconds);
      FrSetMouseMask(frame, 0, ~0u);
      break;
    case FR_MSG_TIMER:
      FrFadeTo(frame, FR_FADE_RELEASE, 1.0f, 0.0f, kUiRootNoticeFade);
      break;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}
