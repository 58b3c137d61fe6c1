// The friends list window: the player's status row over five groups of the
// friend table's names. Each group shows a header, an add edit where the
// group has one, and its rows sorted by account name; the list window keeps
// the groups in step with the friend client's events. Row actions and added
// names go to the friend client through GmFriendsPeers.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Chat/CommCliApi.h"
#include "Client/Chat/FriendApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Panels/GmFriendsListApi.h"
#include "Net/Check/ConstFilterChatApi.h"
#include "Net/Check/GmChatTextApi.h"
#include "Net/Check/GmNameApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Net/Connection/GcApi.h"
#include "Platform/Os/OsMouseApi.h"
#include "Ui/Controls/GmCharApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiReauthApi.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

constexpr uint32_t kGmFriendsFill = 0x80, kGmFriendsViewStyle = 0x20080, kGmFriendsGroupListStyle = 0x300;
constexpr uint32_t kGmFriendsNameStyleWhisper = 0xA0000, kGmFriendsNameStylePlain = 0xA0002,
                   kGmFriendsNoteStyle = 0xA0000;
constexpr uint32_t kGmFriendsTextStyleMsg = 75, kGmFriendsTextColourMsg = 74, kGmFriendsRowTextStyle = 16;
constexpr uint32_t kGmFriendsOwnNameTextStyle = 8;
constexpr uint32_t kGmFriendsHeaderSetOpen = 72;
// Hands the rows list its compare function, GmFriendsRowAfter.
constexpr uint32_t kGmFriendsListCompare = 84;
constexpr uint32_t kGmFriendsRowMsgName = 80;  // r: the row's account name
constexpr uint32_t kGmFriendsNotifyHeader = 6, kGmFriendsNotifyEnter = CTL_NOTIFY_EDIT_ENTER,
                   kGmFriendsNotifyEscape = CTL_NOTIFY_EDIT_ESCAPE, kGmFriendsNotifyTab = CTL_NOTIFY_EDIT_TAB,
                   kGmFriendsNotifyChosen = GM_CHAR_ACTION_NOTIFY_CHOSEN, kGmFriendsNotifyClick = 6,
                   kGmFriendsNotifyChanged = 6, kGmFriendsNotifySelect = 6;
constexpr uint32_t kGmFriendsLayoutLevels = 6;  // group, content list, clip, view, list window, window
constexpr float kGmFriendsRowGap = 4;

// Text ids.
constexpr uint32_t kGmFriendsTextStatusLabel = 490, kGmFriendsTextNameAndChar = 489, kGmFriendsTextName = 8,
                   kGmFriendsTextMap = 2067, kGmFriendsTextNoteAway = 496, kGmFriendsTextNoteBusy = 495,
                   kGmFriendsTextOk = 445, kGmFriendsTextCancel = 444, kGmFriendsTextRenameCurrent = 87531,
                   kGmFriendsTextRenameNew = 87532, kGmFriendsTextRefused = 715, kGmFriendsTextFiltered = 1275;
constexpr uint32_t kGmFriendsHintFriend = 497, kGmFriendsHintIgnore = 498;

// Colours, ARGB.
constexpr uint32_t kGmFriendsColourOnline = 0xFFFFEAB8, kGmFriendsColourGrey = 0xFFA0A0A0,
                   kGmFriendsColourLocal = 0xFFF0F0F0, kGmFriendsColourHover = 0xFFFFF5DF,
                   kGmFriendsColourNote = 0xFFF0F0F0, kGmFriendsColourOwn = 0xFFFFEAB8,
                   kGmFriendsColourError = 0xFFFC423B;

// What sets one group apart from another: its header, the actions its rows offer, their colour,
// the hint of its add edit, and whether a double click whispers.
struct GmFriendsGroupRow {
  uint32_t headerText, actions, colour, hint;  // hint 0: no add edit
  bool whispers;
};
// The index is the group number that GmFriendsGroupOf returns, so the order here must follow it.
// Groups 0 and 2 have a hint, and GmFriendsEditItem has to name the same two.
constexpr GmFriendsGroupRow kGmFriendsGroups[GM_FRIENDS_GROUPS] = {
    {486, 0x2D, kGmFriendsColourOnline, kGmFriendsHintFriend, true},
    {487, 0x2C, kGmFriendsColourGrey, 0, false},
    {488, 0x32, kGmFriendsColourGrey, kGmFriendsHintIgnore, false},
    {59771, 0x0B, kGmFriendsColourLocal, 0, true},
    {59772, 0x0B, kGmFriendsColourLocal, 0, true},
};
// Status list items: text id and the status each sets.
struct GmFriendsStatusRow {
  uint32_t textId, status;
};
// The order is that of the drop list, not of the status values: item 1 sets status 3 and item 2
// sets status 2.
constexpr GmFriendsStatusRow kGmFriendsStatusItems[] = {{494, 1}, {491, 3}, {492, 2}, {493, 0}};

// One bit for each group, set while it is expanded. It is kept outside the window, so closing and
// reopening the window preserves it.
uint32_t s_gmFriendsExpanded = GM_FRIENDS_EXPANDED_FIRST;
// Counts live windows for the assertions that allow one at a time.
uint32_t s_gmFriendsLive = 0;
GmFriendsPeers s_gmFriendsProgramPeers;
// Calls to the friend client go through this pointer, which GmFriendsTestSetPeers can turn to
// another object.
GmFriendsPeers* s_gmFriendsPeers = &s_gmFriendsProgramPeers;

// The group's add edit item, or -1.
int32_t GmFriendsEditItem(uint32_t group) {
  if (group == 0) return GM_FRIENDS_ITEM_EDIT_FRIEND;
  if (group == 2) return GM_FRIENDS_ITEM_EDIT_IGNORE;
  return -1;
}

// The kind a name added through group `group` gets.
uint32_t GmFriendsKindOfGroup(uint32_t group) { return group <= 1 ? FRIEND_KIND_FRIEND : group; }

// A friend the table holds; a missing one is logged for `what`.
FriendEntry* GmFriendsExisting(uint32_t index, const char* what) {
  uint32_t cursor = 0;
  // Goes through the whole table from cursor 0, because callers hold just an index and the entry
  // may have gone since.
  while (FriendEntry* e = FriendNext(&cursor))
    if (e->index == index) return e;
  LogMsg(2, "GmFriendsList %s (friend %u): the friend is gone", what, index);
  return nullptr;
}

// The typed text of an edit, cut to the name's length.
void GmFriendsEditName(FrId edit, wchar (&out)[GM_FRIENDS_NAME_CHARS + 1]) {
  // Cleared first, so the buffer is a terminated string even if the edit writes nothing.
  memset(out, 0, sizeof out);
  CtlEditGetText(edit, GM_FRIENDS_NAME_CHARS + 1, out);
}

void GmFriendsRelayout(FrId from) {
  // Goes up from the given frame, itself included, and stops at the root or after
  // kGmFriendsLayoutLevels frames. A changed row list alters the size of the frames around it, so
  // they need a new layout too.
  for (FrId f = from, n = 0; f && n < kGmFriendsLayoutLevels; f = FrGetParent(f), ++n) FrRequestLayout(f);
}

void GmFriendsSetColour(FrId text, uint32_t argb) {
  // A null frame is ignored, so callers can pass on the result of a create unchecked.
  if (text) FrSendMsg(text, kGmFriendsTextColourMsg, argb, 0);
}

// Rows sort by account name, ASCII case folded.
int GmFriendsRowAfter(FrId a, FrId b) {
  // Each row answers kGmFriendsRowMsgName by writing the address of its own name here. A row that
  // does not answer leaves null, and the pair then counts as in order.
  const wchar* na = nullptr;
  const wchar* nb = nullptr;
  FrSendMsg(a, kGmFriendsRowMsgName, 0, reinterpret_cast<uintptr_t>(&na));
  FrSendMsg(b, kGmFriendsRowMsgName, 0, reinterpret_cast<uintptr_t>(&nb));
  if (!na || !nb) return 0;
  return StrCmpIW(na, nb) > 0;
}

// ---- Row -----------------------------------------------------------------------------------
class GmFriendsRow : public UiCtlInstance {
 public:
  // Copies what the row needs from the friend entry and keeps no pointer to it. A later change to
  // the friend replaces the row instead of updating it.
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const GmFriendsRowRec*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->entry && rec->group < GM_FRIENDS_GROUPS, "GmFriendsRow: a row without its friend");
    const FriendEntry& e = *rec->entry;
    StrCopyLenW(name_, e.name, FRIEND_NAME_CHARS);
    // Set before the children are made, because Group() reads it for their style and colour.
    group_ = rec->group;
    // The action button gets the group's action set and the row's own copy of the name.
    const GmCharActionRec button{GmFriendsGroupActions(group_), name_};
    FrCreate(frameId, 0, GM_FRIENDS_ROW_ACTION, GmCharActionProc, reinterpret_cast<uintptr_t>(&button), nullptr);
    const FrId name = FrCreate(frameId, Group().whispers ? kGmFriendsNameStyleWhisper : kGmFriendsNameStylePlain,
                               GM_FRIENDS_ROW_NAME, CtlTextProc,
                               reinterpret_cast<uintptr_t>(GmFriendsRowText(e, group_)), nullptr);
    GmFriendsSetColour(name, Group().colour);
    FrSendMsg(name, kGmFriendsTextStyleMsg, kGmFriendsRowTextStyle, 0);
    // Status 2 and 3 get a note. Other statuses create no note child, which OnLayout and
    // OnPreferredSize allow for.
    const uint32_t note = e.status == 2 ? kGmFriendsTextNoteAway : e.status == 3 ? kGmFriendsTextNoteBusy : 0;
    if (note) {
      const FrId n = FrCreate(frameId, kGmFriendsNoteStyle, GM_FRIENDS_ROW_NOTE, CtlTextProc,
                              reinterpret_cast<uintptr_t>(TextFromId(note)), nullptr);
      GmFriendsSetColour(n, kGmFriendsColourNote);
    }
  }

  void OnMargins(uintptr_t r) override {
    auto* m = reinterpret_cast<float*>(r);
    m[0] = 0, m[1] = 1, m[2] = 0, m[3] = 1;
  }

  // A nonzero p colours the name as hovered and zero restores the group's colour. A disabled name
  // keeps the colour it has.
  void OnHover(uintptr_t p) override {
    const FrId name = FrGetChild(frameId, GM_FRIENDS_ROW_NAME);
    if (!name || !FrIsEnabled(name)) return;
    GmFriendsSetColour(name, p ? kGmFriendsColourHover : Group().colour);
  }

  void OnButtonDown(uintptr_t p) override {
    const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p);
    // Whispers on a left double click, in groups that allow it; groups 1 and 2 do not.
    if (!mouse || mouse->value != FrButtonLeft || !(mouse->doubleClick & 1) || !Group().whispers) return;
    // Reported in the same form as a choice from the action button, so the group handles both in
    // Act.
    FrNotifyParent(frameId, GM_FRIENDS_NOTIFY_ACTION, GM_FRIENDS_ACTION_WHISPER, 0);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (n && n->childId == GM_FRIENDS_ROW_ACTION && n->code == kGmFriendsNotifyChosen)
      FrNotifyParent(frameId, GM_FRIENDS_NOTIFY_ACTION, n->p1, 0);
  }

  // The icon goes left, the note right, and the name takes what is between. With w 200, an icon of
  // 20 and a note of 40, the note starts at 160 and the name runs from 24 to 156, 132 wide.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    const float w = size[0], h = size[1];
    const FrId icon = FrGetChild(frameId, GM_FRIENDS_ROW_ACTION), name = FrGetChild(frameId, GM_FRIENDS_ROW_NAME);
    const FrId note = FrGetChild(frameId, GM_FRIENDS_ROW_NOTE);
    const Vec2 is = FrGetPreferredSize(icon, {w, h});
    FrSetRect(icon, {0, (h - is.y) / 2}, is);
    float right = w;
    if (note) {
      const Vec2 ns = FrGetPreferredSize(note, {w, h});
      // In a narrow row the note starts no further left than the icon's right edge and is cut to
      // the width that remains.
      right = std::max(is.x, w - ns.x);
      FrSetRect(note, {right, (h - ns.y) / 2}, {w - right, ns.y});
      right -= kGmFriendsRowGap;
    }
    const float left = is.x + kGmFriendsRowGap;
    // Held at 0 where icon and note leave no room, since the difference can be negative.
    const float nw = std::max(0.0f, right - left);
    const Vec2 ns = FrGetPreferredSize(name, {nw, h});
    FrSetRect(name, {left, (h - ns.y) / 2}, {nw, ns.y});
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    Vec2 total{0, 0};
    for (int32_t id : {GM_FRIENDS_ROW_ACTION, GM_FRIENDS_ROW_NAME, GM_FRIENDS_ROW_NOTE}) {
      const FrId f = FrGetChild(frameId, id);
      if (!f) continue;
      const Vec2 s = FrGetPreferredSize(f, {0, 0});
      // Adds the gap for children whose id is not 0. The height is that of the tallest child.
      total.x += s.x + (id ? kGmFriendsRowGap : 0);
      total.y = std::max(total.y, s.y);
    }
    // Takes the full width on offer, so the note can sit at the right edge of the list.
    total.x = std::max(total.x, rec->availWidth);
    *rec->answer = total;
  }

  uint32_t OnControl(uint32_t message, uintptr_t, uintptr_t r) {
    // Hands out the address of the row's own buffer, which is valid as long as the row exists.
    if (message == kGmFriendsRowMsgName && r) *reinterpret_cast<const wchar**>(r) = name_;
    return 0;
  }

 private:
  const GmFriendsGroupRow& Group() const { return kGmFriendsGroups[group_]; }
  wchar name_[FRIEND_NAME_CHARS] = {};
  uint32_t group_ = 0;
};

// ---- Rename dialog ---------------------------------------------------------------------------
class GmFriendsRename : public UiCtlInstance {
 public:
  // Builds the dialog with OK disabled; Check enables it once an acceptable name is typed. The old
  // name is shown in a read-only edit.
  void OnAttach(uintptr_t p) override {
    const auto* e = reinterpret_cast<const FriendEntry*>(CtlCreationDatum(p));
    EDASSERTMSG(e, "GmFriendsRename: a dialog without its friend");
    // Key and index are copied and the entry pointer is not kept, because the friend can leave the
    // table while the dialog is open. Confirm looks it up again with both.
    memcpy(key_, e->key, sizeof key_);
    index_ = e->index;
    FrAddHandler(frameId, UiCtlDlgProc, 0);
    Button(GM_FRIENDS_RENAME_OK, 0x224000, kGmFriendsTextOk);
    FrEnable(Child(GM_FRIENDS_RENAME_OK), 0);
    Button(GM_FRIENDS_RENAME_CANCEL, 0x222000, kGmFriendsTextCancel);
    FrCreate(frameId, 0, GM_FRIENDS_RENAME_TEXT_CURRENT, CtlTextProc,
             reinterpret_cast<uintptr_t>(TextFromId(kGmFriendsTextRenameCurrent)), nullptr);
    const FrId current = FrCreate(frameId, 0, GM_FRIENDS_RENAME_CURRENT, UiEditBoxProc, 0, nullptr);
    CtlEditSetText(current, e->name);
    FrSendMsg(current, CTL_EDIT_MSG_SET_READ_ONLY, 1, 0);
    FrCreate(frameId, 0, GM_FRIENDS_RENAME_TEXT_NEW, CtlTextProc,
             reinterpret_cast<uintptr_t>(TextFromId(kGmFriendsTextRenameNew)), nullptr);
    const FrId edit = FrCreate(frameId, 0x220000, GM_FRIENDS_RENAME_NEW, UiEditBoxProc, 0, nullptr);
    // The limit passed is GM_FRIENDS_NAME_CHARS + 1, the same size as the buffer that
    // GmFriendsEditName reads into.
    FrSendMsg(edit, CTL_EDIT_MSG_SET_MAX, GM_FRIENDS_NAME_CHARS + 1, 0);
    // Starts hidden, so the layout gives it no height until ShowError shows it.
    const FrId error = FrCreate(frameId, 0x300 | FR_STYLE_HIDDEN, GM_FRIENDS_RENAME_ERROR, CtlTextProc, 0, nullptr);
    GmFriendsSetColour(error, kGmFriendsColourError);
    // The answer to a rename arrives as this event; OnControl handles it.
    FrListen(frameId, GameEvtFriendRenamed::kNumber);
    FrSetFocus(edit);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    if (n->childId == GM_FRIENDS_RENAME_NEW && n->code == kGmFriendsNotifyChanged) return Check();
    if (n->childId == GM_FRIENDS_RENAME_CANCEL && n->code == kGmFriendsNotifyClick) {
      // Returns straight after destroying the frame, so nothing more is done with the dialog.
      FrDestroy(frameId);
      return;
    }
    if (n->childId == GM_FRIENDS_RENAME_OK && n->code == kGmFriendsNotifyClick) Confirm();
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    // The event is taken up just while this dialog waits for its own request; a rename it did not
    // ask for leaves it alone.
    if (message != GameEvtFriendRenamed::kNumber || !waiting_) return 0;
    const auto* rec = GameEvtRecordOf<GameEvtFriendRenamed>(p);
    if (!rec) return 0;
    waiting_ = false;
    // Result 0 closes the dialog. Another result is turned into an error text.
    if (rec->result == 0) {
      FrDestroy(frameId);
      return 0;
    }
    // OK is left disabled on purpose of the flow: the refused name is still in the edit, and Check
    // enables OK after the text changes.
    FrEnable(Child(GM_FRIENDS_RENAME_NEW), 1);
    FrEnable(Child(GM_FRIENDS_RENAME_CANCEL), 1);
    ShowError(CommCliGetTextId(rec->result), rec->name);
    return 0;
  }

  void OnLayout(uintptr_t p) override {
    // A column of the two labelled fields and the error line, the two
    // buttons side by side at the bottom.
    const auto* size = reinterpret_cast<const float*>(p);
    const float w = size[0];
    // Places from the top down in a space where y grows upwards, so the running top starts at the
    // full height and shrinks.
    float top = size[1];
    auto place = [&](int32_t id, float x, float width) {
      const FrId f = Child(id);
      // A hidden child gets no rectangle and counts as 0 high; the caller still takes off the gap
      // of 2.
      if (!f || !FrIsVisible(f)) return 0.0f;
      const Vec2 s = FrGetPreferredSize(f, {width, 0});
      FrSetRect(f, {x, top - s.y}, {width, s.y});
      return s.y;
    };
    for (int32_t id : {GM_FRIENDS_RENAME_TEXT_CURRENT, GM_FRIENDS_RENAME_CURRENT, GM_FRIENDS_RENAME_TEXT_NEW,
                       GM_FRIENDS_RENAME_NEW, GM_FRIENDS_RENAME_ERROR})
      top -= place(id, 0, w) + 2;
    // With a width of 260 each button gets (260 - 4) / 2 = 128, and Cancel starts at 132.
    const float half = (w - kGmFriendsRowGap) / 2;
    const FrId ok = Child(GM_FRIENDS_RENAME_OK), cancel = Child(GM_FRIENDS_RENAME_CANCEL);
    const float bh = FrGetPreferredSize(ok, {half, 0}).y;
    FrSetRect(ok, {0, 0}, {half, bh});
    FrSetRect(cancel, {half + kGmFriendsRowGap, 0}, {half, bh});
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  void Button(int32_t id, uint32_t style, uint32_t text) {
    const FrId b = FrCreate(frameId, style, id, UiCtlBtnProc, 0, nullptr);
    CtlBtnSetText(b, TextFromId(text));
  }

  // Every change of the new name: refused and filtered characters marked.
  void Check() {
    // Compares the typed name with a copy run through the sanitizer and then the chat filter;
    // positions where the two differ are marked in the edit. OK is enabled when nothing differs
    // and the name is not empty.
    wchar typed[GM_FRIENDS_NAME_CHARS + 1];
    GmFriendsEditName(Child(GM_FRIENDS_RENAME_NEW), typed);
    const size_t length = StrLenW(typed);
    wchar clean[GM_FRIENDS_NAME_CHARS + 1] = {};
    uint32_t bits = 0;
    const int refused = ChatTextSanitize(clean, typed, GM_FRIENDS_NAME_CHARS + 1, uint32_t(GcGetCurrentTerritory()),
                                         1, &bits);
    ChatFilterApply(clean, 1);
    // One word for each typed character. An "abc" whose cleaned copy differs in the last place
    // gives {0, 0, 1}.
    std::vector<uint32_t> marks(length, 0);
    bool any = false;
    for (size_t i = 0; i < length; ++i) {
      marks[i] = clean[i] != typed[i] ? 1 : 0;
      any = any || marks[i];
    }
    // Without a difference the record has count 0 and no pointer, also for an empty name, so marks
    // from the previous text are not sent again.
    const CtlPairRec rec{any ? uint32_t(length) : 0u, any ? reinterpret_cast<uintptr_t>(marks.data()) : 0};
    FrSendMsg(Child(GM_FRIENDS_RENAME_NEW), CTL_EDIT_MSG_SET_MARKS, reinterpret_cast<uintptr_t>(&rec), 0);
    const FrId ok = Child(GM_FRIENDS_RENAME_OK), error = Child(GM_FRIENDS_RENAME_ERROR);
    if (!any) {
      // The error line takes up space, so hiding it needs a new layout. errorText_ is reset so
      // that the next error is not held back by an old refusal.
      if (FrIsVisible(error)) {
        FrShow(error, 0);
        errorText_ = 0;
        FrRequestLayout(frameId);
      }
      FrEnable(ok, length ? 1 : 0);
      return;
    }
    FrEnable(ok, 0);
    // A shown refusal stays: it says more than the filter's text.
    if (errorText_ == kGmFriendsTextRefused && FrIsVisible(error)) return;
    // A refusal by the sanitizer is named before a hit of the filter, even if both changed the
    // text.
    ShowError(refused ? kGmFriendsTextRefused : kGmFriendsTextFiltered, typed);
  }

  // Shows an error for both sources, the check while typing and the answer to the request. A
  // missing name is formatted as an empty string.
  void ShowError(uint32_t textId, const wchar* name) {
    const FrId error = Child(GM_FRIENDS_RENAME_ERROR);
    // Remembered so that Check can tell a refusal from the filter's text.
    errorText_ = textId;
    CtlTextSetText(error, TextFormatId(textId, 7, name ? name : u"", 0));
    FrShow(error, 1);
    FrRequestLayout(frameId);
  }

  // Sends the rename and locks the dialog until OnControl gets the answer.
  void Confirm() {
    const FriendEntry* e = FriendFindByKey(key_);
    // The key must still lead to the same index. Otherwise the request is dropped with a log line
    // and the dialog stays usable.
    if (!e || e->index != index_) {
      LogMsg(2, "GmFriendsRename (friend %u): the friend is gone", index_);
      return;
    }
    wchar typed[GM_FRIENDS_NAME_CHARS + 1];
    GmFriendsEditName(Child(GM_FRIENDS_RENAME_NEW), typed);
    if (!typed[0]) return;
    // Cancel is locked as well, so its click cannot close the dialog while an answer is due.
    for (int32_t id : {GM_FRIENDS_RENAME_OK, GM_FRIENDS_RENAME_CANCEL, GM_FRIENDS_RENAME_NEW}) FrEnable(Child(id), 0);
    // Set before the request goes out, because OnControl ignores an answer while this is false,
    // and one could arrive during the call.
    waiting_ = true;
    // The index comes from the entry just found and not from the one the dialog was opened with.
    GmFriendsPeersGet().Rename(e->index, typed);
  }

  uint8_t key_[FRIEND_KEY_BYTES] = {};
  uint32_t index_ = 0, errorText_ = 0;
  bool waiting_ = false;
};

// ---- Group ---------------------------------------------------------------------------------
class GmFriendsGroup : public UiCtlInstance {
 public:
  // Builds one list holding the header, the add edit where there is one, and a nested list for the
  // rows.
  void OnAttach(uintptr_t p) override {
    // The creation datum is the group number itself, not a pointer to it.
    group_ = uint32_t(CtlCreationDatum(p));
    EDASSERTMSG(group_ < GM_FRIENDS_GROUPS, "GmFriendsGroup: no such group");
    const FrId list = FrCreate(frameId, kGmFriendsGroupListStyle, GM_FRIENDS_GROUP_LIST, CtlFrameListProc, 0, nullptr);
    const FrId header = CtlFrameListAddFrame(list, 0, GM_FRIENDS_ITEM_HEADER, UiCtlGroupHeaderProc,
                                             reinterpret_cast<uintptr_t>(TextFromId(Row().headerText)));
    FrSendMsg(header, kGmFriendsHeaderSetOpen, Expanded() ? 1 : 0, 0);
    // Adding the edit between header and rows puts it there on screen. Edit() finds it again by
    // the same item id.
    if (const int32_t item = GmFriendsEditItem(group_); item >= 0) {
      const FrId edit = CtlFrameListAddFrame(list, 0, item, UiEditBoxProc, 0);
      FrSendMsg(edit, CTL_EDIT_MSG_SET_MAX, GM_FRIENDS_NAME_CHARS + 1, 0);
      FrSendMsg(edit, CTL_EDIT_MSG_SET_HINT, reinterpret_cast<uintptr_t>(TextFromId(Row().hint)), 0);
    }
    const FrId rows = CtlFrameListAddFrame(list, 0, GM_FRIENDS_ITEM_ROWS, CtlFrameListProc, 0);
    // Set while the list is still empty, before the first row arrives through
    // GM_FRIENDS_GROUP_ADD_ROW.
    FrSendMsg(rows, kGmFriendsListCompare, reinterpret_cast<uintptr_t>(&GmFriendsRowAfter), 0);
    // A new group has no rows, so Reshow hides it unless it has an edit that is enabled.
    Reshow();
  }

  void OnLayout(uintptr_t p) override { CtlSetFirstChildExtent(frameId, reinterpret_cast<const float*>(p)); }

  // Unwraps nested notifications: the group's list reports one of its items, and the item's record
  // is in p1. For a row there is a second layer, since the rows list reports its own item in the
  // same way.
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n || n->childId != GM_FRIENDS_GROUP_LIST || n->code != CTL_NOTIFY_FLIST_ITEM || !n->p1) return;
    const auto* item = reinterpret_cast<const FrNotifyRec*>(n->p1);
    switch (item->childId) {
      case GM_FRIENDS_ITEM_HEADER:
        if (item->code == kGmFriendsNotifyHeader) SetExpanded(item->p1 != 0);
        return;
      case GM_FRIENDS_ITEM_EDIT_FRIEND:
      case GM_FRIENDS_ITEM_EDIT_IGNORE: OnEdit(item->code); return;
      case GM_FRIENDS_ITEM_ROWS: {
        if (item->code != CTL_NOTIFY_FLIST_ITEM || !item->p1) return;
        const auto* row = reinterpret_cast<const FrNotifyRec*>(item->p1);
        // The row's child id is the friend's index, because GM_FRIENDS_GROUP_ADD_ROW adds each row
        // under e->index.
        if (row->code == GM_FRIENDS_NOTIFY_ACTION) Act(uint32_t(row->childId), uint32_t(row->p1));
        return;
      }
      default: return;
    }
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case GM_FRIENDS_GROUP_ADD_ROW: {
        const auto* e = reinterpret_cast<const FriendEntry*>(p);
        EDASSERTMSG(e, "GmFriendsGroup: a row without its friend");
        // The record lives just for this call. The row reads it in OnAttach and copies what it
        // keeps.
        const GmFriendsRowRec rec{e, group_};
        CtlFrameListAddFrame(Rows(), 0, int32_t(e->index), GmFriendsRowProc, reinterpret_cast<uintptr_t>(&rec));
        Reshow();
        return 0;
      }
      // Sent by the list window's Capacity: p is nonzero while the list has room for another name.
      case GM_FRIENDS_GROUP_EDITS_ENABLE:
        if (const FrId edit = Edit()) FrEnable(edit, p ? 1 : 0);
        Reshow();
        return 0;
      case GM_FRIENDS_GROUP_REMOVE_ROW:
        // A group without that friend finds no row and destroys nothing, so the list window can
        // send this to all groups.
        if (const FrId row = CtlFrameListGetItem(Rows(), int32_t(p))) FrDestroy(row);
        Reshow();
        return 0;
      // Ends the wait that OnEdit began by disabling the edit. A nonzero p also empties it and
      // gives up the focus; with 0 the typed name stays for another try.
      case GM_FRIENDS_GROUP_EDITS_RELEASE:
        if (const FrId edit = Edit()) {
          FrEnable(edit, 1);
          if (p) {
            CtlEditSetText(edit, u"");
            if (FrHasFocus(edit)) FrSetFocus(0);
          }
        }
        Reshow();
        return 0;
      default: return 0;
    }
  }

 private:
  const GmFriendsGroupRow& Row() const { return kGmFriendsGroups[group_]; }
  FrId List() const { return FrGetChild(frameId, GM_FRIENDS_GROUP_LIST); }
  FrId Rows() const { return CtlFrameListGetItem(List(), GM_FRIENDS_ITEM_ROWS); }
  // Gives 0 for a group without an add edit, which callers test before use.
  FrId Edit() const {
    const int32_t item = GmFriendsEditItem(group_);
    return item >= 0 ? CtlFrameListGetItem(List(), item) : 0;
  }
  // Group 2, for instance, is the bit with value 4.
  bool Expanded() const { return (s_gmFriendsExpanded >> group_) & 1; }

  void SetExpanded(bool open) {
    if (open) s_gmFriendsExpanded |= 1u << group_;
    else s_gmFriendsExpanded &= ~(1u << group_);
    // The bit alone changes nothing on screen; Reshow applies it to the items.
    Reshow();
  }

  // Items below the header show while the group is expanded (a disabled edit
  // not at all); the group shows while it has rows or an enabled edit.
  void Reshow() {
    const FrId list = List(), edit = Edit();
    // Read from the edit itself, so a change of its enabled state needs a Reshow afterwards to
    // become visible.
    const bool open = Expanded(), editOn = edit && FrIsEnabled(edit);
    if (edit) CtlFrameListShowItem(list, FrGetChildId(edit), open && editOn);
    CtlFrameListShowItem(list, GM_FRIENDS_ITEM_ROWS, open);
    // Rows count here even when the group is collapsed, so its header stays reachable. Group 1
    // without rows is hidden, while group 0 without rows stays as long as its edit is enabled.
    const bool shown = !CtlFrameListIsEmpty(Rows()) || editOn;
    // As an item of a frame list the group is shown or hidden through that list; standing alone,
    // it is shown directly.
    if (const FrId parent = FrGetParent(frameId); parent && CtlFrameListGetItem(parent, FrGetChildId(frameId)))
      CtlFrameListShowItem(parent, FrGetChildId(frameId), shown);
    else
      FrShow(frameId, shown);
    GmFriendsRelayout(Rows());
  }

  // Enter submits the name, Escape empties the edit and drops the focus, and Tab drops the focus
  // but keeps the text.
  void OnEdit(uint32_t code) {
    const FrId edit = Edit();
    if (!edit) return;
    if (code == kGmFriendsNotifyEnter) {
      wchar name[GM_FRIENDS_NAME_CHARS + 1];
      GmFriendsEditName(edit, name);
      if (!name[0]) return;
      // Normalizing can leave nothing of what was typed, so the name is tested for being empty a
      // second time.
      NameNormalize(name);
      if (!name[0]) return;
      // Blocks a second Enter until the friend client answers. It comes before the request, so an
      // answer that arrives during the call finds the edit disabled and can release it.
      FrEnable(edit, 0);
      AddName(name);
    } else if (code == kGmFriendsNotifyEscape) {
      CtlEditSetText(edit, u"");
      if (FrHasFocus(edit)) FrSetFocus(0);
    } else if (code == kGmFriendsNotifyTab) {
      if (FrHasFocus(edit)) FrSetFocus(0);
    }
  }

  // A name on another list moves to this group's kind instead of a second entry.
  void AddName(const wchar* name) {
    const uint32_t kind = GmFriendsKindOfGroup(group_);
    // A new name is passed both as character name and as account name, since one name is all the
    // edit supplies.
    if (FriendEntry* e = FriendFindByName(name)) GmFriendsPeersGet().SetKind(e->index, kind);
    else GmFriendsPeersGet().Add(name, name, kind);
  }

  // Runs an action chosen on a row. The row gives just an index, so the friend is looked up again
  // and the action is dropped if it has gone.
  void Act(uint32_t index, uint32_t action) {
    FriendEntry* e = GmFriendsExisting(index, "row action");
    if (!e) return;
    GmFriendsPeers& peers = GmFriendsPeersGet();
    switch (action) {
      // Whispers to the character name, although rows are sorted by account name.
      case GM_FRIENDS_ACTION_WHISPER: {
        GameEvtGmWhisperRec rec{e->characterName};
        GameEvtSend<GameEvtGmWhisper>(&rec);
        return;
      }
      case GM_FRIENDS_ACTION_BEFRIEND: peers.SetKind(index, FRIEND_KIND_FRIEND); return;
      // Both take the friend out of the table; SetKind would move it to another list.
      case GM_FRIENDS_ACTION_REMOVE:
      case GM_FRIENDS_ACTION_UNIGNORE: peers.Remove(index); return;
      case GM_FRIENDS_ACTION_IGNORE: peers.SetKind(index, FRIEND_KIND_IGNORE); return;
      case GM_FRIENDS_ACTION_RENAME: {
        // An open rename dialog is replaced, so a group has one at most and its child id stays
        // unique.
        if (const FrId old = FrGetChild(frameId, GM_FRIENDS_GROUP_RENAME)) FrDestroy(old);
        const FrId d = FrCreate(frameId, FR_STYLE_MODAL | FR_STYLE_POPUP, GM_FRIENDS_GROUP_RENAME, GmFriendsRenameProc,
                                reinterpret_cast<uintptr_t>(e), nullptr);
        FrSetRect(d, {0, 0}, {260, 150});
        return;
      }
      // An action this group has no handling for is logged and otherwise ignored.
      default: LogMsg(2, "GmFriendsGroup (group %u): action %u on friend %u", group_, action, index); return;
    }
  }

  uint32_t group_ = 0;
};

// ---- Status row ------------------------------------------------------------------------------
class GmFriendsStatus : public UiCtlInstance {
 public:
  // Builds the player's name, the label and the status list, and selects the present status before
  // the form is applied.
  void OnAttach(uintptr_t) override {
    const FrId name = FrCreate(frameId, 0, GM_FRIENDS_STATUS_NAME, CtlTextProc,
                               reinterpret_cast<uintptr_t>(TextEncodedOrLiteral(OwnName())), u"CharName");
    GmFriendsSetColour(name, kGmFriendsColourOwn);
    FrSendMsg(name, kGmFriendsTextStyleMsg, kGmFriendsRowTextStyle, 0);
    FrSetTextStyle(name, kGmFriendsOwnNameTextStyle);
    FrCreate(frameId, 0, GM_FRIENDS_STATUS_LABEL, CtlTextProc,
             reinterpret_cast<uintptr_t>(TextFromId(kGmFriendsTextStatusLabel)), u"StatusLabel");
    const FrId list = FrCreate(frameId, 0, GM_FRIENDS_STATUS_LIST, UiCtlDropListProc, 0, u"StatusList");
    for (const GmFriendsStatusRow& row : kGmFriendsStatusItems) CtlDropListAddItem(list, TextFromId(row.textId), 0);
    // Turns the status back into a list position by searching the table: status 3 selects item 1.
    // A status above FRIEND_STATUS_MAX leaves the selection untouched.
    const uint32_t status = FriendGetStatus();
    if (status <= FRIEND_STATUS_MAX)
      for (uint32_t i = 0; i < std::size(kGmFriendsStatusItems); ++i)
        if (kGmFriendsStatusItems[i].status == status) CtlSendMsg81(list, i);
    FrApplyForm(frameId, u"FriendsListStatus");
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n || n->childId != GM_FRIENDS_STATUS_LIST || n->code != kGmFriendsNotifySelect) return;
    // p1 is the list position. It is checked here because GmFriendsStatusOfItem indexes the table
    // without a check of its own.
    if (n->p1 < std::size(kGmFriendsStatusItems)) GmFriendsPeersGet().SetStatus(GmFriendsStatusOfItem(uint32_t(n->p1)));
  }

  // As wide as the space on offer and as high as the tallest of the three children plus 4.
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    float h = 0;
    for (int32_t id : {GM_FRIENDS_STATUS_NAME, GM_FRIENDS_STATUS_LABEL, GM_FRIENDS_STATUS_LIST})
      h = std::max(h, FrGetPreferredSize(FrGetChild(frameId, id), {0, 0}).y);
    *rec->answer = {rec->availWidth, h + 4};
  }

 private:
  static const wchar* OwnName() {
    // A missing name becomes an empty string, so the text control is not created from null.
    const wchar* name = ChCliGetCharNameText(MsCliGetPlayerNumber());
    return name ? name : u"";
  }
};

// ---- List window -------------------------------------------------------------------------------
class GmFriendsList : public UiCtlInstance {
 public:
  // Builds the status row and the groups first, because AddRow sends each friend to a group that
  // must exist. The events are asked for last, after the rows of the present table are in.
  void OnAttach(uintptr_t) override {
    CtlViewContentRec content = {0, CtlFrameListProc, 0};
    const FrId view = FrCreate(frameId, kGmFriendsViewStyle, GM_FRIENDS_LIST_VIEW, UiCtlViewProc,
                               reinterpret_cast<uintptr_t>(&content), nullptr);
    const FrId items = CtlViewGetContent(view);
    CtlFrameListAddFrame(items, 0, GM_FRIENDS_ITEM_STATUS, GmFriendsStatusProc, 0);
    // Each group gets its number as creation datum and an item id derived from it, by which
    // Group() finds it again.
    for (uint32_t g = 0; g < GM_FRIENDS_GROUPS; ++g)
      CtlFrameListAddFrame(items, 0, GM_FRIENDS_ITEM_GROUP_FIRST + int32_t(g), GmFriendsGroupProc, g);
    uint32_t cursor = 0;
    while (const FriendEntry* e = FriendNext(&cursor)) AddRow(e);
    // Follows the rows, so that the edits reflect the counts of the table just read.
    Capacity();
    for (uint32_t event : {GameEvtFriendAdded::kNumber, GameEvtFriendRefused::kNumber,
                           GameEvtFriendRemoved::kNumber, GameEvtFriendChanged::kNumber})
      FrListen(frameId, event);
  }

  // Turns friend events into changes of the groups. Each answer also releases the edits, since the
  // event does not say which of them asked.
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case GameEvtFriendAdded::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtFriendAdded>(p);
        if (!rec) return 0;
        // The event names just an index. If the friend has already gone, no row is added, but the
        // edits are still released.
        if (const FriendEntry* e = GmFriendsExisting(rec->index, "added")) AddRow(e);
        Capacity();
        // The 1 empties the edits: the name was taken.
        Release(1);
        return 0;
      }
      // The table did not change, so no counts are checked, and the 0 keeps the typed name for
      // correction.
      case GameEvtFriendRefused::kNumber: Release(0); return 0;
      case GameEvtFriendRemoved::kNumber:
        // The friend is out of the table and its group can no longer be worked out, so every group
        // is told.
        for (uint32_t g = 0; g < GM_FRIENDS_GROUPS; ++g)
          FrSendMsg(Group(g), GM_FRIENDS_GROUP_REMOVE_ROW, GameEvtValueOf<GameEvtFriendRemoved>(p), 0);
        Capacity();
        Release(1);
        return 0;
      case GameEvtFriendChanged::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtFriendChanged>(p);
        if (!rec) return 0;
        // A new kind or status can move the friend to another group, for example from 0 to 1 when
        // the status becomes 0. The row is therefore removed everywhere and added again, which
        // also refreshes its text, note and sorting.
        for (uint32_t g = 0; g < GM_FRIENDS_GROUPS; ++g) FrSendMsg(Group(g), GM_FRIENDS_GROUP_REMOVE_ROW, rec->index, 0);
        if (const FriendEntry* e = GmFriendsExisting(rec->index, "changed")) AddRow(e);
        Capacity();
        Release(1);
        return 0;
      }
      default: return 0;
    }
  }

 private:
  FrId Items() const { return CtlViewGetContent(FrGetChild(frameId, GM_FRIENDS_LIST_VIEW)); }
  FrId Group(uint32_t g) const { return CtlFrameListGetItem(Items(), GM_FRIENDS_ITEM_GROUP_FIRST + int32_t(g)); }

  void AddRow(const FriendEntry* e) {
    // A friend whose kind belongs to no group gets no row.
    const uint32_t g = GmFriendsGroupOf(e->kind, e->status);
    if (g != GM_FRIENDS_NO_GROUP) FrSendMsg(Group(g), GM_FRIENDS_GROUP_ADD_ROW, reinterpret_cast<uintptr_t>(e), 0);
  }
  // Disables an add edit when its list is full and enables it when there is room again; a list at
  // its maximum counts as full.
  void Capacity() {
    FrSendMsg(Group(0), GM_FRIENDS_GROUP_EDITS_ENABLE, FriendGetCount(FRIEND_KIND_FRIEND) < GM_FRIENDS_MOST_FRIENDS, 0);
    FrSendMsg(Group(2), GM_FRIENDS_GROUP_EDITS_ENABLE, FriendGetCount(FRIEND_KIND_IGNORE) < GM_FRIENDS_MOST_IGNORED, 0);
  }
  // The edits take input again (emptied after an answer that changed a list);
  // an edit over its list's capacity stays disabled.
  void Release(uintptr_t empty) {
    for (uint32_t g : {0u, 2u}) {
      const uint32_t kind = g == 0 ? FRIEND_KIND_FRIEND : FRIEND_KIND_IGNORE;
      const uint32_t most = g == 0 ? GM_FRIENDS_MOST_FRIENDS : GM_FRIENDS_MOST_IGNORED;
      // A full list is skipped, which keeps the edit as Capacity left it.
      if (FriendGetCount(kind) < most) FrSendMsg(Group(g), GM_FRIENDS_GROUP_EDITS_RELEASE, empty, 0);
    }
  }
};

// ---- Window ------------------------------------------------------------------------------------
class GmFriendsWindow : public UiCtlInstance {
 public:
  // Shows the friends list if the account login is usable, otherwise the reauthentication panel,
  // and waits for posted events that change this.
  void OnAttach(uintptr_t) override {
    EDASSERTMSG(s_gmFriendsLive == 0, "Friends: a second window");
    ++s_gmFriendsLive;
    Build(GmFriendsPeersGet().AuthUsable() != 0);
    FrListen(frameId, FR_BCAST_POSTED);
  }
  // Balances the count from OnAttach so that the window can be opened again.
  void OnDetach() override {
    EDASSERTMSG(s_gmFriendsLive == 1, "Friends: a window gone that was not made");
    --s_gmFriendsLive;
  }
  void OnNetEvent(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPostedRec*>(p);
    // words[0] is the kind of posted event; kinds other than the account state are ignored.
    if (!rec || rec->words[0] != GC_EVENT_ACCOUNT_STATE) return;
    uint32_t usable = 0;
    // words[2] is tested as the size of the data in rest. If it is too small or the data is
    // missing, usable stays 0 and the reauthentication panel is built.
    if (rec->words[2] >= sizeof usable && rec->rest) memcpy(&usable, rec->rest, sizeof usable);
    // The old child must go before Build makes the new one. The panel is rebuilt at every account
    // state event, and the list then reads the friend table afresh.
    FrDestroyChildren(frameId);
    Build(usable != 0);
  }

 private:
  void Build(bool usable) {
    if (usable) FrCreate(frameId, kGmFriendsFill, GM_FRIENDS_CHILD_LIST, GmFriendsListProc, 0, nullptr);
    else FrCreate(frameId, kGmFriendsFill, GM_FRIENDS_CHILD_REAUTH, UiReauthProc, 0, nullptr);
  }
};

// Enters the window's proc in the windows table during static initialisation.
const bool s_gmFriendsFilled = (GmWindowsFill({.FriendsProc = FriendsProcOwn}), true);

}  // namespace

// Friends are split by status: 1 to 3 go to group 0, and others such as 0 go to group 1. The
// remaining kinds have one group each whatever their status, and an unknown kind gets
// GM_FRIENDS_NO_GROUP.
uint32_t GmFriendsGroupOf(uint32_t kind, uint32_t status) {
  switch (kind) {
    case FRIEND_KIND_FRIEND: return status >= 1 && status <= 3 ? 0 : 1;
    case FRIEND_KIND_IGNORE: return 2;
    case FRIEND_KIND_LOCAL_A: return 3;
    case FRIEND_KIND_LOCAL_B: return 4;
    default: return GM_FRIENDS_NO_GROUP;
  }
}
// Like the two lookups below, this does not check its index; callers must stay within the table.
uint32_t GmFriendsGroupHeaderText(uint32_t group) { return kGmFriendsGroups[group].headerText; }
uint32_t GmFriendsGroupActions(uint32_t group) { return kGmFriendsGroups[group].actions; }
uint32_t GmFriendsStatusOfItem(uint32_t item) { return kGmFriendsStatusItems[item].status; }
uint32_t GmFriendsExpanded() { return s_gmFriendsExpanded; }
// Restores the starting state that would otherwise carry over from one test to the next.
void GmFriendsTestResetExpanded() { s_gmFriendsExpanded = GM_FRIENDS_EXPANDED_FIRST; }

// Groups 1 and 2 show the account name alone. The others add the character name when there is one
// that differs from the account name; the comparison is exact, unlike the sorting, which folds
// case.
const wchar* GmFriendsRowText(const FriendEntry& e, uint32_t group) {
  const wchar* text = group != 1 && group != 2 && e.characterName[0] && StrCmpW(e.characterName, e.name) != 0
                          ? TextFormatId(kGmFriendsTextNameAndChar, 7, e.name, 8, e.characterName, 0)
                          : TextFormatId(kGmFriendsTextName, 7, e.name, 0);
  if (!e.auxValue || group == 1 || group == 2) return text;
  // The map is added when auxValue is within the table and has a record; otherwise the row shows
  // just the name. Value 0 has already returned above.
  const ConstMissionRec* map = e.auxValue < CONST_MAP_COUNT ? ConstGetMission(e.auxValue) : nullptr;
  if (!map) return text;
  // Appends to the text formatted above, so the name part is the same with and without a map.
  return TextAppendIdFormat(text, kGmFriendsTextMap, 7, u"", 11, TextFromId(map->words[MISSION_W_NAME]), 0);
}

uint32_t FriendsProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmFriendsWindow>(msg, p1, p2);
}
uint32_t GmFriendsListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmFriendsList>(msg, p1, p2);
}
uint32_t GmFriendsStatusProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmFriendsStatus>(msg, p1, p2);
}
uint32_t GmFriendsGroupProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // The group is as big as its list.
  if (msg->message == FR_MSG_PREFERRED_SIZE) return GmFrameMeasureFirstChild(msg, p1);
  return UiCtlInstanceProc<GmFriendsGroup>(msg, p1, p2);
}
uint32_t GmFriendsRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmFriendsRow>(msg, p1, p2);
}
uint32_t GmFriendsRenameProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmFriendsRename>(msg, p1, p2);
}

// These methods pass straight on to the connection and the friend client. The window makes its
// requests through them, so another peers object can take their place.
uint32_t GmFriendsPeers::AuthUsable() { return GcAuthUsable(); }
void GmFriendsPeers::Add(const wchar* characterName, const wchar* name, uint32_t kind) {
  FriendAdd(characterName, name, kind);
}
void GmFriendsPeers::SetKind(uint32_t index, uint32_t kind) { FriendSetKind(index, kind); }
void GmFriendsPeers::Remove(uint32_t index) { FriendRemove(index); }
void GmFriendsPeers::Rename(uint32_t index, const wchar* name) { FriendRename(index, name); }
void GmFriendsPeers::SetStatus(uint32_t status) { FriendSetStatus(status); }
GmFriendsPeers& GmFriendsPeersGet() { return *s_gmFriendsPeers; }
// The object is not copied, so it must outlive its use here. Null brings back the program's own
// peers.
void GmFriendsTestSetPeers(GmFriendsPeers* peers) { s_gmFriendsPeers = peers ? peers : &s_gmFriendsProgramPeers; }
