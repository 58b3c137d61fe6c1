// The guild protocol block: the senders and the block's registration (the
// handlers are made from the table).
#include "Base/rtl/AssertApi.h"
#include "Net/Connection/GcGameApi.h"
#include "Net/Proto/GameSendApi.h"
#include "Net/Proto/GuMsgApi.h"

namespace {

// These counts include the terminator: 20 leaves 19 characters and takes 40 bytes of the record.
constexpr uint32_t kGuMsgNameChars = 20;
constexpr uint32_t kTitleChars = 32;
// The largest record here: 4 + 4 + 512 = 520 bytes, within GAME_RECORD_MAX.
constexpr uint32_t kNoteChars = 256;

// A text and the value before it, the form of most requests.
int SendNamed(uint32_t id, const wchar* text, uint32_t value, uint32_t chars) {
  GameRecord r(id);
  // The value is written before the text, the reverse of the parameter order.
  return r.Word(value).Text(text, chars).Send();
}

int SendKeyed(uint32_t id, const uint8_t* key, uint32_t a, uint32_t b) {
  // Checked before the record is built, since Array would copy 16 bytes from the pointer.
  EDASSERTMSG(key, "GuCliSendMsg: no guild key");
  GameRecord r(id);
  // The words go round the key, b first and a last: 4 + 4 + 16 + 4 = 28 bytes with the id.
  return r.Word(b).Array(key, GU_KEY_SIZE, GU_KEY_SIZE).Word(a).Send();
}

// Nothing refers to the instance; its constructor does the registration during static
// initialisation, so it must stay.
struct GuBlockInit {
  GuBlockInit() {
    GuProtoHook();
    GcGameAddRows(GuProtoRegister);
  }
} s_guMsgInit;

}  // namespace

int GuCliSendMsg186(const wchar* text, uint32_t value) { return SendNamed(186, text, value, kGuMsgNameChars); }
int GuCliSendMsg187(const wchar* text, uint32_t value) { return SendNamed(187, text, value, kGuMsgNameChars); }

int GuCliSendMsg188(const wchar* text, uint32_t a, uint32_t b) {
  GameRecord r(188);
  return r.Word(b).Text(text, kTitleChars).Word(a).Send();
}

int GuCliSendMsg189(const uint8_t key[GU_KEY_SIZE], uint32_t a, uint32_t b) { return SendKeyed(189, key, a, b); }
int GuCliSendMsg190(const uint8_t key[GU_KEY_SIZE], uint32_t a, uint32_t b) { return SendKeyed(190, key, a, b); }
int GuCliSendMsg191(const wchar* text, uint32_t value) { return SendNamed(191, text, value, kGuMsgNameChars); }
// (1, 2) goes out as the words 192, 2, 1.
int GuCliSendMsg192(uint32_t a, uint32_t b) { return GameSendWords(192, b, a); }
int GuCliSendMsg193(const wchar* text, uint32_t value) { return SendNamed(193, text, value, kGuMsgNameChars); }
int GuCliSendMsg194(uint32_t f1) { return GameSendWords(194, f1); }
int GuCliSendMsg195(uint32_t f1) { return GameSendWords(195, f1); }
int GuCliSendMsg196(const wchar* text, uint32_t value) { return SendNamed(196, text, value, kGuMsgNameChars); }
int GuCliSendMsg197(const wchar* text, uint32_t value) { return SendNamed(197, text, value, kNoteChars); }

int GuCliSendMsg198(const wchar* text, uint32_t a, uint32_t b) {
  GameRecord r(198);
  // Here both words precede the text, while 188 puts a after it; the two layouts are equally long,
  // so a mix-up would not show in the size.
  return r.Word(b).Word(a).Text(text, kTitleChars).Send();
}
