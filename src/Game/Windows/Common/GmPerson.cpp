// Person notices: the friends list and the guild roster each report a person
// going on or off line; a record keeps both reports for two seconds so that
// the chat shows one line naming the person once with the names each list
// knows.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Common/GmCompanionApi.h"

#include <memory>
#include <vector>

namespace {

constexpr uint32_t kGmPersonKinds = 2;
constexpr uint32_t kGmPersonNameOnly = 70167, kGmPersonFriend = 70168, kGmPersonBoth = 70169,
                   kGmPersonGuild = 70170;
constexpr uint32_t kGmPersonLine[kGmPersonKinds] = {70171, 70172};

struct GmPersonRec {
  uint32_t kind = 0;
  float countdown = GM_PERSON_COUNTDOWN;
  Array<wchar> name{GM_PERSON_TEXT_GROWTH};
  Array<wchar> friendAlias{GM_PERSON_TEXT_GROWTH};  // what the friends list calls the person
  Array<wchar> guildAlias{GM_PERSON_TEXT_GROWTH};   // what the guild roster calls the person
};

struct GmPersonContext {
  std::vector<std::unique_ptr<GmPersonRec>> records;  // in the order they were made
};

GmPersonContext* s_gmPerson = nullptr;

void GmPersonSetText(Array<wchar>* out, const wchar* text) {
  const uint32_t n = uint32_t(StrLenW(text));
  out->SetCount(0);
  out->Append(text, n);
  out->Add(0);
}

GmPersonRec* GmPersonFindOrMake(uint32_t kind, const wchar* name) {
  EDASSERTMSG(s_gmPerson, "GmPerson: no person context");
  EDASSERTMSG(kind < kGmPersonKinds, "GmPerson: kind above 1");
  EDASSERTMSG(name && *name, "GmPerson: no name");
  for (const std::unique_ptr<GmPersonRec>& r : s_gmPerson->records)
    if (r->kind == kind && StrCmpIW(r->name.Data(), name) == 0) return r.get();
  auto made = std::make_unique<GmPersonRec>();
  made->kind = kind;
  GmPersonSetText(&made->name, name);
  GmPersonSetText(&made->friendAlias, u"");
  GmPersonSetText(&made->guildAlias, u"");
  s_gmPerson->records.push_back(std::move(made));
  return s_gmPerson->records.back().get();
}

void GmPersonPost(const GmPersonRec& r) {
  const wchar* n = r.name.Data();
  const wchar* a = r.friendAlias.Data();
  const wchar* b = r.guildAlias.Data();
  const wchar* said = nullptr;
  if (*a && StrCmpIW(a, n) != 0) {
    said = *b && StrCmpIW(b, a) != 0 ? TextFormatId(kGmPersonBoth, 7, n, 8, a, 9, b, 0)
                                     : TextFormatId(kGmPersonFriend, 7, n, 8, a, 0);
  } else if (*b && StrCmpIW(b, n) != 0) {
    said = TextFormatId(kGmPersonGuild, 7, n, 8, b, 0);
  } else {
    said = TextFormatId(kGmPersonNameOnly, 7, n, 0);
  }
  GmCompanionPeersGet().PostText(GM_PERSON_CHANNEL, TextFormatId(kGmPersonLine[r.kind], 10, said, 0));
}

}  // namespace

void GmPersonCreateOwn() {
  EDASSERTMSG(!s_gmPerson, "GmPersonCreate: the person context exists");
  s_gmPerson = new GmPersonContext;
}

void GmPersonSetFriendAliasOwn(uint32_t kind, const wchar* alias, const wchar* name) {
  EDASSERTMSG(alias, "GmPersonSetFriendAlias: no alias");
  GmPersonSetText(&GmPersonFindOrMake(kind, name)->friendAlias, alias);
}

void GmPersonSetGuildAliasOwn(uint32_t kind, const wchar* alias, const wchar* name) {
  EDASSERTMSG(alias, "GmPersonSetGuildAlias: no alias");
  GmPersonSetText(&GmPersonFindOrMake(kind, name)->guildAlias, alias);
}

void GmPersonTickOwn(float seconds) {
  EDASSERTMSG(s_gmPerson, "GmPersonTick: no person context");
  std::vector<std::unique_ptr<GmPersonRec>>& records = s_gmPerson->records;
  // Posting may reach listeners that report again: take the due records out
  // before any line goes.
  std::vector<std::unique_ptr<GmPersonRec>> due;
  for (size_t i = 0; i < records.size();) {
    records[i]->countdown -= seconds;
    if (records[i]->countdown > 0) {
      ++i;
      continue;
    }
    due.push_back(std::move(records[i]));
    records.erase(records.begin() + ptrdiff_t(i));
  }
  for (const std::unique_ptr<GmPersonRec>& r : due) GmPersonPost(*r);
}

void GmPersonClearOwn() {
  if (s_gmPerson) s_gmPerson->records.clear();
}

void GmPersonDestroyOwn() {
  delete s_gmPerson;
  s_gmPerson = nullptr;
}

uint32_t GmPersonPendingCount() { return s_gmPerson ? uint32_t(s_gmPerson->records.size()) : 0; }
