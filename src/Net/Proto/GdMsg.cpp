// The gadget protocol block: the handlers written by hand (the text pieces
// and the character client's message) and the block's registration.
#include "Base/rtl/LogApi.h"
#include "CharProto.h"
#include "Net/Connection/GcGameApi.h"
#include "Net/Proto/GdMsgApi.h"

#include <cstring>
#include <string>

namespace {

constexpr uint32_t kPieceMax = 122;  // characters of a 270 text with its terminator

// The pieces since the last 271. `started` tells an empty text from none.
struct GdTextAccumulator {
  std::u16string text;
  bool started = false;
  bool overflowed = false;
  void Clear() {
    std::u16string().swap(text);
    started = overflowed = false;
  }
} s_text;

struct GdBlockInit {
  GdBlockInit() {
    GdProtoHook();
    GcGameAddRows(GdProtoRegister);
    GcGameAddEndProc(GdMsgClearText);
  }
} s_gdMsgInit;

}  // namespace

// The same operation as character message 126, which carries the same fields.
int GdOnMsg269(void* record, void*) {
  const uint8_t* rec = static_cast<const uint8_t*>(record);
  if (CharClient* c = CharClientGet())
    c->ChCliRecvMsg126(MsgRecU32(rec, 4), reinterpret_cast<const wchar*>(MsgRecAt(rec, 8)), MsgRecU32(rec, 252),
                       MsgRecU32(rec, 256));
  return 1;
}

int GdOnMsg270(void* record, void*) {
  const uint8_t* piece = MsgRecAt(static_cast<const uint8_t*>(record), 4);
  // The parser ends the text within its slot; the slot bounds it regardless.
  size_t n = 0;
  for (wchar c; n < kPieceMax - 1; ++n) {
    memcpy(&c, piece + 2 * n, 2);
    if (!c) break;
  }
  s_text.started = true;
  if (s_text.overflowed || s_text.text.size() + n > GD_TEXT_MAX) {
    if (!s_text.overflowed)
      LOG_AT(1, "Gadget text over %u characters: the rest of its pieces dropped", GD_TEXT_MAX);
    s_text.overflowed = true;
    return 1;
  }
  const size_t at = s_text.text.size();
  s_text.text.resize(at + n);
  memcpy(s_text.text.data() + at, piece, 2 * n);
  return 1;
}

void GdMsgClearText() { s_text.Clear(); }

int GdOnMsg271(void* record, void*) {
  const uint32_t value = MsgRecU32(static_cast<const uint8_t*>(record), 4);
  // The text stays valid during the call only; taken out first, so a client
  // that reenters the block finds it empty.
  std::u16string text;
  text.swap(s_text.text);
  const bool started = s_text.started;
  s_text.Clear();
  if (GdClient* c = GdClientGet()) c->GdCliRecvMsg271(value, started ? text.c_str() : nullptr);
  return 1;
}
