// The account-creation wizard against the loopback authentication server:
// the whole road from the create choice to the closed wizard, with what the
// server receives on the way. The controls report as they do when used.
#include "Ui/ActCreateApi.h"

#include "Engine/Controls/CtlApi.h"
#include "Net/Connection/GcApi.h"
#include "Net/Msg/AcctApi.h"
#include "support/loopback/LoopbackAuthServer.h"
#include "support/loopback/LoopbackScript.h"
#include "support/ui/UiLoopbackKit.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// A received message's fields by the protocol table's numbers.
struct ActCreateLoopSeen {
  // Null when no such message was received. Check it before reading a field, because the offset
  // lookup dereferences it.
  const MsgRowDesc* row;
  std::vector<uint8_t> record;
  const uint8_t* At(uint32_t field) const { return record.data() + LoopbackFieldOffset(*row, field); }
  // Joins two bytes at a time, low byte first, until a zero pair: 41 00 64 00 61 00 00 00 gives
  // "Ada". The field must hold that terminator.
  std::u16string Text(uint32_t field) const {
    std::u16string s;
    for (const uint8_t* p = At(field); p[0] | p[1]; p += 2) s.push_back(char16_t(p[0] | p[1] << 8));
    return s;
  }
};

class ActCreateLoopbackTest : public UiLoopbackKit {
 protected:
  // Gives the first message with this id in log order, with its own copy of the bytes; without a
  // match the row is null and the record empty.
  ActCreateLoopSeen Received(uint32_t id) {
    for (const LoopbackMessage& m : ServerLog().Messages())
      if (m.id == id) return {LoopbackAuthProtocol().Row(id, false), m.record};
    return {nullptr, {}};
  }
  FrId Row(int32_t id) const { return FrGetChild(wizard, id); }
  // The control's own report of a click, a change or a choice.
  static void Report(FrId control, uintptr_t value = 0) { FrNotifyParent(control, 6, value, 0); }
  // The text is set before the change is reported, so the form finds the new text when it handles
  // the report.
  static void Enter(FrId edit, const wchar* text) {
    CtlEditSetText(edit, text);
    Report(edit);
  }
  std::vector<uint32_t> HostCodes() const {
    std::vector<uint32_t> codes;
    for (uint32_t code : UiKitNoteCodes(host, FR_MSG_CHILD_NOTIFY))
      if (code >= FR_NOTIFY_FIRST_PROGRAM) codes.push_back(code);
    return codes;
  }

  // Kept as members because the test comes back to the same frames in several separate context
  // blocks.
  FrId host = 0, wizard = 0;
};

TEST_F(ActCreateLoopbackTest, FromTheChoiceToTheNewAccount) {
  // Frame calls stay inside the context, while waiting on the server happens outside it. A failed
  // ASSERT in such a block leaves only the block, not the test.
  InContext([this] {
    UiKitNotes().clear();
    host = UiKitHostCreate(0, {1200, 900});
    wizard = FrCreate(host, 0, 1, ActCreateProc, 0, u"Create");
    FrSetRect(wizard, {0, 0}, {1200, 900});
    Report(FrGetChild(Row(9), 3));
    // Reported twice in this test: here it leads to the address page, and once that is complete it
    // leads on to the e-mail page.
    Report(Row(11));
    const FrId address = Row(0);
    ASSERT_NE(address, 0u);
    Enter(FrGetChild(address, ACT_CR_ADDR_FIRST), u"Ada");
    Enter(FrGetChild(address, ACT_CR_ADDR_LAST), u"Vale");
    // Only the second street line is entered. That is enough to go on, and the first must reach
    // the server empty.
    Enter(FrGetChild(address, ACT_CR_ADDR_LINE2), u"Flat 2");
    Enter(FrGetChild(address, ACT_CR_ADDR_CITY), u"Lyon");
    Enter(FrGetChild(address, ACT_CR_ADDR_POSTAL), u"69001");
    const FrId countries = FrGetChild(address, ACT_CR_ADDR_COUNTRY);
    for (uint32_t i = 0; i < CtlDropListGetCount(countries); ++i)
      if (!strcmp(ActCrAddressCountryCode(CtlDropListGetItemData(countries, int32_t(i))), "FR")) {
        // Selecting comes before reporting, so the form already sees the new country when the
        // report arrives.
        CtlSendMsg(countries, 81, i);
        Report(countries, i);
      }
    ASSERT_TRUE(FrIsEnabled(Row(11)));
    Report(Row(11));
    const FrId email = Row(5);
    ASSERT_NE(email, 0u);
    // The two entries differ only in case and must still count as equal, or the button checked
    // below stays disabled.
    Enter(FrGetChild(email, ACT_CR_EMAIL_EDIT), u"Ada.Vale@Example.com");
    Enter(FrGetChild(email, ACT_CR_EMAIL_AGAIN), u"ada.vale@example.com");
    Enter(FrGetChild(email, ACT_CR_PASSWORD_EDIT), kUiKitPassword);
    Enter(FrGetChild(email, ACT_CR_PASSWORD_AGAIN), kUiKitPassword);
    ASSERT_TRUE(FrIsEnabled(Row(8)));
    Report(Row(8));
    EXPECT_NE(Row(ACT_CREATE_CHILD_CONNECTING), 0u);
    EXPECT_FALSE(FrIsEnabled(Row(13)));
  });
  ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_ACCOUNT_CREATED));
  // The created event does not by itself mean the last page is up, so the test steps on until that
  // child exists. The answer leaves the context through the captured flag.
  ASSERT_TRUE(StepUntil([this] {
    bool done = false;
    InContext([&] { done = Row(ACT_CREATE_CHILD_DONE) != 0; });
    return done;
  }));
  const ActCreateLoopSeen create = Received(3);
  ASSERT_NE(create.row, nullptr);
  EXPECT_EQ(create.Text(2), u"ada.vale@example.com") << "the address lower-cased";
  uint8_t digest[ACCT_DIGEST_SIZE];
  // The address goes into the digest too, so the expected value is computed from the lower-cased
  // form that was sent.
  AcctPasswordDigest(kUiKitPassword, u"ada.vale@example.com", digest);
  EXPECT_EQ(memcmp(create.At(3), digest, sizeof digest), 0) << "the password's digest, never the password";

  // Waiting for the count first ensures that the lookup below finds a message and a usable row.
  ASSERT_TRUE(StepUntil([this] { return ServerLog().Count(40) == 1; })) << "the address record follows";
  const ActCreateLoopSeen details = Received(40);
  // Fields 2 to 7 in record order, where the postal code precedes the city although it was entered
  // after it.
  const std::u16string want[] = {u"Ada", u"Vale", u"", u"Flat 2", u"69001", u"Lyon"};
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(details.Text(2 + i), want[i]) << "field " << 2 + i;

  InContext([this] {
    EXPECT_EQ(Row(ACT_CREATE_CHILD_CONNECTING), 0u);
    Report(Row(ACT_CREATE_CHILD_DONE));
    // Notes were cleared before the wizard was created, so this single code is all it reported to
    // the host over the whole run.
    EXPECT_EQ(HostCodes(), std::vector<uint32_t>{ACT_CREATE_CLOSED});
    // The wizard frame still exists here; its closing shows as an opacity heading for zero.
    EXPECT_EQ(UiKitOpacityTarget(wizard), 0.0f);
  });
  EXPECT_TRUE(StepUntil([this] { return ServerLog().Count(13) == 1; })) << "logged out";
  InContext([this] { FrDestroy(host); });
}

}  // namespace
