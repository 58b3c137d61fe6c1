#pragma once
// The loopback server core: a session of a message-protocol server that runs
// a script of steps (expect a message, send one, refuse the handshake, wait,
// close), written as text (see README.md) or built in C++. Messages are
// packed and checked with the side-1 view of a protocol table, so the server
// shares every byte rule with the client. No test framework here.
#include "Net/Msg/MsgProtoApi.h"
#include "support/loopback/LoopbackListener.h"
#include "support/loopback/LoopbackMsgServer.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

// A protocol table as the server sees it: the client's rows (MsgRowDesc).
struct LoopbackProtocol {
  uint32_t channel;
  const MsgRowDesc* rows;
  uint32_t rowCount;
  // The row of a message the server sends (incoming == 1) or receives (0); null when none.
  const MsgRowDesc* Row(uint32_t id, bool fromServer) const;
};

// One field value of a step: "fN=value". Values: a number (decimal, 0x hex,
// or negative), "text" in double quotes, or hex:0011ff for bytes and arrays.
struct LoopbackFieldValue {
  uint32_t field;  // 1-based, as the table's fN
  std::string value;
};
// The value of an array of 32-bit words: hex: with each word's bytes, low first.
std::string LoopbackHexWords(const std::vector<uint32_t>& words);

struct LoopbackMessage {
  uint32_t id;
  std::vector<uint8_t> record;  // as the parser laid it out, id first
};

struct LoopbackStep {
  enum Kind { kExpect, kSend, kSendRecord, kRefuse, kDelay, kClose, kCall };
  Kind kind;
  uint32_t line = 0;  // in the script text; 0 for steps built in C++
  uint32_t id = 0;
  std::vector<LoopbackFieldValue> fields;
  std::vector<uint8_t> record;  // kSendRecord: a record as MsgConnSendPacked takes it
  uint32_t value = 0;           // kRefuse: the code; kDelay: milliseconds
  // kCall: runs on the server's thread with the session's connection; false fails the script.
  std::function<bool(MsgConn* conn)> call;
  bool until = false;  // kDelay: the client's message `id` ends the wait early
};

// Steps that run whenever the client sends message `id` (with the checked
// field values) and no expect step waits for it: a request the player may
// make at any time, in any order, answered where it comes.
struct LoopbackReaction {
  uint32_t line = 0;  // of its `on` line; 0 when built in C++
  uint32_t id = 0;
  std::vector<LoopbackFieldValue> checks;
  std::vector<LoopbackStep> steps;
};

class LoopbackScript {
 public:
  // Parses a script; false with "line N: reason" in `error`.
  bool Parse(const std::string& text, const LoopbackProtocol& protocol, std::string* error);
  bool ParseFile(const std::string& path, const LoopbackProtocol& protocol, std::string* error);

  LoopbackScript& Expect(uint32_t id, std::vector<LoopbackFieldValue> checks = {});
  LoopbackScript& Send(uint32_t id, std::vector<LoopbackFieldValue> values = {});
  LoopbackScript& SendRecord(std::vector<uint8_t> record);
  LoopbackScript& Refuse(uint32_t code);
  LoopbackScript& Delay(uint32_t ms);
  // Waits at most `ms` for the client's message `id` (taken when it comes).
  LoopbackScript& DelayUntil(uint32_t ms, uint32_t id);
  LoopbackScript& Close();
  LoopbackScript& Call(std::function<bool(MsgConn*)> fn);
  // A reaction to message `id`: `steps`' steps (not its reactions).
  LoopbackScript& On(uint32_t id, std::vector<LoopbackFieldValue> checks, const LoopbackScript& steps);
  // Appends `more`'s steps and reactions.
  LoopbackScript& Append(const LoopbackScript& more);

  const std::vector<LoopbackStep>& Steps() const { return steps_; }
  const std::vector<LoopbackReaction>& Reactions() const { return reactions_; }
  // The steps at `at` run next (a reaction's, in the place of the step waiting there).
  void InsertSteps(size_t at, const std::vector<LoopbackStep>& steps);
  // Changes steps in place (a server playing a script with other values).
  void EditSteps(const std::function<void(LoopbackStep&)>& edit) {
    for (LoopbackStep& step : steps_) edit(step);
  }
  // The handshake refusal code of a leading refuse step, or 0.
  uint32_t Refusal() const;

 private:
  std::vector<LoopbackStep> steps_;
  std::vector<LoopbackReaction> reactions_;
};

// A record made of 32-bit words, the id first (fixtures of raw messages).
std::vector<uint8_t> LoopbackWords(std::initializer_list<uint32_t> words);

// Lays `values` into a record of the row's format (fields not named are
// zero; an array's count follows its value; a group's fields take one
// number a repeat, "a,b,c", and the group's count follows). False with the reason.
bool LoopbackPackRecord(const MsgRowDesc& row, const std::vector<LoopbackFieldValue>& values,
                        std::vector<uint8_t>* record, std::string* error);
// Whether field `field` (1-based) repeats in the row's group.
bool LoopbackFieldInGroup(const MsgRowDesc& row, uint32_t field);
// The number a script step gives field `field` (decimal or 0x hex; 0 when the step omits it).
uint32_t LoopbackStepWord(const LoopbackStep& step, uint32_t field);
// The byte offset of field `field` (1-based) in a record of the row.
uint32_t LoopbackFieldOffset(const MsgRowDesc& row, uint32_t field);
// Compares the named fields of a received record; false with the first difference.
bool LoopbackCheckRecord(const MsgRowDesc& row, const std::vector<LoopbackFieldValue>& checks,
                         const std::vector<uint8_t>& record, std::string* error);

// What every session of one server shares: its results, read by tests on
// their own thread.
class LoopbackScriptLog {
 public:
  // Called with each message as it is added, under the log's lock (a
  // process outside watches a run as it goes).
  void SetMessageSink(std::function<void(const LoopbackMessage&)> sink);
  void AddMessage(const LoopbackMessage& m);
  void AddFailure(const std::string& text);
  // A message a step did not expect, passed over or kept for a later step:
  // one line each, the session goes on.
  void AddNote(const std::string& text);
  void AddFinished();
  void AddSent(uint32_t id);
  std::vector<LoopbackMessage> Messages() const;
  // The ids of the messages the sessions sent, script steps and answers alike, in order.
  std::vector<uint32_t> Sent() const;
  std::vector<std::string> Failures() const;
  std::vector<std::string> Notes() const;
  size_t Count(uint32_t id) const;
  size_t Finished() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<LoopbackMessage> messages_;
  std::function<void(const LoopbackMessage&)> sink_;
  std::vector<std::string> failures_, notes_;
  std::vector<uint32_t> sent_;
  size_t finished_ = 0;
};

// One connection that runs a script. The protocol's server side must be
// registered with LoopbackScriptHandler as every row's handler.
class LoopbackScriptSession : public LoopbackSession {
 public:
  LoopbackScriptSession(const LoopbackProtocol& protocol, LoopbackScript script, LoopbackScriptLog* log);
  ~LoopbackScriptSession() override;
  bool OnData(const uint8_t* bytes, size_t length) override;
  void OnClose() override;
  // A delay step waits on the listener's clock, so the connection is read
  // meanwhile and the listener's other sessions go on.
  uint32_t TickMs() const override { return Delaying() ? kDelayTickMs : 0; }
  bool OnTick(uint32_t ms) override;

  // Messages that an expect step passes over (heartbeats, say).
  void SetIgnored(std::vector<uint32_t> ids) { ignored_ = std::move(ids); }
  // The client's goodbye: when no step expects it, the script ends there
  // without a failure (the player left).
  void SetGoodbye(uint32_t id) {
    goodbye_ = id;
    hasGoodbye_ = true;
  }
  LoopbackMsgServer& Server() { return server_; }

 protected:
  // Bytes the client sends before its key record; false closes the session.
  virtual bool OnGreeting(const uint8_t* bytes, size_t length);
  // Writes handshake records and flushed bytes to the socket.
  virtual void Output(const void* data, uint32_t length);
  // Refuses the handshake with `code`: the session then ends without failing.
  void Refuse(uint32_t code);
  // The session ends on purpose, whatever step it is at.
  void EndQuietly() { closeNow_ = true; }
  // A message that arrived once the script was done: the records to send back.
  virtual std::vector<std::vector<uint8_t>> Answer(const LoopbackMessage&) { return {}; }
  // True once every step ran and none failed.
  bool ScriptDone() const { return !failed_ && server_.Keyed() && next_ >= script_.Steps().size(); }
  // True while the script waits in a delay step; NextStep() is then that step's index.
  bool Delaying() const { return delayUntilMs_ >= 0; }
  size_t NextStep() const { return next_; }
  // Whether a message that arrives during a delay is answered at once (by
  // Answer) instead of waiting for the script's next expect.
  virtual bool AnswersDuringDelay(const LoopbackMessage&) const { return false; }
  // Whether a message that arrives while an expect step waits for another id
  // is answered at once (by Answer) and passed over.
  virtual bool AnswersDuringExpect(const LoopbackMessage&) const { return false; }
  // True while the script waits in an expect step.
  bool Expecting() const {
    return !failed_ && !Delaying() && next_ < script_.Steps().size() &&
           script_.Steps()[next_].kind == LoopbackStep::kExpect;
  }
  // Sends records the session made itself (packed as Answer's are).
  void SendRecords(const std::vector<std::vector<uint8_t>>& records);
  // From Answer: runs `more`'s steps next, before the messages after this one are answered.
  void Continue(const LoopbackScript& more) { script_.Append(more); }
  // Before the handshake (from OnGreeting): the session runs `script` instead.
  void ReplaceScript(LoopbackScript script) { script_ = std::move(script); }
  uint32_t greetingSize_ = 0;

 private:
  friend int LoopbackScriptHandler(void* record, void* user);
  static constexpr uint32_t kDelayTickMs = 10;
  bool Run();
  bool Fail(const LoopbackStep& step, const std::string& why);
  void AnswerDuringDelay();
  // A message the expect step at next_ does not take: run into a reaction,
  // kept for a later step that expects its id (when `mayKeep`), taken as the
  // goodbye, or passed over with a note. True when a reaction's steps were
  // put before the step.
  bool Unexpected(LoopbackMessage m, const std::string& why, bool mayKeep);
  const LoopbackReaction* ReactionTo(const LoopbackMessage& m) const;
  // Whether a later step of the script expects message `id`.
  bool LaterExpects(uint32_t id) const;
  std::string StepName(const LoopbackStep& step) const;

  LoopbackProtocol protocol_;
  LoopbackScript script_;
  LoopbackScriptLog* log_;
  LoopbackMsgServer server_;
  std::vector<uint8_t> greeting_;
  std::vector<LoopbackMessage> inbox_;
  std::vector<LoopbackMessage> held_;  // came before the later step that expects them
  std::vector<uint32_t> ignored_;
  uint32_t goodbye_ = 0;
  bool hasGoodbye_ = false;
  size_t next_ = 0;
  bool failed_ = false;
  bool closeNow_ = false;
  bool refusing_ = false;
  int64_t delayUntilMs_ = -1;  // steady clock, while a delay step waits
};

// The handler of every row of a scripted server's side: queues the message
// for its session (the user pointer).
int LoopbackScriptHandler(void* record, void* user);
