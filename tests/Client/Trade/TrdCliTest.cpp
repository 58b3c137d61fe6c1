// The trade client through the world-state kit: the server's trade messages
// go through the real packer and parser into the client in slot 22, and its
// requests arrive at the server decoded.
#include "Client/Event/GameEventApi.h"
#include "Client/Trade/TrdCliInternal.h"
#include "Net/Connection/GcInternal.h"
#include "Platform/Evt/EvtInternal.h"
#include "support/worldstate/WsKit.h"
#include "support/worldstate/WsLoopback.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Entries = std::vector<std::pair<uint32_t, uint32_t>>;

// Reads the offer through the client's public getter, passing null for the gold it does not need.
// The entries are copied out, so a result held by a test does not change when a later message
// edits the offer.
Entries OfferEntries(bool mine) {
  uint32_t count = 0;
  const TrdCliEntry* entries = nullptr;
  if (mine)
    TrdCliGetMyOffer(nullptr, &count, &entries);
  else
    TrdCliGetPartnerOffer(nullptr, &count, &entries);
  Entries out;
  for (uint32_t i = 0; i < count; ++i) out.emplace_back(entries[i].item, entries[i].quantity);
  return out;
}

// Counterpart of OfferEntries: the count and the entries are the null arguments here.
uint32_t OfferGold(bool mine) {
  uint32_t gold = 0;
  if (mine)
    TrdCliGetMyOffer(&gold, nullptr, nullptr);
  else
    TrdCliGetPartnerOffer(&gold, nullptr, nullptr);
  return gold;
}

// Writes straight into the client's state, so no message is sent and no event arises. The gold is
// overwritten but the entries are appended, so a test that wants an exact offer has to start from
// an empty one.
void Fill(TrdCliOffer* offer, const Entries& entries, uint32_t gold) {
  offer->gold = gold;
  for (const auto& [item, quantity] : entries) offer->entries.Add({item, quantity});
}

class TrdCliTest : public WsKit {
 protected:
  // The factory goes in before the base SetUp because the context read afterwards is expected to
  // hold a trade client already. A failed ASSERT here keeps the test body from running, so the
  // bodies use `ctx` without checking it.
  void SetUp() override {
    TrdCliInstallFactory();  // a neighbour's test may have left its own factory, or none
    WsKit::SetUp();
    ctx = TrdCliGetContext();
    ASSERT_NE(ctx, nullptr) << "the trade client's factory made no client for the context";
  }

  // A trade opened by the server's notice (no answer), with the events it made dropped.
  void Open() {
    Send(5, {{1, "77"}});
    // Message 5 leaves an "opened 0 77" event; dropping it keeps it out of the test's first
    // Trail().
    events.Take();
  }

  // The trade events since the last call, as "name" or "name value...".
  std::vector<std::string> Trail() {
    // Events told apart by number alone; their records, if they carry any, are not looked at.
    static const std::vector<std::pair<uint32_t, const char*>> kBare = {
        {GameEvtTradeClosed::kNumber, "closed"},
        {GameEvtTradePartnerGold::kNumber, "partner gold"},
        {GameEvtTradeEnded::kNumber, "ended"},
        {GameEvtTradePartnerNotice::kNumber, "partner notice"},
        {GameEvtTradePartnerOfferChanged::kNumber, "partner changed"},
        {GameEvtTradeLocked::kNumber, "locked"},
        {GameEvtTradeRequestRefused::kNumber, "refused"},
        {GameEvtTradeRequestDone::kNumber, "done"},
    };
    std::vector<std::string> out;
    // Taking empties the kept events, so each call reports only what is new, in the order it was
    // kept. An event of a kind named neither here nor in kBare adds nothing to the trail.
    for (const GameEvtKept& e : events.Take()) {
      if (const auto* r = e.RecordAs<GameEvtTradeItemAdded>()) out.push_back("added " + std::to_string(r->item));
      if (const auto* r = e.RecordAs<GameEvtTradeItemRemoved>()) out.push_back("removed " + std::to_string(r->item));
      if (const auto* r = e.RecordAs<GameEvtTradeOpened>())
        out.push_back("opened " + std::to_string(r->prompt) + " " + std::to_string(r->value));
      if (const auto* r = e.RecordAs<GameEvtTradeStatus>()) out.push_back("status " + std::to_string(r->value));
      for (const auto& [number, name] : kBare)
        if (e.Number() == number) out.push_back(name);
    }
    return out;
  }

  size_t TradeLogLines() const {
    size_t n = 0;
    // The comparison adds 1 for a line naming TrdCli anywhere and 0 otherwise.
    for (const std::string& line : log.Lines()) n += line.find("TrdCli") != std::string::npos;
    return n;
  }

  TrdCliContext* ctx = nullptr;
};

using Strings = std::vector<std::string>;
constexpr uint32_t kOpen = TRD_FLAG_OPEN, kSub = TRD_FLAG_SUBMITTED, kAcc = TRD_FLAG_ACCEPTED;

// One request and the server's result for it, from a trade holding the
// player's entries {10 x5, 11 x2} and the partner's {90 x1} with 40 gold.
struct RequestCase {
  const char* name;
  uint32_t flags;                   // besides open, before the request
  std::function<int()> request;
  uint32_t sentId;
  // Field number and value as decimal text, in the form Send and Expect take.
  std::vector<LoopbackFieldValue> sent;
  // Value of message 1, which answers the outstanding request: 0 done, 1 refused, 2 trade closed,
  // 3 locked.
  uint32_t result;
  Entries mine;                     // afterwards
  uint32_t myGold;
  // The whole flag word, open bit included, unlike `flags` above.
  uint32_t flagsAfter;
  // True only for result 3, which leaves the request outstanding.
  bool busyAfter;
  Strings trail;
};

TEST_F(TrdCliTest, EachRequestAndItsResult) {
  const Entries start = {{10, 5}, {11, 2}};
  // Done results differ in what they clear: from open, submitted and accepted, an unaccept ends at
  // open alone, while an unsubmit ends at open and accepted. The gold of a submit counts only once
  // done: 500 becomes the offer's gold on result 0, but the gold stays 0 on result 1.
  const std::vector<RequestCase> cases = {
      {"add, done", 0, [] { return TrdCliRequestAddItem(30, 4); }, 2, {{1, "30"}, {2, "4"}}, 0,
       {{10, 5}, {11, 2}, {30, 4}}, 0, kOpen, false, {"added 30", "done"}},
      {"remove, done: the first entry with its quantity", 0, [] { return TrdCliRequestRemoveItem(10); }, 5,
       {{1, "10"}, {2, "5"}}, 0, {{11, 2}}, 0, kOpen, false, {"removed 10", "done"}},
      {"unaccept, done", kSub | kAcc, [] { return TrdCliRequestUnaccept(); }, 4, {}, 0, start, 0, kOpen, false,
       {"done"}},
      {"unsubmit, done", kSub | kAcc, [] { return TrdCliRequestUnsubmit(); }, 6, {}, 0, start, 0, kOpen | kAcc, false,
       {"done"}},
      {"submit, done: the gold", 0, [] { return TrdCliRequestSubmit(500); }, 3, {{1, "500"}}, 0, start, 500,
       kOpen | kSub, false, {"done"}},
      {"cancel, done", 0, [] { return TrdCliRequestCancel(); }, 1, {}, 0, start, 0, kOpen, false, {"done"}},
      {"accept, refused", 0, [] { return TrdCliRequestAccept(); }, 7, {}, 1, start, 0, kOpen, false, {"refused"}},
      {"submit, refused", 0, [] { return TrdCliRequestSubmit(500); }, 3, {{1, "500"}}, 1, start, 0, kOpen, false,
       {"refused"}},
      {"add, refused: the offer stays", 0, [] { return TrdCliRequestAddItem(30, 4); }, 2, {{1, "30"}, {2, "4"}}, 1,
       start, 0, kOpen, false, {"refused"}},
      {"unsubmit, refused: still submitted", kSub, [] { return TrdCliRequestUnsubmit(); }, 6, {}, 1, start, 0,
       kOpen | kSub, false, {"refused"}},
      {"add, closed: each own entry goes, then the trade", kSub | kAcc, [] { return TrdCliRequestAddItem(30, 4); }, 2,
       {{1, "30"}, {2, "4"}}, 2, {}, 0, 0, false, {"removed 10", "removed 11", "closed"}},
      {"accept, locked: still outstanding", 0, [] { return TrdCliRequestAccept(); }, 7, {}, 3, start, 0, kOpen | kAcc,
       true, {"locked"}},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the offers, flags and any outstanding request of the row before; without it the locked
    // row, or a failed one, would block the next request.
    TrdCliReset();
    Open();
    Fill(&ctx->myOffer, start, 0);
    Fill(&ctx->partnerOffer, {{90, 1}}, 40);
    // Or-ed in, since Open() has already set the open bit that the request and its result rely on.
    ctx->flags |= c.flags;
    ASSERT_EQ(c.request(), 1);
    EXPECT_TRUE(TrdCliIsBusy());
    Expect(c.sentId, c.sent);
    EXPECT_EQ(OfferEntries(true), start) << "a request alone changes no offer";
    Send(1, {{1, std::to_string(c.result)}});
    // Read after the result only, so an event made by the request itself would also show up here
    // and fail the row.
    EXPECT_EQ(Trail(), c.trail);
    EXPECT_EQ(OfferEntries(true), c.mine);
    EXPECT_EQ(OfferGold(true), c.myGold);
    EXPECT_EQ(ctx->flags, c.flagsAfter);
    EXPECT_EQ(TrdCliIsBusy(), c.busyAfter);
    const bool closed = c.result == 2;
    EXPECT_EQ(OfferEntries(false), (closed ? Entries{} : Entries{{90, 1}}));
    EXPECT_EQ(OfferGold(false), closed ? 0u : 40u);
    // The OR is zero only if both remembered values are zero. The locked row is left out because
    // its request still needs them.
    if (!c.busyAfter) EXPECT_EQ(ctx->pendingItem | ctx->pendingQuantity, 0u) << "the request's values stay";
    rig.ExpectNothingMore();
  }
}

TEST_F(TrdCliTest, RequestsRefusedHereSendNothing) {
  Open();
  ASSERT_EQ(TrdCliRequestAddItem(30, 4), 1);
  Expect(2, {{1, "30"}, {2, "4"}});
  // With the flags set here and the entry added next, unaccept, unsubmit and remove each have what
  // they act on, so the outstanding add is what refuses them.
  ctx->flags |= kSub | kAcc;
  Fill(&ctx->myOffer, {{10, 5}}, 0);
  const std::vector<std::pair<const char*, std::function<int()>>> requests = {
      {"cancel", TrdCliRequestCancel},
      {"accept", TrdCliRequestAccept},
      {"add", [] { return TrdCliRequestAddItem(31, 1); }},
      {"unaccept", TrdCliRequestUnaccept},
      {"remove", [] { return TrdCliRequestRemoveItem(10); }},
      {"unsubmit", TrdCliRequestUnsubmit},
      {"submit", [] { return TrdCliRequestSubmit(9); }},
  };
  for (const auto& [name, request] : requests) EXPECT_EQ(request(), 0) << name << " while a request is outstanding";
  // The refused calls must not overwrite what the add remembered: the item is still 30, not the 31
  // of the refused add.
  EXPECT_EQ(ctx->pending, uint32_t{TRD_PENDING_ADD});
  EXPECT_EQ(ctx->pendingItem, 30u);
  Send(1, {{1, "3"}});  // locked: the add stays outstanding
  EXPECT_EQ(TrdCliRequestAccept(), 0);
  Send(1, {{1, "1"}});
  // Clears the flags and the entry set by hand above, so the checks below start from a bare open
  // trade.
  TrdCliReset();
  Open();

  // Conditions of their own, with nothing outstanding.
  EXPECT_EQ(TrdCliRequestUnaccept(), 0) << "not accepted";
  EXPECT_EQ(TrdCliRequestUnsubmit(), 0) << "not submitted";
  EXPECT_EQ(TrdCliRequestRemoveItem(10), 0) << "not in the offer";
  // 255 is the largest quantity that fits one byte, so 256 is the first one refused.
  EXPECT_EQ(TrdCliRequestAddItem(30, 256), 0) << "a quantity past one byte";
  EXPECT_FALSE(TrdCliIsBusy());
  rig.ExpectNothingMore();
}

TEST_F(TrdCliTest, CancelWithoutATradeSucceedsAndSendsNothing) {
  // No trade was opened, so there is nothing to cancel: the return of 1 here does not mean that a
  // request is on its way.
  EXPECT_EQ(TrdCliRequestCancel(), 1);
  EXPECT_FALSE(TrdCliIsBusy());
  rig.ExpectNothingMore();
}

TEST_F(TrdCliTest, SubmittingTwiceIsRefusedWhileSubmittedEvenAfterTheFirstWasDone) {
  Open();
  ASSERT_EQ(TrdCliRequestSubmit(100), 1);
  Expect(3, {{1, "100"}});
  // Refused because the first submit is still unanswered.
  EXPECT_EQ(TrdCliRequestSubmit(200), 0);
  Send(1, {{1, "0"}});
  EXPECT_EQ(ctx->flags & kSub, kSub);
  // Nothing is outstanding any more, so this refusal comes from the submitted flag. The gold below
  // stays at the 100 that was confirmed, not the 200 tried twice.
  EXPECT_EQ(TrdCliRequestSubmit(200), 0);
  EXPECT_EQ(OfferGold(true), 100u);
  rig.ExpectNothingMore();
}

TEST_F(TrdCliTest, AnAcceptDoneAfterThePartnersChangeStaysAccepted) {
  // Message 7 came while the accept was on its way: the server answered the
  // accept after the change, so it holds it, and the player can take it back.
  for (bool changed : {false, true}) {
    SCOPED_TRACE(changed);
    TrdCliReset();
    Open();
    ctx->flags |= kSub;
    ASSERT_EQ(TrdCliRequestAccept(), 1);
    Expect(7);
    // Message 7 takes the acceptance back, and the done result that follows must set it again.
    // Both passes therefore end with the same three flags.
    if (changed) Send(7);
    Send(1, {{1, "0"}});
    EXPECT_EQ(ctx->flags, kOpen | kSub | kAcc);
    // An unaccept is refused when the accepted flag is missing, so this call also proves that the
    // flag was really restored.
    ASSERT_EQ(TrdCliRequestUnaccept(), 1);
    Expect(4);
    Send(1, {{1, "0"}});
    // The unaccept clears submitted along with accepted, leaving only open.
    EXPECT_EQ(ctx->flags, kOpen);
    rig.ExpectNothingMore();
  }
}

TEST_F(TrdCliTest, ARemovalDoneAfterItsEntryChangedRemovesNothing) {
  Open();
  ASSERT_EQ(TrdCliRequestAddItem(10, 5), 1);
  Expect(2, {{1, "10"}, {2, "5"}});
  Send(1, {{1, "0"}});
  ASSERT_EQ(TrdCliRequestRemoveItem(10), 1);
  Expect(5, {{1, "10"}, {2, "5"}});
  // The removal remembered 10 x5. With the entry now at 10 x3 the item still matches but the
  // quantity does not, so the done result finds nothing to take out.
  ctx->myOffer.entries[0].quantity = 3;
  // Drops the events of the add, so that the trail holds only what the removal's result makes.
  events.Take();
  Send(1, {{1, "0"}});
  EXPECT_EQ(Trail(), Strings{"done"});
  EXPECT_EQ(OfferEntries(true), (Entries{{10, 3}}));
  EXPECT_FALSE(TrdCliIsBusy());
}

TEST_F(TrdCliTest, ResultsOutsideAnOpenTradeOrPastThreeAreIgnored) {
  // An own entry gives result 2 something to empty, so a closing wrongly carried out would be
  // seen.
  Fill(&ctx->myOffer, {{10, 5}}, 0);
  ASSERT_EQ(TrdCliRequestAccept(), 1);  // accepting needs no open trade
  Expect(7);
  // Without the open flag even the valid results change nothing: the accept stays outstanding
  // after each, which lets one request serve all four.
  for (const char* result : {"0", "1", "2", "3"}) {
    Send(1, {{1, result}});
    EXPECT_EQ(Trail(), Strings{}) << "result " << result;
    EXPECT_EQ(ctx->pending, uint32_t{TRD_PENDING_ACCEPT});
    EXPECT_EQ(OfferEntries(true), (Entries{{10, 5}}));
  }
  // Now the trade counts as open, so the value alone is the reason the next two results are
  // ignored.
  ctx->flags |= kOpen;
  Send(1, {{1, "4"}});
  Send(1, {{1, "255"}});
  EXPECT_EQ(Trail(), Strings{});
  EXPECT_EQ(ctx->pending, uint32_t{TRD_PENDING_ACCEPT});
  // One line each for 4 and 255, which also shows that the four results before them logged
  // nothing.
  EXPECT_EQ(TradeLogLines(), 2u);
}

// Each incoming message on a trade holding the player's {10 x5, 11 x2}, the
// partner's {90 x1, 91 x3} with 40 gold, submitted and accepted.
struct IncomingCase {
  const char* name;
  uint32_t id;
  std::vector<LoopbackFieldValue> fields;
  // Empty for a message that changes the offer without telling the game.
  Strings trail;
  // The whole flag word; each row starts with open, submitted and accepted set.
  uint32_t flagsAfter;
  Entries mine, partner;
  uint32_t partnerGold;
};

TEST_F(TrdCliTest, EachIncomingMessage) {
  const Entries mine = {{10, 5}, {11, 2}}, partner = {{90, 1}, {91, 3}};
  const uint32_t all = kOpen | kSub | kAcc;
  // Messages 7 and 8 both empty the partner's entries and set the 40 gold to 0; they differ in the
  // flags, where only 7 drops accepted. Message 9 clears both sides and all flags.
  const std::vector<IncomingCase> cases = {
      {"5 opens: the notice", 5, {{1, "61"}}, {"opened 0 61"}, all, mine, partner, 40},
      {"6 the partner's notice", 6, {}, {"partner notice"}, all, mine, partner, 40},
      {"2 with flag 0: the value", 2, {{1, "0"}, {2, "123456"}}, {"status 123456"}, all, mine, partner, 40},
      {"3 the partner's gold", 3, {{1, "250000"}}, {"partner gold"}, all, mine, partner, 250000},
      {"4 appends to the partner's offer, silently", 4, {{1, "92"}, {2, "7"}}, {}, all, mine,
       {{90, 1}, {91, 3}, {92, 7}}, 40},
      {"7 empties the partner's offer and takes back the acceptance", 7, {}, {"partner changed"}, kOpen | kSub, mine,
       {}, 0},
      {"8 empties the partner's offer", 8, {}, {"partner changed"}, all, mine, {}, 0},
      {"9 ends: each own entry goes, then the trade", 9, {}, {"removed 10", "removed 11", "ended"}, 0, {}, {}, 0},
  };
  for (const IncomingCase& c : cases) {
    SCOPED_TRACE(c.name);
    TrdCliReset();
    Fill(&ctx->myOffer, mine, 0);
    Fill(&ctx->partnerOffer, partner, 40);
    // Set directly instead of through Open(), so there is no opening event to drop, and message 5
    // can be tried on a trade that is already under way.
    ctx->flags = all;
    Send(c.id, c.fields);
    EXPECT_EQ(Trail(), c.trail);
    EXPECT_EQ(ctx->flags, c.flagsAfter);
    EXPECT_EQ(OfferEntries(true), c.mine);
    EXPECT_EQ(OfferEntries(false), c.partner);
    EXPECT_EQ(OfferGold(false), c.partnerGold);
    // None of these messages is answered, unlike the server's message 0.
    rig.ExpectNothingMore();
  }
}

TEST_F(TrdCliTest, TheServersOpeningIsAnsweredWithItsValue) {
  // The value lies above 2147483647, the largest signed 32-bit number, so a signed conversion on
  // the way in, out or into the event would show.
  Send(0, {{1, "4000000000"}});
  Expect(0, {{1, "4000000000"}});
  // The prompt is 1 for this opening and 0 for the notice of message 5.
  EXPECT_EQ(Trail(), Strings{"opened 1 4000000000"});
  EXPECT_EQ(ctx->flags, kOpen);
  rig.ExpectNothingMore();
}

TEST_F(TrdCliTest, ThePartnersOfferStopsAtItsCap) {
  Open();
  // Each entry has its own item number, so the last one kept can be told from the one that is
  // turned away.
  for (uint32_t i = 0; i < TRD_PARTNER_ENTRY_LIMIT; ++i) Send(4, {{1, std::to_string(1000 + i)}, {2, "1"}});
  EXPECT_EQ(TradeLogLines(), 0u);
  Send(4, {{1, "5000"}, {2, "9"}});
  const Entries partner = OfferEntries(false);
  ASSERT_EQ(partner.size(), size_t{TRD_PARTNER_ENTRY_LIMIT});
  // The extra entry was dropped: it neither grew the list nor replaced the last entry.
  EXPECT_EQ(partner.back(), (std::pair<uint32_t, uint32_t>{1000 + TRD_PARTNER_ENTRY_LIMIT - 1, 1}));
  EXPECT_EQ(TradeLogLines(), 1u);
  // Emptied, it takes entries again.
  Send(8);
  Send(4, {{1, "5000"}, {2, "9"}});
  EXPECT_EQ(OfferEntries(false), (Entries{{5000, 9}}));
}

TEST_F(TrdCliTest, MessageTwoWithAFlagIsDropped) {
  Open();
  // With flag 0 the same message makes a status event; with flag 1 it leaves just a log line.
  Send(2, {{1, "1"}, {2, "5"}});
  EXPECT_EQ(Trail(), Strings{});
  EXPECT_EQ(TradeLogLines(), 1u);
  EXPECT_TRUE(log.Has("TrdCliDoMsg2 (flag 1, value 5)"));
}

TEST_F(TrdCliTest, ARequestThatCannotBeSentStaysUnsent) {
  Open();
  // Takes the connection away so that sending fails. The checks up to its return are EXPECTs, so a
  // failure among them does not skip putting it back.
  GcGameTestSetConnection(nullptr);
  EXPECT_EQ(TrdCliRequestAddItem(30, 4), 0);
  EXPECT_EQ(TrdCliRequestAccept(), 0);
  EXPECT_EQ(TrdCliRequestSubmit(9), 0);
  GcGameTestSetConnection(rig.client);
  EXPECT_FALSE(TrdCliIsBusy());
  EXPECT_EQ(ctx->flags, kOpen) << "a request that did not go out set a flag";
  // Shows that the failed attempts left nothing outstanding, since a leftover request would refuse
  // this one.
  EXPECT_EQ(TrdCliRequestAddItem(30, 4), 1);
  Expect(2, {{1, "30"}, {2, "4"}});
}

TEST_F(TrdCliTest, ThePartnersNameIsComparedWholeAndOutlivesTheTrade) {
  // Before a name is set, no name matches.
  EXPECT_FALSE(TrdCliIsPartnerName(u"Ann"));
  TrdCliSetPartnerName(u"Ann Lee");
  // Null, a shorter name, a longer one and one in another case all fail; only the exact text
  // matches.
  const std::vector<std::pair<const wchar*, bool>> cases = {
      {nullptr, false}, {u"Ann", false}, {u"Ann Lee2", false}, {u"ann lee", false}, {u"Ann Lee", true}};
  for (const auto& [name, same] : cases) EXPECT_EQ(TrdCliIsPartnerName(name), same);

  Open();
  Fill(&ctx->myOffer, {{10, 5}}, 7);
  Fill(&ctx->partnerOffer, {{90, 1}}, 40);
  // Left unanswered on purpose, so the reset has an outstanding request to drop as well as offers
  // and flags.
  ASSERT_EQ(TrdCliRequestSubmit(100), 1);
  Expect(3, {{1, "100"}});
  events.Take();
  TrdCliReset();
  // A reset is silent: the entry 10 goes without the "removed" event that message 9 would make for
  // it.
  EXPECT_EQ(Trail(), Strings{});
  EXPECT_EQ(ctx->flags, 0u);
  EXPECT_FALSE(TrdCliIsBusy());
  EXPECT_EQ(ctx->pendingItem, 0u);
  EXPECT_EQ(OfferEntries(true), Entries{});
  EXPECT_EQ(OfferEntries(false), Entries{});
  EXPECT_EQ(OfferGold(true) + OfferGold(false), 0u);
  // Ending the trade from the server's side must not clear the name either; setting it to null
  // does.
  Send(9);
  EXPECT_TRUE(TrdCliIsPartnerName(u"Ann Lee"));
  TrdCliSetPartnerName(nullptr);
  EXPECT_FALSE(TrdCliIsPartnerName(u"Ann Lee"));
}

// A whole trade: opened by the server, answered, an item offered and
// confirmed. `trade` reads the context's trade client from where the
// session's conditions are tested (outside the context on the loopback).
WsSession TradeSession(std::function<TrdCliContext*()> trade) {
  // This only builds the script. The conditions hold their own copies of `trade`, so the session
  // can run after this function has returned.
  WsSession s;
  // The client answers the opening by itself with the same value, so no step is needed for it.
  s.Send(0, {{1, "12"}}).Expect(0, {{1, "12"}});
  s.Do([] { EXPECT_EQ(TrdCliRequestAddItem(44, 3), 1); },
       [trade] { return trade() && (trade()->flags & TRD_FLAG_OPEN); });
  s.Expect(2, {{1, "44"}, {2, "3"}}).Send(1, {{1, "0"}});
  // The action is empty because the step is there for its condition: the add is no longer pending
  // and 44 x3 is the only entry, which holds once result 0 has been handled.
  s.Do([] {}, [trade] {
    // Read once, so the null check and the fields below it concern the same client.
    const TrdCliContext* t = trade();
    return t && t->pending == TRD_PENDING_NONE && t->myOffer.entries.Count() == 1 &&
           t->myOffer.entries[0].item == 44 && t->myOffer.entries[0].quantity == 3;
  });
  return s;
}

// Here the client can be read through its own getter.
TEST_F(TrdCliTest, ATradeSessionOnTheRig) { Run(TradeSession(TrdCliGetContext)); }

class TrdCliLoopbackTest : public WsLoopbackTest {
 protected:
  void SetUp() override {
    // Installed before the base SetUp for the same reason as in TrdCliTest.
    TrdCliInstallFactory();
    WsLoopbackTest::SetUp();
  }
};

TEST_F(TrdCliLoopbackTest, ATradeSessionAgainstTheLoopbackGameServer) {
  Run(TradeSession([this] {
    // The harness may have no context, or one without a block; either way the reader gives null
    // and the session's conditions count as not met.
    PropSet* block = harness.Context() ? harness.Context()->block : nullptr;
    // The cast gives both returns the same type, which the lambda's deduced return type requires;
    // a bare nullptr would not compile.
    if (!block) return static_cast<TrdCliContext*>(nullptr);
    // The slot is read as the general client type first; the dynamic_cast then gives null if the
    // slot is empty or holds another kind of client.
    return dynamic_cast<TrdCliContext*>(static_cast<TrdClient*>(block->slots[PROP_SLOT_TRADE_CLIENT]));
  }));
}

}  // namespace
