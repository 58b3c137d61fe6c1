// The guild requests in flight: each gets a number, goes to the guild client
// and ends with the answer that echoes the number, as a line in the chat
// (success) or a message box (failure).
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Chat/CommCliApi.h"
#include "Client/Guild/GuCliApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWinResetApi.h"
#include "Game/Windows/Guild/GuildApi.h"
#include "Ui/UiErrorApi.h"
#include "Ui/UiGameWindowApi.h"

#include <algorithm>
#include <vector>

namespace {

struct GuildTxEntry {
  uint32_t kind;
  uint32_t id;
  wchar name[GUILD_REQ_NAME_CHARS];
};

struct GuildTxTable {
  uint32_t nextId = 1;
  std::vector<GuildTxEntry> entries;
};

GuildTxTable* s_guildTx = nullptr;

// By kind (index kind - 1): the success text and the kind's name.
struct GuildTxKindRow {
  uint32_t success, name;
};
constexpr GuildTxKindRow kGuildTxKinds[GUILD_REQ_KINDS] = {
    {1836, 595},  {1837, 596},  {27934, 605}, {1846, 593},  {1845, 592},  {27935, 599},
    {27932, 594}, {27933, 607}, {1840, 598},  {1841, 600},  {1847, 602},  {1848, 603},
    {1849, 604},  {27936, 610}, {27937, 624}, {1851, 606},  {27938, 27532}, {27939, 27533},
};

// The failure texts with a row of their own: kinds (bit kind), the code
// (kGuildTxAnyCode: every code not listed before it) and the text.
constexpr uint32_t kGuildTxAnyCode = ~0u;
constexpr uint32_t GuildTxKinds(std::initializer_list<uint32_t> kinds) {
  uint32_t bits = 0;
  for (uint32_t k : kinds) bits |= 1u << k;
  return bits;
}
struct GuildTxFailRow {
  uint32_t kinds, code, text;
};
constexpr GuildTxFailRow kGuildTxFailures[] = {
    {GuildTxKinds({1}), 25, 619},       {GuildTxKinds({1}), 26, 620},       {GuildTxKinds({1}), 29, 621},
    {GuildTxKinds({2}), 25, 622},       {GuildTxKinds({2}), 26, 623},
    {GuildTxKinds({3}), 10, 1852},      {GuildTxKinds({3}), 19, 643},       {GuildTxKinds({3}), kGuildTxAnyCode, 641},
    {GuildTxKinds({4, 7}), 3, 34372},   {GuildTxKinds({4, 7}), 17, 642},
    {GuildTxKinds({5, 8}), 17, 1835},
    {GuildTxKinds({6}), 3, 1842},       {GuildTxKinds({6}), 4, 32230},      {GuildTxKinds({6}), 5, 1843},
    {GuildTxKinds({6}), 6, 32926},      {GuildTxKinds({6}), 7, 28236},      {GuildTxKinds({6}), 13, 28234},
    {GuildTxKinds({6}), 15, 28235},     {GuildTxKinds({6}), 22, 31698},     {GuildTxKinds({6}), 23, 28237},
    {GuildTxKinds({6}), 25, 632},
    {GuildTxKinds({9, 10}), 12, 629},   {GuildTxKinds({9, 10}), 14, 625},   {GuildTxKinds({9, 10}), 15, 626},
    {GuildTxKinds({9, 10}), 16, 628},   {GuildTxKinds({9, 10}), 18, 627},   {GuildTxKinds({9, 10}), 21, 630},
    {GuildTxKinds({9, 10}), 23, 631},   {GuildTxKinds({9, 10}), 25, 632},   {GuildTxKinds({9, 10}), 26, 633},
    {GuildTxKinds({11, 13}), 19, 643},  {GuildTxKinds({11, 13}), 25, 634},  {GuildTxKinds({11, 13}), 26, 635},
    {GuildTxKinds({12}), 13, 28239},    {GuildTxKinds({12}), 25, 28238},
    {GuildTxKinds({14}), 20, 28240},
    {GuildTxKinds({15}), 19, 643},      {GuildTxKinds({15}), 20, 28241},
    {GuildTxKinds({16}), 25, 637},      {GuildTxKinds({16}), 26, 638},      {GuildTxKinds({16}), 29, 639},
    {GuildTxKinds({17}), 17, 1838},     {GuildTxKinds({17}), 25, 1839},
    {GuildTxKinds({18}), 17, 27928},    {GuildTxKinds({18}), 25, 27929},
};

// Kinds 4, 5, 7, 8 and 12 send a number; 3, 14 and 15 nothing; the rest a name.
bool GuildTxTakesIndex(uint32_t kind) { return kind == 4 || kind == 5 || kind == 7 || kind == 8 || kind == 12; }
bool GuildTxTakesNothing(uint32_t kind) { return kind == 3 || kind == 14 || kind == 15; }

void GuildTxCheckKind(uint32_t kind) {
  EDASSERTMSG(kind >= 1 && kind <= GUILD_REQ_KINDS, "GuildTransaction: no such request kind");
}

// Names typed by players or sent by the server go in as literal parameters,
// which the text system escapes: they show as typed, never as mark-up.
const wchar* GuildTxSuccessLine(const GuildTxEntry& e) {
  const uint32_t text = GuildRequestSuccessText(e.kind);
  return e.name[0] ? TextFormatId(text, 7, e.name, 0) : TextFromId(text);
}

const wchar* GuildTxFailureLine(const GuildTxEntry& e, uint32_t code) {
  const uint32_t text = GuildRequestFailureText(e.kind, code);
  if (text == GUILD_TEXT_FAILED)
    return TextFormatId(text, 10, TextFromId(GuildRequestKindName(e.kind)), 8, e.name, 1, code, 0);
  return TextFormatId(text, 7, e.name, 0);
}

void GuildTxPlaySound(uint32_t file) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file, name);
  UiPlaySound(name, 0);
}

const bool s_guildTxReset = GmWinResetRegister("GuildTransaction", GuildTransactionDestroy);

}  // namespace

uint32_t GuildRequestSuccessText(uint32_t kind) {
  GuildTxCheckKind(kind);
  return kGuildTxKinds[kind - 1].success;
}

uint32_t GuildRequestKindName(uint32_t kind) {
  GuildTxCheckKind(kind);
  return kGuildTxKinds[kind - 1].name;
}

uint32_t GuildRequestFailureText(uint32_t kind, uint32_t code) {
  GuildTxCheckKind(kind);
  for (const GuildTxFailRow& row : kGuildTxFailures)
    if ((row.kinds & (1u << kind)) && (row.code == code || row.code == kGuildTxAnyCode)) return row.text;
  return code == 11 ? GUILD_TEXT_CODE_11 : GUILD_TEXT_FAILED;
}

void GuildTransactionCreate() {
  EDASSERTMSG(!s_guildTx, "GuildTransactionCreate: a request table exists");
  s_guildTx = new GuildTxTable;
}

void GuildTransactionDestroy() {
  delete s_guildTx;
  s_guildTx = nullptr;
}

uint32_t GuildTransactionStart(uint32_t kind, const wchar* text, uint32_t index, const wchar* displayName) {
  GuildTxCheckKind(kind);
  EDASSERTMSG(s_guildTx, "GuildTransactionStart: no request table");
  EDASSERTMSG(!GuildTxTakesNothing(kind) || (!text && !index), "GuildTransactionStart: an argument for this kind");
  GuildTxEntry entry{kind, s_guildTx->nextId++, {}};
  if (displayName) StrCopyW(entry.name, displayName, GUILD_REQ_NAME_CHARS);
  const uint32_t id = entry.id;
  s_guildTx->entries.push_back(entry);
  // The guild client may answer at once (a refusal of its own), which closes
  // the entry before the call returns.
  if (GuildTxTakesIndex(kind))
    GuCliRequestByType(kind, id, nullptr, index);
  else
    GuCliRequestByType(kind, id, GuildTxTakesNothing(kind) ? nullptr : (text ? text : u""), 0);
  if (!s_guildTx) return 0;
  const auto& entries = s_guildTx->entries;
  return std::any_of(entries.begin(), entries.end(), [id](const GuildTxEntry& e) { return e.id == id; }) ? id : 0;
}

void GuildTransactionResult(uint32_t request, uint32_t code) {
  if (!s_guildTx) return;
  auto& entries = s_guildTx->entries;
  const auto it = std::find_if(entries.begin(), entries.end(), [request](const GuildTxEntry& e) {
    return e.id == request;
  });
  if (it == entries.end()) return;
  const GuildTxEntry entry = *it;
  entries.erase(it);
  if (code == 0) {
    CommCliPostText(GUILD_CHAT_CHANNEL, GuildTxSuccessLine(entry));
    if (entry.kind == GUILD_REQ_ACCEPT_MEMBER) GuildTxPlaySound(GUILD_SOUND_JOINED);
    return;
  }
  UiMessageBoxCreate(FrGetRoot(), 0, GuildTxFailureLine(entry, code), 0, 0);
}

uint32_t GuildTransactionPending() { return s_guildTx ? uint32_t(s_guildTx->entries.size()) : 0; }
