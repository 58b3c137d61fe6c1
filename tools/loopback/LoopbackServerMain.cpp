// Runs the loopback servers named on the command line until SIGTERM or
// SIGINT:
//   XqLoopbackServer [--option=value ...] handshake=127.0.0.2:7000 files=127.0.0.3:6112 ...
// Port 0 takes a free port. Once every server listens, one line per server,
// "<name> <address>:<port>", goes to standard output, then "ready". The
// options come first; --auth-* ones apply to every authentication server,
// --hosts to the run, --game-script to the game servers after it, the
// others to every file server.
#include "Archive/FcSrvApi.h"
#include "Base/rtl/DnsApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Character/ChCliApi.h"
#include "Ui/UiChSummaryApi.h"
#include "support/loopback/LoopbackAccount.h"
#include "support/loopback/LoopbackAuthServer.h"
#include "support/loopback/LoopbackGameServer.h"
#include "support/loopback/LoopbackFileServer.h"
#include "support/loopback/LoopbackProbe.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {
// The demo account: signed in and validated, its characters last stood on
// the map the game server's script enters, with whose key.
constexpr uint32_t kLoopbackValidatedLogin = 1;
constexpr uint32_t kLoopbackTravelMap = 33, kLoopbackTravelKey = 0xC0FFEE01;
constexpr uint64_t kLoopbackDemoContent = 0x7;  // the first three contents: its characters may play
// The content mask's play-time flag: the account page asks for the play
// time (request 21), which the table's play time (2: 120 minutes) and its
// two upgrade rows answer.
constexpr uint64_t kLoopbackPlayTime = uint64_t(0x40000000) << 32;
const std::vector<std::pair<uint16_t, uint16_t>> kLoopbackPlayRows = {{1, 4}, {3, 144}};
// The address the account page loads (request 34).
const std::vector<std::string> kLoopbackAddress = {"Demo", "Player", "1 Loopback Lane", "Flat 2", "12345",
                                                   "Localton", ""};
// The card cells (of 81) a matrix account's login asks for.
constexpr uint32_t kLoopbackMatrixCells[3] = {10, 40, 80};

LoopbackCharacter DemoCharacter(const char* name, uint8_t identity, uint32_t profession, uint32_t level) {
  UiChSummary summary;
  summary.appearance = ChCliPackField(3, profession);
  summary.level = level;
  summary.map = kLoopbackTravelMap;
  Array<uint8_t> bytes;
  UiChSummaryEncode(summary, &bytes);
  return {name, {identity}, std::vector<uint8_t>(bytes.begin(), bytes.end()), 0};
}

// The run's accounts: each one's travel answers carry a key of its own, so
// that a game server can play an account's own script.
struct RunAccounts {
  std::vector<std::shared_ptr<LoopbackAccountTable>> tables;
  uint8_t travel[4] = {};
  uint32_t KeyOf(size_t index) const { return kLoopbackTravelKey + uint32_t(index); }
  std::shared_ptr<LoopbackAccountTable> Find(const std::string& name, uint32_t* key) const {
    for (size_t i = 0; i < tables.size(); ++i) {
      if (tables[i]->Snapshot().name == name) return *key = KeyOf(i), tables[i];
    }
    return nullptr;
  }
  void SetTravel(size_t index) const {
    if (!travel[0]) return;
    tables[index]->Edit([&](LoopbackAccount& a) {
      memcpy(a.travelAddress, travel, 4);
      a.travelMap = kLoopbackTravelMap;
      a.travelKey = KeyOf(index);
    });
  }
};
RunAccounts g_runAccounts;

// The game server's creation on a run account: the character joins the
// account (level 1, on the travel map), so that the play of it that follows
// and the next character list find it. A name the account has is refused.
bool CreateOnAccount(const LoopbackCreated& created, std::vector<uint8_t>* identity, std::vector<uint8_t>* data) {
  for (size_t i = 0; i < g_runAccounts.tables.size(); ++i) {
    if (g_runAccounts.KeyOf(i) != created.key) continue;
    bool made = false;
    g_runAccounts.tables[i]->Edit([&](LoopbackAccount& a) {
      for (const LoopbackCharacter& c : a.characters)
        if (c.name == created.name) return;
      UiChSummary summary;
      summary.appearance = created.appearance;
      summary.level = 1;
      summary.map = kLoopbackTravelMap;
      Array<uint8_t> bytes;
      UiChSummaryEncode(summary, &bytes);
      LoopbackCharacter c = {created.name, {uint8_t(0xC0 + a.characters.size())},
                             std::vector<uint8_t>(bytes.begin(), bytes.end()), 0};
      *identity = std::vector<uint8_t>(c.identity, c.identity + 16);
      *data = c.appearance;
      a.characters.push_back(std::move(c));
      made = true;
    });
    return made;
  }
  return false;
}

// The messages the servers receive, a line each as it comes (--received):
// a driver outside reads the file while the run goes on.
struct ReceivedFile {
  std::mutex lock;
  FILE* file = nullptr;
  void Watch(LoopbackScriptLog& log, const char* server) {
    if (!file) return;
    log.SetMessageSink([this, server](const LoopbackMessage& m) {
      std::lock_guard<std::mutex> hold(lock);
      fprintf(file, "%s %u\n", server, m.id);
      fflush(file);
    });
  }
};
ReceivedFile g_received;

std::string LowerCase(std::string text) {
  for (char& c : text) c = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
  return text;
}

// "NAME=FILE" into its two halves; false when either is empty.
bool NameAndFile(const std::string& value, std::string* name, std::string* file) {
  const size_t eq = value.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == value.size()) return false;
  *name = LowerCase(value.substr(0, eq));
  *file = value.substr(eq + 1);
  return true;
}

void Usage() {
  fprintf(stderr,
          "usage: XqLoopbackServer [--option=value ...] <server>=<127.x.x.x>:<port> ...\n"
          "  --hosts=FILE          writes the name map (XQ_HOSTS) that sends the program's file\n"
          "                        server names to the first files server and its\n"
          "                        authentication server name to the first auth server\n"
          "  --received=FILE       writes the id of every message the auth and game servers\n"
          "                        receive as it comes, a line each: \"auth ID\" or \"game ID\"\n"
          "servers:\n"
          "  handshake  keys message connections and echoes probe messages\n"
          "  files      serves the content folder's files over the file-server protocol\n"
          "  auth       the authentication server: greets, keys and runs a session script\n"
          "  game       a game server (at the client's port): checks the greeting, keys and\n"
          "             runs a session script\n"
          "authentication server options:\n"
          "  --auth-script=FILE    the script of every session (tests/support/loopback/README.md);\n"
          "                        without one: answer the greeting, send the message of the day\n"
          "  --auth-motd=TEXT      the message of the day of the default script\n"
          "  --auth-nonce=N --auth-region=N  message 1's values in the default script\n"
          "  --auth-refuse=N       refuse every handshake with code N\n"
          "  --auth-portal-account=NAME[:FLAG=N...]  answer from the account NAME\n"
          "                        (lower case), whose logins need a game token of the portal\n"
          "                        stand-in; it holds two characters, Hero and Sage. Given again,\n"
          "                        another account, which a login naming it answers from;\n"
          "                        login-value: the login value (default 1, validated);\n"
          "                        refusal: Hero's refusal code (107: it must be renamed);\n"
          "                        territory (default 0), eula: the accepted agreement\n"
          "                        version (default 17, territory 0's); matrix=1: the login asks for three card cells;\n"
          "                        type: the account type (default 2; 10 opens the account\n"
          "                        page on its content list);\n"
          "                        commanders=1: the stored preferences keep hero commanders\n"
          "                        0 and 1 open and bind F2, F3, F4 to actions 220, 221, 224;\n"
          "                        minion-key=1: the stored preferences bind F6 to action 253\n"
          "                        (the minion roster); pvp-key=1: it binds F5 to action 218\n"
          "                        (the PvP equipment window);\n"
          "                        its account page loads one address and shows its play\n"
          "                        time, 120 minutes in two rows;\n"
          "                        store=1: a guest store (open answered 176), the demo\n"
          "                        store's catalogue in currency kind 3, offer mode 1; the\n"
          "                        first quote answered 34, then priced with payment\n"
          "                        methods 1, 8, 12, 13; order number 1234567;\n"
          "                        friends=1: the friend table holds Ann (online, map 33),\n"
          "                        Bo (away), Cy (offline) and the ignored Dex, which the\n"
          "                        session's first friend request brings;\n"
          "                        characters=1: Hero alone (a free character slot)\n"
          "  --auth-travel=ADDRESS after --auth-portal-account: travel goes to the game server\n"
          "                        at ADDRESS, map 33, key 0xC0FFEE01 (the n-th account's key\n"
          "                        0xC0FFEE01 + n - 1)\n"
          "  --auth-account-script=NAME=FILE  the session script of the account NAME: a login\n"
          "                        of NAME runs FILE's steps (a delay holds the sign-in), then\n"
          "                        the account's answer\n"
          "  --auth-fault=NAME     close-in-handshake split-seed unknown-id longest-string\n"
          "                        unequal-cart\n"
          "game server options:\n"
          "  --game-script=FILE    the script of every session (channel 0 messages) of the game\n"
          "                        servers named after it; another one applies to those after it\n"
          "  --game-any-key        accept greetings whose key no travel answer issued\n"
          "  --game-walk           after the script, and during its delays and expects once the\n"
          "                        player's agent entered, walk the agent as the client asks and send\n"
          "                        the server's time steps\n"
          "  --game-account-script=NAME=FILE  after --auth-portal-account=NAME and\n"
          "                        --auth-travel: a connection with that account's travel key\n"
          "                        runs FILE instead\n"
          "  --game-services=NAME  after --auth-portal-account=NAME and --auth-travel: a\n"
          "                        connection with that account's travel key has its vendor\n"
          "                        requests answered after the script and during its waits\n"
          "  --game-guild=NAME     likewise for its guild requests, which are granted\n"
          "  --game-create=NAME    likewise for its creation requests (profession and create),\n"
          "                        which are granted: the created character joins the account;\n"
          "                        only the key's first connection runs the account's script\n"
          "file server options:\n"
          "  --content=DIR         the content folder (needed by files)\n"
          "  --base-file-id=N      the hello's base file id (default: the folder's build)\n"
          "  --deptable=N          the hello's dependency table id (default: the folder's)\n"
          "  --hello4=N --hello28=N  the hello's values at offsets 4 and 28\n"
          "  --frame=N             bytes per data frame, 5 to 32772 (default 1460)\n"
          "  --fault=NAME          bad-sequence short-frame length-out-of-range size-out-of-range\n"
          "                        count-out-of-range unknown-type type4 count-above-size\n"
          "                        data-past-count wrong-checksum unasked twice disconnect\n"
          "                        ignore-window silence\n"
          "  --fault-value=N --fault-version=N --fault-times=N\n"
          "  --hold-files=ID,...   requests for these files (base ids) wait, the others go on\n"
          "  --hold-ms=N           the waiting requests go out N ms after the first one came\n");
}

// The names the program builds for its servers, with the address each stands for.
bool WriteHosts(const std::string& path, const std::string& files, const std::string& auth) {
  std::ofstream out(path, std::ios::trunc);
  out << "# The loopback servers, for the program's XQ_HOSTS.\n";
  auto line = [&out](const std::string& address, const char16_t* base, uint32_t number) {
    wchar name[160];
    DnsNameFormat(0, base, number, 1, CountOf(name), name, 0);
    out << address << ' ' << StrUtf16ToUtf8(name) << '\n';
  };
  if (!files.empty()) {
    for (uint32_t n = 1; n <= FC_SRV_NUMBERS; ++n) line(files, u"File", n);
  }
  if (!auth.empty()) line(auth, u"Auth", 1);
  out.close();
  return bool(out);
}

bool Number(const std::string& text, uint32_t* out) {
  char* end = nullptr;
  const unsigned long long v = strtoull(text.c_str(), &end, 0);
  if (text.empty() || *end || v > 0xFFFFFFFFull) return false;
  *out = uint32_t(v);
  return true;
}

// One "--name=value" into the file server's options; false when unknown or malformed.
bool FileOption(const std::string& name, const std::string& value, LoopbackFileOptions* o, std::string* content) {
  uint32_t n = 0;
  if (name == "content") {
    *content = value;
    return !value.empty();
  }
  if (name == "fault") return LoopbackFileFaultFromName(value, &o->fault) && o->fault != LoopbackFileFault::kHoldHello;
  if (name == "hold-files") {
    size_t at = 0;
    do {
      const size_t comma = value.find(',', at);
      if (!Number(value.substr(at, comma == std::string::npos ? std::string::npos : comma - at), &n) || !n)
        return false;
      o->heldFiles.push_back(n);
      at = comma == std::string::npos ? comma : comma + 1;
    } while (at != std::string::npos);
    return true;
  }
  if (!Number(value, &n)) return false;
  if (name == "base-file-id") o->baseFileId = n;
  else if (name == "deptable") o->depTableId = n;
  else if (name == "hello4") o->hello4 = n;
  else if (name == "hello28") o->hello28 = n;
  else if (name == "frame") o->dataFrameSize = n;
  else if (name == "fault-value") o->faultValue = n;
  else if (name == "fault-version") o->faultVersion = n;
  else if (name == "fault-times") o->faultTimes = n;
  else if (name == "hold-ms") o->holdMs = n;
  else return false;
  return true;
}
// One "--auth-name=value"; false when unknown or malformed.
bool AuthOption(const std::string& name, const std::string& value, LoopbackAuthOptions* o, std::string* script) {
  if (name == "script") {
    *script = value;
    return !value.empty();
  }
  if (name == "motd") {
    o->motd = value;
    return true;
  }
  if (name == "fault") {
    static const std::pair<const char*, LoopbackAuthFault> kFaults[] = {
        {"close-in-handshake", LoopbackAuthFault::kCloseInHandshake},
        {"split-seed", LoopbackAuthFault::kSplitSeed},
        {"unknown-id", LoopbackAuthFault::kUnknownId},
        {"longest-string", LoopbackAuthFault::kLongestString},
        {"unequal-cart", LoopbackAuthFault::kUnequalCart},
    };
    for (const auto& [text, fault] : kFaults) {
      if (value == text) {
        o->fault = fault;
        return true;
      }
    }
    return false;
  }
  if (name == "portal-account") {
    LoopbackAccount account;
    std::string rest = value;
    const size_t colon = rest.find(':');
    account.name = rest.substr(0, colon);
    rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    if (account.name.empty() || account.name != LowerCase(account.name)) return false;
    account.loginValue = kLoopbackValidatedLogin;
    account.contentMask = kLoopbackDemoContent | kLoopbackPlayTime;
    account.upgrades = kLoopbackPlayRows;
    account.address = kLoopbackAddress;
    account.characters = {DemoCharacter("Hero", 0xB1, 1, 20), DemoCharacter("Sage", 0xB2, 5, 3)};
    account.portalTokens = true;
    while (!rest.empty()) {
      const size_t next = rest.find(':');
      const std::string flag = rest.substr(0, next);
      rest = next == std::string::npos ? "" : rest.substr(next + 1);
      const size_t eq = flag.find('=');
      uint32_t n = 0;
      if (eq == std::string::npos || !Number(flag.substr(eq + 1), &n)) return false;
      const std::string key = flag.substr(0, eq);
      if (key == "login-value") account.loginValue = n;
      else if (key == "refusal") account.characters[0].value = n;
      else if (key == "territory") account.territory = int32_t(n);
      else if (key == "eula") account.acceptedEula = n;
      else if (key == "type") account.accountType = n;
      else if (key == "matrix" && n == 1) account.matrixCells = {kLoopbackMatrixCells, kLoopbackMatrixCells + 3};
      else if (key == "commanders" && n == 1) account.data = LoopbackCommanderPrefs();
      else if (key == "minion-key" && n == 1) account.data = LoopbackMinionKeyPrefs();
      else if (key == "pvp-key" && n == 1) account.data = LoopbackPvpKeyPrefs();
      else if (key == "store" && n == 1) LoopbackStoreRun(&account);
      else if (key == "characters" && n >= 1 && n <= account.characters.size()) account.characters.resize(n);
      else if (key == "friends" && n == 1)
        account.storedFriends = {{"Ann", 1, 1, 33}, {"Bo", 1, 2, 0}, {"Cy", 1, 0, 0}, {"Dex", 2, 0, 0}};
      else return false;
    }
    uint32_t key = 0;
    if (g_runAccounts.Find(account.name, &key)) return false;
    auto table = std::make_shared<LoopbackAccountTable>(account);
    if (o->account) o->others.push_back(table);
    else o->account = table;
    g_runAccounts.tables.push_back(table);
    g_runAccounts.SetTravel(g_runAccounts.tables.size() - 1);
    return true;
  }
  if (name == "travel") {
    // IPv4 address of the game server that travel answers name.
    std::string address;
    uint16_t port = 0;
    if (!o->account || !LoopbackParseAddress(value + ":0", &address, &port)) return false;
    uint32_t parts[4] = {};
    if (sscanf(address.c_str(), "%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]) != 4) return false;
    for (int i = 0; i < 4; ++i) g_runAccounts.travel[i] = uint8_t(parts[i]);
    for (size_t i = 0; i < g_runAccounts.tables.size(); ++i) g_runAccounts.SetTravel(i);
    return true;
  }
  if (name == "account-script") {
    std::string account, file, error;
    LoopbackScript script;
    if (!NameAndFile(value, &account, &file)) return false;
    if (!script.ParseFile(file, LoopbackAuthProtocol(), &error)) {
      fprintf(stderr, "XqLoopbackServer: %s\n", error.c_str());
      return false;
    }
    o->accountScripts[account] = std::move(script);
    return true;
  }
  if (name == "refuse") return Number(value, &o->refusal);
  if (name == "nonce") return Number(value, &o->nonce);
  if (name == "region") return Number(value, &o->region);
  return false;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    Usage();
    return 2;
  }
  // Signals are taken by sigwait below, on this thread only.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  std::vector<std::unique_ptr<LoopbackListener>> listeners;
  std::vector<std::unique_ptr<LoopbackFileServer>> fileServers;
  std::vector<std::unique_ptr<LoopbackAuthServer>> authServers;
  std::vector<std::unique_ptr<LoopbackGameServer>> gameServers;
  LoopbackGameOptions gameOptions;
  std::string gameScript;
  LoopbackAuthOptions authOptions;
  std::string authScript;
  LoopbackFileOptions fileOptions;
  std::string contentDir;
  std::shared_ptr<ContentFolder> content;
  std::vector<std::string> lines;
  std::string hostsFile, filesAddress, authAddress;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--hosts=", 0) == 0 && arg.size() > 8) {
      hostsFile = arg.substr(8);
      continue;
    }
    if (arg.rfind("--received=", 0) == 0 && arg.size() > 11 && !g_received.file) {
      g_received.file = fopen(arg.c_str() + 11, "w");
      if (!g_received.file) {
        fprintf(stderr, "XqLoopbackServer: %s cannot be written\n", arg.c_str() + 11);
        return 1;
      }
      continue;
    }
    if (arg.rfind("--", 0) == 0) {
      const size_t eq = arg.find('=');
      if (eq != std::string::npos && arg.rfind("--auth-", 0) == 0 && authServers.empty() && fileServers.empty() &&
          AuthOption(arg.substr(7, eq - 7), arg.substr(eq + 1), &authOptions, &authScript)) {
        continue;
      }
      if (arg == "--game-any-key" && gameServers.empty()) {
        gameOptions.checkKey = false;
        continue;
      }
      if (arg == "--game-walk" && gameServers.empty()) {
        gameOptions.walk = true;
        continue;
      }
      if (arg.rfind("--game-account-script=", 0) == 0 && gameServers.empty()) {
        std::string account, file, error;
        LoopbackScript script;
        uint32_t key = 0;
        if (NameAndFile(arg.substr(eq + 1), &account, &file) && g_runAccounts.Find(account, &key) &&
            g_runAccounts.travel[0]) {
          if (!script.ParseFile(file, LoopbackGameProtocol(), &error)) {
            fprintf(stderr, "XqLoopbackServer: %s\n", error.c_str());
            return 2;
          }
          LoopbackIssueGameKey(key);
          gameOptions.keyScripts[key] = std::move(script);
          continue;
        }
      }
      if (arg.rfind("--game-services=", 0) == 0 && gameServers.empty()) {
        uint32_t key = 0;
        if (g_runAccounts.Find(arg.substr(eq + 1), &key) && g_runAccounts.travel[0]) {
          gameOptions.serviceKeys.insert(key);
          continue;
        }
      }
      if (arg.rfind("--game-create=", 0) == 0 && gameServers.empty()) {
        uint32_t key = 0;
        if (g_runAccounts.Find(arg.substr(eq + 1), &key) && g_runAccounts.travel[0]) {
          gameOptions.createKeys.insert(key);
          gameOptions.created = CreateOnAccount;
          continue;
        }
      }
      if (arg.rfind("--game-guild=", 0) == 0 && gameServers.empty()) {
        uint32_t key = 0;
        if (g_runAccounts.Find(arg.substr(eq + 1), &key) && g_runAccounts.travel[0]) {
          gameOptions.guildKeys.insert(key);
          continue;
        }
      }
      // Each game server runs the last script named before it.
      if (arg.rfind("--game-script=", 0) == 0 && eq + 1 < arg.size()) {
        gameScript = arg.substr(eq + 1);
        continue;
      }
      if (!fileServers.empty() || !authServers.empty() || eq == std::string::npos ||
          !FileOption(arg.substr(2, eq - 2), arg.substr(eq + 1), &fileOptions, &contentDir)) {
        fprintf(stderr, "XqLoopbackServer: bad option '%s'\n", argv[i]);
        Usage();
        return 2;
      }
      continue;
    }
    const size_t eq = arg.find('=');
    std::string address;
    uint16_t port = 0;
    if (eq == std::string::npos || !LoopbackParseAddress(arg.substr(eq + 1), &address, &port)) {
      fprintf(stderr, "XqLoopbackServer: bad argument '%s'\n", argv[i]);
      Usage();
      return 2;
    }
    const std::string name = arg.substr(0, eq);
    auto listener = std::make_unique<LoopbackListener>();
    std::string error;
    bool started = false;
    uint16_t bound = 0;
    if (name == "handshake") {
      started = LoopbackProbeStart(listener.get(), address, port, &error);
      bound = listener->Port();
    } else if (name == "files") {
      if (!content) {
        content = std::make_shared<ContentFolder>();
        if (contentDir.empty()) {
          fprintf(stderr, "XqLoopbackServer: files needs --content=DIR\n");
          return 2;
        }
        if (!ContentReadFolder(contentDir, content.get(), &error)) {
          fprintf(stderr, "XqLoopbackServer: %s: %s\n", contentDir.c_str(), error.c_str());
          return 1;
        }
      }
      auto server = std::make_unique<LoopbackFileServer>(content, fileOptions);
      started = server->Start(address, port, &error);
      bound = server->Port();
      fileServers.push_back(std::move(server));
    } else if (name == "auth") {
      auto server = std::make_unique<LoopbackAuthServer>(authOptions);
      if (!authScript.empty()) {
        LoopbackScript script;
        if (!script.ParseFile(authScript, LoopbackAuthProtocol(), &error)) {
          fprintf(stderr, "XqLoopbackServer: %s\n", error.c_str());
          return 2;
        }
        server->SetScript(std::move(script));
      }
      g_received.Watch(server->Log(), "auth");
      started = server->Start(address, port, &error);
      bound = server->Port();
      authServers.push_back(std::move(server));
    } else if (name == "game") {
      auto server = std::make_unique<LoopbackGameServer>(gameOptions);
      if (!gameScript.empty()) {
        LoopbackScript script;
        if (!script.ParseFile(gameScript, LoopbackGameProtocol(), &error)) {
          fprintf(stderr, "XqLoopbackServer: %s\n", error.c_str());
          return 2;
        }
        server->SetScript(std::move(script));
      }
      g_received.Watch(server->Log(), "game");
      started = server->Start(address, port, &error);
      bound = server->Port();
      gameServers.push_back(std::move(server));
    } else {
      fprintf(stderr, "XqLoopbackServer: unknown server '%s'\n", name.c_str());
      Usage();
      return 2;
    }
    if (!started) {
      fprintf(stderr, "XqLoopbackServer: %s on %s:%u: %s\n", name.c_str(), address.c_str(), port, error.c_str());
      return 1;
    }
    lines.push_back(name + " " + address + ":" + std::to_string(bound));
    if (name == "files" && filesAddress.empty()) filesAddress = address;
    if (name == "auth" && authAddress.empty()) authAddress = address;
    if (name == "handshake") listeners.push_back(std::move(listener));
  }
  if (!hostsFile.empty() && !WriteHosts(hostsFile, filesAddress, authAddress)) {
    fprintf(stderr, "XqLoopbackServer: %s cannot be written\n", hostsFile.c_str());
    return 1;
  }
  for (const std::string& line : lines) printf("%s\n", line.c_str());
  printf("ready\n");
  fflush(stdout);
  int sig = 0;
  sigwait(&stop, &sig);
  for (auto& l : listeners) l->Stop();
  for (auto& f : fileServers) f->Stop();
  int failed = 0;
  for (auto& a : authServers) {
    a->Stop();
    for (const std::string& failure : a->Log().Failures()) {
      fprintf(stderr, "XqLoopbackServer: auth: %s\n", failure.c_str());
      failed = 1;
    }
  }
  for (auto& g : gameServers) {
    g->Stop();
    // What a player sent out of the script's order: the session went on.
    for (const std::string& note : g->Log().Notes()) fprintf(stderr, "XqLoopbackServer: game: %s\n", note.c_str());
    for (const std::string& failure : g->Log().Failures()) {
      fprintf(stderr, "XqLoopbackServer: game: %s\n", failure.c_str());
      failed = 1;
    }
  }
  return failed;
}
