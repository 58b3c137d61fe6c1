// The chat window's input line fed what a player may type: the input gives
// the map (instance type, mission flags), then steps that pick a mode and
// tab, type a whisper name or a message (any 16-bit units, unpaired
// surrogates and refused characters included), press the edits' keys (with
// and without Shift), whisper to a name or insert a link. The window sends
// its lines through the chat client over a keyed game connection to a
// server end that decodes them. No input may fail an assertion, crash or
// trip a sanitizer; no line may leave while the live check has marked the
// text, and every line the server decodes is at most 137 characters, the
// first ones of the line the client kept whole in its ring.
#include "Base/rtl/ByteReaderApi.h"
#include "Client/Chat/CommCliApi.h"
#include "Client/Chat/CtChatEditApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Controls/CtlApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "Game/Windows/Chat/GmChatApi.h"
#include "Net/Connection/GcInternal.h"
#include "Net/Msg/MsgInternal.h"
#include "Net/Proto/CommMsgApi.h"
#include "Ui/UiNeighbourApi.h"
#include "Ui/UiStartApi.h"
#include "support/MsgStreamBuilder.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gameui/GmInputDriver.h"
#include "support/gameui/GmViewStandIn.h"
#include "support/FrFuzzWorld.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr size_t kClMaxInput = 1 << 13;
constexpr uint32_t kClSteps = 256;
constexpr uint32_t kClTextUnits = 160;  // past the line's room and the wire's limit
constexpr uint32_t kClChatId = 106;
// A server channel of its own: below the protocol rig's, with bit 7 clear.
constexpr uint32_t kClServerChannel = 0x5E;
constexpr uint8_t kClKey[MSG_KEY_SIZE] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4};
// The edits' keys: Escape, Enter, keypad Enter, Tab, Up, Down, the tab keys
// (49-53 and 3) and keys of no meaning here.
constexpr uint32_t kClKeys[] = {9, 20, 105, 22, 28, 31, 49, 50, 51, 52, 53, 3, 60, 1};
// Texts a player types on purpose: the commands, prefixes and blanks.
constexpr const char16_t* kClWords[] = {u"/wiki", u"/WIKI frost", u"/report", u"/help", u"/.chatDump",
                                        u"/.examine", u"/.toggleexamine", u"!", u"\"Ann,", u"/", u"   "};

struct ClInput {
  ByteReader in;
  uint32_t Byte() {
    uint32_t v = 0;
    in.U8(&v);
    return v;
  }
  // Up to kClTextUnits units: a word of the list, raw units, or both.
  std::u16string Text() {
    std::u16string s;
    const uint32_t how = Byte();
    if (how & 1) s = kClWords[Byte() % std::size(kClWords)];
    if (how & 2)
      for (uint32_t n = Byte() % (kClTextUnits + 1); n-- > 0 && !in.AtEnd();) {
        const char16_t c = char16_t(Byte() | Byte() << 8);
        s += c ? c : u' ';
      }
    if (s.size() > kClTextUnits) s.resize(kClTextUnits);
    return s;
  }
};

// The server's end: channel 0's rows of what the client sends, each message
// decoded and kept.
struct ClServer {
  ClServer() {
    static const bool registered = Register();
    (void)registered;
    client = MsgConnAlloc(nullptr, 0, MSG_STATE_KEY_EXCHANGE);
    server = MsgConnAlloc(nullptr, kClServerChannel, MSG_STATE_SERVER);
    if (!client || !server) abort();
    MsgConnSetOutput(client, Append, &toServer);
    MsgConnSetOutput(server, Discard, nullptr);
    MsgConnKeyBoth(client, kClKey);
    MsgConnKeyBoth(server, kClKey);
    GcGameTestSetConnection(client);
  }
  ~ClServer() {
    GcGameTestSetConnection(nullptr);
    MsgConnClose(client, 0, 0);
    MsgConnClose(server, 0, 0);
  }
  // The chat lines the server decoded since the last call, as text.
  std::vector<std::u16string> Lines() {
    MsgConnFlush(client);
    got.clear();
    if (!toServer.empty() && MsgConnReceive(server, toServer.data(), uint32_t(toServer.size()), this) != 1) abort();
    toServer.clear();
    std::vector<std::u16string> lines;
    for (const std::vector<uint8_t>& rec : got) {
      uint32_t id = 0;
      std::memcpy(&id, rec.data(), 4);
      if ((id & 0x7FFF) != kClChatId) continue;
      // f1 the target word, then the text slot.
      const auto* units = reinterpret_cast<const char16_t*>(rec.data() + 8);
      const size_t slot = (rec.size() - 8) / 2;
      size_t n = 0;
      while (n < slot && units[n]) ++n;
      if (n == slot) abort();  // no terminator inside the slot
      lines.emplace_back(units, n);
    }
    return lines;
  }

  MsgConn* client = nullptr;
  MsgConn* server = nullptr;
  std::vector<uint8_t> toServer;
  std::vector<std::vector<uint8_t>> got;

 private:
  static bool Register() {
    if (!MsgChannelFind(0, MSG_SIDE_CLIENT)) GcGameRegister();
    MsgChannelLock();
    const MsgChannel* channel = MsgChannelFind(0, MSG_SIDE_CLIENT);
    MsgChannelUnlock();
    if (!channel) abort();
    Chat() = MsgChannelOutDef(channel, kClChatId);
    static const MsgHandlerEntry in[] = {{Chat()->format, Chat()->words, Keep}};
    MsgChannelRegister(kClServerChannel, MSG_SIDE_SERVER, nullptr, 0, in, 1);
    return true;
  }
  // The client's row of the chat line, which the server's end reads by.
  static const MsgFormatEntry*& Chat() {
    static const MsgFormatEntry* row = nullptr;
    return row;
  }
  static int Keep(void* record, void* user) {
    static_cast<ClServer*>(user)->got.push_back(
        MsgReceivedCopy(Chat()->format, Chat()->words, static_cast<const uint8_t*>(record)));
    return 1;
  }
  static void Append(void* user, const void* bytes, uint32_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(user);
    out->insert(out->end(), static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + n);
  }
  static void Discard(void*, const void*, uint32_t) {}
};

void ClType(FrId edit, const std::u16string& text) {
  if (!edit) return;
  CtlEditSetText(edit, text.c_str());
  FrNotifyParent(edit, CTL_NOTIFY_EDIT_CHANGED, 0, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kClMaxInput) return 0;
  FrFuzzWorld world;
  PrDefaultsScope prefs;
  CommCliReset();
  CtChatEditStart();
  UiNeighbourNullTestReset();
  UiContextsCreate();
  {
    ClInput in{ByteReader(data, size)};
    MsCliContext* ms = MsCliGetContext();
    if (!ms) abort();
    ms->instanceType = in.Byte() % 3;
    ms->instanceFlags = in.Byte() | in.Byte() << 8;
    ClServer server;
    GmViewStandIn view;
    GmInputDriver input;
    const FrId frame = view.Open(int32_t(GM_CHILD_CHAT), GmChatProc, 0, 0, u"Chat");
    if (!frame) abort();
    FrSetRect(frame, Vec2{10, 10}, Vec2{400, 200});
    FrFuzzWorld::Frame();
    GmChatWindow* w = GmChatWindowOf(frame);
    if (!w) abort();

    for (uint32_t step = 0; step < kClSteps && !in.in.AtEnd(); ++step) {
      const FrId message = FrGetChild(frame, GM_CHAT_CHILD_MESSAGE), name = FrGetChild(frame, GM_CHAT_CHILD_NAME);
      switch (in.Byte() % 8) {
        case 0: GmChatSetMode(w, in.Byte() % 3, in.Byte() % 6); break;
        case 1: ClType(name, in.Text()); break;
        case 2:
        case 3: ClType(message, in.Text()); break;
        case 4: {
          // A key on one of the edits, Shift held or not; the ring tells
          // whether a line left.
          const uint32_t key = kClKeys[in.Byte() % std::size(kClKeys)];
          const uint32_t flags = in.Byte() % 2 ? 4 : 0;
          const FrId edit = in.Byte() % 4 ? message : name;
          if (!edit) break;
          const uint32_t marked = w->checkFlags, before = CommCliGetNextSlot();
          FrSetFocus(edit);
          input.KeyDown(key, flags);
          input.KeyUp(key, flags);
          if (marked && edit == message && CommCliGetNextSlot() != before) abort();
          break;
        }
        case 5: {
          const std::u16string text = in.Text();
          GmChatWhisper(w, text.c_str());
          break;
        }
        case 6: {
          const std::u16string link = in.Text();
          GmChatInsertLink(w, link.c_str());
          break;
        }
        default: FrFuzzWorld::Frame(); break;
      }
      // Every line the server got is the start of the line the ring kept.
      const std::vector<std::u16string> lines = server.Lines();
      const uint32_t next = CommCliGetNextSlot();
      for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].size() > COMM_MSG_TEXT_CHARS - 1) abort();
        const uint32_t slot = (next + COMM_CLI_RING_SLOTS - uint32_t(lines.size() - i)) % COMM_CLI_RING_SLOTS;
        const wchar* kept = CommCliGetLine(slot);
        if (!kept || std::u16string(kept).compare(0, lines[i].size(), lines[i]) != 0) abort();
      }
      TextFlushBuffers();
    }
  }
  UiContextsDestroy();
  UiNeighbourNullTestReset();
  CtChatEditStop();
  CommCliReset();
  return 0;
}
