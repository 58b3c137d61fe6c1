#pragma once
// The chat modules' fixture: the world-state kit with the connection layer's
// notices (event type 35) posted as the connection layer posts them, and the
// friends list fed as the authentication server feeds it.
//
//   class FriendTest : public WsChatKit {};
//   TEST_F(FriendTest, X) {
//     ServerFriend(1, u"Ann", FRIEND_KIND_FRIEND);
//     ASSERT_NE(FriendFindByName(u"Ann"), nullptr);
//   }
#include "Net/Connection/GcAccountApi.h"
#include "Platform/Evt/EvtApi.h"
#include "support/worldstate/WsConnEvent.h"
#include "support/worldstate/WsKit.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

class WsChatKit : public WsKit {
 protected:
  // A notice: the sub-code, then `size` bytes of its record.
  void PostBytes(uint32_t code, const void* record, size_t size) {
    EventBytes(EVT_POSTED, WsConnEventBytes(code, record, size));
  }
  template <class R>
  void Post(uint32_t code, const R& record) {
    PostBytes(code, &record, sizeof record);
  }
  // A text field of a record: cut to fit, terminated, the rest zeroed.
  template <size_t N>
  static void Units(wchar (&dst)[N], const std::u16string& src) {
    WsConnEventUnits(dst, src);
  }
  // The server's friends-list entry (event 38): `name` with the character
  // name "Char" + name, its key all `key` bytes.
  void ServerFriend(uint8_t key, const std::u16string& name, uint32_t kind) {
    GcFriendRecord r{};
    r.value = kind;
    memset(r.identity, key, sizeof r.identity);
    Units(r.nameA, u"Char" + name);
    Units(r.nameB, name);
    Post(GC_EVENT_FRIEND_LIST, r);
  }
  // ASCII as it is, other units as '?'.
  static std::string Ascii(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out += c < 0x80 ? char(c) : '?';
    return out;
  }
};
