#pragma once
// The character-select screen's fixture: the UI kit with the preferences'
// defaults loaded, the connection layer holding every request queued (their
// kinds read back in order), an account built in memory (characters with
// encoded summaries, masks, upgrades, the current character), and a parent
// that records what the screen notifies with what its records said.
//
//   class MyTest : public UiChSelectKit {};
//   TEST_F(MyTest, X) {
//     Add({u"Ada"});
//     Account({{}, 0, 4, u"Ada"});
//     Open();
//     EXPECT_EQ(Cards(), (std::vector<std::u16string>{u"Ada", u""}));
//   }
#include "Net/Connection/GcAccountInternal.h"
#include "support/ui/UiKit.h"

#include <string>
#include <vector>

// A notification the parent heard, with what its record said.
struct UiChSelectHeard {
  uint32_t code;
  std::u16string text;  // a name ("<null>" for none), "old>new", or a card's name ("" for an empty slot)
  uint32_t value = 0;   // a slot, the play record's status, or for a card whether the model matches the entry
  bool operator==(const UiChSelectHeard&) const = default;
};

// A character of the account's list.
struct UiChSelectChar {
  const char16_t* name;
  uint32_t pvp = 0, campaign = 1, profession = 1;
  bool decodes = true;
  uint32_t status = 0, refusal = 0;
};

// Its code is in fixture/UiChSelectKit.cpp (XqUiFixture).
class UiChSelectKit : public UiKit {
 protected:
  static constexpr uint32_t kFirstCommand = 7000;
  struct AccountSpec {
    std::vector<GcUpgradeEntry> upgrades;
    uint32_t type = 0;
    int32_t territory = 4;
    const char16_t* current = u"";
    uint64_t content = 1;
    uint32_t renamesUsed = 0;
  };

  void SetUp() override;
  void TearDown() override;

  static void Masks(uint32_t a, uint32_t b);
  static void Account(const AccountSpec& a);
  static void Add(const UiChSelectChar& c);
  // The saved custom order's bytes.
  static void Saved(const std::string& bytes);
  static std::string SavedNow();

  FrId Open();
  FrId Child(int32_t id) const { return FrGetChild(screen, id); }
  void Note(int32_t child, uint32_t code, uintptr_t p1 = 0) { FrNotifyParent(Child(child), code, p1, 0); }
  // The selector's cards by name ("" for an empty slot), and as the parent heard them.
  std::vector<std::u16string> Cards() const;
  std::vector<std::u16string> CardsHeard() const;
  std::vector<uint32_t> Codes() const;
  // The kinds of the requests queued since the test began.
  static std::vector<uint32_t> Queued();
  // A delete (33) or select (35) answer.
  void Answer(uint32_t event, uint32_t result, const char16_t* name);
  // The selected character's deletion confirmed in its dialog.
  void StartDelete(const char16_t* name);
  void SelectName(const char16_t* name);

  static std::vector<UiChSelectHeard>& Heard();
  static const struct UiChSelectPlayRec& LastPlay();

  FrId screen = 0;

 private:
  uint32_t savedReset_ = 0;
};
