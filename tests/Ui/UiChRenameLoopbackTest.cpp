// The rename dialogs against the loopback authentication server: the request
// carries the current and the new name, the server's answer reaches the
// dialog and the parent hears of the rename.
#include "Engine/Controls/CtlApi.h"
#include "Net/Connection/GcAccountInternal.h"
#include "Net/Connection/GcApi.h"
#include "Ui/UiChDialogApi.h"
#include "support/loopback/LoopbackAuthServer.h"
#include "support/loopback/LoopbackScript.h"
#include "support/ui/UiLoopbackKit.h"

#include <string>
#include <vector>

namespace {

class UiChRenameLoopbackTest : public UiLoopbackKit {
 protected:
  // Field `field` of the first message `id` the server received, as text.
  std::u16string ReceivedText(uint32_t id, uint32_t field) {
    for (const LoopbackMessage& m : ServerLog().Messages()) {
      if (m.id != id) continue;
      const uint8_t* p = m.record.data() + LoopbackFieldOffset(*LoopbackAuthProtocol().Row(id, false), field);
      std::u16string s;
      for (; p[0] | p[1]; p += 2) s.push_back(char16_t(p[0] | p[1] << 8));
      return s;
    }
    return u"<none>";
  }
  // The name entry's edit given a name, reported as the edit reports a change.
  static void Enter(FrId edit, const wchar* text) {
    CtlEditSetText(edit, text);
    FrNotifyParent(edit, 6, 0, 0);
  }
  std::vector<uint32_t> HostCodes() const {
    std::vector<uint32_t> codes;
    for (uint32_t code : UiKitNoteCodes(host, FR_MSG_CHILD_NOTIFY))
      if (code >= FR_NOTIFY_FIRST_PROGRAM) codes.push_back(code);
    return codes;
  }
  FrId host = 0, dialog = 0;
};

TEST_F(UiChRenameLoopbackTest, BothDialogsRenameThroughTheServer) {
  const struct {
    bool paid;
    uint32_t request;
    const wchar* from;
    const wchar* to;
  } cases[] = {{false, 42, u"Tamsin Vale", u"Ada Lovelace"}, {true, 55, u"Oren Ash", u"Bea Harrow"}};
  SignIn();
  ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_LOGIN));
  // The account bought renames (the kit's account has used one).
  InContext([] {
    const uint8_t none[8] = {};
    const GcUpgradeEntry renames = {uint16_t(UI_CH_RENAME_UPGRADE), 3};
    GcAccountSetMasks(none, none, sizeof renames, reinterpret_cast<const uint8_t*>(&renames));
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    InContext([&] {
      UiKitNotes().clear();
      host = UiKitHostCreate(0, {1200, 900});
      const wchar* name = c.from;
      dialog = FrCreate(host, 48, c.paid ? 19 : 20, c.paid ? UiChPaidRenameProc : UiChRenameProc,
                        reinterpret_cast<uintptr_t>(&name), u"Rename");
      FrSetRect(dialog, {0, 0}, {450, 500});
      Enter(FrGetChild(FrGetChild(dialog, c.paid ? 5 : 4), 1), c.to);
      if (c.paid) Enter(FrGetChild(dialog, 4), c.from);
      ASSERT_TRUE(FrIsEnabled(FrGetChild(dialog, 1)));
      FrNotifyParent(FrGetChild(dialog, 1), 6, 0, 0);
      if (c.paid) FrNotifyParent(FrGetChild(dialog, 13), 11, 0, 0);
      EXPECT_NE(FrGetChild(dialog, 2), 0u) << "the wait dialog";
    });
    ASSERT_TRUE(StepUntil([this] {
      std::vector<uint32_t> codes;
      InContext([&] { codes = HostCodes(); });
      return !codes.empty();
    }));
    EXPECT_EQ(ReceivedText(c.request, 2), c.from);
    EXPECT_EQ(ReceivedText(c.request, 3), c.to);
    InContext([&] {
      EXPECT_EQ(HostCodes(), std::vector<uint32_t>{UI_CH_NOTIFY_CONFIRMED});
      EXPECT_FALSE(FrExists(dialog));
      GcCharacterEntry entry = {};
      EXPECT_TRUE(GcGetCharacterRecord(c.to, &entry)) << "the list has the new name";
      if (c.paid) EXPECT_EQ(UiChPaidRenamesLeft(), 1u);
      FrDestroy(host);
    });
  }
}

}  // namespace
