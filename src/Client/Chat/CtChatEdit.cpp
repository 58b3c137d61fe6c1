// The chat edit state: line history and browsing, pending box texts, recent
// whisper partners and the whisper-name completion list.
#include "Client/Chat/CtChatEditApi.h"

#include "Base/rtl/AssertApi.h"
#include "Client/Chat/CtApi.h"
#include "Client/Chat/FriendApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Guild/GuCliApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Connection/GcAccountApi.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kTextStep = 128;
// After the friends list's own handler (priority 0), so a rebuild sees the
// entry the notice changed.
constexpr int32_t kNoticePriority = -1;

struct PendingText {
  StrCharArrayW text{kTextStep};  // count 0: no content
  int focus = 0;
};

struct EditState {
  std::deque<std::u16string> history;  // oldest first
  // Browsing: the cursor sits before entry `cursor` (after entry cursor - 1,
  // the one shown); -1 while not browsing.
  int cursor = -1;
  int current = -1;                  // -1: none
  std::vector<std::u16string> names;  // most recent first
  bool tracking = false;
  PendingText message, name;
  StrCharArrayW completion{kTextStep};
};
EditState& Edit() {
  static EditState state;
  return state;
}

// Browsing starts right after the current entry, or at the newest end.
void PlaceCursor(EditState& s) {
  if (s.cursor < 0) s.cursor = s.current >= 0 ? s.current + 1 : int(s.history.size());
}

void SetPending(PendingText* p, const wchar* text, int focus) {
  EDASSERTMSG(text, "CtChatEdit.cpp: a null pending text");
  p->text.SetCount(0);
  p->text.Append(text, uint32_t(StrLenW(text) + 1));
  p->focus = focus;
}

void GetPending(const PendingText& p, StrCharArrayW* out, int* focus) {
  EDASSERTMSG(p.text.Count() != 0, "CtChatEdit.cpp: a pending text read while it has no content");
  out->SetCount(0);
  out->Append(p.text.Data(), p.text.Count());
  *focus = p.focus;
}

void SetEmpty(PendingText* p) {
  const wchar empty = 0;
  SetPending(p, &empty, 0);
}

// Appends a name as an encoded literal with its terminator, unless it is
// empty or the player's own.
void AddCompletion(StrCharArrayW* list, const wchar* own, const wchar* name) {
  if (!name[0] || StrCmpW(name, own) == 0) return;
  const wchar* encoded = TextFormatId(8, 7, name, 0);
  list->Append(encoded, uint32_t(StrLenW(encoded) + 1));
}

void AddPartyNames(StrCharArrayW* list, const wchar* own) {
  const uint32_t count = PyCliGetPartyMemberCount(0), self = MsCliGetPlayerNumber();
  for (uint32_t n = 0; n < count; ++n) {
    const PyCliMember* m = PyCliGetPartyMember(0, n);
    EDASSERTMSG(m, "CtChatEdit.cpp: a party index without a member");
    if (!(m->flags & PY_MEMBER_FLAG_1) || m->player == self) continue;
    // A number whose entry the server has not named yet has nothing to offer.
    const wchar* name = ChCliGetPlayerEntryName(m->player);
    if (!name) continue;
    std::u16string cut(StrLenW(name) + 1, u'\0');
    CtCopyLeadingWords(cut.data(), name, uint32_t(cut.size()));
    AddCompletion(list, own, cut.c_str());
  }
}

}  // namespace

void CtChatEditStart() {
  CtChatEditStop();
  EvtRegister(EVT_POSTED, CtChatEditOnNotice, kNoticePriority);
  EditState& s = Edit();
  SetEmpty(&s.message);
  SetEmpty(&s.name);
}

void CtChatEditStop() {
  EditState& s = Edit();
  s.names.clear();
  s.history.clear();
  s.cursor = -1;
  s.current = -1;
  s.message = PendingText{};
  s.name = PendingText{};
  CtChatEditRebuildNames();
  EvtUnregister(EVT_POSTED, CtChatEditOnNotice);
}

void CtChatEditAddLine(const wchar* line) {
  // Stored lines are never empty, so the check may come before the comparison.
  EDASSERTMSG(line && line[0], "CtChatEdit.cpp: an empty line for the history");
  EditState& s = Edit();
  if (s.cursor > 0 && StrCmpW(s.history[size_t(s.cursor - 1)].c_str(), line) == 0) {
    s.current = s.cursor - 1;
    return;
  }
  // The newest line typed again by hand (not recalled) would otherwise fill
  // the history with copies of it.
  if (!s.history.empty() && StrCmpW(s.history.back().c_str(), line) == 0) {
    s.current = int(s.history.size()) - 1;
    return;
  }
  s.history.emplace_back(line);
  if (s.history.size() > CT_EDIT_HISTORY_MAX) {
    s.history.pop_front();
    // The shown entry stays shown; when it was the one freed, the new oldest is.
    if (s.cursor > 1) --s.cursor;
  }
  s.current = int(s.history.size()) - 1;
}

const wchar* CtChatEditOlder() {
  EditState& s = Edit();
  if (s.cursor < 0) {
    PlaceCursor(s);
  } else if (s.cursor > 1) {
    --s.cursor;
  }
  return s.cursor > 0 ? s.history[size_t(s.cursor - 1)].c_str() : nullptr;
}

const wchar* CtChatEditNewer() {
  EditState& s = Edit();
  PlaceCursor(s);
  if (size_t(s.cursor) >= s.history.size()) return nullptr;
  return s.history[size_t(s.cursor++)].c_str();
}

void CtChatEditEndBrowse() { Edit().cursor = -1; }

void CtChatEditSetPending(const wchar* text, int focus) { SetPending(&Edit().message, text, focus); }
void CtChatEditSetNamePending(const wchar* text, int focus) { SetPending(&Edit().name, text, focus); }
void CtChatEditGetPending(StrCharArrayW* out, int* focus) { GetPending(Edit().message, out, focus); }
void CtChatEditGetNamePending(StrCharArrayW* out, int* focus) { GetPending(Edit().name, out, focus); }

const wchar* CtLastWhisperName() {
  const EditState& s = Edit();
  return s.names.empty() ? nullptr : s.names.front().c_str();
}

void CtChatEditAddName(const wchar* name) {
  EditState& s = Edit();
  if (!s.tracking || !name) return;
  for (size_t i = 0; i < s.names.size(); ++i) {
    if (StrCmpW(s.names[i].c_str(), name, CT_EDIT_NAME_COMPARE_UNITS) == 0) {
      std::rotate(s.names.begin(), s.names.begin() + ptrdiff_t(i), s.names.begin() + ptrdiff_t(i) + 1);
      return;
    }
  }
  if (s.names.size() == CT_EDIT_NAMES_MAX)
    s.names.back() = name;
  else
    s.names.emplace_back(name);
  // The list is built while the new name is still last.
  CtChatEditRebuildNames();
  std::rotate(s.names.begin(), s.names.end() - 1, s.names.end());
}

void CtChatEditTrackNames(bool on) { Edit().tracking = on; }

void CtChatEditRebuildNames() {
  EditState& s = Edit();
  if (!s.tracking) return;
  StrCharArrayW old = static_cast<StrCharArrayW&&>(s.completion);
  s.completion = StrCharArrayW(kTextStep);
  StrCharArrayW& list = s.completion;
  const wchar* own = GuCliGetPlayerName();
  if (!own) own = u"";
  for (const std::u16string& name : s.names) AddCompletion(&list, own, name.c_str());
  AddPartyNames(&list, own);
  uint32_t cursor = 0;
  while (const FriendEntry* f = FriendNext(&cursor))
    if (f->kind == FRIEND_KIND_FRIEND && f->status != 0) AddCompletion(&list, own, f->name);
  cursor = 0;
  while (const GuCliMember* m = GuCliNextMember(&cursor))
    if (m->valueC != 0) AddCompletion(&list, own, m->displayName);
  if (old.Count() == list.Count() &&
      (list.Count() == 0 || memcmp(old.Data(), list.Data(), list.Count() * sizeof(wchar)) == 0))
    return;
  GameEvtChatNamesRec rec{list.Count(), list.Capacity(), list.Data()};
  GameEvtSend<GameEvtChatNames>(&rec);
}

void CtChatEditGetNames(StrCharArrayW* out) {
  const StrCharArrayW& list = Edit().completion;
  out->SetCount(0);
  out->Append(list.Data(), list.Count());
}

void CtChatEditRefresh() { CtChatEditRebuildNames(); }

void CtChatEditOnNotice(const EvtDispatchInfo* info, const void* data) {
  EvtPostBody body;
  if (info->size < sizeof body) return;
  memcpy(&body, data, sizeof body);
  if (body.code == GC_EVENT_FRIEND_LIST || body.code == GC_EVENT_FRIEND_NOTICE) CtChatEditRebuildNames();
}
