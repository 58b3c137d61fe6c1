// The account protocol block: the handlers of the two grouped messages
// (the others are made from the table) and the block's registration.
#include "AcctProto.h"
#include "Net/Connection/GcGameApi.h"

#include <algorithm>

namespace {

constexpr uint32_t kGroupMax = 64;  // both groups' repeats

// A group of one INT4 per repeat: its count in the record, then the values.
// The parser keeps the count within the group's maximum.
uint32_t GroupCount(const uint8_t* rec, uint32_t at) { return std::min(MsgRecU32(rec, at), kGroupMax); }
const uint32_t* GroupValues(const uint8_t* rec, uint32_t at) {
  return reinterpret_cast<const uint32_t*>(MsgRecAt(rec, at + 4));
}

struct AcctBlockInit {
  AcctBlockInit() {
    AcctProtoHook();
    GcGameAddRows(AcctProtoRegister);
  }
} s_acctMsgInit;

}  // namespace

int AcctOnMsg26(void* record, void*) {
  const uint8_t* rec = static_cast<const uint8_t*>(record);
  if (AcctClient* c = AcctClientGet())
    c->AcctCliRecvMsg26(MsgRecU32(rec, 4), GroupCount(rec, 12), GroupValues(rec, 12), MsgRecU32(rec, 8));
  return 1;
}

int AcctOnMsg27(void* record, void*) {
  const uint8_t* rec = static_cast<const uint8_t*>(record);
  if (AcctClient* c = AcctClientGet()) c->AcctCliRecvMsg27(MsgRecU32(rec, 4), GroupCount(rec, 8), GroupValues(rec, 8));
  return 1;
}
