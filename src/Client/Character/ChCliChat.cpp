// The character client: chat and speech lines. A line arrives as pieces of
// coded text joined in a pending buffer; its finishing message checks it,
// drops lines of ignored players, resolves player numbers to names and
// broadcasts it once. What non-player characters say and the notice texts
// are broadcast as they came.
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Chat/FriendApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Proto/CharDataApi.h"

#include <cmath>
#include <cstring>

namespace {

// The gender markers appended to a player's line: string 10 for a character
// whose sex bit is set, else 11.
constexpr uint32_t kChatTextFemale = 10;
constexpr uint32_t kChatTextMale = 11;
constexpr uint32_t kChatSexField = 6;
// Parameters of these kinds carry player numbers.
constexpr uint32_t kChatPlayerParamFirst = 13;
constexpr uint32_t kChatPlayerParamLast = 15;
// While the own character holds this state flag it is not turned towards a speaker.
constexpr uint32_t kChatStateNoTurn = 0x20;
constexpr const char* kChatInvalidLine = "Invalid coded string received from server";

struct PendingLine {
  Array<wchar>* text;
  bool* broken;
};

PendingLine ChatLine(ChCliContext* c) { return {&c->chatText, &c->chatBroken}; }
PendingLine SpeechLine(ChCliContext* c) { return {&c->speechText, &c->speechBroken}; }

void Empty(PendingLine line) {
  line.text->SetCount(0);
  *line.broken = false;
}

// Joins the piece at the pending terminator. A piece that would take the line
// past its bound is not kept, and the line is broken from then on.
void Append(PendingLine line, const wchar* piece) {
  if (*line.broken) return;
  const size_t len = StrLenW(piece);
  const uint32_t count = line.text->Count();
  const uint32_t pos = count ? count - 1 : 0;
  if (len + 1 > CH_CLI_LINE_UNITS_MAX - pos) {
    *line.broken = true;
    return;
  }
  line.text->GrowToCount(pos + uint32_t(len) + 1);
  memcpy(line.text->Data() + pos, piece, (len + 1) * sizeof(wchar));
}

// A server's player number inside a coded text is any 32-bit value; one the
// table can never hold has no name.
const wchar* ChatPlayerName(uint32_t n) { return n <= CH_CLI_NUMBER_MAX ? ChCliGetCharNameText(n) : nullptr; }

bool IgnoredPlayer(uint32_t player) {
  if (!player) return false;
  const wchar* name = ChCliGetPlayerEntryName(player);
  return name && FriendIsIgnored(name);
}

// The pending chat line, checked and resolved; null when the line is dropped.
// `ignored` is asked only of a well-formed line. The buffer is emptied by
// the caller after the broadcast, or here when the line is dropped.
template <class Ignored>
const wchar* FinishChat(ChCliContext* c, Ignored ignored) {
  const PendingLine line = ChatLine(c);
  if (line.text->IsEmpty() && !*line.broken) return nullptr;
  if (*line.broken || !TextIsEncoded(line.text->Data())) {
    LogMsg(2, "%s", kChatInvalidLine);
    Empty(line);
    return nullptr;
  }
  if (ignored()) {
    Empty(line);
    return nullptr;
  }
  return TextSubstitute(line.text->Data(), kChatPlayerParamFirst, kChatPlayerParamLast, ChatPlayerName);
}

}  // namespace

void ChCliChatAppend(const wchar* piece) {
  if (ChCliContext* c = ChCliGetContext()) Append(ChatLine(c), piece);
}

void ChCliSpeechAppend(const wchar* piece) {
  if (ChCliContext* c = ChCliGetContext()) Append(SpeechLine(c), piece);
}

void ChCliChatFromPlayer(uint32_t player, uint32_t channel) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  const wchar* text = FinishChat(c, [&] { return IgnoredPlayer(player); });
  if (!text) return;
  const uint32_t marked = player ? player : c->ownPlayerNumber;
  if (marked && marked < c->players.Count()) {
    const uint32_t word = c->players[marked].character.data[CH_CLI_DATA_APPEARANCE];
    text = TextAppendId(text, CharDataGetField(kChatSexField, word) ? kChatTextFemale : kChatTextMale);
  }
  GameEvtCommTextRec rec{channel, text};
  GameEvtSend<GameEvtCommText>(&rec);
  Empty(ChatLine(c));
}

// An agent's line is never tested against the ignore list.
void ChCliChatFromAgent(uint32_t agent, const wchar* tag, uint32_t channel) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  const wchar* text = FinishChat(c, [] { return false; });
  if (!text) return;
  GameEvtCharChatAgentRec rec{channel, text, tag, agent, 0};
  GameEvtSend<GameEvtCharChatAgent>(&rec);
  Empty(ChatLine(c));
}

void ChCliChatFromName(const wchar* sender, const wchar* tag, uint32_t channel) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  const wchar* text = FinishChat(c, [&] { return FriendIsIgnored(sender); });
  if (!text) return;
  GameEvtCharChatNamedRec rec{channel, text, sender, tag};
  GameEvtSend<GameEvtCharChatNamed>(&rec);
  Empty(ChatLine(c));
}

void ChCliChatFromPlayerB(uint32_t player, uint32_t channel) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  const wchar* text = FinishChat(c, [&] { return IgnoredPlayer(player); });
  if (!text) return;
  GameEvtCharChatPlayerRec rec{channel, text, player};
  GameEvtSend<GameEvtCharChatPlayer>(&rec);
  Empty(ChatLine(c));
}

void ChCliTurnTowards(ChCliBase* obj, uint32_t agent) {
  // The object's own flag: a character that never turns on its own.
  if (!AgIsAgentPresent(agent) || !AgIsAgentPresent(obj->agentId) || (obj->stateFlags & kChatStateNoTurn)) return;
  float ownX = 0, ownY = 0, x = 0, y = 0;
  AgGetAgentPosition2(&ownX, &ownY, obj->agentId);
  AgGetAgentPosition2(&x, &y, agent);
  const float dx = x - ownX, dy = y - ownY;
  if (dx == 0 && dy == 0) return;
  AgRotateAgent(obj->agentId, std::atan2(dy, dx), CH_CLI_TURN_SPEED, 0);
}

// The speech passes as received: no check, no substitution. A line broken by
// its bound is dropped; the speaker is still faced.
void ChCliSpeechFinish(uint32_t agent) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  if (c->ownObject) ChCliTurnTowards(c->ownObject, agent);
  const PendingLine line = SpeechLine(c);
  if (*line.broken) {
    LogMsg(2, "%s", kChatInvalidLine);
    Empty(line);
    return;
  }
  GameEvtSpeakerTextRec rec{1, agent, line.text->IsEmpty() ? nullptr : line.text->Data()};
  GameEvtSend<GameEvtSpeakerText>(&rec);
  Empty(line);
}

void ChCliAgentSayText(uint32_t agent, const wchar* text) {
  GameEvtCharAgentSaysRec rec{agent, text, 0, 0};
  GameEvtSend<GameEvtCharAgentSays>(&rec);
}

void ChCliAgentSayNamed(uint32_t agent, const wchar* name, const wchar* text, uint32_t value) {
  GameEvtCharAgentSaysNamedRec rec{agent, name, text, 0, value};
  GameEvtSend<GameEvtCharAgentSaysNamed>(&rec);
}

// An empty text is none; the notice shows until the windows take it down.
void ChCliNoticeText(const wchar* shortText, const wchar* longText, uint32_t value, uint32_t colour) {
  GameEvtMissionNoticeRec rec{shortText[0] ? shortText : nullptr, longText[0] ? longText : nullptr, value, -1.0f,
                              colour};
  GameEvtSend<GameEvtMissionNotice>(&rec);
}

void ChCliNoticeText64(const wchar* text) {
  GameEvtCharTextRec rec{text};
  GameEvtSend<GameEvtCharNoticeText>(&rec);
}
