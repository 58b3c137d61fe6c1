// The pet commander: the pet found by its owner, the three buttons' requests
// in the server's order, the window's stored lock and behaviour, the attack
// button's state and tip, the title and the commander events, the layout.
#include "Client/Character/ChCliApi.h"
#include "Game/View/GmViewApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "support/content/ContentGameUi.h"
#include "support/content/ContentUi.h"
#include "support/gameui/GmCommanderKit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

class GmPetCommanderTest : public GmCommanderKit {
 protected:
  static FrId Button(FrId w, uint32_t i) { return FrGetChild(w, GM_PCMD_CHILD_ATTACK + int32_t(i)); }
  // The window's answer to one of its buttons' queries.
  static int64_t Ask(FrId w, uint32_t code, uintptr_t p1 = 0) {
    GmPetQuery q;
    FrNotifyParent(Button(w, 0), code, p1, reinterpret_cast<uintptr_t>(&q));
    return q.value;
  }
};

TEST_F(GmPetCommanderTest, PetOfOwner) {
  Hero(kGmCmdKitHeroId, kGmCmdKitHero);
  Pet(kGmCmdKitPlayerPet, kGmCmdKitOwn, 2);
  Pet(kGmCmdKitHeroPet, kGmCmdKitHero, 1);
  struct Case {
    uint32_t owner;
    int found;
    uint32_t pet, mode;
  };
  for (const Case& c : {Case{kGmCmdKitOwn, 1, kGmCmdKitPlayerPet, 2}, Case{kGmCmdKitHero, 1, kGmCmdKitHeroPet, 1},
                        Case{kGmCmdKitHero2, 0, 0, 0}, Case{0, 0, 0, 0},
                        Case{kGmCmdKitPlayerPet, 0, 0, 0} /* a pet owns none */}) {
    ChCliPetInfo pet{};
    EXPECT_EQ(GmPetOfOwner(c.owner, &pet), c.found) << c.owner;
    EXPECT_EQ(pet.agentId, c.pet) << c.owner;
    EXPECT_EQ(pet.aiMode, c.mode) << c.owner;
  }
}

// The attack button on a target, again on the locked target, with no target,
// and the other two buttons, as the server reads the requests: lock, then
// behaviour. The attack button is enabled by the current target or by the
// target the pet record holds.
TEST_F(GmPetCommanderTest, ButtonsSendLockThenBehaviour) {
  Pet(kGmCmdKitPlayerPet, kGmCmdKitOwn, 2);
  Character(kGmCmdKitFoe, 3);
  const FrId w = OpenPet(30, kGmCmdKitOwn);
  Requests();
  struct Step {
    const char* what;
    uint32_t button, current, petTarget;
    Lines sent;
    int64_t locked;
  };
  const Step steps[] = {
      {"attack a target: lock it, behaviour 0", 0, kGmCmdKitFoe, 0, {"24(30, 60)", "23(30, 0)"}, kGmCmdKitFoe},
      {"again on the locked target: unlock, the behaviour kept", 0, kGmCmdKitFoe, kGmCmdKitFoe,
       {"24(30, 0)", "23(30, 2)"}, 0},
      {"no target while the pet holds one: unlock, the behaviour kept", 0, 0, kGmCmdKitFoe,
       {"24(30, 0)", "23(30, 2)"}, 0},
      {"lock again", 0, kGmCmdKitFoe, 0, {"24(30, 60)", "23(30, 0)"}, kGmCmdKitFoe},
      {"button 1 clears the lock", 1, kGmCmdKitFoe, 0, {"24(30, 0)", "23(30, 1)"}, 0},
      {"button 2", 2, 0, 0, {"24(30, 0)", "23(30, 2)"}, 0},
      {"nothing to attack: the button is disabled", 0, 0, 0, {}, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    Target(kGmCmdKitPlayerPet, s.petTarget);
    CurrentTarget(s.current);
    Press(Button(w, s.button));
    EXPECT_EQ(Requests(), s.sent);
    EXPECT_EQ(Ask(w, GM_PCMD_ASK_LOCKED), s.locked);
    EXPECT_EQ(Ask(w, GM_PCMD_ASK_BEHAVIOUR), 2) << "the stored behaviour waits for the server";
  }
  // Only the first mouse button acts; message 70 carries out a command too.
  for (uint32_t button : {FrButtonRight, FrButtonMiddle}) {
    Press(Button(w, 1), button);
    EXPECT_EQ(Requests(), Lines{}) << button;
  }
  FrSendMsg(Button(w, 1), GM_PCMD_MSG_COMMAND, 0, 0);
  EXPECT_EQ(Requests(), (Lines{"24(30, 0)", "23(30, 1)"}));
}

// The pet events reach the window only for its pet's agent; a behaviour
// report waits while a target is locked; the icons follow.
TEST_F(GmPetCommanderTest, PetEventsByThePetsAgent) {
  Hero(kGmCmdKitHeroId, kGmCmdKitHero);
  Pet(kGmCmdKitPlayerPet, kGmCmdKitOwn, 2);
  Pet(kGmCmdKitHeroPet, kGmCmdKitHero, 1);
  const FrId w = OpenPet(30, kGmCmdKitOwn);
  EXPECT_EQ(Shown(Button(w, 2)).substr(0, 1), "5") << "behaviour 2 lights cell 2i + 1";
  Mode(kGmCmdKitHeroPet, 0);
  GameEvtCharAgentValueRec byOwner{kGmCmdKitOwn, 0};
  GameEvtSend<GameEvtCharPetAiMode>(&byOwner);
  EXPECT_EQ(Ask(w, GM_PCMD_ASK_BEHAVIOUR), 2) << "another pet, or the owner's agent, changes nothing";
  Mode(kGmCmdKitPlayerPet, 1);
  EXPECT_EQ(Ask(w, GM_PCMD_ASK_BEHAVIOUR), 1);
  EXPECT_EQ(Shown(Button(w, 1)).substr(0, 1), "3");
  GameEvtCharAgentValueRec lockByOwner{kGmCmdKitOwn, kGmCmdKitFoe};
  GameEvtSend<GameEvtCharPetTarget>(&lockByOwner);
  Target(kGmCmdKitHeroPet, kGmCmdKitFoe);
  EXPECT_EQ(Ask(w, GM_PCMD_ASK_LOCKED), 0) << "a lock of another pet, or by the owner's agent";
  Target(kGmCmdKitPlayerPet, kGmCmdKitFoe);
  EXPECT_EQ(Ask(w, GM_PCMD_ASK_LOCKED), int64_t(kGmCmdKitFoe)) << "0x1000004C stores the lock";
  Mode(kGmCmdKitPlayerPet, 2);
  EXPECT_EQ(Ask(w, GM_PCMD_ASK_BEHAVIOUR), 1) << "ignored while a target is locked";
  EXPECT_EQ(Ask(w, GM_PCMD_ASK_BEHAVIOUR, 1), 0) << "a locked target lights the attack button";
  EXPECT_EQ(Shown(Button(w, 0)).substr(0, 1), "1");
  EXPECT_EQ(Shown(Button(w, 1)).substr(0, 1), "2");
  Target(kGmCmdKitPlayerPet, 0);
  Mode(kGmCmdKitPlayerPet, 2);
  EXPECT_EQ(Ask(w, GM_PCMD_ASK_BEHAVIOUR), 2);

  // Removal: the owner's agent does nothing, the pet's agent closes it.
  GameEvtSend<GameEvtCharPetRemoved>(kGmCmdKitOwn);
  ASSERT_TRUE(FrExists(w));
  Send(180, {{1, Num(kGmCmdKitPlayerPet)}});
  EXPECT_FALSE(FrExists(w));
}

// Title through 0x100001A4's number, its rewrite on a rename, the opening
// and closing broadcasts, the commander query and message 70's owner.
TEST_F(GmPetCommanderTest, TitleAndCommanderEvents) {
  Hero(kGmCmdKitHeroId, kGmCmdKitHero);
  Pet(kGmCmdKitHeroPet, kGmCmdKitHero, 1);
  events.Take();
  const FrId w = OpenPet(31, kGmCmdKitHero);
  const auto opened = events.Of<GameEvtGmPetCommanderOpened>();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]->Value(), kGmCmdKitHero) << "keyed by the owner";
  EXPECT_EQ(Title(w), "63271{1:0,10:8{7:\"Rex\"}}");

  // A listener numbers the owner.
  struct Numberer : UiCtlInstance {
    void OnAttach(uintptr_t) override { FrListen(frameId, GameEvtGmPetCommanderNumber::kNumber); }
    uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
      auto* rec = GameEvtRecordOf<GameEvtGmPetCommanderNumber>(p);
      if (message == GameEvtGmPetCommanderNumber::kNumber && rec->owner == kGmCmdKitHero) *rec->number = 2;
      return 0;
    }
  };
  const FrId numberer = view().Open(200, UiCtlInstanceProc<Numberer>);
  Send(181, {{1, Num(kGmCmdKitHeroPet)}, {2, "\"Fang\""}});
  EXPECT_EQ(Title(w), "63271{1:2,10:8{7:\"Fang\"}}");
  FrDestroy(numberer);
  GameEvtSend<GameEvtCharPetRenamed>(kGmCmdKitHero);
  EXPECT_EQ(Title(w), "63271{1:2,10:8{7:\"Fang\"}}") << "the owner's agent is no pet: the title stays";

  struct Query {
    uint32_t owner, open;
  };
  for (const Query q : {Query{kGmCmdKitHero, 1}, Query{kGmCmdKitHeroPet, 0}, Query{kGmCmdKitOwn, 0}}) {
    uint32_t open = 0;
    GameEvtGmCommanderQueryRec rec{q.owner, &open};
    GameEvtSend<GameEvtGmCommanderQuery>(&rec);
    EXPECT_EQ(open, q.open) << q.owner;
  }
  EXPECT_EQ(FrSendMsg(w, GM_PCMD_MSG_OWNER, 0, 0), kGmCmdKitHero);

  FrClose(w);
  const auto closed = events.Of<GameEvtGmPetCommanderClosed>();
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0]->Value(), kGmCmdKitHero);
}

// The attack button's enabled state and tip by the pet's target and the
// current target; button 1 and 2 keep their fixed tips.
TEST_F(GmPetCommanderTest, AttackButtonStateAndTip) {
  Pet(kGmCmdKitPlayerPet, kGmCmdKitOwn, 0);
  Character(kGmCmdKitOwn, 1, 1);
  Character(kGmCmdKitFoe, 2);
  Character(kGmCmdKitFriend, 1);
  Present(kGmCmdKitGadget);
  av->DeclareView(kGmCmdKitGadget);
  av->Edit(kGmCmdKitGadget)->agentKind = 512;
  const FrId w = OpenPet(30, kGmCmdKitOwn);
  const FrId attack = Button(w, 0);
  NamePlayer(1, u"Ona");
  NamePlayer(9, u"Gor");
  const std::string owner = Named(u"Ona"), foe = Named(u"Gor");
  struct Case {
    const char* what;
    uint32_t petTarget, current;
    bool enabled;
    std::string tip;
  };
  const Case cases[] = {
      {"nothing to attack", 0, 0, false, "56287{10:" + owner + "}"},
      {"an attackable current target", 0, kGmCmdKitFoe, true, "56285{10:" + owner + ",11:" + foe + "}"},
      {"a friendly current target", 0, kGmCmdKitFriend, false, "56287{10:" + owner + "}"},
      {"the pet holds a target", kGmCmdKitFoe, kGmCmdKitFriend, true, "56286{10:" + owner + ",11:" + foe + "}"},
      {"the pet holds a gadget: no name", kGmCmdKitGadget, 0, true, "56286{10:" + owner + ",11:704{}}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Target(kGmCmdKitPlayerPet, c.petTarget);
    CurrentTarget(c.current);
    EXPECT_EQ(FrIsEnabled(attack) != 0, c.enabled);
    EXPECT_EQ(Shown(attack), "1 " + c.tip) << "behaviour 0 lights the attack button";
  }
  EXPECT_EQ(Shown(Button(w, 1)), "2 58775{}");
  EXPECT_EQ(Shown(Button(w, 2)), "4 58776{}");
}

// An owner without a pet: behaviour -1, no active icon, text 704 in the
// title, the attack button disabled, no pet event matches, and an unlock
// sends the lock alone.
TEST_F(GmPetCommanderTest, OwnerWithoutAPet) {
  Character(kGmCmdKitFoe, 3);
  const FrId w = OpenPet(30, kGmCmdKitOwn);
  EXPECT_TRUE(log.Has("PetCommanderProc (owner 30): no pet; no behaviour shown"));
  EXPECT_EQ(Title(w), "63271{1:0,10:704{}}");
  EXPECT_EQ(Ask(w, GM_PCMD_ASK_BEHAVIOUR), GM_PCMD_BEHAVIOUR_NONE);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(Shown(Button(w, i)).substr(0, 1), std::to_string(2 * i)) << i;
  CurrentTarget(kGmCmdKitFoe);
  EXPECT_FALSE(FrIsEnabled(Button(w, 0)));
  GameEvtSend<GameEvtCharPetRemoved>(0);
  ASSERT_TRUE(FrExists(w));
  Requests();
  av->SetCurrentTarget(0);
  FrSendMsg(Button(w, 0), GM_PCMD_MSG_COMMAND, 0, 0);
  EXPECT_EQ(Requests(), (Lines{"24(30, 0)"}));
  EXPECT_TRUE(log.Has("PetCommanderProc (owner 30): no behaviour known; the lock alone was sent"));
}

// The doll square at the left, the buttons of side max(0, h - 20) after it,
// the status control below them, the strips above the window.
TEST_F(GmPetCommanderTest, Layout) {
  Pet(kGmCmdKitPlayerPet, kGmCmdKitOwn, 0);
  const FrId w = OpenPet(30, kGmCmdKitOwn, Vec2{240, 60});
  // Rectangle (3, 0)-(240, 60): the doll 60 square; then (63, 2)-(240, 58)
  // of height 56, buttons of 36 from x 63, top 58.
  EXPECT_EQ(Rect(FrGetChild(w, GM_PCMD_CHILD_DOLL)), "3,0 60x60");
  for (uint32_t i = 0; i < 3; ++i)
    EXPECT_EQ(Rect(Button(w, i)), std::to_string(63 + 36 * i) + ",22 36x36") << i;
  const std::string status = Rect(FrGetChild(w, GM_PCMD_CHILD_STATUS));
  EXPECT_EQ(status.substr(0, 4), "171,") << status;
  // The strips' preferred heights are their own (0 for the pass-on): 9 above
  // the top edge, the second 3 above the first.
  EXPECT_EQ(Rect(FrGetChild(w, GM_PCMD_CHILD_UPKEEP)).substr(0, 5), "0,69 ");
  EXPECT_EQ(Rect(FrGetChild(w, GM_PCMD_CHILD_EFFECTS)).substr(0, 5), "0,72 ");
  // A low window: (33, 2)-(240, 28), buttons of 26 - 20.
  FrSetRect(w, Vec2{10, 10}, Vec2{240, 30});
  Frame();
  EXPECT_EQ(Rect(Button(w, 0)), "33,22 6x6");
}

// Where the demo content's forms put each pet commander, on the screens
// players use: its doll, its three buttons and its bar inside the window,
// the bar with room to show the pet's health.
TEST_F(GmPetCommanderTest, TheDemoFormsGiveEachPetCommanderRoomForItsBar) {
  const std::string path = std::string(getenv("HOME")) + "/pet-forms.ini";
  const ContentBytes bytes = ContentUiFormFile();
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  std::u16string widePath(path.begin(), path.end());
  FrLoadFormFile(widePath.c_str());
  remove(path.c_str());
  Pet(kGmCmdKitPlayerPet, kGmCmdKitOwn, 0);
  for (const auto& [kind, name] : {std::pair<uint32_t, const char16_t*>{30, u"PetCommanderPlayer"},
                                   {31, u"PetCommanderHero0"}, {37, u"PetCommanderHero6"}}) {
    SCOPED_TRACE(std::string(name, name + std::char_traits<char16_t>::length(name)));
    const FrId w = view().Open(int32_t(GM_CHILD_WINDOW_FIRST + 30), PetCommanderProc, kGmCmdKitOwn, 0, name);
    // The window's frame and title bar, as the game view gives it (its row's dialog flags).
    const GmViewWindowDesc& row = GmViewWindowRow(kind);
    ASSERT_EQ(std::u16string(row.name), std::u16string(name));
    FrAddHandler(w, UiCtlDlgProc, row.dialogFlags);
    const FrPlacement byForm{FR_ANCHOR_FORM, 0, 0, 0, 0};
    FrSetPlacement(w, &byForm);
    FrApplyForm(view().frame(), u"GmView-Dialog");
    Frame();
    Vec2 size{};
    FrGetGeometry(w, nullptr, &size, nullptr, nullptr);
    ASSERT_GT(size.x, 0.0f);
    const FrRect margins = FrGetMargins(w);
    size.x -= margins.x0 + margins.x1;  // the children's room inside the frame and under the title bar
    size.y -= margins.y0 + margins.y1;
    for (const int32_t child : {int32_t(GM_PCMD_CHILD_DOLL), int32_t(GM_PCMD_CHILD_ATTACK),
                                int32_t(GM_PCMD_CHILD_ATTACK + 2), int32_t(GM_PCMD_CHILD_STATUS)}) {
      Vec2 pos{}, own{};
      FrGetGeometry(FrGetChild(w, child), &pos, &own, nullptr, nullptr);
      EXPECT_GE(pos.x, 0.0f) << "child " << child;
      EXPECT_LE(pos.x + own.x, size.x) << "child " << child << " at " << pos.x << " is " << own.x << " wide in "
                                       << size.x;
      EXPECT_LE(pos.y + own.y, size.y) << "child " << child << " reaches the title bar";
    }
    // The buttons' art is drawn at their 32 x 32 size: a smaller place lets it
    // spill over the doll, each other and the title bar.
    Vec2 button{};
    FrGetGeometry(FrGetChild(w, GM_PCMD_CHILD_ATTACK), nullptr, &button, nullptr, nullptr);
    EXPECT_GE(button.x, 32.0f);
    Vec2 bar{};
    FrGetGeometry(FrGetChild(w, GM_PCMD_CHILD_STATUS), nullptr, &bar, nullptr, nullptr);
    EXPECT_GE(bar.x, 32.0f);
    FrDestroy(w);
  }
}

// A frame's place from a form line ("x,y,width,height,anchors,..." on the
// 1024 x 768 design) on a screen of `w` x `h`: kept from the edges its
// anchors name, centred on an axis that names neither, stretched on one
// that names both.
struct GmPetPlace {
  float x0, y0, x1, y1;
};
GmPetPlace GmPetPlaceOn(const std::string& line, float w, float h) {
  float x = 0, y = 0, width = 0, height = 0;
  char anchors[8] = {};
  std::sscanf(line.c_str(), "%f,%f,%f,%f,%7[tlbr]", &x, &y, &width, &height, anchors);
  const std::string a = anchors;
  auto axis = [](float at, float size, bool low, bool high, float design, float screen, float* from, float* to) {
    const float grow = screen - design;
    *from = low && high ? at : low ? at : high ? at + grow : at + grow / 2;
    *to = low && high ? at + size + grow : *from + size;
  };
  GmPetPlace r{};
  axis(x, width, a.find('l') != std::string::npos, a.find('r') != std::string::npos, 1024, w, &r.x0, &r.x1);
  axis(y, height, a.find('t') != std::string::npos, a.find('b') != std::string::npos, 768, h, &r.y0, &r.y1);
  return r;
}

// The form line of `frame` in the form file's section `form`.
std::string GmPetFormLine(const std::string& text, const std::string& form, const std::string& frame) {
  const size_t section = text.find("[" + form + "]\r\n");
  if (section == std::string::npos) return "";
  const size_t end = text.find("\r\n[", section + 1);
  const size_t at = text.find("\r\n" + frame + "=", section);
  if (at == std::string::npos || at > end) return "";
  const size_t from = at + 2 + frame.size() + 1;
  return text.substr(from, text.find("\r\n", from) - from);
}

// The hint comes to the front when it shows: a pet commander where the
// demo content opens it must leave it room, and the HUD's damage monitor
// beside it, and no two commanders share a spot, on the screens players use.
TEST(GmPetCommanderPlaceTest, TheDemoFormsOpenPetCommandersClearOfTheHintsAndEachOther) {
  const std::string text = ContentGameUiFormText();
  std::vector<std::string> names = {"PetCommanderPlayer"};
  for (int hero = 0; hero < 7; ++hero) names.push_back("PetCommanderHero" + std::to_string(hero));
  for (const auto& [w, h] : {std::pair{1024.0f, 768.0f}, std::pair{1280.0f, 1024.0f}}) {
    SCOPED_TRACE(testing::Message() << w << " x " << h);
    std::vector<std::pair<std::string, GmPetPlace>> keep;
    for (const char* hud : {"Hint", "DamageMonitor"}) {
      const std::string line = GmPetFormLine(text, "GmView", hud);
      ASSERT_FALSE(line.empty()) << hud;
      keep.emplace_back(hud, GmPetPlaceOn(line, w, h));
    }
    for (const std::string& name : names) {
      const std::string line = GmPetFormLine(text, "GmView-Dialog", name);
      ASSERT_FALSE(line.empty()) << name;
      const GmPetPlace r = GmPetPlaceOn(line, w, h);
      EXPECT_TRUE(r.x0 >= 0 && r.y0 >= 0 && r.x1 <= w && r.y1 <= h) << name << " off the screen";
      for (const auto& [other, o] : keep)
        EXPECT_FALSE(r.x0 < o.x1 && o.x0 < r.x1 && r.y0 < o.y1 && o.y0 < r.y1) << name << " covers " << other;
      keep.emplace_back(name, r);
    }
  }
}

}  // namespace
