#pragma once
// The friends list's fixture: the game-UI kit with the friend client started
// and fed as the authentication server feeds it (entries, notices, presence
// and rename answers posted as connection events), the window's requests
// kept as lines by a peers stub, and the window's parts by role. Header
// only: the suites link the panels' library.
#include "Client/Character/ChCliInternal.h"
#include "Client/Chat/FriendApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Game/Windows/Panels/GmFriendsListApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Net/Connection/GcApi.h"
#include "support/gameui/GmUiKit.h"
#include "support/worldstate/WsConnEvent.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

// The window's requests as lines: "add Ann 1", "kind 3 2", "remove 3",
// "rename 3 Newname", "status 2".
class GmFriendsStub : public GmFriendsPeers {
 public:
  uint32_t AuthUsable() override { return usable; }
  void Add(const wchar* characterName, const wchar* name, uint32_t kind) override {
    lines.push_back("add " + Ascii(characterName) + " " + Ascii(name) + " " + std::to_string(kind));
  }
  void SetKind(uint32_t index, uint32_t kind) override {
    lines.push_back("kind " + std::to_string(index) + " " + std::to_string(kind));
  }
  void Remove(uint32_t index) override { lines.push_back("remove " + std::to_string(index)); }
  void Rename(uint32_t index, const wchar* name) override {
    lines.push_back("rename " + std::to_string(index) + " " + Ascii(name));
  }
  void SetStatus(uint32_t status) override { lines.push_back("status " + std::to_string(status)); }
  std::vector<std::string> Take() { return std::exchange(lines, {}); }

  static std::string Ascii(const wchar* s) {
    std::string out;
    for (; s && *s; ++s) out += *s < 0x80 ? char(*s) : '?';
    return out;
  }

  uint32_t usable = 1;
  std::vector<std::string> lines;
};

class GmFriendsKit : public GmUiKit {
 protected:
  static constexpr int32_t kFriendsChild = int32_t(GM_CHILD_WINDOW_FIRST) + 13;

  void SetUp() override {
    GmUiKit::SetUp();
    FriendStart();
    GmFriendsTestSetPeers(&peers);
    GmFriendsTestResetExpanded();
  }
  void TearDown() override {
    if (window && FrExists(window)) FrDestroy(window);
    GmFriendsTestSetPeers(nullptr);
    GmFriendsTestResetExpanded();
    FriendStop();
    GmUiKit::TearDown();
  }

  FrId Open(Vec2 size = {300, 420}) {
    window = view().Open(kFriendsChild, FriendsProc, 0, 0, u"Friends");
    FrSetRect(window, {100, 100}, size);
    Frame();
    return window;
  }

  // The server's entry of the friends or ignore list (event 38): its key all `key` bytes.
  void ServerFriend(uint8_t key, const std::u16string& name, const std::u16string& characterName, uint32_t kind,
                    uint32_t result = 0) {
    GcFriendRecord r{};
    r.result = result;
    r.value = kind;
    memset(r.identity, key, sizeof r.identity);
    WsConnEventUnits(r.nameA, characterName);
    WsConnEventUnits(r.nameB, name);
    Post(GC_EVENT_FRIEND_LIST, r);
  }
  // A friend's status and character name (event 44).
  void Notice(uint8_t key, const std::u16string& name, const std::u16string& characterName, uint32_t status) {
    GcFriendNoticeRecord r{};
    memset(r.identity, key, sizeof r.identity);
    WsConnEventUnits(r.nameA, name);
    WsConnEventUnits(r.nameB, characterName);
    r.value = status;
    Post(GC_EVENT_FRIEND_NOTICE, r);
  }
  // The map a friend is in (event 40).
  void Presence(const std::u16string& name, uint32_t map) {
    GcPresenceRecord r{};
    WsConnEventUnits(r.name, name);
    r.value = map;
    Post(GC_EVENT_PRESENCE_ON, r);
  }
  // The server's answer to a rename.
  void Renamed(uint8_t key, const std::u16string& name, uint32_t result) {
    GcFriendNameRecord r{};
    r.result = result;
    memset(r.identity, key, sizeof r.identity);
    WsConnEventUnits(r.name, name);
    Post(GC_EVENT_FRIEND_NAME, r);
  }
  // The account side's state (event 43) as the layer announces it.
  void AccountState(uint32_t usable) { Post(GC_EVENT_ACCOUNT_STATE, usable); }
  template <class R>
  void Post(uint32_t code, const R& record) {
    EventBytes(EVT_POSTED, WsConnEventBytes(code, &record, sizeof record));
  }
  static uint32_t IndexOf(const wchar* name) {
    const FriendEntry* e = FriendFindByName(name);
    return e ? e->index : 0;
  }

  // Parts by role.
  FrId List() const { return FrGetChild(window, GM_FRIENDS_CHILD_LIST); }
  FrId Items() const { return CtlViewGetContent(FrGetChild(List(), GM_FRIENDS_LIST_VIEW)); }
  FrId Status() const { return CtlFrameListGetItem(Items(), GM_FRIENDS_ITEM_STATUS); }
  FrId Group(uint32_t g) const { return CtlFrameListGetItem(Items(), GM_FRIENDS_ITEM_GROUP_FIRST + int32_t(g)); }
  FrId GroupList(uint32_t g) const { return FrGetChild(Group(g), GM_FRIENDS_GROUP_LIST); }
  FrId Rows(uint32_t g) const { return CtlFrameListGetItem(GroupList(g), GM_FRIENDS_ITEM_ROWS); }
  FrId Row(uint32_t g, const wchar* name) const { return CtlFrameListGetItem(Rows(g), int32_t(IndexOf(name))); }
  FrId Edit(uint32_t g) const {
    return CtlFrameListGetItem(GroupList(g), g == 0 ? GM_FRIENDS_ITEM_EDIT_FRIEND : GM_FRIENDS_ITEM_EDIT_IGNORE);
  }
  FrId Rename(uint32_t g) const { return FrGetChild(Group(g), GM_FRIENDS_GROUP_RENAME); }
  // The friend indexes of a group's rows in order.
  std::vector<uint32_t> RowIds(uint32_t g) const {
    std::vector<uint32_t> ids;
    const FrId rows = Rows(g);
    for (FrId c = FrGetRelative(rows, 1, 0); c; c = FrGetRelative(rows, 5, c)) ids.push_back(uint32_t(FrGetChildId(c)));
    return ids;
  }
  // Per group: "-" hidden, else the shown items: "h" header, "e" edit, "r<n>" n rows.
  std::string Shown() const {
    std::string out;
    for (uint32_t g = 0; g < GM_FRIENDS_GROUPS; ++g) {
      out += g ? " " : "";
      if (!CtlFrameListIsItemShown(Items(), GM_FRIENDS_ITEM_GROUP_FIRST + int32_t(g))) {
        out += "-";
        continue;
      }
      const FrId list = GroupList(g);
      out += CtlFrameListIsItemShown(list, GM_FRIENDS_ITEM_HEADER) ? "h" : "";
      if (const FrId edit = Edit(g); edit && (g == 0 || g == 2))
        out += CtlFrameListIsItemShown(list, FrGetChildId(edit)) ? "e" : "";
      if (CtlFrameListIsItemShown(list, GM_FRIENDS_ITEM_ROWS)) out += "r" + std::to_string(RowIds(g).size());
    }
    return out;
  }
  // The typed text of an edit.
  static std::u16string EditText(FrId edit) {
    std::u16string text(CtlEditGetTextLength(edit) + 1, u'\0');
    CtlEditGetText(edit, uint32_t(text.size()), text.data());
    text.resize(text.size() - 1);
    return text;
  }
  // A child's notification to its parent, as the child sends it.
  static void Notify(FrId child, uint32_t code, uintptr_t p1 = 0) { FrNotifyParent(child, code, p1, 0); }

  GmFriendsStub peers;
  FrId window = 0;
};
