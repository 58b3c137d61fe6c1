// The battle guide: the battles a battle outpost offers, sorted by battle
// type, each row with an icon, a title and a description by type and outpost
// kind; the leader enters the selected battle (naming it for type 3, after a
// confirmation for type 7). The last chosen type and the name typed on each
// outpost kind outlive the window in the game-UI context.
//
// Battle types and names come from the server: a type without a row is left
// out with a log line, and a name reaches the marked-up lines only quoted.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlSelectionApi.h"
#include "Game/View/GmContextApi.h"
#include "Game/Windows/Party/PtPartyApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <string>

namespace {

constexpr FrImgListFile kPtBgIcons{PixelFormat(19), 7, 18, 64, 64, 128, 128, PT_BATTLE_ICON_FILE, 4};
// One icon sheet serves all rows. It is loaded when the row class is first used and released with
// the last row, so it must not be used outside that span.
HFrameImageList s_ptBgIcons;

constexpr uint32_t kPtBgButtonStyle = 0x20100, kPtBgNameStyle = 0x2C100, kPtBgViewStyle = 0x20000,
                   kPtBgLabelStyle = 0x100, kPtBgBoxStyle = 0x94000;
constexpr uint32_t kPtBgIconStyle = 0x300, kPtBgDescStyle = 0x300, kPtBgTitleStyle = 0x80300, kPtBgTitleTextStyle = 8;
constexpr uint32_t kPtBgTextCancel = 24, kPtBgTextBoxOk = 25, kPtBgTextBoxCancel = 26, kPtBgLabelHidden = 3;
// The first code is what the confirmation box reports when accepted. The second is what a row
// sends on a double click, and the window tests for the same value.
constexpr uint32_t kPtBgBoxAccepted = 11, kPtBgRowDouble = 8;
constexpr uint32_t kPtBgNameCharsKind4 = 32, kPtBgNameCharsKind15 = 20;
// This value also stands for no remembered battle type, and the window stores it when the player
// clears the selection.
constexpr uint32_t kPtBgTypeNone = GM_CONTEXT_BATTLE_GUIDE_TYPE_DEFAULT;
// One bit per possible type, so that each type is logged once.
constexpr uint32_t kPtBgTypes = 256;  // the listing's type is one byte
constexpr float kPtBgButtonMinWidth = 100, kPtBgGap = 3, kPtBgLabelGap = 5;

// The kind is asked for at each use and not stored, so all the functions below follow the present
// map.
uint32_t PtBgKind() { return PtPartyPeersGet().MapKind(); }

// The sort code of a battle type; unknown types sort first, and the window
// logs each once (in `logged`) as it lists them.
uint32_t PtBgSortCode(uint32_t type) {
  // Read by code, the listed order of types is 6, 7, 0, 1, 3, 2, 5, 4. Type 10 gets code 0 like
  // type 6 and, having the higher type, stands after it and before 7.
  static constexpr uint32_t kCodes[8] = {2, 3, 5, 4, 7, 6, 0, 1};
  return type < 8 ? kCodes[type] : 0;
}
uint32_t BattleTypeToSortCodeLut(uint32_t type, std::bitset<kPtBgTypes>* logged) {
  // Types of 255 and above would share the last bit, which keeps the index inside the set.
  const uint32_t slot = std::min(type, kPtBgTypes - 1);
  if (type >= 8 && !logged->test(slot)) {
    logged->set(slot);
    LogMsg(2, "Battle type %u is not being handled by CBattleGuideFrame::BattleTypeToSortCodeLut()!", type);
  }
  return PtBgSortCode(type);
}

// Rows in sort-code order; equal codes by type, then by battle id.
int PtBattleCompare(FrId a, FrId b) {
  // A row's child id is its battle id, as Fill creates it, so the comparison can find the entries
  // from the frames alone.
  const PyCliBattleEntry* ea = PyCliGetBattle(uint32_t(FrGetChildId(a)));
  const PyCliBattleEntry* eb = PyCliGetBattle(uint32_t(FrGetChildId(b)));
  // When either battle is no longer known, the pair counts as in order.
  if (!ea || !eb) return 0;
  const uint32_t ca = PtBgSortCode(ea->type), cb = PtBgSortCode(eb->type);
  // The answer is 1 only when the first row belongs after the second. Both less and equal give 0.
  if (ca != cb) return ca > cb ? 1 : 0;
  if (ea->type != eb->type) return ea->type > eb->type ? 1 : 0;
  return ea->index > eb->index ? 1 : 0;
}

// The name a leader typed, as a marked-up line shows it: every character text.
std::u16string PtBgQuoted(const PyCliBattleEntry& e) {
  // The length is written into the quote tag and must match the characters that follow. A name of
  // 5 characters announces 5, so markup typed inside the name is shown as text.
  const size_t n = StrLenW(e.name);
  std::u16string out = u"<quote=";
  // The digits are plain characters and are widened one at a time.
  for (char c : std::to_string(n)) out += char16_t(c);
  out += u'>';
  out.append(e.name, n);
  return out;
}

// Entry number 0 means the battle has no tournament. Even with a number the entry may be absent,
// so callers check for null.
const MsCliTournament* PtBgMission(const PyCliBattleEntry& e) {
  return e.tournament ? MsCliGetMissionEntry(e.tournament) : nullptr;
}

// The row table: title and description ids per type and outpost kind (4 or
// 15, index 0 or 1), and the icon cell. Title 0: no row.
struct PtBgRowIds {
  // The index into title and desc comes from PtBgKindIndex. A type may have a row on one outpost
  // kind and not on the other: type 1 has title 0 at index 0, so it is listed only on kind 15.
  uint32_t title[2], desc[2], cell;
};
PtBgRowIds PtBgRowOf(uint32_t type) {
  switch (type) {
    case 0: return {{59785, 59787}, {59786, 59788}, 1};
    case 1: return {{0, 59892}, {0, 59893}, 0};
    case 2: return {{59807, 59811}, {59808, 59812}, 0};
    case 3: return {{59805, 59809}, {59806, 59810}, 0};
    case 4: return {{59791, 59874}, {59792, 59875}, 0};
    case 5: return {{59789, 59872}, {59790, 59873}, 0};
    case 6: return {{59795, 59801}, {59796, 59802}, 2};
    case 7: return {{59797, 59803}, {59798, 59804}, 3};
    case 10: return {{63135, 63137}, {63136, 63138}, 2};
    default: return {{0, 0}, {0, 0}, 0};
  }
}
// Any kind other than 15 uses index 0. A window opened on some other map therefore shows the texts
// of kind 4.
uint32_t PtBgKindIndex() { return PtBgKind() == 15 ? 1 : 0; }

// Whether a battle can be listed here; why not goes to `why`.
bool PtBgListable(const PyCliBattleEntry& e, const char** why) {
  // Id 0 is refused because SelectedId uses 0 for no selection, and such a row could never be told
  // apart from that.
  if (e.index == 0) return *why = "battle id 0", false;
  if (!PtBgRowOf(e.type).title[PtBgKindIndex()]) return *why = "a battle type without a row on this outpost", false;
  // Types 6 and 7 take their title, and type 6 its description too, from the mission entry, so
  // they need it to be present.
  if ((e.type == 6 || e.type == 7) && !PtBgMission(e)) return *why = "a battle without its mission entry", false;
  return true;
}

// ---- A row ----------------------------------------------------------------------------------
class PtBattleRow : public UiCtlInstance {
 public:
  // Handles the messages of the class as a whole, not of one row, and passes each one on to the
  // next handler in any case.
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == FR_MSG_CLASS_FIRST_USE) {
      EDASSERTMSG(!s_ptBgIcons, "PtBattleGuideList: the icon sheet loaded twice");
      if (!s_ptBgIcons) FrImgListForClass(msg, &s_ptBgIcons, kPtBgIcons);
    } else if (msg->message == FR_MSG_CLASS_LAST_GONE) {
      EDASSERTMSG(s_ptBgIcons, "PtBattleGuideList: releasing an icon sheet not loaded");
      // The same call loads and releases, guided by the class message it is given. The pointer is
      // cleared afterwards so that the next first use loads the sheet again.
      FrImgListForClass(msg, &s_ptBgIcons, kPtBgIcons);
      s_ptBgIcons = nullptr;
    }
    return FrCallNextProc(msg, p1, p2);
  }

  void OnAttach(uintptr_t p) override {
    // The creation datum is the battle's id. It is looked up here to choose the icon and the
    // texts.
    battle_ = uint32_t(CtlCreationDatum(p));
    const PyCliBattleEntry* e = PyCliGetBattle(battle_);
    EDASSERTMSG(e, "PtBattleGuideList: a row without its battle");
    // Without an entry the default ids are used: the row gets icon cell 0 and no texts.
    const PtBgRowIds ids = PtBgRowOf(e ? e->type : kPtBgTypeNone);
    const CtlPairRec icon{reinterpret_cast<uintptr_t>(s_ptBgIcons), ids.cell};
    Quiet(FrCreate(frameId, kPtBgIconStyle, PT_BATTLE_ROW_ICON, CtlImageListProc, reinterpret_cast<uintptr_t>(&icon),
                   u"Icon"));
    const FrId highlight = FrCreate(frameId, 0, PT_BATTLE_ROW_HIGHLIGHT, GmCtlSelectionProc, 0, u"Selection");
    // Layer -1 puts the highlight behind the icon and the texts, which keep the default layer.
    FrSetLayer(highlight, -1);
    Quiet(highlight);
    Quiet(FrCreate(frameId, kPtBgDescStyle, PT_BATTLE_ROW_DESC, CtlTextMlProc, 0, u"Description"));
    const FrId title = FrCreate(frameId, kPtBgTitleStyle, PT_BATTLE_ROW_TITLE, CtlTextMlProc, 0, u"Title");
    FrSetTextStyle(title, kPtBgTitleTextStyle);
    Quiet(title);
    // The texts are set last because they go to the title and description frames created above.
    if (e) Texts(*e, ids);
  }

  void OnButtonDown(uintptr_t p) override {
    const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p);
    if (!mouse || mouse->value != 0) return;
    // The first notification may lead to this row being destroyed. The frame id and the
    // double-click flag are therefore copied beforehand, and no member is read afterwards.
    const FrId self = frameId;
    const bool twice = (mouse->doubleClick & 1) != 0;
    FrNotifyParent(self, 7, 0, 0);
    // The second notification goes out only if the row still exists after the first.
    if (twice && FrExists(self)) FrNotifyParent(self, kPtBgRowDouble, 0, 0);
  }

  // The message's argument is handed on as the on or off value of the highlight.
  void OnHover(uintptr_t p) override { Highlight(GM_SELECTION_HIGHLIGHT, p); }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    // The margin is half a line height rounded down, so a line height of 17 gives 8.
    const float h = std::floor(FrGetLineHeight(frameId) / 2);
    FrRect r{0, 0, size[0], size[1]};
    // The highlight gets the whole row, so it is placed before the margins are taken off.
    FrPlaceInRect(Kid(PT_BATTLE_ROW_HIGHLIGHT), 0x60, &r, nullptr);
    FrInsetRect(FR_PLACE_MIN_X | FR_PLACE_MAX_Y | FR_PLACE_MIN_Y, &r, h);
    // Icon, title and description are placed one after another from the same rectangle, with an
    // inset between each. Changing the order would change the space each one gets.
    FrPlaceInRect(Kid(PT_BATTLE_ROW_ICON), 0x94, &r, nullptr);
    FrInsetRect(FR_PLACE_MIN_X, &r, h);
    FrPlaceInRect(Kid(PT_BATTLE_ROW_TITLE), 0x114, &r, nullptr);
    FrInsetRect(FR_PLACE_MAX_Y, &r, h);
    FrPlaceInRect(Kid(PT_BATTLE_ROW_DESC), 0x114, &r, nullptr);
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    const float h = std::floor(FrGetLineHeight(frameId) / 2);
    const Vec2 icon = FrGetPreferredSize(Kid(PT_BATTLE_ROW_ICON), Vec2{0, 0});
    // The text width is what remains beside the icon and three margins. With 400 available, an
    // icon 64 wide and a margin of 8 it is 312. It is held at 0 for a very narrow row.
    const float textWidth = std::max(0.f, rec->availWidth - icon.x - 3 * h);
    const float texts = FrGetPreferredSize(Kid(PT_BATTLE_ROW_TITLE), Vec2{textWidth, 0}).y + h +
                        FrGetPreferredSize(Kid(PT_BATTLE_ROW_DESC), Vec2{textWidth, 0}).y;
    *rec->answer = Vec2{rec->availWidth, std::max(icon.y, texts) + 2 * h};
  }

  uint32_t OnControl(uint32_t message, uintptr_t, uintptr_t) {
    // The list's deselection (70) and selection (71).
    if (message == 70 || message == 71) Highlight(GM_SELECTION_SELECT, message == 71 ? 1 : 0);
    return 0;
  }

 private:
  FrId Kid(int32_t id) const { return FrGetChild(frameId, id); }
  // Clears every mouse bit of a child, so that presses and hovering go to the row and not to its
  // parts.
  static void Quiet(FrId f) { FrSetMouseMask(f, 0, ~0u); }
  void Highlight(uint32_t message, uintptr_t on) const {
    if (const FrId h = Kid(PT_BATTLE_ROW_HIGHLIGHT)) FrSendMsg(h, message, on, 0);
  }

  void Texts(const PyCliBattleEntry& e, const PtBgRowIds& ids) const {
    const uint32_t k = PtBgKindIndex();
    // The plain texts are the starting point. A type that has nothing to fill in, or lacks its
    // mission entry, keeps them.
    const wchar* title = TextFromId(ids.title[k]);
    const wchar* desc = TextFromId(ids.desc[k]);
    const std::u16string name = PtBgQuoted(e);
    const MsCliTournament* m = PtBgMission(e);
    switch (e.type) {
      case 2:
        // The arguments after the id come in pairs of a code and its value, and a 0 closes the
        // list. Without the closing 0 the formatter would read on past the arguments.
        title = TextFormatId(ids.title[k], 7, name.c_str(), 0);
        desc = TextFormatId(ids.desc[k], 7, name.c_str(), 0);
        break;
      case 4:
        // For type 4 only the title at index 0 takes the name. The description takes the name and
        // a number on both kinds.
        if (k == 0) title = TextFormatId(ids.title[k], 7, name.c_str(), 0);
        desc = TextFormatId(ids.desc[k], 7, name.c_str(), 1, e.value2, 0);
        break;
      case 6:
        // Fill does not list a type 6 battle without its mission, but the pointer is used several
        // times below and is checked again here.
        if (!m) break;
        title = TextFormatId(ids.title[k], 10, TextFromId(m->words[2]), 0);
        desc = TextFormatId(ids.desc[k], 1, m->words[18], 10, TextFromId(PtBgTournamentText(m->words[19])), 2,
                            m->words[17], 0);
        break;
      case 7:
        if (m) title = TextFormatId(ids.title[k], 10, TextFromId(m->words[2]), 0);
        break;
      default: break;
    }
    CtlTextMlSetText(Kid(PT_BATTLE_ROW_TITLE), title);
    CtlTextMlSetText(Kid(PT_BATTLE_ROW_DESC), desc);
  }

  // The tournament word of a mission's index; the index comes from the server.
  static uint32_t PtBgTournamentText(uint32_t index) {
    // Only indexes 0 to 31 reach the table. Any other gives the empty text id and a log line.
    if (index < 32) return ConstGetTournamentWord(index);
    LogMsg(2, "PtBattleGuide: tournament index %u beyond the table; no text", index);
    return PT_TEXT_NONE;
  }

  // The row keeps the id and not the entry's address, because the list can be replaced while the
  // window is open.
  uint32_t battle_ = 0;
};

// ---- The window -----------------------------------------------------------------------------
class PtBattleGuide : public UiCtlInstance {
 public:
  // Builds the controls first and fills them afterwards. The sort function has to be set before
  // Fill adds rows, and the rows must exist before the remembered type can be selected.
  void OnAttach(uintptr_t) override {
    const uint32_t kind = PtBgKind();
    const bool outpost = PtIsMissionOutpost() != 0;
    // The window still opens on such a map, only without a title, and the log line tells of it.
    if (!outpost) LogMsg(2, "PtBattleGuide: opened on a map that is not a battle outpost (kind %u)", kind);
    Button(PT_BATTLE_CHILD_MAIN, PT_TEXT_BATTLE_NONE);
    Button(PT_BATTLE_CHILD_CANCEL, kPtBgTextCancel);
    Button(PT_BATTLE_CHILD_SECOND, PT_TEXT_BATTLE_SECOND);
    const FrId name = FrCreate(frameId, kPtBgNameStyle, PT_BATTLE_CHILD_NAME, UiCtlEditProc, 0, u"EditName");
    // The limit counts the closing zero: 33 for names of 32 characters on kind 4, and 21 for names
    // of 20 on the other.
    FrSendMsg(name, CTL_EDIT_MSG_SET_MAX, (kind == 4 ? kPtBgNameCharsKind4 : kPtBgNameCharsKind15) + 1, 0);
    const CtlViewContentRec content{0, CtlFrameListSelectProc, 0};
    const FrId view = FrCreate(frameId, kPtBgViewStyle, PT_BATTLE_CHILD_LIST, UiCtlViewProc,
                               reinterpret_cast<uintptr_t>(&content), u"ViewBattles");
    FrAddHandler(view, UiCtlPanelProc, 0);
    if (const FrId list = List()) FrSendMsg(list, 84, reinterpret_cast<uintptr_t>(&PtBattleCompare), 0);
    FrCreate(frameId, kPtBgLabelStyle, PT_BATTLE_CHILD_LABEL, CtlTextProc, 0, u"TxtName");
    Fill();
    Array<wchar>& remembered = RememberedName();
    EDASSERTMSG(remembered.Count() > 0, "PtBattleGuide: the remembered name has no storage");
    // The remembered text includes its closing zero, which is why an empty array is refused here:
    // its data could not be read as a string.
    if (remembered.Count() > 0) CtlEditSetText(name, remembered.Data());
    SelectRememberedType();
    FrSetTitle(frameId, TextFromId(!outpost ? PT_TEXT_NONE : kind == 4 ? PT_TEXT_BATTLE_TITLE4 : PT_TEXT_BATTLE_TITLE15));
    // Whatever was selected above, this sets the captions, the visible fields and the layout to
    // match.
    Refresh();
    FrListen(frameId, GameEvtPartyBattleList::kNumber);
  }

  void OnCloseQuery(uintptr_t r) override {
    // The cancel request closes the window through the game view once the
    // server has it; without a request sent nothing would ever close it.
    const int sent = PyCliSendMsg160();
    // The caller may pass no place for the answer. Otherwise it gets 1 when the request went out
    // and 0 when it did not.
    if (r) *reinterpret_cast<uint32_t*>(r) = sent ? 1 : 0;
  }

  // All input from the controls comes through here, told apart by child id and then by code.
  // Enter, Accepted and the cancel case can destroy the window, so the method returns at once
  // after them.
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    switch (n->childId) {
      case PT_BATTLE_CHILD_MAIN:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) Enter();
        return;
      case PT_BATTLE_CHILD_CANCEL:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) {
          PyCliSendMsg160();
          FrDestroy(frameId);
        }
        return;
      case PT_BATTLE_CHILD_SECOND:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) {
          const PyCliBattleEntry* e = Selected();
          if (!e) { LogMsg(2, "PtBattleGuide: button 2 without a selected battle"); return; }
          // The event carries the battle's tournament entry, not its battle id.
          GameEvtSend<GameEvtGmAutoTournOpen>(e->tournament);
        }
        return;
      case PT_BATTLE_CHILD_BOX:
        // The box carries the mission entry number as its app value, put there by Enter.
        if (n->code == kPtBgBoxAccepted) Accepted(FrGetAppValue(FrGetChild(frameId, PT_BATTLE_CHILD_BOX)));
        return;
      case PT_BATTLE_CHILD_NAME:
        if (n->code == CTL_NOTIFY_EDIT_CHANGED) {
          // Each edit is saved for this outpost kind straight away, so the name survives however
          // the window is closed. The main button is refreshed because type 3 needs a name that is
          // not empty.
          StoreName();
          RefreshMain();
        } else if (n->code == CTL_NOTIFY_EDIT_ENTER) {
          PressMain();
        }
        return;
      case PT_BATTLE_CHILD_LIST:
        // The row's own notification is wrapped in the list's, so the double-click code is in the
        // inner record.
        if (n->code == CTL_NOTIFY_FLIST_ITEM && n->p1) {
          if (reinterpret_cast<const FrNotifyRec*>(n->p1)->code == kPtBgRowDouble) PressMain();
        } else if (n->code == CTL_NOTIFY_FLIST_SELECTED || n->code == CTL_NOTIFY_FLIST_DESELECTED) {
          // Only the player's own changes are remembered. While the window itself clears or
          // restores the selection, storing it would overwrite the remembered type.
          if (!filling_) {
            const PyCliBattleEntry* e = Selected();
            GmContextBattleGuideType() = e ? e->type : kPtBgTypeNone;
          }
          Refresh();
        }
        return;
      default: return;
    }
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    FrRect r{0, 0, size[0], size[1]};
    FrRect row = r;
    float tallest = 0;
    // The buttons are placed in this order from one shared strip, and hidden ones take no room.
    for (int32_t id : {PT_BATTLE_CHILD_CANCEL, PT_BATTLE_CHILD_MAIN, PT_BATTLE_CHILD_SECOND}) {
      const FrId b = Kid(id);
      if (!b || !FrIsVisible(b)) continue;
      FrSizeSpec spec{};
      // Each button is at least 100 wide. The measured height comes back in the same record.
      spec.flags = 4, spec.width = kPtBgButtonMinWidth;
      FrPlaceInRect(b, 0x89, &row, &spec);
      tallest = std::max(tallest, spec.outHeight);
    }
    // The area taken is limited to what is left. Buttons 24 high want 27, but a window only 20
    // high gives up 20, so the rectangle does not turn inside out.
    FrInsetRect(FR_PLACE_MIN_Y, &r, std::min(tallest + kPtBgGap, r.y1 - r.y0));
    const FrId label = Kid(PT_BATTLE_CHILD_LABEL), name = Kid(PT_BATTLE_CHILD_NAME);
    // The name field alone decides whether the line is laid out, as Refresh shows and hides it
    // together with the label. Label and field share the height of the taller one.
    if (name && FrIsVisible(name)) {
      const float height = std::max(FrGetPreferredSize(label, Vec2{0, 0}).y, FrGetPreferredSize(name, Vec2{0, 0}).y);
      FrRect line{r.x0, r.y0, r.x1, std::min(r.y1, r.y0 + height)};
      FrPlaceInRect(label, 0x86, &line, nullptr);
      FrInsetRect(FR_PLACE_MIN_X, &line, kPtBgLabelGap);
      FrPlaceInRect(name, 0x22, &line, nullptr);
      FrInsetRect(FR_PLACE_MIN_Y, &r, std::min(height + kPtBgGap, r.y1 - r.y0));
    }
    // The list comes last and gets all the space that remains.
    if (const FrId view = Kid(PT_BATTLE_CHILD_LIST)) FrPlaceInRect(view, 0x60, &r, nullptr);
  }

  uint32_t OnControl(uint32_t message, uintptr_t, uintptr_t) {
    if (message == GameEvtPartyBattleList::kNumber) {
      // A new battle list may have removed entries, so the rows are rebuilt before the box and the
      // buttons are checked against it.
      Fill();
      const FrId box = Kid(PT_BATTLE_CHILD_BOX);
      // A confirmation whose battle is gone is closed, since accepting it could no longer enter
      // anything.
      if (box && !FindByMission(FrGetAppValue(box))) FrDestroy(box);
      Refresh();
    }
    return 0;
  }

 private:
  FrId Kid(int32_t id) const { return FrGetChild(frameId, id); }
  FrId List() const {
    const FrId view = Kid(PT_BATTLE_CHILD_LIST);
    return view ? CtlViewGetContent(view) : 0;
  }
  void Button(int32_t id, uint32_t text) {
    const FrId b = FrCreate(frameId, kPtBgButtonStyle, id, UiCtlBtnProc, 0, nullptr);
    CtlBtnSetText(b, TextFromId(text));
  }
  // Returns the stored array itself, so a change made through it lasts after the window has
  // closed. Each outpost kind has its own.
  static Array<wchar>& RememberedName() {
    return PtBgKind() == 4 ? GmContextBattleGuideTextB() : GmContextBattleGuideTextA();
  }

  uint32_t SelectedId() const {
    int32_t id = 0;
    const FrId list = List();
    // 0 stands for no selection, which works because a battle with id 0 is never listed.
    return list && CtlFrameListGetSelection(list, &id) ? uint32_t(id) : 0;
  }
  // The entry is looked up afresh on each call and may be null even with a row selected, if the
  // battle is no longer known.
  const PyCliBattleEntry* Selected() const {
    const uint32_t id = SelectedId();
    return id ? PyCliGetBattle(id) : nullptr;
  }
  static const PyCliBattleEntry* FindByMission(uint32_t mission) {
    // The search starts at 0 and returns the first match. Several battles with the same mission
    // entry are not told apart.
    uint32_t it = 0;
    while (const PyCliBattleEntry* e = PyCliNextBattle(&it))
      if (e->tournament == mission) return e;
    return nullptr;
  }

  // Every listable battle as a row; the selected one stays selected when it
  // is still offered.
  void Fill() {
    const FrId list = List();
    if (!list) return;
    // The flag covers the whole rebuild, because clearing and restoring the selection both send
    // notifications.
    filling_ = true;
    // The selection has to be read before the rows are destroyed.
    const uint32_t kept = SelectedId();
    FrSendMsg(list, 86, 0, 0);
    FrDestroyChildren(list);
    uint32_t it = 0;
    bool keptListed = false;
    while (const PyCliBattleEntry* e = PyCliNextBattle(&it)) {
      // Types 8 and 9 are left out on purpose without a log line, unlike the battles refused
      // below.
      if (e->type == 8 || e->type == 9) continue;
      const char* why = nullptr;
      if (!PtBgListable(*e, &why)) {
        const uint32_t slot = std::min(e->type, kPtBgTypes - 1);
        // One line per type is enough for each window. A second battle of that type is left out
        // silently, even when its reason is another one.
        if (!loggedLeftOut_.test(slot)) {
          loggedLeftOut_.set(slot);
          LogMsg(2, "PtBattleGuide: battle %u of type %u is not listed: %s", e->index, e->type, why);
        }
        continue;
      }
      // Called only for its log line about unknown types. The sorting itself uses PtBgSortCode
      // through the compare function.
      BattleTypeToSortCodeLut(e->type, &loggedSort_);
      // The battle id is given twice: as the child id for selection and sorting, and as the
      // creation datum for the row.
      CtlFrameListAddFrame(list, 0, int32_t(e->index), PtBattleGuideListProc, e->index);
      keptListed = keptListed || e->index == kept;
    }
    // A battle that has gone is not selected again, and the list is left without a selection.
    if (kept && keptListed) FrSendMsg(list, 88, kept, 0);
    filling_ = false;
  }

  void SelectRememberedType() {
    const FrId list = List();
    const uint32_t type = GmContextBattleGuideType();
    int32_t id = 0;
    // Walks the rows as the list orders them and takes the first of the remembered type. If there
    // is none, nothing is selected and the remembered type stays.
    for (FrId f = CtlFrameListStep(list, CTL_FLIST_FIRST, 0, &id); f; f = CtlFrameListStep(list, CTL_FLIST_NEXT, id, &id)) {
      const PyCliBattleEntry* e = PyCliGetBattle(uint32_t(id));
      if (e && e->type == type) {
        // The flag keeps this selection from being handled as a choice by the player.
        filling_ = true;
        FrSendMsg(list, 88, uintptr_t(id), 0);
        filling_ = false;
        return;
      }
    }
  }

  void StoreName() {
    const FrId name = Kid(PT_BATTLE_CHILD_NAME);
    const uint32_t length = CtlEditGetTextLength(name);
    Array<wchar> text;
    // One place more than the length holds the closing zero, so a name of 3 characters stores 4
    // and an empty name stores 1. This keeps the remembered array from ever being empty once it
    // has been saved.
    text.GrowToCount(length + 1);
    CtlEditGetText(name, length + 1, text.Data());
    Array<wchar>& remembered = RememberedName();
    remembered.SetCount(0);
    remembered.Append(text.Data(), length + 1);
  }

  // Brings everything that depends on the selection up to date. It must run after each change of
  // selection or of the battle list.
  void Refresh() {
    RefreshMain();
    const PyCliBattleEntry* e = Selected();
    // Of the types in this range 8 and 9 are never listed, so in practice the second button
    // appears for 6, 7 and 10.
    if (const FrId second = Kid(PT_BATTLE_CHILD_SECOND)) FrShow(second, e && e->type >= 6 && e->type <= 10 ? 1 : 0);
    const bool named = e && e->type == 3;
    const FrId label = Kid(PT_BATTLE_CHILD_LABEL);
    CtlTextSetText(label, TextFromId(!named ? kPtBgLabelHidden : PtBgKind() == 4 ? PT_TEXT_BATTLE_NAME4
                                                                                  : PT_TEXT_BATTLE_NAME15));
    FrShow(label, named ? 1 : 0);
    FrShow(Kid(PT_BATTLE_CHILD_NAME), named ? 1 : 0);
    // Showing or hiding the name line and the second button changes the space for the list, so the
    // layout is asked for again.
    FrRequestLayout(frameId);
  }

  void RefreshMain() {
    const FrId main = Kid(PT_BATTLE_CHILD_MAIN);
    if (!main) return;
    // With nothing selected the button stays disabled and shows the caption for no battle.
    bool enabled = false;
    uint32_t caption = PT_TEXT_BATTLE_NONE;
    if (const PyCliBattleEntry* e = Selected()) {
      switch (e->type) {
        case 3:
          caption = PT_TEXT_BATTLE_ENTER_NAMED;
          // Type 3 needs at least one character in the name field. Type 5 uses the same caption
          // but does not ask for a name.
          enabled = CtlEditGetTextLength(Kid(PT_BATTLE_CHILD_NAME)) > 0;
          break;
        case 5: caption = PT_TEXT_BATTLE_ENTER_NAMED, enabled = true; break;
        case 6: caption = PT_TEXT_BATTLE_ENTER_MISSION, enabled = true; break;
        case 7: {
          const MsCliTournament* m = PtBgMission(*e);
          caption = PT_TEXT_BATTLE_ENTER_TOURNAMENT;
          // Type 7 can be entered only with its mission entry present and the entry's word 19 not
          // equal to 1.
          enabled = m && m->words[19] != 1;
          break;
        }
        case 10: caption = PT_TEXT_BATTLE_ENTER_MISSION; break;
        default: caption = PT_TEXT_BATTLE_ENTER, enabled = true; break;
      }
    }
    FrEnable(main, enabled ? 1 : 0);
    CtlBtnSetText(main, TextFromId(caption));
  }

  // The double click and the Enter key go through the button itself, so they obey the same enabled
  // state as a click and end in Enter as well.
  void PressMain() {
    const FrId main = Kid(PT_BATTLE_CHILD_MAIN);
    if (main && FrIsEnabled(main)) CtlSendMsg70(main);
  }

  void Enter() {
    const PyCliBattleEntry* e = Selected();
    if (!e) { LogMsg(2, "PtBattleGuide: the main button without a selected battle"); return; }
    // Type 7 sends nothing yet. It opens the box and leaves the window up; the battle is entered
    // from Accepted.
    if (e->type == 7) {
      const MsCliTournament* m = PtBgMission(*e);
      const wchar* text = TextFormatId(PtBgKind() == 4 ? PT_TEXT_BATTLE_CONFIRM4 : PT_TEXT_BATTLE_CONFIRM15, 10,
                                       TextFromId(m ? m->words[2] : PT_TEXT_NONE), 0);
      const FrId box = UiCtlOpenMsgDialog(frameId, PT_BATTLE_CHILD_BOX, kPtBgBoxStyle, UiCtlMsgDlgProc, text,
                                          {{78, kPtBgTextBoxOk}, {76, kPtBgTextBoxCancel}});
      // The box remembers the mission entry number and not a pointer, because the battle list may
      // be replaced while the question is open.
      if (box) FrSetAppValue(box, e->tournament);
      return;
    }
    Array<wchar> name;
    // The name starts as just a closing zero, so every type except 3 sends an empty string.
    name.Add(0);
    if (e->type == 3) {
      const FrId field = Kid(PT_BATTLE_CHILD_NAME);
      const uint32_t length = CtlEditGetTextLength(field);
      name.GrowToCount(length + 1);
      CtlEditGetText(field, length + 1, name.Data());
    }
    PyCliSendMsg171(e->index, name.Data());
    // The window goes away once the request is sent. This must stay the last step, as no member
    // may be used after it.
    FrDestroy(frameId);
  }

  void Accepted(uint32_t mission) {
    // The battle is searched for again, since it may have left the list after the box was opened.
    // In that case nothing is sent and the window stays.
    const PyCliBattleEntry* e = FindByMission(mission);
    if (!e) { LogMsg(2, "PtBattleGuide: the confirmed battle (mission entry %u) is gone", mission); return; }
    PyCliSendMsg171(e->index, u"");
    FrDestroy(frameId);
  }

  bool filling_ = false;
  // Both sets belong to the window, so a type is reported again the next time the window is
  // opened.
  std::bitset<kPtBgTypes> loggedLeftOut_, loggedSort_;
};

}  // namespace

// Defined outside the unnamed namespace so that code elsewhere can create the window by this
// procedure.
uint32_t PtBattleGuideProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<PtBattleGuide>(msg, p1, p2);
}

uint32_t PtBattleGuideListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<PtBattleRow>(msg, p1, p2);
}
