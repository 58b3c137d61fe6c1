/*
 * Accepts game connections and plays a script on each, after checking the client's 64-byte
 * greeting. The message tables and the issued keys are shared by the whole process, each behind
 * its own mutex, while a server keeps its greetings, its script and the characters created on it.
 * Start() registers the handlers, then gives every new connection a session with its own copy of
 * the current script. The greeting's key decides which helpers and which script that session uses.
 * From then on each client message goes to the first helper that claims its id, and ticks drive
 * the script first and the walk after it.
 */
#include "support/loopback/LoopbackGameServer.h"

#include "support/loopback/LoopbackItems.h"
#include "support/loopback/LoopbackGuild.h"
#include "support/loopback/LoopbackServices.h"
#include "support/loopback/LoopbackAttrib.h"
#include "support/loopback/LoopbackTourn.h"
#include "support/loopback/LoopbackWalk.h"

#include "AcctProto.h"
#include "AgProto.h"
#include "CharProto.h"
#include "ItemProto.h"
#include "MissionProto.h"
#include "PartyProto.h"
#include "TradeProto.h"
#include "CiProto.h"
#include "CommProto.h"
#include "GcGameProto.h"
#include "GdProto.h"
#include "GuProto.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

namespace {

constexpr size_t kGreetingSize = 64;
constexpr size_t kKeyOffset = 20;
// Bytes 0 to 11: 0, 5, 12, the build, 1.
constexpr uint8_t kGreetingHead[12] = {0, 5, 12, 0, 0x0C, 0x90, 0, 0, 1, 0, 0, 0};
// The build sits little-endian in the head: 0x0C + 0x90 * 256 = 36876 = 0x900C. A change of
// LOOPBACK_GAME_BUILD stops compilation here until those two bytes follow it.
static_assert(LOOPBACK_GAME_BUILD == 0x900C);

// Keys belong to the process, not to a server, so a key issued by one server is accepted by
// another. Checking a key does not use it up; it stays until LoopbackForgetGameKeys().
std::mutex g_keysMutex;
std::set<uint32_t> g_keys;

// After construction the mutex guards every other member. `registered` turns true once and stays
// so; it tells LoopbackGameAddTable whether a new table has missed the common registration.
struct GameTables {
  std::mutex mutex;
  std::vector<MsgRowDesc> rows;
  std::vector<void (*)(MsgHandlerFn)> registrations;
  bool registered = false;
  LoopbackProtocol protocol{};
};

// Built on first use, which the language makes safe between threads, and never deleted, so a
// thread still running at exit finds it intact. Each table needs both its rows, to pack and read
// records, and its registration, to receive messages.
GameTables& Tables() {
  static GameTables* tables = [] {
    auto* t = new GameTables;
    t->rows.assign(g_GcGameRows, g_GcGameRows + g_GcGameRowCount);
    t->registrations.push_back(GcGameProtoRegisterServer);
    // The game modules' tables, scriptable in every game session.
    t->rows.insert(t->rows.end(), g_CharRows, g_CharRows + g_CharRowCount);
    t->registrations.push_back(CharProtoRegisterServer);
    t->rows.insert(t->rows.end(), g_ItRows, g_ItRows + g_ItRowCount);
    t->registrations.push_back(ItProtoRegisterServer);
    t->rows.insert(t->rows.end(), g_PyRows, g_PyRows + g_PyRowCount);
    t->registrations.push_back(PyProtoRegisterServer);
    t->rows.insert(t->rows.end(), g_TrdRows, g_TrdRows + g_TrdRowCount);
    t->registrations.push_back(TrdProtoRegisterServer);
    t->rows.insert(t->rows.end(), g_AcctRows, g_AcctRows + g_AcctRowCount);
    t->registrations.push_back(AcctProtoRegisterServer);
    t->rows.insert(t->rows.end(), g_CiRows, g_CiRows + g_CiRowCount);
    t->registrations.push_back(CiProtoRegisterServer);
    t->rows.insert(t->rows.end(), g_GdRows, g_GdRows + g_GdRowCount);
    t->registrations.push_back(GdProtoRegisterServer);
    t->rows.insert(t->rows.end(), g_GuRows, g_GuRows + g_GuRowCount);
    t->registrations.push_back(GuProtoRegisterServer);
    t->rows.insert(t->rows.end(), g_MsRows, g_MsRows + g_MsRowCount);
    t->registrations.push_back(MsProtoRegisterServer);
    t->rows.insert(t->rows.end(), g_CommRows, g_CommRows + g_CommRowCount);
    t->registrations.push_back(CommProtoRegisterServer);
    t->rows.insert(t->rows.end(), g_AgRows, g_AgRows + g_AgRowCount);
    t->registrations.push_back(AgProtoRegisterServer);
    return t;
  }();
  return *tables;
}

// Runs the registrations once per process, however many servers start. They run with the mutex
// held, so a registration function must not call back into anything here that takes it.
void RegisterServerSides() {
  GameTables& t = Tables();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (t.registered) return;
  t.registered = true;
  for (auto reg : t.registrations) reg(LoopbackScriptHandler);
}

}  // namespace

void LoopbackIssueGameKey(uint32_t key) {
  std::lock_guard<std::mutex> lock(g_keysMutex);
  g_keys.insert(key);
}

bool LoopbackGameKeyIssued(uint32_t key) {
  std::lock_guard<std::mutex> lock(g_keysMutex);
  return g_keys.count(key) != 0;
}

void LoopbackForgetGameKeys() {
  std::lock_guard<std::mutex> lock(g_keysMutex);
  g_keys.clear();
}

// A table counts as already added when its registration function is known; the rows are not
// compared. Added before the first registration, it waits for RegisterServerSides(); added later,
// it is registered at once. The insertion can move the rows in memory, so a row pointer taken
// earlier must not be used after this call.
void LoopbackGameAddTable(const MsgRowDesc* rows, uint32_t count, void (*registerServer)(MsgHandlerFn)) {
  GameTables& t = Tables();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (std::find(t.registrations.begin(), t.registrations.end(), registerServer) != t.registrations.end()) return;
  t.rows.insert(t.rows.end(), rows, rows + count);
  t.registrations.push_back(registerServer);
  if (t.registered) registerServer(LoopbackScriptHandler);
}

void LoopbackGameRegisterServerSides() { RegisterServerSides(); }

const LoopbackProtocol& LoopbackGameProtocol() {
  GameTables& t = Tables();
  std::lock_guard<std::mutex> lock(t.mutex);
  // Rebuilt on each call because an added table changes the row count and may move the array.
  t.protocol = LoopbackProtocol{GCGAME_CHANNEL, t.rows.data(), uint32_t(t.rows.size())};
  return t.protocol;
}

// Copies one 4-byte field out of a received record. An unknown message id or a record too short
// for the field gives false and leaves `out` untouched.
bool LoopbackGameWord(const LoopbackMessage& m, uint32_t field, uint32_t* out) {
  const MsgRowDesc* row = LoopbackGameProtocol().Row(m.id, false);
  if (!row) return false;
  const uint32_t at = LoopbackFieldOffset(*row, field);
  // The sum is made in size_t so that a large offset does not wrap in 32 bits where size_t is
  // wider. With the field at 8, a record of 12 bytes passes and one of 11 does not.
  if (size_t(at) + 4 > m.record.size()) return false;
  std::memcpy(out, &m.record[at], 4);
  return true;
}

// Returns an empty record when the id has no row or the fields don't fit it; the reason in `why`
// is dropped, so callers must test for empty.
std::vector<uint8_t> LoopbackGamePack(uint32_t id, const std::vector<LoopbackFieldValue>& fields) {
  std::vector<uint8_t> record;
  std::string why;
  const MsgRowDesc* row = LoopbackGameProtocol().Row(id, true);
  if (!row || !LoopbackPackRecord(*row, fields, &record, &why)) return {};
  return record;
}

namespace {

constexpr uint32_t kLoopbackGameProfessionBits = 0xF00000;

// The server's own script played by a created character: the player's
// agent (89: its appearance word f3 with its profession, its name f7) and the entered map (425:
// the name f12) name it instead of the script's character.
LoopbackScript LoopbackGamePlayedBy(const LoopbackScript& script, const LoopbackCreated& created) {
  std::string name = created.name;
  // The name goes between double quotes in the field's value, where a quote or a backslash of its
  // own would upset the reading: A"b is played as A?b.
  for (char& c : name)
    if (c == '"' || c == '\\') c = '?';
  LoopbackScript played = script;
  bool agentSeen = false;  // the first agent the script names is the player's
  played.EditSteps([&](LoopbackStep& step) {
    if (step.kind != LoopbackStep::kSend || (step.id != 89 && step.id != 425)) return;
    // The exchange is reached only for message 89, so the first such step is edited and marks the
    // agent as seen, and later ones keep the script's values. Steps with 425 are all edited.
    if (step.id == 89 && std::exchange(agentSeen, true)) return;
    for (LoopbackFieldValue& f : step.fields) {
      if ((step.id == 89 && f.field == 7) || (step.id == 425 && f.field == 12)) f.value = "\"" + name + "\"";
      // The creation's word leaves the profession (bits 20-23) to the server,
      // which has it from the profession requests.
      if (step.id == 89 && f.field == 3)
        f.value = std::to_string((created.appearance & ~kLoopbackGameProfessionBits) |
                                 (created.profession << 20 & kLoopbackGameProfessionBits));
    }
  });
  return played;
}

}  // namespace

// One client's connection. It reaches into its server's log, options and shared maps, so the
// server must outlive it. The helpers made in the constructor follow the server's script;
// OnGreeting() adds or replaces helpers once the key is known.
class LoopbackGameSession : public LoopbackScriptSession {
 public:
  LoopbackGameSession(LoopbackGameServer* owner, LoopbackScript script)
      : LoopbackScriptSession(LoopbackGameProtocol(), script, &owner->log_), owner_(owner) {
    greetingSize_ = kGreetingSize;
    // What a client sends on its own at any time is passed over while a step
    // waits for another message: its clock stalling and recovering under
    // load (12, 13), and the observer browser's list request every 15 s (150).
    SetIgnored({12, 13, 150});
    SetGoodbye(kGameGoodbye);
    if (owner->options_.walk) walk_ = std::make_unique<LoopbackWalk>(script);
    items_ = std::make_unique<LoopbackItems>(script);
    attrib_ = std::make_unique<LoopbackAttrib>(script);
    tourn_ = std::make_unique<LoopbackTourn>(script);
    // This move has to stay last, since the helpers above are built from `script`.
    base_ = std::move(script);
  }
  // The shorter of the script's interval and the walk's 50 ms, with 0 from the script taken as no
  // interval: 200 gives 50, 20 stays 20, 0 gives 50.
  uint32_t TickMs() const override {
    const uint32_t script = LoopbackScriptSession::TickMs();
    if (!walk_ || !walk_->Active()) return script;
    return script ? std::min(script, kWalkTickMs) : kWalkTickMs;
  }
  bool OnTick(uint32_t ms) override {
    // The script moves first, so a step finished on this tick already counts in Walking(). When it
    // returns false, no walk records are sent.
    if (!LoopbackScriptSession::OnTick(ms)) return false;
    if (Walking()) SendRecords(walk_->Advance(ms));
    return true;
  }
  void OnTicksRestarted() override {
    if (walk_) walk_->RestartSteps();
  }
  void OnClose() override {
    LoopbackScriptSession::OnClose();
    ++owner_->closed_;
  }

 protected:
  // The order decides who answers an id that two helpers claim. The walk comes last and is handed
  // whatever is left, without being asked first; with no walk the answer is empty.
  std::vector<std::vector<uint8_t>> Answer(const LoopbackMessage& m) override {
    if (services_ && LoopbackServices::Answers(m.id)) return services_->Answer(m);
    if (guild_ && LoopbackGuild::Answers(m.id)) return LoopbackGuild::Answer(m);
    if (create_ && LoopbackCreate::Answers(m.id)) return create_->Answer(m);
    if (items_ && LoopbackItems::Answers(m.id)) return items_->Answer(m);
    if (Attributes() && LoopbackAttrib::Answers(m.id)) return attrib_->Answer(m);
    if (Tournaments() && LoopbackTourn::Answers(m.id)) return tourn_->Answer(m);
    return walk_ ? walk_->Answer(m) : std::vector<std::vector<uint8_t>>{};
  }
  // The player walks while a script waits in a delay or for the player's own
  // message too, once its agent has entered.
  bool AnswersDuringDelay(const LoopbackMessage& m) const override {
    // Item requests are in neither this list nor the one for expects. A new helper that must
    // answer while the script waits has to be added to both, as well as to Answer().
    return (Walking() && LoopbackWalk::Answers(m.id)) || (services_ && LoopbackServices::Answers(m.id)) ||
           (guild_ && LoopbackGuild::Answers(m.id)) || (create_ && LoopbackCreate::Answers(m.id)) ||
           (Attributes() && LoopbackAttrib::Answers(m.id)) || (Tournaments() && LoopbackTourn::Answers(m.id));
  }
  // And while it waits for the player's own message (a trade request, say);
  // the client's word that its world stalled (12) or recovered (13) is
  // passed over then too: the responder's time steps are what it is about.
  bool AnswersDuringExpect(const LoopbackMessage& m) const override {
    if (services_ && LoopbackServices::Answers(m.id)) return true;
    if (guild_ && LoopbackGuild::Answers(m.id)) return true;
    if (create_ && LoopbackCreate::Answers(m.id)) return true;
    if (Attributes() && LoopbackAttrib::Answers(m.id)) return true;
    if (Tournaments() && LoopbackTourn::Answers(m.id)) return true;
    return Walking() && (LoopbackWalk::Answers(m.id) || m.id == kGameStalled || m.id == kGameRecovered);
  }
  bool OnGreeting(const uint8_t* bytes, size_t length) override {
    {
      // Stored before any check, so Greetings() shows refused greetings too. The lock ends with
      // this block because the mutex is taken again below.
      std::lock_guard<std::mutex> lock(owner_->mutex_);
      owner_->greetings_.emplace_back(bytes, bytes + length);
    }
    uint32_t key = 0;
    if (length == kGreetingSize) memcpy(&key, bytes + kKeyOffset, 4);
    // The length is tested first, so a short greeting is never compared or read past its end; its
    // key stays 0.
    if (length != kGreetingSize || memcmp(bytes, kGreetingHead, sizeof kGreetingHead) != 0) {
      owner_->log_.AddFailure("a game greeting other than 0, 5, 12, build 36876, 1");
    } else if (owner_->options_.checkKey && !LoopbackGameKeyIssued(key)) {
      owner_->log_.AddFailure("a game greeting with the key " + std::to_string(key) + ", never issued");
    } else {
      guild_ = owner_->options_.guildKeys.count(key) != 0;
      const bool creates = owner_->options_.createKeys.count(key) != 0;
      bool again = false;
      if (creates) {
        std::lock_guard<std::mutex> lock(owner_->mutex_);
        // The insertion fails when the key has been seen on this server before: the first
        // connection with a create key makes the character, and later ones play it.
        again = !owner_->createSessions_.insert(key).second;
      }
      const auto own = owner_->options_.keyScripts.find(key);
      // A service key uses the script set for that key if there is one, otherwise the server's
      // own.
      if (owner_->options_.serviceKeys.count(key))
        services_ = std::make_unique<LoopbackServices>(own != owner_->options_.keyScripts.end() ? own->second : base_);
      if (creates && !again) {
        // The callback outlives this call inside create_, so it captures the owner and the key by
        // value. The user's `created` function runs without the lock, and the character is
        // recorded only if it returns true.
        LoopbackGameServer* owner = owner_;
        LoopbackCreateMade made = [owner, key](const LoopbackCreated& c, std::vector<uint8_t>* identity,
                                               std::vector<uint8_t>* data) {
          if (!owner->options_.created || !owner->options_.created(c, identity, data)) return false;
          std::lock_guard<std::mutex> lock(owner->mutex_);
          owner->createdOn_[key] = c;
          return true;
        };
        create_ = std::make_unique<LoopbackCreate>(own != owner_->options_.keyScripts.end() ? own->second : base_, key,
                                                   std::move(made), owner_->Address());
      }
      if (creates && again) {
        std::lock_guard<std::mutex> lock(owner_->mutex_);
        // If the first connection never completed a creation there is no entry, and the session
        // keeps the server's script unchanged.
        if (const auto c = owner_->createdOn_.find(key); c != owner_->createdOn_.end())
          ReplaceScript(LoopbackGamePlayedBy(base_, c->second));
      }
      if (own != owner_->options_.keyScripts.end() && !again) {
        ReplaceScript(own->second);
        // The constructor built these from the server's script, so they are made anew to agree
        // with the key's script. base_ is left alone.
        if (owner_->options_.walk) walk_ = std::make_unique<LoopbackWalk>(own->second);
        items_ = std::make_unique<LoopbackItems>(own->second);
        attrib_ = std::make_unique<LoopbackAttrib>(own->second);
        tourn_ = std::make_unique<LoopbackTourn>(own->second);
      }
      return true;
    }
    EndQuietly();
    return false;
  }

 private:
  bool Walking() const {
    if (!walk_ || !walk_->Active()) return false;
    // While the script waits, the walk runs only past the entry step: with EntryStep() at 5, a
    // wait with NextStep() at 5 does not walk and one at 6 does. A finished script needs no such
    // test.
    return ScriptDone() || ((Delaying() || Expecting()) && NextStep() > walk_->EntryStep());
  }
  bool Attributes() const { return attrib_ && attrib_->Active(); }
  bool Tournaments() const { return tourn_ && tourn_->Active(); }
  static constexpr uint32_t kWalkTickMs = 50;
  static constexpr uint32_t kGameStalled = 12, kGameRecovered = 13, kGameGoodbye = 9;
  LoopbackGameServer* owner_;
  std::unique_ptr<LoopbackWalk> walk_;
  std::unique_ptr<LoopbackServices> services_;
  bool guild_ = false;
  std::unique_ptr<LoopbackItems> items_;
  std::unique_ptr<LoopbackAttrib> attrib_;
  std::unique_ptr<LoopbackTourn> tourn_;
  std::unique_ptr<LoopbackCreate> create_;
  LoopbackScript base_;  // the server's own script
};

// Takes effect for connections accepted afterwards; running sessions keep their copies. Redirect
// keys are issued before the script is stored, so no session can send a key that is not yet known.
void LoopbackGameServer::SetScript(LoopbackScript script) {
  // A redirect (message 426) hands the client a key the next game server
  // must accept: the servers of one process share it, as they share the
  // travel answers' keys.
  constexpr uint32_t kRedirect = 426, kRedirectKeyField = 6;
  for (const LoopbackStep& step : script.Steps()) {
    if (step.kind != LoopbackStep::kSend || step.id != kRedirect) continue;
    for (const LoopbackFieldValue& f : step.fields) {
      // Base 0 reads both decimal and 0x forms, so "0x10" issues 16. Text that is no number issues
      // 0.
      if (f.field == kRedirectKeyField) LoopbackIssueGameKey(uint32_t(strtoll(f.value.c_str(), nullptr, 0)));
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  script_ = std::make_unique<LoopbackScript>(std::move(script));
}

std::vector<std::vector<uint8_t>> LoopbackGameServer::Greetings() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return greetings_;
}

bool LoopbackGameServer::Start(const std::string& address, uint16_t port, std::string* error) {
  // Done before listening, so the handlers are in place when the first connection arrives.
  RegisterServerSides();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    unsigned a = 0, b = 0, c = 0, d = 0;
    // An address that is not four numbers below 256 leaves address_ as it was; whether it can be
    // listened on is left to the listener.
    if (sscanf(address.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d) == 4 && a < 256 && b < 256 && c < 256 && d < 256)
      address_ = {uint8_t(a), uint8_t(b), uint8_t(c), uint8_t(d)};
  }
  return listener_.Start(
      address, port,
      [this] {
        // Stays a default script when none was set. The copy is made under the lock, and the
        // session is built after it is released.
        LoopbackScript script;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          if (script_) script = *script_;
        }
        return std::unique_ptr<LoopbackSession>(new LoopbackGameSession(this, std::move(script)));
      },
      error);
}
