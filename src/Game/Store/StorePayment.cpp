// The payment and billing-address forms' rules: which children a payment
// kind shows, when the payment data is complete, the issue number, the
// order of the country lists, and the quote reply read by its fields.
#include "Base/rtl/AssertApi.h"
#include "Game/Store/StoreApi.h"

#include <cstring>

namespace {

// Answers the forms' questions with functions that keep no state and touch no frames. The two
// functions that choose children return a mask in which bit n stands for child n, so child numbers
// must stay below 32. The validity check reads the issue number through the parser, and the
// country order ranks by listed code first, then by name, then by code again.
constexpr uint32_t StorePayBits(std::initializer_list<uint32_t> children) {
  uint32_t bits = 0;
  for (uint32_t c : children) bits |= 1u << c;
  return bits;
}

// Always shown: the heading, the pictures' first and the method list.
constexpr uint32_t kStorePayAlways = StorePayBits({7, 16, 18});
constexpr uint32_t kStorePayCard = StorePayBits({0, 1, 2});
constexpr uint32_t kStorePayBank = StorePayBits({3, 4, 5});
constexpr uint32_t kStorePayExpiry = StorePayBits({8, 11, 12});
constexpr uint32_t kStorePayStart = StorePayBits({6, 10, 13, 14});

wchar StorePayLower(wchar c) { return c >= 'A' && c <= 'Z' ? wchar(c - 'A' + 'a') : c; }

// Gives ranks 0 to 7 to the listed codes and 8 to a null or unlisted code. The match is exact:
// "us" and "USA" both rank 8.
int StorePayPriority(const wchar* code) {
  static const char* const kFirst[] = {"__", "CA", "FR", "DE", "IT", "ES", "GB", "US"};
  if (!code) return 8;
  for (int i = 0; i < 8; ++i)
    if (code[0] == wchar(kFirst[i][0]) && code[1] == wchar(kFirst[i][1]) && code[2] == 0) return i;
  return 8;
}

}  // namespace

uint32_t StorePaymentShown(uint32_t kind) {
  switch (kind) {
    case 8: return kStorePayAlways | kStorePayCard | kStorePayExpiry | kStorePayStart | StorePayBits({15, 17});
    case 9: return kStorePayAlways | kStorePayCard | kStorePayExpiry | kStorePayStart;
    case 12: return kStorePayAlways | kStorePayCard | kStorePayBank;
    case 13: return kStorePayAlways | StorePayBits({9});
    default: return kStorePayAlways | kStorePayCard | kStorePayExpiry;  // 1-7, 10, 11
  }
}

bool StoreParseIssueNumber(const wchar* digits, uint32_t* out) {
  uint64_t n = 0;
  // Null and empty text both skip the loop and give 0 with success.
  for (const wchar* c = digits; c && *c; ++c) {
    if (*c < '0' || *c > '9') return false;
    n = n * 10 + uint32_t(*c - '0');
    // Tested after each digit, so the 64-bit sum cannot wrap: 4294967295 passes, 4294967296 is
    // refused.
    if (n > UINT32_MAX) return false;
  }
  *out = uint32_t(n);
  return true;
}

bool StorePaymentValid(const StorePaymentFields& f) {
  if (f.kind == 0) return false;
  if (f.kind == 13) return true;
  if (!f.name || !f.number) return false;
  if (f.codeDigits < (f.kind == 4 || f.kind == 5 ? 4u : 3u)) return false;
  if (f.kind == 12) return f.bank[0] && f.bank[1] && f.bank[2];
  if (f.kind == 8 || f.kind == 9) {
    // A number the record's 32 bits cannot carry would be sent wrong.
    uint32_t issue = 0;
    if (!StoreParseIssueNumber(f.issueNumber, &issue)) return false;
    if (f.kind == 8 && f.noStartDate) return true;
    // The start must lie strictly before the expiry: 12/2009 to 1/2010 passes, the same month of
    // the same year does not.
    return f.startYear < f.expiryYear || (f.startYear == f.expiryYear && f.startMonth < f.expiryMonth);
  }
  return true;
}

bool StoreCountryOrder(const wchar* codeA, const wchar* nameA, const wchar* codeB, const wchar* nameB) {
  const int pa = StorePayPriority(codeA), pb = StorePayPriority(codeB);
  if (pa != pb) return pa < pb;
  // Equal ranks below 8 mean equal codes, and a sort needs false both ways for equals.
  if (pa < 8) return false;
  const wchar* a = nameA ? nameA : u"";
  const wchar* b = nameB ? nameB : u"";
  for (; *a && *b; ++a, ++b) {
    const wchar x = StorePayLower(*a), y = StorePayLower(*b);
    if (x != y) return x < y;
  }
  // One name is the beginning of the other here, or both have ended; the shorter goes first.
  if (*a || *b) return *a == 0;
  // Names equal but for case: the codes decide, so every sort gives one order.
  const wchar* ca = codeA ? codeA : u"";
  const wchar* cb = codeB ? codeB : u"";
  for (; *ca && *ca == *cb; ++ca, ++cb) {
  }
  return *ca < *cb;
}

namespace {
bool StoreBillIsCode(const wchar* code, char c0, char c1) {
  return code && code[0] == wchar(c0) && code[1] == wchar(c1) && code[2] == 0;
}
}  // namespace

uint32_t StoreBillingShown(const wchar* country, const wchar* state) {
  const bool us = StoreBillIsCode(country, 'U', 'S');
  uint32_t bits = 0;
  if (StoreBillIsCode(country, 'O', 't')) bits |= 1u << 4;
  if (us) bits |= 1u << 8 | 1u << 10;
  // US with state "Ot" gives bits 3, 8 and 10, which is 0x508; the state counts for no other
  // country.
  if (us && StoreBillIsCode(state, 'O', 't')) bits |= 1u << 3;
  return bits;
}

float StoreCartReplyAmount(const StoreCartReply& r, uint32_t which) {
  EDASSERTMSG(which <= 4, "StoreCartReplyAmount: amounts 0 to 4");
  float amount = 0;
  // Copies the bits as they stand, since the reply's word holds a float; no number is converted.
  if (which <= 4) std::memcpy(&amount, &r.totals[3 + which], 4);
  return amount;
}

uint32_t StoreCartReplyMethodCount(const StoreCartReply& r) {
  return r.count < STORE_PAY_METHODS_MAX ? r.count : STORE_PAY_METHODS_MAX;
}
