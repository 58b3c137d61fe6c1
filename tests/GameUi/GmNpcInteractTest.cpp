// The NPC dialogue window: its name line, the answers the server sends as
// buttons in the body or along the window's bottom, the links of the text as
// buttons, the once-only sending of a choice (decoded at the server half),
// web-link answers that wait for the question about the page, the answer
// button's icon, hover, press and margins, and the layouts.
#include "Client/Character/ChCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Game/Controls/GmCtlSkImageApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "support/gameui/GmDialogueKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Opens the NPC dialogue window through the kit, gives it answers and links, and checks the frames
// they become, the choices sent and the layout. Choices returns the values sent under one message
// number, 65 for an agent's dialogue and 89 for a gadget's, and empties the record, so a second
// call shows only what came after the first. Every answer carries its own value, which tells the
// buttons apart in what was sent. Body answers come oldest first in child order, window buttons
// newest first.
constexpr uint32_t kNpcMsgDialog = 65, kNpcMsgGadget = 89;

// The last skill-picture switch (message 81) a spied skill icon heard.
int s_npcTestPicture8 = -1;
// Hands each message on, so the icon still switches its picture while being watched.
uint32_t NpcTestSkillSpy(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == GM_SKIMG_PICTURE8) s_npcTestPicture8 = int(p1);
  return FrCallNextProc(msg, p1, p2);
}

class GmNpcInteractTest : public GmDialogueKit {
 protected:
  // Mira's dialogue: two plain answers, a skill answer and a window button.
  void Mira() {
    // The first three answers go to the body as indexes 0 to 2 with the values 5, 6 and 7; kind 12
    // becomes the window button with 9. The last argument of the skill answer is the skill's id.
    OpenNpc(1, kSpeaker, u"Welcome, traveller.");
    Answer(0, "Tell me more", 5);
    Answer(1, "Teach me", 6);
    Answer(27, "Show me the skill", 7, 3);
    Answer(12, "Farewell", 9);
  }
  // The button writes its state through the pointer in the second parameter: bit 1 means hovered,
  // bit 2 pressed.
  static uint32_t State(FrId button) {
    uint32_t state = 0;
    FrSendMsg(button, GM_NPC_BUTTON_MSG_STATE, 0, reinterpret_cast<uintptr_t>(&state));
    return state;
  }
  // The icon's list is in the upper 16 bits and its cell in the lower, so list 1, cell 0 reads as
  // 0x10000.
  static uint32_t Cell(FrId button) {
    uint32_t cell = 0;
    FrSendMsg(button, GM_NPC_BUTTON_MSG_CELL, 0, reinterpret_cast<uintptr_t>(&cell));
    return cell;
  }
  // The links of the dialogue text, as the marked-up text reports them.
  void Links(const std::vector<std::pair<int32_t, std::u16string>>& links) {
    // The entries point into the caller's strings and the list dies with this call, so the body
    // has to take what it needs during the notification.
    std::vector<CtlTextMlLink> list;
    for (const auto& [value, text] : links) list.push_back({value, const_cast<wchar*>(text.c_str())});
    const CtlTextMlLinksRec rec{list.empty() ? nullptr : list.data(), uint32_t(list.size())};
    // Sent in the name of the text frame, so the body hears it as its own child's report; an empty
    // list goes as null with count 0.
    FrNotifyParent(FrGetChild(Body(), GM_NPC_BODY_TEXT), CTL_NOTIFY_MARKUP_LINKS, 0, reinterpret_cast<uintptr_t>(&rec));
    Frame();
  }
  // The root's answer about a web page: declined or opened.
  void UrlQuestionEnds(uint32_t event) {
    static const char kUrl[] = "https://example.test/";
    // The length includes the terminating zero.
    GameEvtUiTextMsgRec rec = {uint32_t(sizeof kUrl), kUrl};
    if (event == GameEvtUiUrlOpened::kNumber)
      GameEvtSend<GameEvtUiUrlOpened>(&rec);
    else
      GameEvtSend<GameEvtUiUrlDeclined>(&rec);
    Frame();
  }
  // A window button's click (the bare window's resize corner lies over the rightmost one).
  void WindowButton(size_t index) {
    CtlSendMsg70(Kids(npc, GM_NPC_CHILD_WINBTN)[index]);
    Frame();
  }
  // Goes through the pointer, so the button must be laid out with nothing over its centre.
  void Click(FrId button) {
    input().Click(FrButtonLeft, Centre(button));
    Frame();
  }
};

TEST_F(GmNpcInteractTest, NameLineOnlyForASpeakerWithAView) {
  NameSpeaker();
  const struct {
    const char* what;
    uint32_t speakerKind, speaker;
    bool name;
  } cases[] = {{"a viewed character", 1, kSpeaker, true},
               {"no view yet", 1, 12, false},
               {"no speaker", 1, 0, false},
               // The gadget client asserts on an agent that is no gadget: no name instead.
               {"a gadget's text naming a character", 0, kSpeaker, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OpenNpc(c.speakerKind, c.speaker, u"Hello.");
    ASSERT_TRUE(npc);
    const FrId name = FrGetChild(npc, GM_NPC_CHILD_NAME);
    EXPECT_EQ(name != 0, c.name);
    if (name) {
      // Asks the label for its encoded source, not the text it shows.
      Array<wchar> source;
      FrSendMsg(name, 70, 0, reinterpret_cast<uintptr_t>(&source));
      // An empty array may have no data to build a string from, hence the literal.
      EXPECT_EQ(std::u16string(source.Count() ? source.Data() : u""), Encoded(u"Mira"));
    }
    EXPECT_TRUE(Body()) << "the body is the view's content";
    FrDestroy(npc);
  }
}

TEST_F(GmNpcInteractTest, AnswersBecomeBodyButtonsAndKind12WindowButtonsNewestRightmost) {
  Mira();
  EXPECT_EQ(Kids(Body(), GM_NPC_BODY_ANSWER).size(), 3u);
  ASSERT_EQ(Kids(npc, GM_NPC_CHILD_WINBTN).size(), 1u);
  Answer(12, "Later", 10);
  const std::vector<FrId> buttons = Kids(npc, GM_NPC_CHILD_WINBTN);
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(FrGetAppValue(buttons[0]), 10u) << "the newest first in child order";
  EXPECT_GT(Pos(buttons[0]).x, Pos(buttons[1]).x) << "and rightmost";
  EXPECT_EQ(Kids(Body(), GM_NPC_BODY_ANSWER).size(), 3u) << "kind 12 never enters the body";
}

TEST_F(GmNpcInteractTest, OnlyTheFirstChoiceIsSent) {
  Mira();
  const std::vector<FrId> answers = Kids(Body(), GM_NPC_BODY_ANSWER);
  // The second answer goes first, so the 6 below cannot come from mere button order.
  Click(answers[1]);
  Click(answers[0]);
  WindowButton(0);
  EXPECT_EQ(Choices(kNpcMsgDialog), std::vector<uint32_t>{6});
}

TEST_F(GmNpcInteractTest, AWindowButtonSendsThroughTheBody) {
  Mira();
  // The same limit from the other side: a window button uses up the body's one send, and the
  // body's answer afterwards adds nothing.
  WindowButton(0);
  Click(Kids(Body(), GM_NPC_BODY_ANSWER)[0]);
  EXPECT_EQ(Choices(kNpcMsgDialog), std::vector<uint32_t>{9});
}

TEST_F(GmNpcInteractTest, TheSpeakerKindChoosesTheMessageAndADeadOrAbsentPlayerSendsNothing) {
  const struct {
    const char* what;
    uint32_t speakerKind;
    int character;  // -1 none, else its state flags
    std::vector<uint32_t> dialog, gadget;
  } cases[] = {
      {"agent", 1, 0, {5}, {}},
      {"gadget", 0, 0, {}, {5}},
      {"no character", 1, -1, {}, {}},
      {"cannot act", 0, int(CH_CLI_STATE_CANNOT_ACT), {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Negative stands for no character because 0 is a usable set of state flags.
    if (c.character < 0)
      NoCharacter();
    else
      OwnCharacter(uint32_t(c.character));
    OpenNpc(c.speakerKind, kSpeaker, u"Choose.");
    Answer(0, "Yes", 5);
    Click(Kids(Body(), GM_NPC_BODY_ANSWER)[0]);
    const std::vector<uint32_t> dialog = Choices(kNpcMsgDialog);
    EXPECT_EQ(dialog, c.dialog);
    Click(Kids(Body(), GM_NPC_BODY_ANSWER)[0]);  // the body has used its one send either way
    EXPECT_TRUE(Choices(kNpcMsgDialog).empty());
    FrDestroy(npc);
  }
  // The gadget's message on its own (each SentOf drops the other ids).
  OwnCharacter(0);
  OpenNpc(0, kSpeaker, u"Choose.");
  Answer(0, "Yes", 5);
  Click(Kids(Body(), GM_NPC_BODY_ANSWER)[0]);
  EXPECT_EQ(Choices(kNpcMsgGadget), std::vector<uint32_t>{5});
}

TEST_F(GmNpcInteractTest, LinksBecomeButtonsBeforeTheAnswersAndASecondReportReplacesThem) {
  Mira();
  Links({{127, u"Trade"}, {128, u"Leave"}, {130, u"Quest"}, {4, u"More"}});
  // The links arrive after the answers and are still placed before them.
  EXPECT_EQ(ButtonOrder(), "LLLLAAA");
  const std::vector<FrId> links = Kids(Body(), GM_NPC_BODY_LINK);
  // The kinds that link values 127, 128, 130 and 4 turn into, in the order reported above.
  const uint32_t kinds[] = {26, 15, 21, 11};
  for (size_t i = 0; i < links.size(); ++i) {
    SCOPED_TRACE(i);
    const GmNpcIcon icon = GmNpcIconOfKind(kinds[i]);
    EXPECT_EQ(Cell(links[i]), icon.list << 16 | icon.cell);
  }
  // One link takes the place of the four, while the three answers stay.
  Links({{4, u"Other"}});
  EXPECT_EQ(ButtonOrder(), "LAAA");
  // The body lays them out top down in child order.
  const std::vector<FrId> all = {Kids(Body(), GM_NPC_BODY_LINK)[0], Kids(Body(), GM_NPC_BODY_ANSWER)[0]};
  // y grows upwards, so the earlier child has the larger y.
  EXPECT_GT(Pos(all[0]).y, Pos(all[1]).y);
}

TEST_F(GmNpcInteractTest, ALinkOfValue128ClosesWithoutSending) {
  Mira();
  Links({{128, u"Leave"}});
  Click(Kids(Body(), GM_NPC_BODY_LINK)[0]);
  // Looked up afresh by child id, since the frame that npc named is gone.
  EXPECT_FALSE(FrGetChild(view().frame(), kNpcChild)) << "closed";
  EXPECT_TRUE(Choices(kNpcMsgDialog).empty());
}

TEST_F(GmNpcInteractTest, AWebLinkAnswerSendsOnlyWhenTheQuestionEnds) {
  for (const uint32_t event : {GameEvtUiUrlDeclined::kNumber, GameEvtUiUrlOpened::kNumber}) {
    SCOPED_TRACE(event);
    OpenNpc(1, kSpeaker, u"Visit our page.");
    Answer(28, "The page", 44, 3);
    Answer(0, "No", 45);
    Click(Kids(Body(), GM_NPC_BODY_ANSWER)[0]);
    EXPECT_TRUE(Choices(kNpcMsgDialog).empty()) << "waits for the player's answer about the page";
    // Either outcome sends the same 44: declining the page does not take back the answer.
    UrlQuestionEnds(event);
    EXPECT_EQ(Choices(kNpcMsgDialog), std::vector<uint32_t>{44});
    // A repeated outcome must find nothing left to send.
    UrlQuestionEnds(event);
    Click(Kids(Body(), GM_NPC_BODY_ANSWER)[1]);
    EXPECT_TRUE(Choices(kNpcMsgDialog).empty()) << "sent once";
    FrDestroy(npc);
  }
}

TEST_F(GmNpcInteractTest, IconsByKindAndTheHoveredCell) {
  // Every cell here is even, which leaves the next one free for the hovered image. Kinds 12, 27
  // and 29 get list 2, cell 0, and 400 shows that a kind outside the known ones gets the same.
  const struct {
    uint32_t kind, list, cell;
  } cases[] = {{0, 0, 20}, {3, 0, 2}, {10, 0, 24}, {11, 1, 0}, {13, 1, 10}, {24, 1, 10}, {16, 0, 0},
               {19, 1, 20}, {23, 0, 4}, {26, 1, 14}, {28, 1, 16}, {12, 2, 0}, {27, 2, 0}, {29, 2, 0}, {400, 2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const GmNpcIcon icon = GmNpcIconOfKind(c.kind);
    EXPECT_EQ(icon.list, c.list);
    EXPECT_EQ(icon.cell, c.cell);
  }
  OpenNpc(1, kSpeaker, u"Look.");
  Answer(3, "Hover me", 1);
  const FrId button = Kids(Body(), GM_NPC_BODY_ANSWER)[0];
  const FrId icon = FrGetChild(button, GM_NPC_BUTTON_ICON);
  ASSERT_TRUE(icon);
  EXPECT_EQ(CtlGetMsg(icon, 71, 0, 99), 2u);
  input().Move(Centre(button));
  Frame();
  EXPECT_EQ(State(button) & 1, 1u);
  EXPECT_EQ(CtlGetMsg(icon, 71, 0, 99), 3u) << "the hovered image is the next cell";
  input().Move({5, 5});
  Frame();
  EXPECT_EQ(State(button) & 1, 0u);
  EXPECT_EQ(CtlGetMsg(icon, 71, 0, 99), 2u);
}

TEST_F(GmNpcInteractTest, SkillAnswerShowsTheSkillIconWithItsTipAndAnIdBeyondTheTableShowsNone) {
  OpenNpc(1, kSpeaker, u"Learn.");
  Answer(27, "A skill", 7, 3);
  const FrId button = Kids(Body(), GM_NPC_BODY_ANSWER)[0];
  const FrId skill = FrGetChild(button, GM_NPC_BUTTON_SKILL);
  ASSERT_TRUE(skill);
  EXPECT_FALSE(FrGetChild(button, GM_NPC_BUTTON_ICON));
  EXPECT_EQ(Size(skill).x, 32.0f);
  // The tip belongs to the whole button, not to the picture in it.
  EXPECT_TRUE(FrHasTooltip(button));
  FrAddHandler(skill, NpcTestSkillSpy, 0);
  s_npcTestPicture8 = -1;
  input().Move(Centre(button));
  Frame();
  EXPECT_EQ(s_npcTestPicture8, 1);
  input().Move({5, 5});
  Frame();
  EXPECT_EQ(s_npcTestPicture8, 0);
  // The mend: an id the skill icon would assert on shows no icon.
  const size_t logged = log.Count("beyond the skill table");
  // The answer must still get its button, found at index 1 below; only the picture and the tip are
  // left out.
  Answer(27, "No such skill", 8, 3422);
  const FrId bad = Kids(Body(), GM_NPC_BODY_ANSWER)[1];
  EXPECT_FALSE(FrGetChild(bad, GM_NPC_BUTTON_SKILL));
  EXPECT_FALSE(FrHasTooltip(bad));
  // Compared with the count taken before, so exactly one message is asked for.
  EXPECT_EQ(log.Count("beyond the skill table"), logged + 1);
}

TEST_F(GmNpcInteractTest, ButtonPressMarginsReleaseOutsideAndActivation) {
  OpenNpc(1, kSpeaker, u"Press.");
  Answer(0, "First", 1);
  Answer(0, "Second", 2);
  const FrId button = Kids(Body(), GM_NPC_BODY_ANSWER)[0];
  const FrRect plain = FrGetMargins(button);
  EXPECT_EQ(std::vector<float>({plain.x0, plain.y0, plain.x1, plain.y1}), std::vector<float>({4, 4, 4, 4}));
  input().Press(FrButtonLeft, Centre(button));
  Frame();
  EXPECT_EQ(State(button) & 2, 2u);
  const FrRect pressed = FrGetMargins(button);
  // Left and bottom trade a unit with right and top: x 4 + 4 becomes 5 + 3 and y 4 + 4 becomes 3 +
  // 5. The contents shift by one while the margins' sum, and so the room inside, stays the same.
  EXPECT_EQ(std::vector<float>({pressed.x0, pressed.y0, pressed.x1, pressed.y1}), std::vector<float>({5, 3, 3, 5}));
  input().Release(FrButtonLeft, {5, 5});
  Frame();
  EXPECT_EQ(State(button) & 2, 0u);
  EXPECT_TRUE(Choices(kNpcMsgDialog).empty()) << "a release outside does not choose";
  // Message 15 with code 1 chooses and answers 1; other codes pass.
  const FrId second = Kids(Body(), GM_NPC_BODY_ANSWER)[1];
  // The second field is the code: 2 has to pass unanswered, 1 has to choose.
  const CtlBtnActivateRec other{0, 2}, activate{0, 1};
  uint32_t answered = 0;
  // Sent to the handlers directly, because the reply comes back through the pointer in the second
  // parameter.
  FrSendToTop(&FrGetRecord(second)->handlers, 15, reinterpret_cast<uintptr_t>(&other),
              reinterpret_cast<uintptr_t>(&answered));
  EXPECT_EQ(answered, 0u);
  FrSendToTop(&FrGetRecord(second)->handlers, 15, reinterpret_cast<uintptr_t>(&activate),
              reinterpret_cast<uintptr_t>(&answered));
  EXPECT_EQ(answered, 1u);
  // Also shows that the release outside did not use up the one send.
  EXPECT_EQ(Choices(kNpcMsgDialog), std::vector<uint32_t>{2});
}

TEST_F(GmNpcInteractTest, Layouts) {
  Mira();
  // Wraps to more than one line, so the spacing below is measured between buttons of unequal
  // height.
  Answer(0, "One more answer with a text long enough to wrap over the column", 11);
  // Body: the text on top, the buttons in a centred column at most 250 wide, 4 apart.
  const Vec2 body = Size(Body());
  const FrId text = FrGetChild(Body(), GM_NPC_BODY_TEXT);
  // With y upwards, position plus height is a frame's top edge: the text touches the body's top.
  EXPECT_FLOAT_EQ(Pos(text).y + Size(text).y, body.y);
  const std::vector<FrId> answers = Kids(Body(), GM_NPC_BODY_ANSWER);
  const float column = std::min(body.x, 250.0f);
  for (size_t i = 0; i < answers.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(Size(answers[i]).x, column);
    EXPECT_FLOAT_EQ(Pos(answers[i]).x, (body.x - column) / 2);
    // The lower edge of the button above minus the upper edge of this one.
    if (i) EXPECT_FLOAT_EQ(Pos(answers[i - 1]).y - (Pos(answers[i]).y + Size(answers[i]).y), 4);
  }
  // One line height stays free between the text and the first button.
  EXPECT_FLOAT_EQ(Pos(answers[0]).y + Size(answers[0]).y,
                  Pos(text).y - FrGetLineHeight(Body()));
  // Window: its buttons from the right edge, each at least 100 wide; the view above them.
  const FrId button = Kids(npc, GM_NPC_CHILD_WINBTN)[0];
  const Vec2 window = Size(npc);
  EXPECT_GE(Size(button).x, 100.0f);
  EXPECT_FLOAT_EQ(Pos(button).x + Size(button).x, window.x);
  EXPECT_FLOAT_EQ(Pos(button).y, 0);
  EXPECT_FLOAT_EQ(Pos(FrGetChild(npc, GM_NPC_CHILD_VIEW)).y, Size(button).y);
  // Preferred size: at least 272 wide; the view counts at most 350 high.
  for (int i = 0; i < 30; ++i) Answer(0, "Filler answer", 100 + uint32_t(i));
  const Vec2 pref = FrGetPreferredSize(npc, {0, 0});
  EXPECT_GE(pref.x, 272.0f);
  const FrId name = FrGetChild(npc, GM_NPC_CHILD_NAME);
  // Everything in the preferred height that is not the view: the button row, the name line and one
  // line height. What remains is the view's share, with 0.01 allowed for rounding.
  const float fixed = Size(button).y + FrGetPreferredSize(name, {pref.x, 0}).y + FrGetLineHeight(npc);
  EXPECT_LE(pref.y - fixed, 350.0f + 0.01f);
  EXPECT_GT(FrGetPreferredSize(Body(), {pref.x, 0}).y, 350.0f) << "the body itself is taller";
}

}  // namespace
