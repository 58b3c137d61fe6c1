/*
 * Runs the server half of a key exchange over bytes handed to it, then passes the rest to a
 * message connection. Receive skips the greeting, gathers the key record byte by byte until
 * OnKeyRecord has answered it, and gives MsgConnReceive what follows. Handshake replies and the
 * connection's own output leave through Emit.
 */
#include "support/loopback/LoopbackMsgServer.h"

#include "Base/crypt/BigApi.h"
#include "Net/Msg/MsgInternal.h"
#include "Net/Msg/RandPoolApi.h"
#include "support/loopback/LoopbackServerKey.h"

#include <cstring>

void LoopbackMsgKeyMaterial(const uint8_t* pub, uint32_t size, uint8_t out[MSG_KEY_SIZE]) {
  uint32_t keySize = 0;
  const auto* rec = static_cast<const uint8_t*>(MsgServerKey(&keySize));
  BigNum p, a, y, shared;
  BigNumFromBytes(&p, MSG_KEY_NUMBER_SIZE, rec + 8);
  BigNumFromBytes(&a, size, pub);
  BigNumFromBytes(&y, sizeof kLoopbackServerExponent, kLoopbackServerExponent);
  BigNumModExp(&shared, &a, &y, &p);
  size_t bytes = 0;
  const void* data = WordArrayGetData(&shared, &bytes);
  // A shared value of 18 bytes would leave the last 2 of the 20 zero.
  memset(out, 0, MSG_KEY_SIZE);
  if (bytes) memcpy(out, data, bytes < MSG_KEY_SIZE ? bytes : MSG_KEY_SIZE);
}

LoopbackMsgServer::LoopbackMsgServer(uint32_t channelId, Output output) : output_(std::move(output)) {
  conn_ = MsgConnAlloc(nullptr, channelId, MSG_STATE_SERVER);
  if (conn_) MsgConnSetOutput(conn_, &LoopbackMsgServer::Emit, this);
}

LoopbackMsgServer::~LoopbackMsgServer() { MsgConnClose(conn_, 0, 0); }

void LoopbackMsgServer::SetSeed(const uint8_t seed[MSG_KEY_SIZE]) {
  memcpy(seed_, seed, MSG_KEY_SIZE);
  fixedSeed_ = true;
}

void LoopbackMsgServer::Emit(void* self, const void* data, uint32_t length) {
  auto* server = static_cast<LoopbackMsgServer*>(self);
  if (server->output_) server->output_(data, length);
}

bool LoopbackMsgServer::OnKeyRecord(const uint8_t* payload, uint32_t size) {
  if (refusal_) {
    // Type 2, whole length 6, then the code with its low byte first.
    uint8_t rec[6] = {2, 6, uint8_t(refusal_), uint8_t(refusal_ >> 8), uint8_t(refusal_ >> 16),
                      uint8_t(refusal_ >> 24)};
    Emit(this, rec, sizeof rec);
    return false;
  }
  if (size > MSG_KEY_NUMBER_SIZE) return false;
  uint8_t material[MSG_KEY_SIZE];
  LoopbackMsgKeyMaterial(payload, size, material);
  if (!fixedSeed_) RandPoolFill(MSG_KEY_SIZE, seed_);
  uint8_t rec[2 + MSG_KEY_SIZE] = {1, 2 + MSG_KEY_SIZE};
  memcpy(rec + 2, seed_, MSG_KEY_SIZE);
  // The seed goes straight to the output, before the connection is keyed, because the client needs
  // it to reach the same key.
  Emit(this, rec, sizeof rec);
  uint8_t key[MSG_KEY_SIZE];
  for (uint32_t i = 0; i < MSG_KEY_SIZE; ++i) key[i] = seed_[i] ^ material[i];
  MsgConnKeyBoth(conn_, key);
  return true;
}

bool LoopbackMsgServer::Receive(const void* bytes, uint32_t length, void* user) {
  if (!conn_ || failed_) return false;
  auto* p = static_cast<const uint8_t*>(bytes);
  if (greetingLeft_) {
    const uint32_t n = length < greetingLeft_ ? length : greetingLeft_;
    greetingLeft_ -= n;
    p += n;
    length -= n;
  }
  // Stops as soon as the key is set, so message bytes in the same buffer stay for MsgConnReceive.
  while (length && !Keyed()) {
    // The client's key record, type 0, possibly in pieces.
    record_.push_back(*p++);
    --length;
    // The second byte is the length of the whole record, these two bytes included, so a value
    // below 2 is malformed.
    if (record_[0] != 0 || (record_.size() >= 2 && record_[1] < 2)) {
      failed_ = true;
      return false;
    }
    if (record_.size() >= 2 && record_.size() == record_[1]) {
      if (!OnKeyRecord(record_.data() + 2, uint32_t(record_.size() - 2))) {
        failed_ = true;
        return false;
      }
      record_.clear();
    }
  }
  if (length && !MsgConnReceive(conn_, p, length, user)) {
    failed_ = true;
    return false;
  }
  return true;
}
