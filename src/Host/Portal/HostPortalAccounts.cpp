// The portal stand-in's accounts file: the table of a run against servers on
// this machine, read when the library is initialised.
#include "Host/Portal/HostPortalApi.h"

#include "Base/rtl/ByteLinesApi.h"
#include "Base/rtl/LogApi.h"
#include "Host/File/HostFileApi.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t kAccountsLineMax = 1024;

bool AccountsBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\r'; }

// The words of one line; false when one is too long or not printable ASCII.
bool AccountsWords(const uint8_t* line, size_t length, std::vector<std::string>* words, const char** why) {
  ByteReader in(line, length);
  for (;;) {
    while (in.Peek(1) && AccountsBlank(*in.Peek(1))) in.Take(1);
    if (in.AtEnd()) return true;
    size_t n = 0;
    while (in.Peek(n + 1) && !AccountsBlank(in.Peek(n + 1)[n])) ++n;
    const uint8_t* word = in.Take(n);
    if (n > PORTAL_ACCOUNT_WORD_MAX) return *why = "a word longer than 64 characters", false;
    for (size_t i = 0; i < n; ++i) {
      if (word[i] < 0x21 || word[i] > 0x7E) return *why = "a character other than printable ASCII", false;
    }
    words->emplace_back(reinterpret_cast<const char*>(word), n);
  }
}

std::u16string AccountsWide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::u16string AccountsLower(std::u16string text) {
  for (char16_t& c : text) c = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
  return text;
}

// An error word "NAME=N", N from 1 to 65535.
bool AccountsErrorWord(const std::string& value, uint16_t* out) {
  if (value.empty() || value.size() > 5 || value.find_first_not_of("0123456789") != std::string::npos) return false;
  const unsigned long n = strtoul(value.c_str(), nullptr, 10);
  if (n == 0 || n > 0xFFFF) return false;
  *out = uint16_t(n);
  return true;
}

// One line into `accounts`; the reason when it is refused.
const char* AccountsReadLine(const uint8_t* line, size_t length, std::vector<HostPortalAccount>* accounts) {
  if (length > kAccountsLineMax) return "longer than 1024 bytes";
  std::vector<std::string> words;
  const char* why = nullptr;
  if (!AccountsWords(line, length, &words, &why)) return why;
  if (words.empty() || words[0][0] == '#') return nullptr;
  if (words.size() < 3) return "fewer than a name, a password and game accounts";
  HostPortalAccount a;
  a.name = AccountsWide(words[0]);
  a.password = AccountsWide(words[1]);
  for (size_t at = 0; at <= words[2].size();) {
    size_t end = words[2].find(',', at);
    if (end == std::string::npos) end = words[2].size();
    if (end == at) return "an empty game account";
    if (end - at > PORTAL_ACCOUNT_GAME_NAME_MAX) return "a game account longer than 19 characters";
    if (a.gameAccounts.size() == PORTAL_ACCOUNT_GAMES_MAX) return "more than 8 game accounts";
    a.gameAccounts.push_back(AccountsWide(words[2].substr(at, end - at)));
    at = end + 1;
  }
  for (size_t i = 3; i < words.size(); ++i) {
    const std::string& w = words[i];
    const size_t eq = w.find('=');
    const std::string key = w.substr(0, eq), value = eq == std::string::npos ? "" : w.substr(eq + 1);
    if (key == "second") {
      if (eq != std::string::npos && value.empty()) return "an empty second-check code";
      a.secondaryAuth = true;
      a.secondaryCode = AccountsWide(value);
      continue;
    }
    uint16_t* error = key == "login" ? &a.loginError : key == "list" ? &a.listError : key == "token" ? &a.tokenError : nullptr;
    if (!error) return "an unknown flag";
    if (eq == std::string::npos || !AccountsErrorWord(value, error)) return "an error word other than 1 to 65535";
  }
  const std::u16string lower = AccountsLower(a.name);
  for (const HostPortalAccount& other : *accounts) {
    if (AccountsLower(other.name) == lower) return "an account named twice";
  }
  if (accounts->size() == PORTAL_ACCOUNTS_MAX) return "more accounts than the table holds";
  accounts->push_back(std::move(a));
  return nullptr;
}

}  // namespace

std::vector<HostPortalAccount> HostPortalParseAccounts(const void* text, size_t size) {
  std::vector<HostPortalAccount> accounts;
  ByteForEachLine(text, size, [&](const uint8_t* line, size_t length, uint32_t number) {
    if (const char* why = AccountsReadLine(line, length, &accounts)) {
      LogMsg(2, "HostPortal: accounts file line %u ignored: %s", number, why);
    }
  });
  return accounts;
}

bool HostPortalUseAccountsFromEnvironment() {
  const char* path = getenv(PORTAL_ACCOUNTS_VARIABLE);
  if (!path || !path[0]) return false;
  std::vector<uint8_t> text;
  const int error = HostReadFileCapped(path, PORTAL_ACCOUNTS_BYTES, &text);
  // A run that names a table never falls back to letting every account in.
  if (error) LogMsg(2, "HostPortal: accounts file %s cannot be read (%s); every login is refused", path, strerror(error));
  std::vector<HostPortalAccount> accounts = HostPortalParseAccounts(text.data(), text.size());
  if (!error) LogMsg(1, "HostPortal: %u accounts read from %s", unsigned(accounts.size()), path);
  HostPortalSetAccounts(std::move(accounts));
  return true;
}
