// The authentication server's answers and notices as the account state takes
// them: the first byte queues one request, which is sent and waits; the rest
// is the plain message stream of a keyed connection, cut by the second byte.
// The queue then runs, so the completions read what the answers stored, and
// every request left is cancelled. No input may fail an assertion, crash or
// read or write out of bounds. The default archive is in memory, so that a
// message of the day is stored and deleted as in the program.
#include "Net/Connection/GcAccountInternal.h"
#include "GcAuthProto.h"
#include "Base/rtl/FileApi.h"
#include "Net/Msg/MsgApi.h"
#include "Net/Msg/MsgInternal.h"
#include "support/fakes/FakeClock.h"
#include "support/fakes/MemArchive.h"
#include "support/fakes/SupportFail.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint8_t kAnswerKey[MSG_KEY_SIZE] = {0x5A, 0x17, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8};
const uint8_t kSixteen[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const uint32_t kWords[2] = {3, 4};
constexpr uint32_t kMotdFile = 10;  // where the message of the day is kept

MemArchive* s_memory;

int32_t Ready(uint32_t, uint32_t* connectionId) {
  *connectionId = 1;  // the attached connection's id
  return 0;
}

void QueueOne(uint8_t pick) {
  static const GcAccountDetails details{};
  switch (pick % 24) {
    case 0: return GcCreateAccount(u"Name", u"password", u"text");
    case 1: return GcLoginRequest(kSixteen, kSixteen, u"Acct", pick & 0x80 ? u"Yara" : u"", u"");
    case 2: return GcChangeAccountName(u"new", u"password");
    case 3: return GcRequestValidation();
    case 4: return GcSubmitAccountText(u"Text");
    case 5: return GcChangePassword(u"old", u"new");
    case 6: return GcSaveAccountDetails(details);
    case 7: return GcLoadAccountDetails();
    case 8: return GcRequestContentList();
    case 9: return GcDeleteCharacter(u"Ayla");
    case 10: return GcRequestDistrictCounts(1, 2, 3);
    case 11: return GcQueueNameCommand(u"Ayla");
    case 12: return GcCreateCharacter(u"Bren", kSixteen, 16, kSixteen);
    case 13: return GcRenameCharacter(u"Bren", u"Cato");
    case 14: return GcFriendListSet(kSixteen, u"Eve", 1);
    case 15: return GcFriendSetName(kSixteen, u"Gus");
    case 16: return GcStoreQuery(1);
    case 17: return GcStoreCatalogue();
    case 18: return GcStoreLogin(u"who", u"pin");
    case 19: return GcStorePhone(1, 2, 3, u"555");
    case 20: return GcStoreCheckout(1, 2);
    case 21: return GcStoreCart(2, kWords, kWords);
    case 22: return GcRequestSelectInfo();
    default: return GcSubmitCode(u"code");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const bool once = [] {
    s_memory = new MemArchive;  // kept: the layer stays registered
    HArchive archive = FileOpenArchive(u"Fuzz.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    if (archive) FileSetDefaultArchive(archive);
    // Another target of the replay binary may have registered the tables.
    if (!MsgChannelFind(GCAUTH_CHANNEL, MSG_SIDE_CLIENT)) GcAuthProtoRegister();
    GcAuthOpen(0, SockAddr{});  // the cluster the login requests ask for
    return true;
  }();
  (void)once;
  GcAccountInstallClient();
  const uint32_t cut = data[1] ? data[1] : 4096;
  const uint8_t* stream = data + 2;
  const size_t length = size - 2;

  GcTestSetProtocolState(Ready);
  MsgConn* conn = MsgConnAlloc(nullptr, GCAUTH_CHANNEL, MSG_STATE_KEY_EXCHANGE);
  MsgConnKeyBoth(conn, kAnswerKey);
  GcAuthConnection* auth = GcAuthTestAttach(conn);
  GcTestSetLastCommandId(0);  // the request is command 1
  QueueOne(data[0]);

  Rc4State cipher;
  MsgCipherInit(&cipher, MSG_KEY_SIZE, kAnswerKey);
  std::vector<uint8_t> wire(length);
  MsgCipherApply(&cipher, uint32_t(length), stream, wire.data());
  for (size_t at = 0; at < length;) {
    const uint32_t n = uint32_t(length - at < cut ? length - at : cut);
    if (!MsgConnReceive(conn, wire.data() + at, n, auth)) break;
    at += n;
  }
  GcRunCommands();
  GcCommandCancel(GC_KIND_REQUEST);
  GcRunCommands();

  GcAuthTestDetach(auth);
  MsgConnClose(conn, 0, 0);
  GcTestSetProtocolState(nullptr);
  GcAccountRemoveClient();
  GcAccountTestReset();
  s_memory->Remove(kMotdFile, 0);
  return 0;
}
