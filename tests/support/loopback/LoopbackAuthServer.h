#pragma once
// The loopback authentication server: checks each connection's 16-byte
// greeting, keys it, and runs a script on it. The default script answers
// message 2 with message 1 (nonce and region) and sends the configured
// message of the day; heartbeats are taken at any time. Fault switches break
// the handshake or send what a client must survive. No test framework here.
#include "support/loopback/LoopbackAccount.h"
#include "support/loopback/LoopbackScript.h"

#include <map>
#include <memory>
#include <string>

enum class LoopbackAuthFault {
  kNone,
  kCloseInHandshake,  // close when the key record arrives
  kSplitSeed,         // the seed record in two writes
  kUnknownId,         // after the greeting answer: message 99, which no table has
  kLongestString,     // after the greeting answer: message 4 with 2,047 characters
  kUnequalCart,       // after the greeting answer: message 31 with arrays of 2 and 3
};

struct LoopbackAuthOptions {
  uint32_t nonce = 0x5EED1234;
  uint32_t region = 2;
  std::string motd;          // empty: no transfer
  uint32_t motdPiece = 4096;  // bytes per message-23 piece
  LoopbackAuthFault fault = LoopbackAuthFault::kNone;
  uint32_t refusal = 0;  // refuse the handshake with this code
  // Once the script is done, every request is answered from this table.
  std::shared_ptr<LoopbackAccountTable> account;
  // More accounts: a login (message 56) whose game account one of them is
  // named (lower case) makes it the session's table from then on.
  std::vector<std::shared_ptr<LoopbackAccountTable>> others;
  // Session scripts by account name (lower case): a login of that account
  // runs the script's steps first (a `delay` holds the sign-in), then the
  // table's answer.
  std::map<std::string, LoopbackScript> accountScripts;
};

// The greeting a client must send, and the table as the server sees it.
constexpr uint32_t LOOPBACK_AUTH_BUILD = 36876;
constexpr uint32_t LOOPBACK_AUTH_UNKNOWN_ID = 99;
const LoopbackProtocol& LoopbackAuthProtocol();
// The server side of channel 3 (and message 99), once per process.
void LoopbackAuthRegisterServer();
// Message 23's pieces for a text: [size][CRC-32][compressed], then the empty piece.
std::vector<std::vector<uint8_t>> LoopbackMotdRecords(const std::string& text, uint32_t pieceSize);

class LoopbackAuthServer {
 public:
  explicit LoopbackAuthServer(LoopbackAuthOptions options = {});
  ~LoopbackAuthServer() { Stop(); }

  // The script of every later connection; without one, the default script.
  void SetScript(LoopbackScript script);
  // The default script for the options: expect 1 and 2, send 1, the message of the day.
  LoopbackScript DefaultScript() const;

  bool Start(const std::string& address, uint16_t port, std::string* error);
  void Stop() { listener_.Stop(); }
  uint16_t Port() const { return listener_.Port(); }
  size_t Accepted() const { return listener_.Accepted(); }
  LoopbackScriptLog& Log() { return log_; }
  // Greetings that differed from the expected 16 bytes.
  size_t BadGreetings() const { return badGreetings_.load(); }

 private:
  friend class LoopbackAuthSession;
  LoopbackAuthOptions options_;
  std::mutex mutex_;
  std::unique_ptr<LoopbackScript> script_;
  LoopbackScriptLog log_;
  std::atomic<size_t> badGreetings_{0};
  LoopbackListener listener_;
};
