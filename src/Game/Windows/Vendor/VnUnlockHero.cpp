// The hero unlock page: an NPC that unlocks heroes for the whole account in
// exchange for reward points. The server lists the heroes it offers; the
// page shows the chosen one as a figure with its name, profession and
// description, prices it or says it is unlocked, and sends one unlock
// request at a time.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/CpsApi.h"
#include "Game/Controls/GmCtlSelectionApi.h"
#include "Game/Windows/Common/GmWinSharedApi.h"
#include "Game/Windows/Dolls/GmDollApi.h"
#include "Game/Windows/Vendor/VnApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiErrorApi.h"

#include <algorithm>

namespace {

constexpr uint32_t kVnUHeroTextStyle = 0x100, kVnUHeroButtonStyle = 0x20100, kVnUHeroViewStyle = 0x20100,
                   kVnUHeroViewContentStyle = 0x18000, kVnUHeroDetailStyle = 0x100,
                   kVnUHeroEntryNameStyle = 0x20300, kVnUHeroEntryStatusStyle = 0x80300,
                   kVnUHeroDetailTextStyle = 0x24100, kVnUHeroDescriptionStyle = 0x20000;
constexpr uint32_t kVnUHeroTextHeading = 54517, kVnUHeroTextBalance = 1070, kVnUHeroTextOwned = 54559,
                   kVnUHeroTextPrice = 54516, kVnUHeroTextUnlock = 35046, kVnUHeroTextClose = 967,
                   kVnUHeroTextName = 56262, kVnUHeroTextEntryPrice = 4, kVnUHeroTextEntryOwned = 1076;
constexpr uint32_t kVnUHeroParamNumber = 1, kVnUHeroParamFirst = 10, kVnUHeroParamSecond = 11;
// Both maxima are the last valid values, not counts: 37 and 10 pass the checks below, 38 and 11 do
// not.
constexpr uint32_t kVnUHeroCounterPoints = 11, kVnUHeroHeroMax = 37, kVnUHeroProfessionMax = 10;
constexpr uint32_t kVnUHeroBalanceColour = 0xFFFFEAB8, kVnUHeroNameSelected = 0xFFFFEAB8,
                   kVnUHeroNamePlain = 0xFFF0F0F0;
constexpr uint32_t kVnUHeroTextColourMsg = 74, kVnUHeroTextFlagsMsg = 75, kVnUHeroTextFlags = 64;
constexpr uint32_t kVnUHeroBtnMsgClick = 70, kVnUHeroTextStyleName = 8, kVnUHeroTextStyleProfession = 7;
constexpr uint32_t kVnUHeroEntryMsgUnselect = 70, kVnUHeroEntryMsgSelect = 71;
constexpr uint32_t kVnUHeroDetailMaxHeight = 150;
// Record words of message 120's heroes.
constexpr uint32_t kVnUHeroWordId = 0, kVnUHeroWordProfession = 3, kVnUHeroWordFirst = 5, kVnUHeroWordSecond = 6,
                   kVnUHeroWordFlags = 8;

// Reads the same counter whose change event the entries and the page wait for, so a value read
// while handling that event matches what they compare with prices.
uint32_t VnUHeroPoints() { return ChCliGetCharWord(kVnUHeroCounterPoints); }

// Hero ids come from the server: one outside the table has no record (logged).
const ConstHeroRec* VnUHeroRecord(uint32_t hero) {
  if (hero <= kVnUHeroHeroMax) return ConstGetHero(hero);
  LOG_AT(2, "VnUnlockHero (hero %u): no such hero", hero);
  return nullptr;
}
// Gives an empty string, not null, for an unknown hero, so callers can pass the result straight
// into a text call or a format.
const wchar* VnUHeroName(uint32_t hero) {
  const ConstHeroRec* h = VnUHeroRecord(hero);
  return h ? TextFromId(h->nameId) : u"";
}
const wchar* VnUHeroProfessionName(uint32_t profession) {
  return profession <= kVnUHeroProfessionMax ? TextFromId(ConstGetProfessionNameId(profession)) : u"";
}

// Sets text and colour together, so that a line that changes meaning, from a price to "owned" say,
// can't keep the old colour.
void VnUHeroSetText(FrId text, const wchar* value, uint32_t colour) {
  CtlTextSetText(text, value);
  FrSendMsg(text, kVnUHeroTextColourMsg, colour, 0);
}

// ---- Entry ----------------------------------------------------------------------------------------
class VnUnlockHeroEntry : public UiCtlInstance {
 public:
  // The creation datum is the hero's record from the server, passed on by the list's ADD message.
  // What the entry needs is copied into data_, so later messages don't go back to the record.
  void OnAttach(uintptr_t p) override {
    const auto* words = reinterpret_cast<const uint32_t*>(CtlCreationDatum(p));
    EDASSERTMSG(words, "VnUnlockHeroEntry: no hero record");
    if (!words) return;
    const uint32_t hero = words[kVnUHeroWordId];
    const ConstHeroRec* h = VnUHeroRecord(hero);
    // The braces fill the fields by position, so their order must follow VnUnlockHeroData; record
    // word 6 goes in ahead of word 5. The price comes from the constant record, not from the
    // server, and is 0 without one.
    data_ = {hero, words[kVnUHeroWordProfession], words[kVnUHeroWordSecond], words[kVnUHeroWordFirst],
             h ? h->a : 0, words[kVnUHeroWordFlags]};
    const FrId name = FrCreate(frameId, kVnUHeroEntryNameStyle, VN_UHERO_ENTRY_CHILD_NAME, CtlTextProc, 0, u"Name");
    const FrId status =
        FrCreate(frameId, kVnUHeroEntryStatusStyle, VN_UHERO_ENTRY_CHILD_STATUS, CtlTextProc, 0, u"Status");
    const FrId selection =
        FrCreate(frameId, 0, VN_UHERO_ENTRY_CHILD_SELECTION, GmCtlSelectionProc, 0, u"Selection");
    FrSetLayer(selection, -1);
    FrSendMsg(name, kVnUHeroTextFlagsMsg, kVnUHeroTextFlags, 0);
    FrSendMsg(status, kVnUHeroTextFlagsMsg, kVnUHeroTextFlags, 0);
    // The format takes pairs of parameter and value, closed by a 0.
    VnUHeroSetText(name,
                   TextFormatId(kVnUHeroTextName, kVnUHeroParamFirst, VnUHeroName(hero), kVnUHeroParamSecond,
                                VnUHeroProfessionName(data_.profession), 0),
                   kVnUHeroNamePlain);
    // Either call sets the status text, the flag and the colour, so the entry is complete before
    // the first points event.
    if (data_.flags & VN_UHERO_FLAG_UNLOCKED) Unlocked();
    else Priced();
    FrListen(frameId, GameEvtCharCounterChanged::kNumber);
  }

  // The notification reaches the list wrapped as an item notification, where a double click is
  // turned into an activation of the hero.
  void OnButtonDown(uintptr_t p) override {
    CtlNotifyClickOrDoubleB(frameId, reinterpret_cast<const FrMouseMsgRec*>(p));
  }
  void OnHover(uintptr_t p) override { FrSendMsg(Child(VN_UHERO_ENTRY_CHILD_SELECTION), GM_SELECTION_HIGHLIGHT, p, 0); }

  // The selection mark gets nearly the whole row; the texts are set in a little further so that
  // they stay inside it. The status is placed before the name, which then fills what is left.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size || size[0] == 0 || size[1] == 0) return;
    FrRect r{0, 0, size[0], size[1]};
    FrInsetRect(FR_PLACE_MIN_Y | FR_PLACE_MAX_Y, &r, 1);
    FrPlaceInRect(Child(VN_UHERO_ENTRY_CHILD_SELECTION), 0x60, &r, nullptr);
    FrInsetRect(FR_PLACE_MIN_Y | FR_PLACE_MAX_Y, &r, 2);
    FrInsetRect(FR_PLACE_MIN_X | FR_PLACE_MAX_X, &r, 4);
    FrPlaceInRect(Child(VN_UHERO_ENTRY_CHILD_STATUS), 0x8A, &r, nullptr);
    FrInsetRect(FR_PLACE_MAX_X, &r, 4);
    FrPlaceInRect(Child(VN_UHERO_ENTRY_CHILD_NAME), 0x60, &r, nullptr);
  }

  // Asks for the offered width and two lines of the name's font plus 6, which matches the insets
  // of 1 and 2 at both Y sides in OnLayout. With a line of 14 that makes 34.
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    *rec->answer = Vec2{rec->availWidth, 2 * FrGetLineHeight(Child(VN_UHERO_ENTRY_CHILD_NAME)) + 6};
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case kVnUHeroEntryMsgUnselect:
      case kVnUHeroEntryMsgSelect: {
        // Both messages share one path: the mark and the name's colour change together, and the
        // status keeps the colour that tells whether the hero can be bought.
        const bool on = message == kVnUHeroEntryMsgSelect;
        FrSendMsg(Child(VN_UHERO_ENTRY_CHILD_SELECTION), GM_SELECTION_SELECT, on ? 1 : 0, 0);
        FrSendMsg(Child(VN_UHERO_ENTRY_CHILD_NAME), kVnUHeroTextColourMsg, on ? kVnUHeroNameSelected : kVnUHeroNamePlain,
                  0);
        return 0;
      }
      case VN_UHERO_ENTRY_MSG_GET: {
        // Copies the whole of data_ into the caller's structure; the list uses this to feed the
        // detail panel.
        auto* out = reinterpret_cast<VnUnlockHeroData*>(p);
        EDASSERTMSG(out, "VnUnlockHeroEntry: no place for the data");
        if (out) *out = data_;
        return 0;
      }
      case VN_UHERO_ENTRY_MSG_MARK: Unlocked(); return 0;
      case GameEvtCharCounterChanged::kNumber:
        // Only the points counter matters, and only the colour can change with it: the price text
        // stays.
        if (GameEvtValueOf<GameEvtCharCounterChanged>(p) == kVnUHeroCounterPoints) Colour();
        return 0;
      default: return 0;
    }
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  // The flag is cleared before Colour runs, because Colour looks at the flag first.
  void Priced() {
    data_.flags &= ~VN_UHERO_FLAG_UNLOCKED;
    CtlTextSetText(Child(VN_UHERO_ENTRY_CHILD_STATUS),
                   TextFormatId(kVnUHeroTextEntryPrice, kVnUHeroParamNumber, data_.price, 0));
    Colour();
  }
  // Used both for a hero that arrives unlocked and for one confirmed later. Setting the flag first
  // makes Colour pick the unlocked colour whatever the points are.
  void Unlocked() {
    data_.flags |= VN_UHERO_FLAG_UNLOCKED;
    CtlTextSetText(Child(VN_UHERO_ENTRY_CHILD_STATUS), TextFromId(kVnUHeroTextEntryOwned));
    Colour();
  }
  void Colour() {
    // Unlocked wins over any comparison. Otherwise, with a price of 1500, 1499 points give the
    // "short" colour and 1500 the "affordable" one.
    const uint32_t colour = (data_.flags & VN_UHERO_FLAG_UNLOCKED) ? VN_UHERO_COLOUR_UNLOCKED
                            : VnUHeroPoints() < data_.price     ? VN_UHERO_COLOUR_SHORT
                                                                : VN_UHERO_COLOUR_AFFORDABLE;
    FrSendMsg(Child(VN_UHERO_ENTRY_CHILD_STATUS), kVnUHeroTextColourMsg, colour, 0);
  }

  // Filled in OnAttach; after that only the unlocked flag changes.
  VnUnlockHeroData data_{};
};

// ---- Detail panel ---------------------------------------------------------------------------------
class VnUnlockHeroDetail : public UiCtlInstance {
 public:
  // Builds the empty panel. The description is a text inside a view, so it has to be reached
  // through CtlViewGetContent, and everything starts disabled until a hero is shown.
  void OnAttach(uintptr_t) override {
    const FrId figure = FrCreate(frameId, GM_DOLL_STYLE_SCALED, VN_UHERO_DETAIL_CHILD_FIGURE, GmDollProc, 0, u"Figure");
    const uint32_t view[3] = {1, 1, 4};
    FrSendMsg(figure, GM_DOLL_MSG_VIEW, reinterpret_cast<uintptr_t>(view), 0);
    FrSetTextStyle(FrCreate(frameId, kVnUHeroDetailTextStyle, VN_UHERO_DETAIL_CHILD_NAME, UiCtlHeadingProc, 0, u"Name"),
                   kVnUHeroTextStyleName);
    FrSetTextStyle(
        FrCreate(frameId, kVnUHeroDetailTextStyle, VN_UHERO_DETAIL_CHILD_PROFESSION, CtlTextProc, 0, u"Profession"),
        kVnUHeroTextStyleProfession);
    const FrId view3 =
        FrCreate(frameId, kVnUHeroDescriptionStyle, VN_UHERO_DETAIL_CHILD_DESCRIPTION, UiCtlViewProc, 0, u"Description");
    CtlViewCreateContent(view3, 0, CtlTextProc, 0);
    Enable(false);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size || size[0] == 0 || size[1] == 0) return;
    const float line = FrGetLineHeight(frameId);
    FrRect r{0, 0, size[0], size[1]};
    // The figure asks for 64 more than the panel's own height, so 214 in a panel of 150. Its
    // resulting width then decides where the text column begins.
    FrSizeSpec figure{9, 96, size[1] + 64, 0, 0, 0, 0};
    FrPlaceInRect(Child(VN_UHERO_DETAIL_CHILD_FIGURE), 0x94, &r, &figure);
    FrInsetRect(FR_PLACE_MIN_X, &r, figure.outWidth);
    FrPlaceInRect(Child(VN_UHERO_DETAIL_CHILD_NAME), 0x130, &r, nullptr);
    FrPlaceInRect(Child(VN_UHERO_DETAIL_CHILD_PROFESSION), 0x130, &r, nullptr);
    // One line is left free under the name and profession before the description takes the
    // remaining space.
    FrInsetRect(FR_PLACE_MAX_Y, &r, line);
    FrPlaceInRect(Child(VN_UHERO_DETAIL_CHILD_DESCRIPTION), 0x60, &r, nullptr);
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    // An available height of zero or less counts as "no limit" and gives 150; 80 gives 80, and 400
    // is cut to 150. The list relies on this when it asks with a height of 0.
    const float height = rec->availHeight > 0 ? std::min(rec->availHeight, float(kVnUHeroDetailMaxHeight))
                                              : float(kVnUHeroDetailMaxHeight);
    *rec->answer = Vec2{rec->availWidth, height};
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message == VN_UHERO_DETAIL_MSG_CLEAR) {
      // Clearing only disables the children: the last hero's figure and texts remain in them until
      // the next Show.
      Enable(false);
    } else if (message == VN_UHERO_DETAIL_MSG_SHOW) {
      if (const auto* data = reinterpret_cast<const VnUnlockHeroData*>(p)) Show(*data);
    }
    return 0;
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  void Enable(bool on) {
    // Counts through the child ids, so the figure must keep the lowest id, the description the
    // highest, and the others must lie between them without gaps.
    for (int32_t id = VN_UHERO_DETAIL_CHILD_FIGURE; id <= VN_UHERO_DETAIL_CHILD_DESCRIPTION; ++id)
      FrEnable(Child(id), on ? 1 : 0);
  }
  void Show(const VnUnlockHeroData& data) {
    const float at[3] = {0, 0, 0};
    HModel model = nullptr;
    float scale = 1;
    // Appearance values the catalogue refuses give no composite: the figure stays empty.
    HComposite composite = CpsCreateComposite(data.first, data.second, at, &model, &scale);
    HandleCloseSafe(model);  // the figure takes the model from the composite
    // The message carries the address of the composite handle, so it has to go out before the
    // handle is closed below. It is sent for a null composite too, which replaces the former
    // hero's figure.
    FrSendMsg(Child(VN_UHERO_DETAIL_CHILD_FIGURE), GM_DOLL_MSG_MODEL, reinterpret_cast<uintptr_t>(&composite), 0);
    if (composite) HandleClose(composite);
    // An unknown hero still passes through here: name and description become empty instead of
    // keeping the previous hero's text.
    const ConstHeroRec* h = VnUHeroRecord(data.hero);
    CtlTextSetText(Child(VN_UHERO_DETAIL_CHILD_NAME), VnUHeroName(data.hero));
    CtlTextSetText(Child(VN_UHERO_DETAIL_CHILD_PROFESSION), VnUHeroProfessionName(data.profession));
    CtlTextSetText(CtlViewGetContent(Child(VN_UHERO_DETAIL_CHILD_DESCRIPTION)), h ? TextFromId(h->textB) : u"");
    Enable(true);
  }
};

// ---- Hero list ------------------------------------------------------------------------------------
class VnUnlockHeroList : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    FrCreate(frameId, kVnUHeroDetailStyle, VN_UHERO_LIST_CHILD_DETAIL, VnUnlockHeroDetailProc, 0, u"Detail");
    View();
  }

  // Listens to the entry view alone. The detail panel is updated first and the page told
  // afterwards, so both end up on the same hero.
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n || n->childId != VN_UHERO_LIST_CHILD_VIEW) return;
    if (n->code == CTL_NOTIFY_FLIST_SELECTED) {
      // The value is a hero id, because ADD uses the hero id as the entry's key in the frame list.
      Follow(uint32_t(n->p1));
      FrNotifyParent(frameId, VN_UHERO_NOTIFY_SELECTED, n->p1, 0);
    } else if (n->code == CTL_NOTIFY_FLIST_DESELECTED) {
      Follow(0);
      // A lost selection goes up under the same code with id 0, which the page stores as "no
      // hero".
      FrNotifyParent(frameId, VN_UHERO_NOTIFY_SELECTED, 0, 0);
    } else if (n->code == CTL_NOTIFY_FLIST_ITEM && n->p1) {
      // The entry's own notification is nested in p1. No hero id is passed on with the activation;
      // the page acts on the selection it already has.
      const auto* item = reinterpret_cast<const FrNotifyRec*>(n->p1);
      if (item->code == VN_ITEM_NOTIFY_DOUBLE) FrNotifyParent(frameId, VN_UHERO_NOTIFY_ACTIVATED, 0, 0);
    }
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size || size[0] == 0 || size[1] == 0) return;
    FrRect r{0, 0, size[0], size[1]};
    const FrId detail = Child(VN_UHERO_LIST_CHILD_DETAIL);
    // Asking with height 0 brings back the panel's full wish, 150. The panel is shown only if half
    // the list's height covers it, so from 300 up; below that the entries get all the room.
    const float need = FrGetPreferredSize(detail, Vec2{size[0], 0}).y;
    if (size[1] * 0.5f >= need) {
      FrShow(detail, 1);
      FrSizeSpec spec{8, 0, need, 0, 0, 0, 0};
      FrPlaceInRect(detail, 0x121, &r, &spec);
    } else {
      FrShow(detail, 0);
    }
    FrPlaceInRect(Child(VN_UHERO_LIST_CHILD_VIEW), 0x60, &r, nullptr);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t p2) {
    switch (message) {
      case VN_UHERO_LIST_MSG_ADD: {
        const auto* words = reinterpret_cast<const uint32_t*>(p);
        EDASSERTMSG(words, "VnUnlockHeroList: an entry without its record");
        if (!words) return 0;
        // The hero id is the key that GET, MARK and the selection use, so an id must not be added
        // twice; the page checks this before sending ADD. The record itself becomes the entry's
        // creation datum.
        CtlFrameListAddFrame(Entries(), 0, int32_t(words[kVnUHeroWordId]), VnUnlockHeroEntryProc, p);
        return 0;
      }
      // Here p is the hero id and p2 the address of the structure to fill.
      case VN_UHERO_LIST_MSG_GET: FrSendMsg(Entry(uint32_t(p)), VN_UHERO_ENTRY_MSG_GET, p2, 0); return 0;
      case VN_UHERO_LIST_MSG_MARK: FrSendMsg(Entry(uint32_t(p)), VN_UHERO_ENTRY_MSG_MARK, 0, 0); return 0;
      case VN_UHERO_LIST_MSG_CLEAR:
        // A new view rather than emptying the old one, whose selection would
        // wander from entry to entry as they go.
        if (const FrId view = Child(VN_UHERO_LIST_CHILD_VIEW)) FrDestroy(view);
        // The new view takes the same child id as the old one, so the old one has to be gone
        // first. Afterwards Entries finds the new view by itself.
        View();
        // The entry that the detail panel was showing no longer exists. The page is not notified
        // from here and has to reset its own selection.
        Follow(0);
        // The fresh view has no place yet; OnLayout gives it one.
        FrRequestLayout(frameId);
        return 0;
      default: return 0;
    }
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  FrId Entries() const { return CtlViewGetContent(Child(VN_UHERO_LIST_CHILD_VIEW)); }
  // Creates only the empty container: a scrolling view whose content is a selectable frame list.
  // OnAttach and CLEAR both use it, so the two ways can't drift apart.
  void View() {
    const FrId view = FrCreate(frameId, kVnUHeroViewStyle, VN_UHERO_LIST_CHILD_VIEW, UiCtlViewProc, 0, u"Heroes");
    CtlViewCreateContent(view, kVnUHeroViewContentStyle, CtlFrameListSelectProc, 0);
    FrAddHandler(view, UiCtlPanelProc, 0);
  }
  FrId Entry(uint32_t hero) const {
    // The hero is expected to be in the list, hence the assertion. The page tests with its own
    // ListEntry before it sends MARK.
    const FrId entry = CtlFrameListGetItem(Entries(), int32_t(hero));
    EDASSERTMSG(entry, "VnUnlockHeroList: no entry of the hero");
    return entry;
  }
  // The detail panel shows the selected hero.
  void Follow(uint32_t hero) {
    const FrId detail = Child(VN_UHERO_LIST_CHILD_DETAIL);
    if (!hero) {
      FrSendMsg(detail, VN_UHERO_DETAIL_MSG_CLEAR, 0, 0);
      return;
    }
    // A local copy is enough, since the panel reads the data while it handles the message and
    // keeps no pointer to it.
    VnUnlockHeroData data{};
    FrSendMsg(Entry(hero), VN_UHERO_ENTRY_MSG_GET, reinterpret_cast<uintptr_t>(&data), 0);
    FrSendMsg(detail, VN_UHERO_DETAIL_MSG_SHOW, reinterpret_cast<uintptr_t>(&data), 0);
  }
};

// ---- Page -----------------------------------------------------------------------------------------
class VnUnlockHero : public UiCtlInstance {
 public:
  // Without a record nothing is built. The page starts with an empty list; the heroes arrive later
  // with GameEvtCharHeroUnlock. Refresh runs once the children exist, because it writes to the
  // balance and status and sets the unlock button.
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const VnPageRecord*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->kind == VN_PAGE_UNLOCK_HERO, "VnUnlockHero: no record of page kind 14");
    if (!rec) return;
    CtlTextMlSetText(FrCreate(frameId, kVnUHeroTextStyle, VN_UHERO_CHILD_HEADING, CtlTextMlProc, 0, u"TxtHeading"),
                     TextFromId(kVnUHeroTextHeading));
    FrSendMsg(FrCreate(frameId, kVnUHeroTextStyle, VN_UHERO_CHILD_BALANCE, CtlTextProc, 0, u"Balance"),
              kVnUHeroTextColourMsg, kVnUHeroBalanceColour, 0);
    FrSetLayer(FrCreate(frameId, kVnUHeroTextStyle, VN_UHERO_CHILD_STATUS, CtlTextProc, 0, u"Status"), 1);
    Button(VN_UHERO_CHILD_UNLOCK, u"BtnUnlock", kVnUHeroTextUnlock);
    Button(VN_UHERO_CHILD_CLOSE, u"BtnClose", kVnUHeroTextClose);
    FrCreate(frameId, 0, VN_UHERO_CHILD_LIST, VnUnlockHeroListProc, 0, u"HeroList");
    Refresh();
    for (uint32_t event : {GameEvtCharCounterChanged::kNumber, GameEvtCharService199::kNumber,
                           GameEvtCharHeroUnlock::kNumber, GameEvtCharService205::kNumber})
      FrListen(frameId, event);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    switch (n->childId) {
      case VN_UHERO_CHILD_LIST:
        if (n->code == VN_UHERO_NOTIFY_SELECTED) {
          // Stored even when it is 0, which hides the status line and disables the button in
          // Refresh.
          selected_ = uint32_t(n->p1);
          Refresh();
        } else if (n->code == VN_UHERO_NOTIFY_ACTIVATED) {
          // A double click is passed to the unlock button as a click message instead of calling
          // Unlock here, so Unlock has a single caller, the button's own notification.
          FrSendMsg(Child(VN_UHERO_CHILD_UNLOCK), kVnUHeroBtnMsgClick, 0, 0);
        }
        return;
      case VN_UHERO_CHILD_UNLOCK:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) Unlock();
        return;
      case VN_UHERO_CHILD_CLOSE:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) CtlNotifyCode6B(frameId);
        return;
      default: return;
    }
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size || size[0] == 0 || size[1] == 0) return;
    const float line = FrGetLineHeight(frameId);
    FrRect r{0, 0, size[0], size[1]};
    FrPlaceInRect(Child(VN_UHERO_CHILD_HEADING), 0x130, &r, nullptr);
    FrInsetRect(FR_PLACE_MAX_Y, &r, line);
    FrPlaceInRect(Child(VN_UHERO_CHILD_BALANCE), 0x118, &r, nullptr);
    FrInsetRect(FR_PLACE_MAX_Y, &r, line);
    // Kept so that the two buttons, placed side by side, don't reduce the room for the rest. The
    // strip is cut off afterwards from the unlock button's height plus half a line: 24 and a line
    // of 16 give 32.
    const FrRect below = r;
    FrSizeSpec close{4, 100, 0, 0, 0, 0, 0}, unlock{4, 100, 0, 0, 0, 0, 0};
    FrPlaceInRect(Child(VN_UHERO_CHILD_CLOSE), 0x89, &r, &close);
    FrPlaceInRect(Child(VN_UHERO_CHILD_UNLOCK), 0x09, &r, &unlock);
    r = below;
    FrInsetRect(FR_PLACE_MIN_Y, &r, line * 0.5f + unlock.outHeight);
    FrPlaceInRect(Child(VN_UHERO_CHILD_STATUS), 0x109, &r, nullptr);
    FrInsetRect(FR_PLACE_MIN_Y, &r, line);
    FrPlaceInRect(Child(VN_UHERO_CHILD_LIST), 0x60, &r, nullptr);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case GameEvtCharHeroUnlock::kNumber:
        if (const auto* rec = GameEvtRecordOf<GameEvtCharHeroUnlock>(p)) Offered(*rec);
        return 0;
      case GameEvtCharService205::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharService205>(p);
        // The event is shared by other page kinds, and without a pending request there is no hero
        // to confirm.
        if (!rec || rec->value != VN_PAGE_UNLOCK_HERO || !pending_) return 0;
        Confirmed();
        return 0;
      }
      case GameEvtCharService199::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharService199>(p);
        if (!rec || rec->first != VN_PAGE_UNLOCK_HERO || !pending_) return 0;
        // A refusal ends the request but leaves the selection, so Refresh can enable the button
        // again for another try.
        pending_ = 0;
        Refresh();
        // The new message box takes the same child id, so one still open from an earlier refusal
        // is removed first.
        if (const FrId old = Child(VN_UHERO_CHILD_BOX)) FrDestroy(old);
        UiMessageBoxCreate(frameId, VN_UHERO_CHILD_BOX, TextFromId(VnErrorTextId(VN_PAGE_UNLOCK_HERO, rec->second)), 0,
                           0);
        return 0;
      }
      case GameEvtCharCounterChanged::kNumber:
        // New points change the balance, the colour of the price and whether the button is
        // enabled; Refresh covers all three.
        if (GameEvtValueOf<GameEvtCharCounterChanged>(p) == kVnUHeroCounterPoints) Refresh();
        return 0;
      default: return 0;
    }
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  FrId List() const { return Child(VN_UHERO_CHILD_LIST); }
  // Looks past the list straight into its frame list to see whether a hero has an entry. Unlike
  // the list's own Entry it doesn't assert, so it can serve as a test for absence.
  FrId ListEntry(uint32_t hero) const {
    return CtlFrameListGetItem(CtlViewGetContent(FrGetChild(List(), VN_UHERO_LIST_CHILD_VIEW)), int32_t(hero));
  }
  void Button(int32_t id, const wchar* name, uint32_t text) {
    CtlBtnSetText(FrCreate(frameId, kVnUHeroButtonStyle, id, UiCtlBtnProc, 0, name), TextFromId(text));
  }

  bool IsUnlocked(uint32_t hero) const {
    // One 32-bit word holds 32 heroes: hero 37 is bit 5 of word 1. An id beyond the words stored
    // so far counts as not unlocked, which also protects the index.
    return hero / 32 < unlocked_.Count() && (unlocked_[hero / 32] >> (hero % 32) & 1);
  }
  // Hero ids are bounded by the constant records, so the set stays small.
  void MarkUnlocked(uint32_t hero) { BitArraySetRange(&unlocked_, hero, 1, 1); }
  uint32_t Price(uint32_t hero) const {
    const ConstHeroRec* h = VnUHeroRecord(hero);
    // The same constant field as the entry's price, so the status line and the entry agree.
    return h ? h->a : 0;
  }

  // A second list replaces the first: entries rebuilt, selection cleared;
  // the unlocked set keeps what it learnt.
  void Offered(const GameEvtCharHeroUnlockRec& rec) {
    // The first offer finds an empty list and needs no clearing. For a later one selected_ is
    // reset by hand, because CLEAR sends no notification to the page.
    if (listed_) {
      FrSendMsg(List(), VN_UHERO_LIST_MSG_CLEAR, 0, 0);
      selected_ = 0;
    }
    listed_ = true;
    // A null hero array ends the loop at once, whatever the count says.
    for (uint32_t i = 0; i < rec.count && rec.heroes; ++i) {
      const uint32_t* words = rec.heroes[i].words;
      if (!VnUHeroRecord(words[kVnUHeroWordId])) continue;  // no constant record to show it by
      // A hero the server lists twice would make two children of one id.
      if (ListEntry(words[kVnUHeroWordId])) {
        LOG_AT(2, "VnUnlockHero (hero %u): listed twice, the first kept", words[kVnUHeroWordId]);
        continue;
      }
      // Bits are only ever added. The set, not the entry's flag, is what Refresh asks to decide
      // whether the selected hero is owned.
      if (words[kVnUHeroWordFlags] & VN_UHERO_FLAG_UNLOCKED) MarkUnlocked(words[kVnUHeroWordId]);
      FrSendMsg(List(), VN_UHERO_LIST_MSG_ADD, reinterpret_cast<uintptr_t>(words), 0);
    }
    Refresh();
  }

  void Confirmed() {
    // The id is saved before pending_ is cleared, as the steps below still need it. It may differ
    // from selected_, since the player can choose another hero while waiting.
    const uint32_t hero = pending_;
    pending_ = 0;
    MarkUnlocked(hero);
    // The list may have been replaced meanwhile: the set still learns the hero.
    if (ListEntry(hero))
      FrSendMsg(List(), VN_UHERO_LIST_MSG_MARK, hero, 0);
    else
      LOG_AT(2, "VnUnlockHero (hero %u): confirmed after its entry went away", hero);
    Refresh();
  }

  void Unlock() {
    EDASSERTMSG(!pending_ && selected_, "VnUnlockHero: an unlock while pending or without a selection");
    if (pending_ || !selected_) return;
    // The low 24 bits carry the hero and the top byte is 0x0E, so hero 12 goes out as 0x0E00000C.
    // A failed send leaves pending_ at 0 and the button usable.
    if (!ChCliSendDialogChoice((selected_ & 0xFFFFFF) | 0x0E000000)) return;
    // Remembers which hero was asked for; the confirmation is applied to this id and not to the
    // selection of that moment.
    pending_ = selected_;
    Refresh();
  }

  // Derives the balance, the status line and the button from the current points, selected_,
  // pending_ and the unlocked set. Every handler that changes one of them ends up here, and a new
  // one should do the same.
  void Refresh() {
    const uint32_t points = VnUHeroPoints();
    CtlTextSetText(Child(VN_UHERO_CHILD_BALANCE), TextFormatId(kVnUHeroTextBalance, kVnUHeroParamNumber, points, 0));
    const FrId status = Child(VN_UHERO_CHILD_STATUS);
    const bool owned = selected_ && IsUnlocked(selected_);
    const uint32_t price = selected_ ? Price(selected_) : 0;
    FrShow(status, selected_ ? 1 : 0);
    // Owned is tested first, so an unlocked hero never shows a price. With nothing selected
    // neither branch runs; the line is hidden and its old text doesn't matter.
    if (owned) {
      VnUHeroSetText(status, TextFormatId(kVnUHeroTextOwned, kVnUHeroParamFirst, VnUHeroName(selected_), 0),
                     VN_UHERO_COLOUR_UNLOCKED);
    } else if (selected_) {
      VnUHeroSetText(status, TextFormatId(kVnUHeroTextPrice, kVnUHeroParamNumber, price, 0),
                     points < price ? VN_UHERO_COLOUR_SHORT : VN_UHERO_COLOUR_AFFORDABLE);
    }
    // Points equal to the price are enough: 1500 of 1500 enables the button, 1499 does not. The
    // text above uses the same limit for its colour.
    FrEnable(Child(VN_UHERO_CHILD_UNLOCK), selected_ && !pending_ && !owned && points >= price ? 1 : 0);
  }

  // Both hold a hero id with 0 for none, so a hero with id 0 could be neither selected nor
  // pending.
  uint32_t pending_ = 0, selected_ = 0;
  bool listed_ = false;
  BitArray unlocked_;  // a bit a hero id
};

}  // namespace

// The classes sit in the unnamed namespace, so these procedures are how a frame gets created with
// one of them: the page creates the list, and the list creates the detail panel and the entries.
uint32_t VnUnlockHeroProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<VnUnlockHero>(msg, p1, p2);
}
uint32_t VnUnlockHeroListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<VnUnlockHeroList>(msg, p1, p2);
}
uint32_t VnUnlockHeroEntryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<VnUnlockHeroEntry>(msg, p1, p2);
}
uint32_t VnUnlockHeroDetailProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<VnUnlockHeroDetail>(msg, p1, p2);
}
