// The character-select screen: cards in the player's order, the selected
// character's details and restrictions, the buttons, and the delete, select
// and offer requests with their answers.
#include "Ui/UiChSelectApi.h"

#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Connection/GcApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/DlgNetCancelApi.h"
#include "Ui/UiApi.h"
#include "Ui/UiArtApi.h"
#include "Ui/UiChDialogApi.h"
#include "Ui/UiChModelApi.h"
#include "Ui/UiChPurchaseApi.h"
#include "Ui/UiChSummaryApi.h"
#include "Ui/UiErrorApi.h"
#include "Ui/UiGameWindowApi.h"
#include "Ui/UiStartApi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
// Negative means no override; 0 and 1 force the store off and on.
int32_t s_chSelectStoreForTest = -1;
}  // namespace

bool UiChSelectOpensStore() {
  // The override is tested before the environment value, which is read once and then kept for the
  // whole run, so a test can still switch the answer after the first call.
  if (s_chSelectStoreForTest >= 0) return s_chSelectStoreForTest != 0;
  static const bool on = [] {
    const char* value = std::getenv("XQ_STORE");
    return value && std::strcmp(value, "1") == 0;
  }();
  return on;
}

void UiChSelectOpensStoreSetForTest(int32_t on) { s_chSelectStoreForTest = on; }

namespace {

constexpr const wchar* kChSelectForm = u"UiCharSelect";
constexpr uint32_t kChSelectNameChars = 64;
constexpr uint32_t kChSelectFlagNoPlay = 0x1, kChSelectFlagCharRestricted = 0x2;
constexpr float kChSelectFade = 0.25f, kChSelectPanelFade = 0.5f;
constexpr uint32_t kChSelectTitleText = 452, kChSelectSlotText = 41843, kChSelectSortLabelText = 36213;
constexpr uint32_t kChSelectTitleStyle = 0x24000, kChSelectSlotStyle = 0x4000, kChSelectSlotTextFlags = 8;
constexpr uint32_t kChSelectDialogStyle = 48, kChSelectSortStyle = 768, kChSelectSortLabelStyle = 0x8300;
constexpr uint32_t kChSelectSortLabelFont = 8, kChSelectTextStyleMsg = 75;
constexpr uint32_t kChSelectHintFlags = UI_CTL_HINT_ALT;
constexpr int32_t kChSelectAcctRestrictLayer = 3, kChSelectCharRestrictLayer = 1, kChSelectInfoLayer = 1,
                  kChSelectSelectorLayer = -1, kChSelectSortLayer = 2;
constexpr uint32_t kChSelectSlotUpgrade = 1, kChSelectBaseSlots = 2;
constexpr uint32_t kChSelectPurchaseLink = 48;
constexpr uint32_t kChSelectInfoExtend = 36, kChSelectArtStageOp = 7, kChSelectArtStageFlags = 18;
constexpr float kChSelectHeaderHeight = 64;
constexpr uint32_t kChSelectEventAccount = 20, kChSelectEventRelist = 36;
constexpr uint32_t kChSelectStatusMax = 3;

struct ChSelectButton {
  int32_t id;
  const wchar* name;
  uint32_t text, style;
};
// In the order they are made.
constexpr ChSelectButton kChSelectButtons[] = {
    {UI_CH_SELECT_PLAY, u"Play", 451, 0x620000},
    {UI_CH_SELECT_CREATE, u"CharCreate", 447, 0x220000},
    {UI_CH_SELECT_PLAY_NO_CHAR, u"PlayNoChar", 451, 0x220000},
    {UI_CH_SELECT_CREATE_NO_CHAR, u"CharCreateNoChar", 447, 0x620000},
    {UI_CH_SELECT_DELETE, u"CharDelete", 448, 0x220002},
    {UI_CH_SELECT_LOGOUT, u"Logout", 450, 0x222000},
    {UI_CH_SELECT_EDIT_ACCOUNT, u"EditAcct", 449, 0x220000},
    {UI_CH_SELECT_RENAME, u"CharRename", 87533, 0x220002},
};
struct ChSelectStatusItem {
  uint32_t text, value;
};
// The values are not in list order, so an item's index and its value must be kept apart: value 3
// is item 1, and value 0 is item 3.
constexpr ChSelectStatusItem kChSelectStatusItems[] = {{71971, 1}, {71968, 3}, {71969, 2}, {71970, 0}};
constexpr uint32_t kChSelectSortTexts[] = {33901, 33903, 34767};

// The status item chosen last in this run (the first one before any
// choice): the screen is made anew after a map and after every sign-in.
uint32_t ChSelectStatusIndex() {
  const UiContext* context = UiContextFind();
  for (uint32_t k = 0; context && k < sizeof kChSelectStatusItems / sizeof kChSelectStatusItems[0]; ++k)
    if (kChSelectStatusItems[k].value == context->onlineStatus) return k;
  return 0;
}
void ChSelectKeepStatus(uint32_t value) {
  if (UiContext* context = UiContextFind(); context && value <= kChSelectStatusMax) context->onlineStatus = value;
}

// One row of the working list: an order value (-1 unset) and the character;
// an empty name is an empty slot.
struct UiChSelectEntry {
  int32_t order;
  GcCharacterEntry character;
};

bool ChSelectNamed(const UiChSelectEntry& e) { return e.character.name[0] != 0; }

void ChSelectSortByName(Array<UiChSelectEntry>& list) {
  // Stable, so that the deleted name's stand-in stays ahead of a twin.
  std::stable_sort(list.begin(), list.end(), [](const UiChSelectEntry& a, const UiChSelectEntry& b) {
    return StrCmpW(a.character.name, b.character.name, GC_CHARACTER_NAME_CHARS) < 0;
  });
}

// PvP characters first, then the others, each by name; characters whose
// summary does not decode after those, by name; empty slots last. (A rule
// that puts an undecodable entry after every other one is no order when two
// of them meet, so they form a group of their own.)
void ChSelectSortPvp(Array<UiChSelectEntry>& list) {
  // The entries are pointed to, not copied, so `list` must stay untouched until `sorted` has been
  // filled from them.
  struct Keyed {
    uint32_t group;
    const UiChSelectEntry* entry;
  };
  Array<Keyed> keyed(list.Count() ? list.Count() : 1);
  // The summary is decoded once for each named entry here, rather than again in every comparison
  // of the sort.
  for (const UiChSelectEntry& e : list) {
    uint32_t group = 3;
    if (ChSelectNamed(e)) {
      UiChSummary summary;
      UiChSummaryInit(&summary);
      if (!UiChSummaryDecodeEntry(&summary, e.character, nullptr)) group = 2;
      else group = summary.pvp ? 0 : 1;
    }
    keyed.Add({group, &e});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.group != b.group) return a.group < b.group;
    return StrCmpW(a.entry->character.name, b.entry->character.name, GC_CHARACTER_NAME_CHARS) < 0;
  });
  Array<UiChSelectEntry> sorted(list.Count() ? list.Count() : 1);
  for (const Keyed& k : keyed) sorted.Add(*k.entry);
  list = static_cast<Array<UiChSelectEntry>&&>(sorted);
}

// Needs the list in name order, not in the order shown: byte k of the saved string belongs to the
// k-th name. The empty slots stand at the end, so the first one stops the loop.
void ChSelectSaveOrder(const Array<UiChSelectEntry>& list) {
  Array<int32_t> order(list.Count() ? list.Count() : 1);
  uint32_t named = 0;
  for (const UiChSelectEntry& e : list) {
    if (!ChSelectNamed(e)) break;
    order.Add(e.order);
    ++named;
  }
  uint8_t bytes[PR_STRING_CHARS] = {};
  // The count is capped four below the buffer because the packed string adds two or three zero
  // bytes.
  UiChSelectOrderBytes(order.Data(), std::min<uint32_t>(named, PR_STRING_CHARS - 4), bytes, sizeof bytes);
  PrSetStringBytes(PR_STRING_SLOT_ORDER, reinterpret_cast<const char*>(bytes));
}

// Applies the saved custom order to the name-ordered list; an invalid string
// is rewritten when `rewrite` is set.
void ChSelectApplySaved(Array<UiChSelectEntry>& list, bool rewrite) {
  // Each entry's `order` becomes its slot on the screen, but the list itself is not moved. Saving
  // has to happen in this state, so the caller sorts by `order` only after this returns.
  char saved[PR_STRING_CHARS] = {};
  PrGetStringBytes(PR_STRING_SLOT_ORDER, saved, sizeof saved);
  Array<int32_t> order(list.Count() ? list.Count() : 1);
  order.GrowToCount(list.Count());
  const bool valid = UiChSelectApplyOrder(reinterpret_cast<const uint8_t*>(saved), uint32_t(StrLenA(saved)),
                                          list.Count(), order.Data());
  for (uint32_t k = 0; k < list.Count(); ++k) list[k].order = order[k];
  if (!valid && rewrite) ChSelectSaveOrder(list);
}

void ChSelectPlayClick() {
  wchar sound[FILE_NAME_CHARS];
  FileIdToName(UI_ART_CH_SELECT_CLICK_SOUND, sound);
  UiPlaySound(sound, 0);
}

// The info panel's background: a texture reaching below the panel.
uint32_t ChSelectInfoBackProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // Paints only on the layer whose mask bit is set, and then passes the message on, so the panel's
  // own procedure still runs. The rectangle starts at y = -36, which is 36 units below the panel's
  // bottom edge.
  const auto* paint = reinterpret_cast<const FrPaintRec*>(p1);
  if (msg->message == FR_MSG_PAINT_LAYERS && paint && (paint->mask & 1)) {
    const FrRect rect = {0, -float(kChSelectInfoExtend), paint->width, paint->height};
    wchar texture[FILE_NAME_CHARS];
    FileIdToName(UI_ART_CH_SELECT_INFO_BACK, texture);
    const uint32_t texSize[2] = {128, 128}, origin[2] = {0, 0};
    FrAddTexturedRect(msg->frameId, &rect, texture, texSize, origin, texSize, kChSelectArtStageOp,
                      kChSelectArtStageFlags, 0, nullptr);
  }
  return FrCallNextProc(msg, p1, p2);
}

// The sort panel: the drop list of sort modes and its label.
void ChSelectSortWalk(FrId frame, FrRect* rect, bool measure, Vec2* running) {
  const FrId label = FrGetChild(frame, 1), list = FrGetChild(frame, 0);
  if (measure) FrMeasureInRect(label, 134, rect, running, nullptr);
  else FrPlaceInRect(label, 134, rect, nullptr);
  const float half = FrGetLineHeight(frame) / 2;
  if (measure) FrInsetRectAccum(FR_PLACE_MIN_X, rect, half, running);
  else FrInsetRect(FR_PLACE_MIN_X, rect, half);
  if (measure) FrMeasureInRect(list, 148, rect, running, nullptr);
  else FrPlaceInRect(list, 148, rect, nullptr);
}

uint32_t ChSelectSortProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      const FrId list = FrCreate(msg->frameId, kChSelectSortStyle, 0, UiCtlDropListProc, 0, nullptr);
      // Items are added in mode order, so an item's index is also its sort mode. The saved option
      // and the index reported on a choice are used directly as modes because of this.
      for (uint32_t mode = 0; mode < 3; ++mode) CtlDropListAddItem(list, TextFromId(kChSelectSortTexts[mode]), mode);
      const int32_t saved = PrGetOption(PR_OPTION_CHAR_SORT_ORDER);
      CtlSendMsg81(list, saved >= 0 && saved <= 2 ? uintptr_t(saved) : 0);
      const FrId label = FrCreate(msg->frameId, kChSelectSortLabelStyle, 1, CtlTextProc,
                                  reinterpret_cast<uintptr_t>(TextFromId(kChSelectSortLabelText)), nullptr);
      FrSetTextStyle(label, kChSelectSortLabelFont);
      break;
    }
    case FR_MSG_CHILD_NOTIFY: {
      const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
      // Only the list's own codes go up to the select screen; the lower codes, such as a child's
      // creation or destruction, end here. The screen receives them under the sort panel's id.
      if (rec && rec->childId == 0 && rec->code >= FR_NOTIFY_FIRST_PROGRAM)
        FrNotifyParent(msg->frameId, rec->code, rec->p1, rec->p2);
      break;
    }
    case FR_MSG_SIZE_CHANGED: {
      const auto* size = reinterpret_cast<const float*>(p1);
      FrRect r = {0, 0, size[0], size[1]};
      ChSelectSortWalk(msg->frameId, &r, false, nullptr);
      break;
    }
    case FR_MSG_PREFERRED_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      // An available size of zero stands for no limit.
      FrRect r = {0, 0, rec->availWidth ? rec->availWidth : CTL_LAYOUT_UNLIMITED,
                  rec->availHeight ? rec->availHeight : CTL_LAYOUT_UNLIMITED};
      Vec2 running = {0, 0};
      ChSelectSortWalk(msg->frameId, &r, true, &running);
      if (rec->answer) *rec->answer = running;
      return 1;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

class UiChSelect : public UiCtlInstance {
 public:
  // The pre-game header strip across the top.
  void OnPaint(uintptr_t p) override {
    const auto* paint = reinterpret_cast<const FrPaintRec*>(p);
    if (!paint || !(paint->mask & 1)) return;
    // y grows upwards, so the strip runs from height - 64 to height: in a frame 600 high it covers
    // 536 to 600.
    const FrRect rect = {0, paint->height - kChSelectHeaderHeight, paint->width, paint->height};
    wchar texture[FILE_NAME_CHARS];
    FileIdToName(UI_ART_CH_SELECT_HEADER, texture);
    const uint32_t texSize[2] = {256, 64}, origin[2] = {0, 0};
    FrAddTexturedRect(frameId, &rect, texture, texSize, origin, texSize, kChSelectArtStageOp,
                      kChSelectArtStageFlags, 0, nullptr);
  }

  void OnAttach(uintptr_t) override {
    FrSetMouseMask(frameId, 0, uint32_t(-1));
    // Title and account restriction exclude each other. With both masks empty the account has
    // nothing to play, and the flag set here keeps Play and Create disabled in UpdateButtons.
    if (MsCliGetDerivedMaskA() || MsCliGetDerivedMaskB()) {
      MakeTitle();
    } else {
      m_flags |= kChSelectFlagNoPlay;
      MakeAccountRestriction();
    }
    // The names given here are what the form applied at the end uses to find the children, so a
    // renamed button loses its place in the form.
    for (const ChSelectButton& b : kChSelectButtons)
      FrCreate(frameId, b.style, b.id, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextFromId(b.text)), b.name);
    // The button is made even without a paid rename and merely hidden, because AccountRefresh can
    // bring it back when the account gains one.
    if (!UiChPaidRenamesLeft()) {
      FrEnable(Child(UI_CH_SELECT_RENAME), 0);
      FrSetOpacity(Child(UI_CH_SELECT_RENAME), 0);
    }
    const FrId status = FrCreate(frameId, 0, UI_CH_SELECT_STATUS, UiCtlDropListProc, 0, u"StatusOverride");
    for (const ChSelectStatusItem& item : kChSelectStatusItems)
      CtlDropListAddItem(status, TextFromId(item.text), item.value);
    CtlSendMsg81(status, ChSelectStatusIndex());
    const int32_t territory = GcGetTerritory();
    // A run with the store on asks in any territory: its purchase panel opens the store.
    if ((territory >= 0 && territory <= 3) || UiChSelectOpensStore()) GcQueryOffer();
    FrSetLayer(FrCreate(frameId, 0, UI_CH_SELECT_SELECTOR, UiChSelectorProc, 0, u"Selector"), kChSelectSelectorLayer);
    FrSetLayer(FrCreate(frameId, kChSelectSortStyle, UI_CH_SELECT_SORT, ChSelectSortProc, 0, u"Sort"),
               kChSelectSortLayer);
    const FrId slots = FrCreate(frameId, kChSelectSlotStyle, UI_CH_SELECT_SLOT_COUNT, CtlTextProc, 0, u"SlotCount");
    FrSendMsg(slots, kChSelectTextStyleMsg, kChSelectSlotTextFlags, 0);
    // No name is selected yet, so Refresh falls back to the connection's current character.
    m_selected[0] = 0;
    const int32_t mode = PrGetOption(PR_OPTION_CHAR_SORT_ORDER);
    // The selector and the slot count must exist by now: Refresh writes the count and sends its
    // cards to the selector.
    Refresh(mode >= 0 && mode <= 2 ? uint32_t(mode) : UI_CH_SELECT_SORT_CUSTOM);
    FrFadeTo(frameId, FR_FADE_FROM_START, 0, 1, kChSelectFade);
    // An account that may play but has no character goes straight to creation, through the same
    // message to the Create button that Chosen sends for an activated empty card.
    if (m_count == 0 && !(m_flags & kChSelectFlagNoPlay)) FrSendMsg(Child(UI_CH_SELECT_CREATE), 70, 0, 0);
    FrApplyForm(frameId, kChSelectForm);
    FrListen(frameId, UI_CH_SELECT_EVT_ACCOUNT);
    FrListen(frameId, UI_CH_SELECT_EVT_OFFER);
    FrListen(frameId, FR_BCAST_POSTED);
  }

  // Disabling or enabling the screen reaches the buttons this way, so the request code only has to
  // call FrEnable on the screen.
  void OnEnable(uintptr_t) override { UpdateButtons(); }

  void OnShow(uintptr_t p) override {
    if (const FrId selector = Child(UI_CH_SELECT_SELECTOR)) FrShow(selector, p ? 1 : 0);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case UI_CH_SELECT_MSG_GET_SLOT:
        if (p) *reinterpret_cast<uint32_t*>(p) = m_slot;
        return 0;
      case UI_CH_SELECT_MSG_PLAY:
        // Select runs without a notification because the request comes from outside the screen.
        // Play asserts a selected name, so the message must carry one that is not empty.
        Select(reinterpret_cast<const wchar*>(p), false);
        Play();
        return 0;
      case UI_CH_SELECT_MSG_SELECT:
        Select(reinterpret_cast<const wchar*>(p), false);
        return 0;
      case UI_CH_SELECT_EVT_ACCOUNT:
        AccountRefresh();
        return 0;
      case UI_CH_SELECT_EVT_OFFER:
        if (auto* rec = GameEvtRecordOf<GameEvtUiSelectOfferQuery>(p)) rec->first = 0, rec->offer = m_offerValue, rec->third = 0;
        return 0;
      default:
        return 0;
    }
  }

  void OnNetEvent(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPostedRec*>(p);
    if (!rec) return;
    const uint32_t kind = rec->words[0];
    switch (kind) {
      case kChSelectEventAccount:
      case GC_EVENT_MASKS_REPLACED:
        AccountRefresh();
        return;
      case GC_EVENT_CHARACTER_DELETED: {
        GcCharacterNameRecord answer = {};
        // Answers are read into zeroed records and their names terminated by hand, so a short or
        // unterminated payload still gives a usable string.
        Read(rec, &answer, sizeof answer);
        answer.name[GC_CHARACTER_NAME_CHARS - 1] = 0;
        DeleteAnswer(answer);
        return;
      }
      case GC_EVENT_CHARACTER_PLAY: {
        GcPlayCharacterRecord answer = {};
        Read(rec, &answer, sizeof answer);
        answer.name[GC_CHARACTER_NAME_CHARS - 1] = 0;
        PlayAnswer(answer);
        return;
      }
      case kChSelectEventRelist:
        Refresh(m_sortMode);
        return;
      case GC_EVENT_SELECT_INFO: {
        GcSelectInfoRecord answer = {};
        Read(rec, &answer, sizeof answer);
        OfferAnswer(answer.value);
        return;
      }
      default:
        return;
    }
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p);
    if (!rec) return;
    // The two drop lists report a choice with the same code as a button click and put the item's
    // index in p1.
    const bool click = rec->code == CTL_NOTIFY_BTN_CLICKED;
    if (click && rec->childId != UI_CH_SELECT_TITLE) ChSelectPlayClick();
    switch (rec->childId) {
      case UI_CH_SELECT_ACCT_RESTRICT:
        if (rec->code == UI_CH_SELECT_NOTIFY_LOGOUT) FrNotifyParent(frameId, UI_CH_SELECT_NOTIFY_LOGOUT, 0, 0);
        return;
      case UI_CH_SELECT_LOGOUT:
        if (click) FrNotifyParent(frameId, UI_CH_SELECT_NOTIFY_LOGOUT, 0, 0);
        return;
      case UI_CH_SELECT_PLAY:
      case UI_CH_SELECT_PLAY_NO_CHAR:
        if (click) Play();
        return;
      case UI_CH_SELECT_PURCHASE:
        if (!click) return;
        if (UiChSelectOpensStore()) {
          static const uint32_t kStoreOpen[3] = {0, 0, 1};  // open argument, product mask, open at promotion
          FrNotifyParent(frameId, UI_CH_SELECT_NOTIFY_STORE, reinterpret_cast<uintptr_t>(kStoreOpen), 0);
        } else {
          UiOpenUrl(kChSelectPurchaseLink);
        }
        return;
      case UI_CH_SELECT_CREATE:
      case UI_CH_SELECT_CREATE_NO_CHAR:
        if (click) Create();
        return;
      case UI_CH_SELECT_DELETE:
        if (click) OpenNameDialog(UI_CH_SELECT_DELETE_DIALOG, UiChDeleteProc);
        return;
      case UI_CH_SELECT_EDIT_ACCOUNT:
        if (click) FrNotifyParent(frameId, UI_CH_SELECT_NOTIFY_EDIT_ACCOUNT, 0, 0);
        return;
      case UI_CH_SELECT_DELETE_DIALOG:
        // Creation and destruction are dealt with first, for they hold and release the screen;
        // only the dialog's own codes go on.
        if (DialogLife(rec->code)) return;
        if (rec->code == UI_CH_NOTIFY_CONFIRMED) {
          const auto* name = reinterpret_cast<const wchar*>(rec->p1);
          EDASSERTMSG(name, "UiChSelect: a delete confirmation without a name");
          DeleteRequest(name);
        }
        return;
      case UI_CH_SELECT_RENAME:
        // OpenNameDialog asserts a selected name, so a click without one stops here.
        if (click && m_selected[0]) OpenNameDialog(UI_CH_SELECT_PAID_RENAME_DIALOG, UiChPaidRenameProc);
        return;
      case UI_CH_SELECT_PAID_RENAME_DIALOG:
      case UI_CH_SELECT_RENAME_DIALOG:
        if (DialogLife(rec->code)) return;
        if (rec->code == UI_CH_NOTIFY_CONFIRMED && rec->p1)
          Renamed(*reinterpret_cast<const UiChRenameNotifyRec*>(rec->p1));
        return;
      case UI_CH_SELECT_STATUS:
        // A negative index means no item was chosen. What is kept is the item's value, not its
        // index.
        if (click && int32_t(rec->p1) >= 0)
          ChSelectKeepStatus(CtlDropListGetItemData(Child(UI_CH_SELECT_STATUS), int32_t(rec->p1)));
        return;
      case UI_CH_SELECT_SELECTOR:
        if (rec->code == UI_CH_SELECTOR_NOTIFY_CHOSEN && rec->p1) Chosen(*reinterpret_cast<const UiChSelectorChoice*>(rec->p1));
        return;
      case UI_CH_SELECT_SORT:
        // p1 is unsigned, so a choice of no item, passed as -1, becomes a huge number and fails
        // this test too.
        if (click && rec->p1 <= UI_CH_SELECT_SORT_PVP) {
          PrSetOption(PR_OPTION_CHAR_SORT_ORDER, int32_t(rec->p1));
          Refresh(uint32_t(rec->p1));
        }
        return;
      case UI_CH_SELECT_DELETE_WAIT:
        // The wait is left standing: EndWait removes it when the answer comes, and a cancelled
        // answer shows no error.
        if (rec->code == DLG_MSG_RESULT_BUTTON2) GcCancelCommands(GC_REQ_DELETE_CHARACTER);
        return;
      case UI_CH_SELECT_PLAY_WAIT:
        if (rec->code == DLG_MSG_RESULT_BUTTON2) GcCancelCommands(GC_REQ_PLAY_CHARACTER);
        return;
      case UI_CH_SELECT_PANEL_A:
      case UI_CH_SELECT_PANEL_B:
        PanelNotify(*rec);
        return;
      default:
        return;
    }
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }

  // Copies no more than the record holds or the payload carries; without a payload `out` keeps the
  // zeros its caller gave it.
  static void Read(const FrPostedRec* rec, void* out, size_t size) {
    if (rec->rest) MemCopy(out, rec->rest, std::min<size_t>(rec->words[2], size));
  }

  void MakeTitle() {
    FrCreate(frameId, kChSelectTitleStyle, UI_CH_SELECT_TITLE, UiCtlTipTextProc,
             reinterpret_cast<uintptr_t>(TextFromId(kChSelectTitleText)), u"Title");
  }

  void MakeAccountRestriction() {
    const FrId text = FrCreate(frameId, 0, UI_CH_SELECT_ACCT_RESTRICT, CtlTextProc,
                               reinterpret_cast<uintptr_t>(TextFromId(UiAccountRestrictText())),
                               u"TxtAcctRestrict");
    FrAddHandler(text, UiCtlHintProc, kChSelectHintFlags);
    FrSetLayer(text, kChSelectAcctRestrictLayer);
  }

  // Two slots come with every account and each slot upgrade adds one, so three upgrades give five.
  static uint32_t SlotCountNow() { return kChSelectBaseSlots + GcGetAccountUpgradeCount(kChSelectSlotUpgrade); }

  void ShowSlotCount() {
    CtlTextSetText(Child(UI_CH_SELECT_SLOT_COUNT), TextFormatId(kChSelectSlotText, 1, m_slots, 2, m_count, 0));
  }

  // Starts from the child's present opacity, so a fade that interrupts another one does not jump.
  // A child that does not exist is passed over.
  void Fade(int32_t id, float to, float seconds) {
    if (const FrId child = Child(id)) FrFadeTo(child, 0, FrGetOpacity(child), to, seconds);
  }

  // The account's listed characters (pending ones left out) in name order,
  // padded with empty slots; `sentinel` (may be null) is put first.
  void Collect(Array<UiChSelectEntry>& list, const wchar* sentinel) {
    list.SetCount(0);
    if (sentinel) {
      UiChSelectEntry* e = list.AddNew();
      *e = {-1, {}};
      StrCopyW(e->character.name, sentinel, GC_CHARACTER_NAME_CHARS);
    }
    GcCharacterEntry character = {};
    for (uint32_t i = 0; GcGetCharacter(i, &character); ++i) {
      // Any status but 0 leaves the character out of the list and out of the count.
      if (character.status != 0) continue;
      character.name[GC_CHARACTER_NAME_CHARS - 1] = 0;
      list.Add({-1, character});
    }
    // The count takes in the sentinel as well, which is why Remove lowers it by one afterwards.
    m_count = list.Count();
    ShowSlotCount();
    // Sorting comes before the padding, since an empty name would otherwise sort to the front.
    // When more characters are listed than there are slots, nothing is padded and each still gets
    // a card.
    ChSelectSortByName(list);
    while (list.Count() < m_slots) list.Add({-1, {}});
  }

  // Rebuilds the whole selector: collect and order the list, clear the cards, send a new one for
  // each entry, then choose a selection again. Calling it with m_sortMode keeps the player's sort.
  void Refresh(uint32_t mode) {
    m_sortMode = mode;
    Array<UiChSelectEntry> list(1);
    list.Reserve(40);
    Collect(list, nullptr);
    // Any other mode needs no step here, because Collect already returns the list by name.
    if (mode == UI_CH_SELECT_SORT_PVP) {
      ChSelectSortPvp(list);
    } else if (mode == UI_CH_SELECT_SORT_CUSTOM) {
      ChSelectApplySaved(list, true);
      std::stable_sort(list.begin(), list.end(),
                       [](const UiChSelectEntry& a, const UiChSelectEntry& b) { return a.order < b.order; });
    }
    // The parent may destroy this screen while it handles a notification. The id is therefore held
    // in a local and tested before any member is used again.
    const FrId frame = frameId;
    FrNotifyParent(frame, UI_CH_SELECT_NOTIFY_REFRESHED, 0, 0);
    if (!FrExists(frame)) return;
    const FrId selector = Child(UI_CH_SELECT_SELECTOR);
    FrSendMsg(selector, UI_CH_SELECTOR_MSG_CLEAR, 0, 0);
    for (const UiChSelectEntry& e : list) {
      // The card points into the local list, so it is good only while the two calls below run. An
      // empty slot sends both pointers null.
      UiChSelectCardRec card = {nullptr, nullptr};
      if (ChSelectNamed(e)) {
        card.entry = &e.character;
        card.model = MakeModel(e.character);
      }
      FrNotifyParent(frame, UI_CH_SELECT_NOTIFY_CARD, reinterpret_cast<uintptr_t>(&card), 0);
      FrSendMsg(selector, UI_CH_SELECTOR_MSG_ADD, reinterpret_cast<uintptr_t>(&card), 0);
      // Gives up the reference MakeModel returned. It comes before the existence test so that
      // leaving early does not leak the model.
      if (card.model) card.model->Release();
      if (!FrExists(frame)) return;
    }
    // The old selection stays if it is still listed; otherwise the connection's current character
    // is taken, and if that is not listed either, nothing is selected. The copy keeps Select from
    // copying m_selected onto itself.
    wchar pick[kChSelectNameChars] = {};
    if (m_selected[0] && Holds(list, m_selected)) {
      StrCopyW(pick, m_selected, kChSelectNameChars);
    } else {
      GcGetCurrentCharacterName(pick, GC_CHARACTER_NAME_CHARS);
      if (pick[0] && !Holds(list, pick)) pick[0] = 0;
    }
    Select(pick[0] ? pick : nullptr, true);
    int32_t slot = -1;
    FrSendMsg(selector, UI_CH_SELECTOR_MSG_SELECTED, reinterpret_cast<uintptr_t>(&slot), 0);
    // With no card selected the selector leaves -1, which is kept as slot 0.
    m_slot = slot < 0 ? 0 : uint32_t(slot);
  }

  static bool Holds(const Array<UiChSelectEntry>& list, const wchar* name) {
    for (const UiChSelectEntry& e : list)
      if (ChSelectNamed(e) && !StrCmpW(e.character.name, name, GC_CHARACTER_NAME_CHARS)) return true;
    return false;
  }

  // A card's model, dressed from the summary; one reference for the caller.
  static UiChModel* MakeModel(const GcCharacterEntry& character) {
    UiChModel* model = UiChModelInit();
    UiChSummary summary;
    UiChSummaryInit(&summary);
    // A summary that does not decode still gives a card: its model just stays undressed.
    if (UiChSummaryDecodeEntry(&summary, character, nullptr)) {
      UiChModelSetAppearance(model, summary.appearance);
      uint32_t id = 0, dye = 0, colour = 0;
      for (uint32_t i = 0; UiChSummaryGetItem(summary, i, &id, &dye, &colour); ++i)
        UiChModelSetItem(model, id, dye, colour);
    }
    return model;
  }

  // Sets the selection and brings everything that shows it into line: info panel, restriction,
  // buttons, parent and selector. A null or empty name clears it. `notify` is false when the
  // parent asked for the change or is told in another way.
  void Select(const wchar* name, bool notify) {
    StrCopyW(m_selected, name ? name : u"", kChSelectNameChars);
    if (m_selected[0]) {
      FrId info = Child(UI_CH_SELECT_INFO);
      // The info panel is made at the first selection and afterwards only refilled and faded. The
      // form is applied again because it could not place a child that did not exist before.
      if (!info) {
        info = FrCreate(frameId, 0, UI_CH_SELECT_INFO, UiChInfoProc, reinterpret_cast<uintptr_t>(m_selected), u"Info");
        FrApplyForm(frameId, kChSelectForm);
        FrAddHandler(info, ChSelectInfoBackProc, 0);
        FrSetLayer(info, kChSelectInfoLayer);
        FrFadeTo(info, FR_FADE_FROM_START, 0, 1, kChSelectFade);
      } else {
        FrSendMsg(info, UI_CH_INFO_MSG_SHOW, reinterpret_cast<uintptr_t>(m_selected), 0);
        Fade(UI_CH_SELECT_INFO, 1, kChSelectFade);
      }
      // Has to follow the panel's update, since the check puts its questions to the info panel.
      CheckCharacter();
    } else {
      Fade(UI_CH_SELECT_INFO, 0, kChSelectFade);
      Fade(UI_CH_SELECT_CHAR_RESTRICT, 0, kChSelectFade);
      m_flags &= ~kChSelectFlagCharRestricted;
    }
    UpdateButtons();
    const wchar* selected = m_selected[0] ? m_selected : nullptr;
    if (notify) {
      const FrId frame = frameId;
      FrNotifyParent(frame, UI_CH_SELECT_NOTIFY_SELECTION, reinterpret_cast<uintptr_t>(selected), 0);
      if (!FrExists(frame)) return;
    }
    FrSendMsg(Child(UI_CH_SELECT_SELECTOR), UI_CH_SELECTOR_MSG_SELECT, reinterpret_cast<uintptr_t>(selected), 0);
  }

  // The answer stays 0 when the panel does not write one, so 0 must mean no for every question
  // asked this way.
  uint32_t Ask(FrId info, uint32_t message) {
    uint32_t answer = 0;
    FrSendMsg(info, message, 0, reinterpret_cast<uintptr_t>(&answer));
    return answer;
  }

  // Whether the selected character may be played with the account's content.
  void CheckCharacter() {
    const FrId info = Child(UI_CH_SELECT_INFO);
    EDASSERTMSG(info, "UiChSelect: the restriction check without the info panel");
    const uint32_t valid = Ask(info, UI_CH_INFO_MSG_VALID), pvp = Ask(info, UI_CH_INFO_MSG_PVP);
    const uint32_t summaryCampaign = Ask(info, UI_CH_INFO_MSG_CAMPAIGN), primary = Ask(info, UI_CH_INFO_MSG_PRIMARY);
    uint32_t text = 0;
    const wchar* shown = nullptr;
    // A summary that cannot be read, or one without a primary profession, gives no ground for a
    // restriction.
    if (!valid || primary == UI_CH_PROFESSION_NONE) {
      m_flags &= ~kChSelectFlagCharRestricted;
    } else {
      // A PvP character is judged by the chapter of its primary profession against mask B, any
      // other by its own campaign against mask A. With mask A at 0b0010, campaign 1 passes and
      // campaign 2 is restricted.
      const uint32_t campaign = pvp ? ConstGetProfessionChapter(primary) : summaryCampaign;
      const uint32_t mask = pvp ? MsCliGetDerivedMaskB() : MsCliGetDerivedMaskA();
      // The range test comes first because shifting a 32-bit value by 32 or more is undefined.
      if (campaign < 32 && (mask & (1u << campaign))) {
        m_flags &= ~kChSelectFlagCharRestricted;
      } else {
        m_flags |= kChSelectFlagCharRestricted;
        // Campaigns 1 to 5 get text 459 with the chapter's name put in, so campaign 2 names
        // chapter 2. Campaign 0 and numbers above 5 have fixed texts of their own.
        text = campaign > 5 ? 1260 : campaign == 0 ? 85984 : 459;
        shown = text == 459 ? TextFormatId(459, 10, TextFromId(ConstGetChapter(campaign)), 0) : TextFromId(text);
      }
    }
    // The account's own restriction is on show then, so the character's text is not touched.
    if (m_flags & kChSelectFlagNoPlay) return;
    FrId restrict = Child(UI_CH_SELECT_CHAR_RESTRICT);
    if (m_flags & kChSelectFlagCharRestricted) {
      // A text that is still fading out continues from where it is; a new one starts invisible.
      float from = restrict ? FrGetOpacity(restrict) : 0;
      if (!restrict) {
        restrict = FrCreate(frameId, 0, UI_CH_SELECT_CHAR_RESTRICT, CtlTextProc, 0, u"TxtCharRestrict");
        FrAddHandler(restrict, UiCtlHintProc, kChSelectHintFlags);
        FrSetLayer(restrict, kChSelectCharRestrictLayer);
        FrApplyForm(frameId, kChSelectForm);
        FrSetOpacity(restrict, 0);
        from = 0;
      }
      CtlTextSetText(restrict, shown);
      FrFadeTo(restrict, 0, from, 1, kChSelectFade);
    } else if (restrict) {
      FrFadeTo(restrict, 0, FrGetOpacity(restrict), 0, kChSelectFade);
    }
  }

  void UpdateButtons() {
    const bool e = FrIsEnabled(frameId) != 0, r = (m_flags & kChSelectFlagNoPlay) != 0, s = m_selected[0] != 0;
    // With two slots and two characters there is no room, and both Create buttons are disabled.
    const bool room = m_count < m_slots;
    const struct {
      int32_t id;
      int shown;  // -1 leaves it as it is
      bool enabled;
    } rows[] = {
        {UI_CH_SELECT_PLAY, s, e && !r && s},
        {UI_CH_SELECT_PLAY_NO_CHAR, !s, e && !r && s},
        {UI_CH_SELECT_CREATE, s, e && !r && room},
        {UI_CH_SELECT_CREATE_NO_CHAR, !s, e && !r && room},
        {UI_CH_SELECT_DELETE, -1, e && m_count && s},
        {UI_CH_SELECT_RENAME, -1, e && m_count && s},
        {UI_CH_SELECT_EDIT_ACCOUNT, -1, e},
        {UI_CH_SELECT_LOGOUT, -1, e},
        {UI_CH_SELECT_STATUS, -1, e && !r && s},
    };
    for (const auto& row : rows) {
      const FrId child = Child(row.id);
      if (!child) continue;
      if (row.shown >= 0) FrShow(child, row.shown);
      FrEnable(child, row.enabled ? 1 : 0);
    }
  }

  // Opens a dialog about the selected character.
  void OpenNameDialog(int32_t id, FrProc proc) {
    EDASSERTMSG(m_selected[0], "UiChSelect: a character dialog without a selected name");
    // The dialog receives the address of this local pointer, which is gone once this function
    // returns. It has to copy the name while it is being created, as the rename dialogs do in
    // TakeName.
    const wchar* name = m_selected;
    const FrId dialog = FrCreate(frameId, kChSelectDialogStyle, id, proc, reinterpret_cast<uintptr_t>(&name), nullptr);
    FrAddHandler(dialog, UiCtlDlgProc, 0);
  }

  // A dialog's created and destroyed notifications; true when handled. A
  // confirmed delete goes while its request runs: the screen stays held then.
  bool DialogLife(uint32_t code) {
    if (code == FR_NOTIFY_CREATED) FrEnable(frameId, 0);
    else if (code == FR_NOTIFY_DESTROYING && !Child(UI_CH_SELECT_DELETE_WAIT) && !Child(UI_CH_SELECT_PLAY_WAIT))
      FrEnable(frameId, 1);
    else return code == FR_NOTIFY_DESTROYING;
    return true;
  }

  void Create() {
    int32_t slot = -1;
    FrSendMsg(Child(UI_CH_SELECT_SELECTOR), UI_CH_SELECTOR_MSG_SELECTED, reinterpret_cast<uintptr_t>(&slot), 0);
    // The selector's present card wins; m_slot is the fallback when it reports none.
    const uint32_t chosen = slot < 0 ? m_slot : uint32_t(slot);
    m_selected[0] = 0;
    FrNotifyParent(frameId, UI_CH_SELECT_NOTIFY_CREATE, chosen, 0);
  }

  void Chosen(const UiChSelectorChoice& choice) {
    const FrId frame = frameId;
    Select(choice.name, true);
    if (!FrExists(frame)) return;
    // Set after Select, so that the card the player chose decides the slot even if it is empty.
    m_slot = int32_t(choice.index) < 0 ? 0 : choice.index;
    // A card without a name is an empty slot, so activating it presses Create instead of Play.
    if (choice.activated) FrSendMsg(Child(choice.name ? UI_CH_SELECT_PLAY : UI_CH_SELECT_CREATE), 70, 0, 0);
  }

  // The listed entry of `name`; false (the list refreshed) when the account
  // no longer lists it.
  bool ReadEntry(const wchar* name, GcCharacterEntry* out) {
    GcGetCharacterByName(name, out);
    out->name[GC_CHARACTER_NAME_CHARS - 1] = 0;
    // The name is compared again, and a pending character counts as not listed. On false Refresh
    // may have changed m_selected, so the caller must stop there.
    if (out->name[0] && out->status == 0 && !StrCmpW(out->name, name, GC_CHARACTER_NAME_CHARS)) return true;
    LogMsg(2, "UiChSelect (play): the account no longer lists the selected character, list refreshed");
    Refresh(m_sortMode);
    return false;
  }

  void Play() {
    EDASSERTMSG(m_selected[0], "UiChSelect: play without a selected name");
    GcCharacterEntry character = {};
    if (!ReadEntry(m_selected, &character)) return;
    // A refusal is settled before anything is sent: one value asks for a new name first, and every
    // other one is shown as an error.
    if (character.value != UI_CH_REFUSAL_NONE) {
      if (character.value == UI_CH_REFUSAL_RENAME) OpenNameDialog(UI_CH_SELECT_RENAME_DIALOG, UiChRenameProc);
      else UiErrorShowCode(frameId, UI_CH_SELECT_ERROR, character.value);
      return;
    }
    wchar current[GC_CHARACTER_NAME_CHARS] = {};
    GcGetCurrentCharacterName(current, GC_CHARACTER_NAME_CHARS);
    // When the connection's current character is another one, the server must switch first. The
    // screen then waits, and PlayAnswer finishes the work; otherwise the parent is told at once.
    if (StrCmpW(current, m_selected, GC_CHARACTER_NAME_CHARS)) {
      FrEnable(frameId, 0);
      // The wait has to exist before the command goes out, because EndWait drops a play answer
      // that finds none.
      FrCreate(frameId, 0, UI_CH_SELECT_PLAY_WAIT, DlgNetCancelProc, 0, nullptr);
      GameEvtUiPlayStateRec state = {0, 0};
      GameEvtSend<GameEvtUiPlayState>(&state);
      GcQueueNameCommand(m_selected);
      return;
    }
    NotifyPlay(character);
  }

  void NotifyPlay(const GcCharacterEntry& character) {
    UiChSelectPlayRec play = {};
    MemCopy(play.identity, character.identity, sizeof play.identity);
    StrCopyW(play.name, character.name, GC_CHARACTER_NAME_CHARS);
    // The size is capped before the copy, and the parent reads the capped length from the record.
    play.summaryLength = std::min<uint32_t>(character.appearanceSize, GC_APPEARANCE_MAX);
    MemCopy(play.summary, character.appearance, play.summaryLength);
    const FrId status = Child(UI_CH_SELECT_STATUS);
    // The selected item's stored value goes to the parent, not its position in the list.
    play.status = CtlDropListGetItemData(status, CtlDropListGetSelection(status));
    EDASSERTMSG(play.status <= kChSelectStatusMax, "UiChSelect: an online status above 3");
    FrNotifyParent(frameId, UI_CH_SELECT_NOTIFY_PLAY, reinterpret_cast<uintptr_t>(&play), 0);
  }

  // Ends the wait of a request; false when this screen was not waiting. A
  // play answer then belongs to character creation's play of the character
  // it made, which goes on without this screen; only this screen deletes.
  bool EndWait(int32_t wait, const char* what, uint32_t result) {
    const FrId dialog = Child(wait);
    if (!dialog) {
      if (wait == UI_CH_SELECT_DELETE_WAIT)
        LogMsg(2, "UiChSelect (%s): an answer (result %u) this screen did not ask for, ignored", what, result);
      return false;
    }
    FrDestroy(dialog);
    FrEnable(frameId, 1);
    return true;
  }

  void PlayAnswer(const GcPlayCharacterRecord& answer) {
    if (!EndWait(UI_CH_SELECT_PLAY_WAIT, "select answer", answer.result)) return;
    if (answer.result == GC_RESULT_OK) {
      GcCharacterEntry character = {};
      // The entry is read anew because the list may have changed during the wait. If the character
      // is gone, ReadEntry refreshes the list and nothing is played.
      if (m_selected[0] && ReadEntry(m_selected, &character)) NotifyPlay(character);
    } else if (answer.result != GC_RESULT_CANCELLED) {
      ShowError(GC_EVENT_CHARACTER_PLAY, answer.result, answer.name);
    }
  }

  void ShowError(uint32_t kind, uint32_t code, const wchar* name) {
    UiErrorRecord error = {};
    error.code = code;
    // Both records live on the stack, so they are good only for the length of the dialog call.
    const UiErrorRequest request = {{}, name};
    error.request = &request;
    UiErrorShowDialog(frameId, UI_CH_SELECT_ERROR, kind, &error);
  }

  void DeleteRequest(const wchar* name) {
    FrEnable(frameId, 0);
    // This runs inside the dialog's confirmation, before the dialog closes. DialogLife then finds
    // the wait and does not enable the screen too early.
    FrCreate(frameId, 0, UI_CH_SELECT_DELETE_WAIT, DlgNetCancelProc, 0, nullptr);
    GcDeleteCharacter(name);
  }

  void DeleteAnswer(const GcCharacterNameRecord& answer) {
    if (!EndWait(UI_CH_SELECT_DELETE_WAIT, "delete answer", answer.result)) return;
    if (answer.result == GC_RESULT_OK) Remove(answer.name);
    else if (answer.result != GC_RESULT_CANCELLED) ShowError(GC_EVENT_CHARACTER_DELETED, answer.result, answer.name);
  }

  // Takes the card out with its animation first, then rewrites the saved order, then rebuilds the
  // list. The saved string is read by name position, so it must be decoded with the deleted name
  // still in the list.
  void Remove(const wchar* name) {
    // The list may have emptied under the request (another window, a relist).
    if (m_count == 0) {
      LogMsg(2, "UiChSelect (delete answer): no character listed any more, ignored");
      return;
    }
    const FrId frame = frameId;
    FrNotifyParent(frame, UI_CH_SELECT_NOTIFY_DELETED, reinterpret_cast<uintptr_t>(name), 0);
    if (!FrExists(frame)) return;
    if (const FrId selector = Child(UI_CH_SELECT_SELECTOR)) {
      FrSendMsg(selector, UI_CH_SELECTOR_MSG_DROP, reinterpret_cast<uintptr_t>(name), 0);
      if (!FrExists(frame)) return;
    }
    m_selected[0] = 0;
    m_panelCount = 0;
    UpdateButtons();
    Fade(UI_CH_SELECT_INFO, 0, kChSelectFade);
    Fade(UI_CH_SELECT_CHAR_RESTRICT, 0, kChSelectFade);
    // The deleted character keeps its place while the others' positions are
    // saved, so every other card stays in its slot.
    Array<UiChSelectEntry> list(1);
    list.Reserve(40);
    Collect(list, name);
    // No rewrite here: the list holds a name that is about to go, and saving it would count one
    // character too many.
    ChSelectApplySaved(list, false);
    // For A, B and C in slots 0, 1 and 2, deleting B leaves A with 0 and C with 2, saved as bytes
    // 1 and 3. The next Refresh puts A and C back there and gives slot 1 to an empty card.
    for (uint32_t k = 0; k < list.Count(); ++k) {
      if (!StrCmpW(list[k].character.name, name, GC_CHARACTER_NAME_CHARS)) {
        list.DeleteAt(k);
        break;
      }
    }
    ChSelectSaveOrder(list);
    if (--m_count == 0) {
      Select(nullptr, false);
      if (!FrExists(frame)) return;
      FrNotifyParent(frame, UI_CH_SELECT_NOTIFY_CREATE, 0, 0);
      if (!FrExists(frame)) return;
    }
    Refresh(m_sortMode);
  }

  void Renamed(const UiChRenameNotifyRec& names) {
    UiChSelectRenameRec rec = {};
    StrCopyW(rec.oldName, names.oldName, GC_CHARACTER_NAME_CHARS);
    StrCopyW(rec.newName, names.newName, GC_CHARACTER_NAME_CHARS);
    Fade(UI_CH_SELECT_INFO, 0, kChSelectFade);
    Fade(UI_CH_SELECT_CHAR_RESTRICT, 0, kChSelectFade);
    // The new name is stored before the parent hears of it, so a Refresh during that notification
    // looks for a name that is listed.
    StrCopyW(m_selected, rec.newName, kChSelectNameChars);
    if (const FrId info = Child(UI_CH_SELECT_INFO)) {
      FrSendMsg(info, UI_CH_INFO_MSG_SHOW, reinterpret_cast<uintptr_t>(m_selected), 0);
      Fade(UI_CH_SELECT_INFO, 1, kChSelectFade);
    }
    const FrId frame = frameId;
    FrNotifyParent(frame, UI_CH_SELECT_NOTIFY_RENAMED, reinterpret_cast<uintptr_t>(&rec), 0);
    if (!FrExists(frame)) return;
    FrSendMsg(Child(UI_CH_SELECT_SELECTOR), UI_CH_SELECTOR_MSG_RENAME, reinterpret_cast<uintptr_t>(&rec), 0);
  }

  void AccountRefresh() {
    // Both texts are removed, whichever was there, and the one that fits the account's content now
    // is made again.
    if (const FrId title = Child(UI_CH_SELECT_TITLE)) FrDestroy(title);
    if (const FrId text = Child(UI_CH_SELECT_ACCT_RESTRICT)) FrDestroy(text);
    if (GcGetContentMask(0)) {
      m_flags &= ~kChSelectFlagNoPlay;
      MakeTitle();
    } else {
      m_flags |= kChSelectFlagNoPlay;
      MakeAccountRestriction();
    }
    FrApplyForm(frameId, kChSelectForm);
    // The content may have come or gone: the buttons follow it.
    UpdateButtons();
    const uint32_t slots = SlotCountNow();
    const FrId frame = frameId;
    // Only added slots need cards: going from 2 to 4 sends two empty ones. m_slots is raised after
    // the loop, since the loop starts from the old value.
    for (uint32_t added = m_slots; added < slots; ++added) {
      UiChSelectCardRec card = {nullptr, nullptr};
      FrNotifyParent(frame, UI_CH_SELECT_NOTIFY_CARD, reinterpret_cast<uintptr_t>(&card), 0);
      if (!FrExists(frame)) return;
      FrSendMsg(Child(UI_CH_SELECT_SELECTOR), UI_CH_SELECTOR_MSG_ADD, reinterpret_cast<uintptr_t>(&card), 0);
    }
    const FrId rename = Child(UI_CH_SELECT_RENAME);
    const bool renames = UiChPaidRenamesLeft() != 0;
    FrEnable(rename, renames ? 1 : 0);
    FrSetOpacity(rename, renames ? 1.0f : 0.0f);
    m_slots = slots;
    ShowSlotCount();
  }

  void OfferAnswer(uint32_t value) {
    m_offerValue = value;
    m_offerShown = 1;
    FrId panel = Child(UI_CH_SELECT_PURCHASE);
    // The panel does not exist before the first answer; later answers only send it new flags.
    if (!panel) panel = FrCreate(frameId, 0, UI_CH_SELECT_PURCHASE, UiChPurchaseProc, 0, u"Purchase");
    FrSendMsg(panel, UI_CH_PURCHASE_MSG_FLAGS, value, 0);
    FrApplyForm(frameId, kChSelectForm);
  }

  // The optional panels a form may provide.
  void PanelNotify(const FrNotifyRec& rec) {
    const int32_t a = UI_CH_SELECT_PANEL_A, b = UI_CH_SELECT_PANEL_B;
    if (rec.childId == a && rec.code == 6) {
      if (const FrId child = Child(b)) FrFadeTo(child, FR_FADE_FOCUS, FrGetOpacity(child), 1, kChSelectPanelFade);
      Fade(a, 0, kChSelectPanelFade);
    } else if (rec.childId == a && rec.code == 7) {
      m_panelCount = int32_t(rec.p1);
      if (m_panelCount > 0) Fade(a, 0, kChSelectPanelFade);
    } else if (rec.childId == b && rec.code == 8) {
      if (rec.p1) --m_panelCount;
      Fade(a, m_panelCount == 0 ? 1.0f : 0.0f, kChSelectPanelFade);
      Fade(b, 0, kChSelectPanelFade);
    }
  }

 public:
  uint32_t m_count = 0;
  // -1 means no count has come yet; it is not 0, so it does not bring panel A back.
  int32_t m_panelCount = -1;
  uint32_t m_flags = 0;
  uint32_t m_offerValue = 0;
  uint32_t m_offerShown = 0;
  // The screen's own copy of the name; an empty string means that nothing is selected. Dialogs and
  // the info panel are given its address, so it must not be moved.
  wchar m_selected[kChSelectNameChars] = {};
  // The slot last chosen, passed to creation when the selector has no selected card.
  uint32_t m_slot = 0;
  // Filled before OnAttach runs, because the first Collect pads the list up to it.
  uint32_t m_slots = SlotCountNow();
  uint32_t m_sortMode = UI_CH_SELECT_SORT_CUSTOM;
};

}  // namespace

// Turns the saved bytes into one distinct slot for each of `count` entries; byte k holds entry k's
// slot plus one. With a count of 3, bytes 3 and 1 give slots 2 and 0, and the third entry takes
// the free slot 1. A string that is too short is still valid, and bytes beyond `count` are not
// read.
bool UiChSelectApplyOrder(const uint8_t* saved, uint32_t length, uint32_t count, int32_t* order) {
  Array<uint8_t> used(count ? count : 1);
  used.GrowToCount(count);
  if (count) MemZero(used.Data(), count);
  bool valid = true;
  for (uint32_t k = 0; k < count; ++k) order[k] = -1;
  const uint32_t placed = std::min(count, length);
  ByteReader bytes(saved, placed);
  uint32_t byte = 0;
  for (uint32_t k = 0; k < placed && bytes.U8(&byte); ++k) {
    const uint32_t v = byte - 1;  // a zero byte wraps past every count
    // A slot out of range or already taken makes the string invalid; the entry stays at -1 and
    // gets a free slot below.
    if (v < count && !used[v]) {
      order[k] = int32_t(v);
      used[v] = 1;
    } else {
      valid = false;
    }
  }
  // There are as many entries without a slot as there are free slots, so `next` stays below
  // `count`. It need not start over, since every slot behind it is taken.
  uint32_t next = 0;
  for (uint32_t k = 0; k < count; ++k) {
    if (order[k] >= 0) continue;
    while (used[next]) ++next;
    order[k] = int32_t(next);
    used[next] = 1;
  }
  return valid;
}

uint32_t UiChSelectOrderBytes(const int32_t* order, uint32_t named, uint8_t* out, uint32_t capacity) {
  // Rounds up to an even size with at least two zero bytes at the end: 3 names take 6 bytes, and
  // so do 4.
  const uint32_t size = named + (named % 2 ? 3 : 2);
  EDASSERTMSG(size <= capacity, "UiChSelectOrderBytes: the buffer is too small");
  MemZero(out, size);
  for (uint32_t k = 0; k < named; ++k) {
    // A slot of 255 would wrap to a zero byte and end the string. Stopping here leaves zeros for
    // the rest, and those entries get free slots when the string is read back.
    if (order[k] < 0 || order[k] >= 255) break;
    out[k] = uint8_t(order[k] + 1);
  }
  return size;
}

uint32_t UiChSelectProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<UiChSelect>(msg, p1, p2);
}
