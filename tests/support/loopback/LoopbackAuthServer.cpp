/*
 * Runs a loopback authentication server whose sessions play a script and then answer from account
 * tables. Start registers the protocol, hands the nonce to the account tables and opens the
 * listener, whose factory gives each connection its own copy of the current script. A session
 * checks the greeting, and at login uses the game token to pick the account table that answers
 * from then on. The fault options bend either the default script's records or the session's byte
 * stream, so a client can be tried against odd input.
 */
#include "support/loopback/LoopbackAuthServer.h"

#include "Base/compress/CmpApi.h"
#include "Base/rtl/CrcApi.h"
#include "GcAuthProto.h"
#include "Host/Portal/HostPortalApi.h"
#include "support/loopback/LoopbackGameServer.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {
// The build sits at bytes 4 to 7, low byte first: 0x0C, 0x90 reads as 0x900C, which is 36876. The
// assertion below breaks the compile if the build constant moves without these bytes.
constexpr uint8_t kGreeting[16] = {0, 4, 12, 0, 0x0C, 0x90, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0};
static_assert(LOOPBACK_AUTH_BUILD == 0x900C);
constexpr uint32_t kMotdPieceMax = 4096;
constexpr uint32_t kTravelAnswer = 9;
constexpr uint32_t kTravelAnswerKeyField = 5;
constexpr uint32_t kUnknownRow[] = {LOOPBACK_AUTH_UNKNOWN_ID, MsgFieldCode(MSG_FIELD_INT, 0, 4)};

// A record of message 4 whose text fills its field: 2,047 characters.
std::vector<uint8_t> LongestText() {
  std::vector<uint8_t> rec = LoopbackWords({4, 7});
  for (uint32_t i = 0; i < 2048; ++i) {
    // The last of the 2048 units is the terminator, and each unit is stored low byte first.
    const char16_t c = i < 2047 ? char16_t(u'a' + i % 26) : 0;
    rec.push_back(uint8_t(c));
    rec.push_back(uint8_t(c >> 8));
  }
  return rec;
}

// Message 31 with arrays of 2 and 3 elements.
std::vector<uint8_t> UnequalCart() {
  std::vector<uint8_t> rec = LoopbackWords({31, 7, 2});
  // Each array takes 64 bytes whatever its count says, so the second count, 3, lands at offset 76.
  rec.resize(12 + 64, 0);
  const uint32_t three = 3;
  rec.insert(rec.end(), reinterpret_cast<const uint8_t*>(&three), reinterpret_cast<const uint8_t*>(&three) + 4);
  rec.resize(rec.size() + 64, 0);
  return rec;
}
}  // namespace

const LoopbackProtocol& LoopbackAuthProtocol() {
  static const LoopbackProtocol protocol{GCAUTH_CHANNEL, g_GcAuthRows, g_GcAuthRowCount};
  return protocol;
}

void LoopbackAuthRegisterServer() {
  static std::once_flag once;
  // Several servers may start in one process, and the registration is shared by them all, so it
  // runs once.
  std::call_once(once, [] {
    GcAuthProtoRegisterServer(LoopbackScriptHandler);
    static const MsgFormatEntry unknown[] = {{kUnknownRow, 2}};
    MsgChannelRegister(GCAUTH_CHANNEL, MSG_SIDE_SERVER, unknown, 1, nullptr, 0);
  });
}

std::vector<std::vector<uint8_t>> LoopbackMotdRecords(const std::string& text, uint32_t pieceSize) {
  // A piece of 0 would end the loop at once with no text sent, and one above 4096 would write past
  // the record's fixed array.
  if (pieceSize == 0 || pieceSize > kMotdPieceMax) pieceSize = kMotdPieceMax;
  std::vector<uint8_t> payload(8 + text.size());
  uint32_t packed = 0;
  CmpCompress(payload.data() + 8, &packed, text.data(), uint32_t(text.size()), nullptr, 0, 0);
  payload.resize(8 + packed);
  // Size and CRC describe the text before compression and fill the 8 bytes kept free ahead of the
  // packed data.
  const uint32_t size = uint32_t(text.size()), crc = Crc32(0, text.data(), text.size());
  memcpy(payload.data(), &size, 4);
  memcpy(payload.data() + 4, &crc, 4);
  std::vector<std::vector<uint8_t>> records;
  // The loop ends only after a record with length 0, which marks the end. A payload of 5000 bytes
  // in pieces of 4096 gives records of 4096, 904 and 0; one of exactly 4096 gives 4096 and 0.
  for (size_t at = 0;; at += pieceSize) {
    const uint32_t n = at < payload.size() ? uint32_t(std::min<size_t>(pieceSize, payload.size() - at)) : 0;
    std::vector<uint8_t> rec = LoopbackWords({23, n});
    rec.resize(8 + kMotdPieceMax, 0);
    if (n) memcpy(rec.data() + 8, payload.data() + at, n);
    records.push_back(std::move(rec));
    if (n == 0) break;
  }
  return records;
}

class LoopbackAuthSession : public LoopbackScriptSession {
 public:
  LoopbackAuthSession(LoopbackAuthServer* owner, LoopbackScript script)
      : LoopbackScriptSession(LoopbackAuthProtocol(), std::move(script), &owner->log_), owner_(owner) {
    greetingSize_ = sizeof kGreeting;
    SetIgnored({0});
    if (owner->options_.refusal) Refuse(owner->options_.refusal);
  }

  bool OnData(const uint8_t* bytes, size_t length) override {
    received_ += length;
    // Counts bytes over all calls, so the close comes with the first byte after the 16 of the
    // greeting, however the stream was cut up.
    if (owner_->options_.fault == LoopbackAuthFault::kCloseInHandshake && received_ > sizeof kGreeting) {
      EndQuietly();
      return false;
    }
    return LoopbackScriptSession::OnData(bytes, length);
  }

 protected:
  std::vector<std::vector<uint8_t>> Answer(const LoopbackMessage& m) override {
    constexpr uint32_t kLogin = 56, kLoginUserField = 2, kLoginTokenField = 3;
    const LoopbackAuthOptions& o = owner_->options_;
    // Until a login picks another table, the main account answers; it may be null, and then
    // requests get no records.
    if (!table_) table_ = o.account;
    if (m.id != kLogin) return table_ ? table_->Answer(m) : std::vector<std::vector<uint8_t>>{};
    // The login names no account: the game token proves which one it was
    // issued for, and that account answers the session.
    const MsgRowDesc* row = LoopbackAuthProtocol().Row(m.id, false);
    const uint8_t* user = m.record.data() + LoopbackFieldOffset(*row, kLoginUserField);
    const uint8_t* token = m.record.data() + LoopbackFieldOffset(*row, kLoginTokenField);
    // The main account is tried first and the first table whose name fits the token wins. With no
    // match, table_ stays as it was.
    std::vector<std::shared_ptr<LoopbackAccountTable>> tables = o.others;
    if (o.account) tables.insert(tables.begin(), o.account);
    for (const auto& table : tables) {
      const std::string candidate = table->Snapshot().name;
      if (HostPortalTokenValid(user, std::u16string(candidate.begin(), candidate.end()).c_str(), token, nullptr)) {
        table_ = table;
        break;
      }
    }
    const std::string name = table_ ? table_->Snapshot().name : "";
    std::vector<std::vector<uint8_t>> answer = table_ ? table_->Answer(m) : std::vector<std::vector<uint8_t>>{};
    const auto script = o.accountScripts.find(name);
    if (script == o.accountScripts.end()) return answer;
    // Works on a copy, as the options' script serves every session of that account. The login's
    // answer goes behind the script's own steps, and the empty return keeps those records from
    // being sent a second time.
    LoopbackScript more = script->second;
    for (auto& record : answer) more.SendRecord(std::move(record));
    Continue(more);
    return {};
  }
  bool OnGreeting(const uint8_t* bytes, size_t length) override {
    if (length == sizeof kGreeting && memcmp(bytes, kGreeting, length) == 0) return true;
    ++owner_->badGreetings_;
    owner_->log_.AddFailure("a greeting other than 0, 4, 12, build 36876, 1, 4");
    EndQuietly();
    return false;
  }
  void Output(const void* data, uint32_t length) override {
    // Splits only the session's first output: one byte, a pause of 20 ms, then the rest, so the
    // client has to assemble it from two reads. Later output goes out whole.
    if (owner_->options_.fault == LoopbackAuthFault::kSplitSeed && !seedSent_ && length > 1) {
      seedSent_ = true;
      Send(data, 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      Send(static_cast<const uint8_t*>(data) + 1, length - 1);
      return;
    }
    seedSent_ = true;
    Send(data, length);
  }

 private:
  LoopbackAuthServer* owner_;
  std::shared_ptr<LoopbackAccountTable> table_;
  size_t received_ = 0;
  bool seedSent_ = false;
};

LoopbackAuthServer::LoopbackAuthServer(LoopbackAuthOptions options) : options_(std::move(options)) {}

void LoopbackAuthServer::SetScript(LoopbackScript script) {
  // The keys of the script's travel answers are the ones game servers accept.
  for (const LoopbackStep& step : script.Steps()) {
    if (step.kind != LoopbackStep::kSend || step.id != kTravelAnswer) continue;
    for (const LoopbackFieldValue& f : step.fields) {
      // Base 0 lets the script write the key in decimal or as 0x hex.
      if (f.field == kTravelAnswerKeyField) LoopbackIssueGameKey(uint32_t(strtoll(f.value.c_str(), nullptr, 0)));
    }
  }
  // Guards script_ against the listener's factory, which copies it for new connections. Sessions
  // already running keep the copy they have.
  std::lock_guard<std::mutex> lock(mutex_);
  script_ = std::make_unique<LoopbackScript>(std::move(script));
}

LoopbackScript LoopbackAuthServer::DefaultScript() const {
  LoopbackScript s;
  s.Expect(1).Expect(2, {{1, std::to_string(LOOPBACK_AUTH_BUILD)}});
  s.Send(1, {{1, std::to_string(options_.nonce)}, {2, std::to_string(options_.region)}});
  switch (options_.fault) {
    case LoopbackAuthFault::kUnknownId: s.SendRecord(LoopbackWords({LOOPBACK_AUTH_UNKNOWN_ID, 1})); break;
    case LoopbackAuthFault::kLongestString: s.SendRecord(LongestText()); break;
    case LoopbackAuthFault::kUnequalCart: s.SendRecord(UnequalCart()); break;
    // The remaining faults act on the byte stream and are handled in the session's OnData and
    // Output.
    default: break;
  }
  if (!options_.motd.empty()) {
    for (auto& rec : LoopbackMotdRecords(options_.motd, options_.motdPiece)) s.SendRecord(std::move(rec));
  }
  return s;
}

bool LoopbackAuthServer::Start(const std::string& address, uint16_t port, std::string* error) {
  LoopbackAuthRegisterServer();
  // The nonce must be in the tables before the first connection, since the password proofs are
  // checked against it; DefaultScript sends the client the same value. Entries of others are used
  // unchecked and must not be null.
  if (options_.account) options_.account->SetNonce(options_.nonce);
  for (const auto& other : options_.others) other->SetNonce(options_.nonce);
  return listener_.Start(
      address, port,
      [this] {
        // The inner block drops the lock before the session is built. The session keeps a raw
        // pointer to this server and uses its options and log, so the server has to outlive it.
        LoopbackScript script;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          script = script_ ? *script_ : DefaultScript();
        }
        return std::unique_ptr<LoopbackSession>(new LoopbackAuthSession(this, std::move(script)));
      },
      error);
}
