// The communication client: the ring of sent lines, the relay of a line
// through the authentication server, posting texts to the chat windows and
// the result codes' string ids.
#include "Client/Chat/CommCliApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Net/Proto/CommMsgApi.h"

#include <memory>

namespace {

// One per process; the lines are freed with it at exit.
struct SentLines {
  std::unique_ptr<wchar[]> lines[COMM_CLI_RING_SLOTS];
  uint32_t next = 0;
};
SentLines& Ring() {
  static SentLines ring;
  return ring;
}

std::unique_ptr<wchar[]> CopyOf(const wchar* text) {
  const size_t n = StrLenW(text) + 1;
  std::unique_ptr<wchar[]> copy(new wchar[n]);
  for (size_t i = 0; i < n; ++i) copy[i] = text[i];
  return copy;
}

// A player number inside a posted text names a player; one that no player
// table can hold gives no name rather than stopping the program.
const wchar* PlayerName(uint32_t n) { return n <= CH_CLI_NUMBER_MAX ? ChCliGetCharNameText(n) : nullptr; }

struct CodeText {
  uint32_t code, textId;
};
constexpr CodeText kCodeTexts[] = {
    {2, 1646},  {23, 501},  {28, 715},   {31, 1275},  {36, 499},  {37, 500},  {44, 1268},  {52, 1922}, {53, 1920},
    {54, 1921}, {55, 1918}, {65, 1924},  {91, 502},   {117, 1919}, {118, 1646}, {123, 1294}, {231, 83574},
};

struct RelayInstall {
  RelayInstall() { CommRelaySet(CommCliOnRelayRequest); }
} s_relayInstall;

}  // namespace

void CommCliSendChat(const wchar* text, uint32_t target) {
  EDASSERTMSG(text, "CommCliSendChat: null text");
  SentLines& ring = Ring();
  ring.lines[ring.next] = CopyOf(text);
  ring.next = (ring.next + 1) % COMM_CLI_RING_SLOTS;
  CommCliMsgSend106(target, text);
}

void CommCliRelayLine(uint32_t slot) {
  if (slot >= COMM_CLI_RING_SLOTS || !Ring().lines[slot]) return;
  GcAuthRelayChat(Ring().lines[slot].get());
}

void CommCliPostText(uint32_t channel, const wchar* text) {
  EDASSERTMSG(TextIsEncoded(text), "CommCli.cpp: the posted text is not an encoded string");
  GameEvtCommTextRec rec{channel, TextSubstitute(text, 13, 15, PlayerName)};
  GameEvtSend<GameEvtCommText>(&rec);
}

uint32_t CommCliGetTextId(uint32_t code) {
  for (const CodeText& c : kCodeTexts)
    if (c.code == code) return c.textId;
  return 0;
}

void CommCliFreeLines() {
  for (auto& line : Ring().lines) line.reset();
}

void CommCliReset() {
  Ring().next = 0;
  CommCliFreeLines();
}

int CommCliOnRelayRequest(uint32_t slot) {
  CommCliRelayLine(slot);
  return 1;
}

const wchar* CommCliGetLine(uint32_t slot) {
  return slot < COMM_CLI_RING_SLOTS ? Ring().lines[slot].get() : nullptr;
}
uint32_t CommCliGetNextSlot() { return Ring().next; }
