#pragma once
// The account client's context (slot 10): the protocol block's AcctClient,
// whose operations take the server's account messages 16 to 30.
#include "AcctProto.h"
#include "Base/rtl/ArrayApi.h"
#include "Client/Account/AcctCliApi.h"

struct AcctTemplateStore;
AcctTemplateStore* AcctTemplateStoreCreate();
void AcctTemplateStoreDestroy(AcctTemplateStore* store);

struct AcctValue {
  uint32_t id, total, used;
};

struct AcctTimer {
  uint32_t id;
  uint32_t duration;  // seconds
  uint32_t end;       // the running timer's end, seconds since 1970
  uint32_t expiry;    // the latest moment the timer may end
  uint32_t warned;    // bit i: the warning at kAcctWarnSeconds[i] was sent
};

struct AcctPvpUnlock {
  uint32_t item;
  uint32_t first;  // index of its first value in the pool
  uint32_t count;
};

// One set of PvP item unlocks: the values, the entries, the ids' bits.
struct AcctPvpSet {
  Array<uint32_t> pool{64};
  Array<AcctPvpUnlock> entries{16};
  BitArray bits{8};

  void Clear() {
    pool.FreeStorage();
    entries.FreeStorage();
    bits.FreeStorage();
  }
};

// Server ids are at most 16 bits: every bit array stays under 2,048 words.
constexpr uint32_t ACCT_PVP_VALUES_MAX = 64;
constexpr uint32_t ACCT_FLAG_WORDS_MAX = 8;
constexpr uint32_t ACCT_SKILL_WORDS_MAX = 128;

class AcctCliContext final : public AcctClient {
 public:
  AcctCliContext();
  ~AcctCliContext() override;
  AcctCliContext(const AcctCliContext&) = delete;
  AcctCliContext& operator=(const AcctCliContext&) = delete;

  void AcctCliRecvMsg16(uint32_t id, uint32_t total, uint32_t used) override;
  void AcctCliRecvMsg17(uint32_t bit) override;
  void AcctCliRecvMsg18(uint32_t item) override;
  void AcctCliRecvMsg19(uint32_t skill) override;
  void AcctCliRecvMsg20(uint32_t timer) override;
  void AcctCliRecvMsg21(uint32_t timer, uint32_t duration, uint32_t expiryOffset) override;
  void AcctCliRecvMsg22(uint32_t timer, uint32_t duration) override;
  void AcctCliRecvMsg23(const wchar* text) override;
  void AcctCliRecvMsg24(uint32_t bit, uint32_t v1, uint32_t v2, uint32_t v3, uint32_t quiet) override;
  void AcctCliRecvMsg25(uint32_t count, const uint32_t* words) override;
  void AcctCliRecvMsg26(uint32_t item, uint32_t count, const uint32_t* values, uint32_t quiet) override;
  void AcctCliRecvMsg27(uint32_t item, uint32_t count, const uint32_t* values) override;
  void AcctCliRecvMsg28() override;
  void AcctCliRecvMsg29(const uint32_t* skillAndQuiet) override;
  void AcctCliRecvMsg30(uint32_t count, const uint32_t* words) override;

  // The timer's remaining seconds at `now` (the first one runs, the others wait).
  uint32_t Remaining(uint32_t index, uint32_t now) const;
  // The committed entry of an item, or null.
  const AcctPvpUnlock* FindPvp(uint32_t item) const;
  void Reset();

  Array<AcctValue> values{21};
  Array<AcctTimer> timers{12};
  BitArray flags{8};
  AcctPvpSet pvp;
  AcctPvpSet staging;
  BitArray skills{8};
  uint32_t unlockState = 0;  // bit 0: the bulk PvP transfer was committed
  AcctTemplateStore* templates = nullptr;  // AcctCliTemplate.cpp
};

// The context of the calling thread, or null when slot 10 holds no account client.
AcctCliContext* AcctCliGetContext();

// Bit arrays: bit i is bit i mod 32 of word i / 32; words grow on a set and
// trailing zero words go on a clear.
bool AcctBitTest(const BitArray& bits, uint32_t bit);
void AcctBitSet(BitArray* bits, uint32_t bit);
void AcctBitClear(BitArray* bits, uint32_t bit);
void AcctBitReplace(BitArray* bits, const uint32_t* words, uint32_t count);
