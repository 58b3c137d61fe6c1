// The marked-up text control: plain runs drawn, link pieces as text buttons,
// inline images as image controls, clicks reported, the link list, the
// parent's filter, decoding again.
#include "Engine/Controls/CtlApi.h"
#include "support/TestAssert.h"
#include "support/controls/CtlKit.h"

#include <string>
#include <vector>

namespace {

// Runs the real control under a scripted parent. Text is given in encoded form and shows up after
// Arrive; Frame then lets layout and drawing happen. The parent's handler collects what the
// control reports, and the helpers read back the child controls it made.
class CtlTextMlTest : public CtlKit {
 protected:
  void SetUp() override {
    CtlKit::SetUp();
    // Encoded(n) refers to the n-th string here, so the order must match the ids used in the
    // tests.
    UseStrings({u"plain words here", u"<a=1>one</a> and <a=2>two</a>", u"<a=5>aaaa bbbb</a>",
                u"<img=0 size=(20,20)>text", u"<a=9><img=0 size=(10,10)></a>", u"<b>bold</b> <u>under</u>"});
    parent = Create(0, 0);
    FrSetRect(parent, {0, 0}, {1200, 900});
    Script(0, FR_MSG_CHILD_NOTIFY, [this](const FrMsgRec*, uintptr_t p1, uintptr_t) {
      const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
      // Replaces the decoded text in place before it is shown. The appended length includes the
      // terminator.
      if (rec->code == CTL_NOTIFY_MARKUP_BEFORE_SHOW && rewrite) {
        auto* s = reinterpret_cast<Array<wchar>*>(rec->p2);
        s->SetCount(0);
        s->Append(rewrite, uint32_t(std::char_traits<char16_t>::length(rewrite)) + 1);
      }
      // Values and texts are copied into strings at once, so the tests do not depend on how long
      // the control keeps its list.
      if (rec->code == CTL_NOTIFY_MARKUP_LINKS) {
        const auto* list = reinterpret_cast<const CtlTextMlLinksRec*>(rec->p2);
        for (uint32_t i = 0; i < list->count; ++i)
          links.push_back(std::to_string(list->links[i].value) + ":" + Narrow(list->links[i].text));
      }
      // Codes below the program range are left out, so notes holds only what the control reports
      // itself. A link list lands both here and in links.
      if (rec->code >= FR_NOTIFY_FIRST_PROGRAM) notes.push_back({rec->code, uint32_t(rec->p1)});
      return 0u;
    });
  }
  FrId TextMl(uint32_t style, uint32_t id, FrRect rect = {0, 0, 400, 100}) {
    return Spied(CtlTextMlProc, parent, style, reinterpret_cast<uintptr_t>(Encoded(id)), rect);
  }
  static std::string Narrow(const wchar* s) {
    std::string out;
    for (; *s; ++s) out += char(*s < 128 ? *s : '?');
    return out;
  }
  // The children of one child id: (app value, text or position).
  static std::vector<FrId> Children(FrId f, int32_t childId) {
    std::vector<FrId> out;
    for (FrId c = FrGetRelative(f, 1, 0); c; c = FrGetRelative(f, 5, c))
      if (FrGetChildId(c) == childId) out.push_back(c);
    return out;
  }
  static std::string ButtonText(FrId b) {
    wchar buf[64];
    CtlTextBtnGetText(b, buf, 64);
    return Narrow(buf);
  }
  static std::u16string Display(FrId f) {
    Array<wchar> s(16);
    CtlTextMlGetDisplayText(f, &s);
    return Str(s);
  }

  struct Note {
    uint32_t code, value;
    bool operator==(const Note&) const = default;
  };
  FrId parent = 0;
  std::vector<Note> notes;
  std::vector<std::string> links;
  // Has an effect only while the control asks for the filter, which CtlSendMsg78 with 1 turns on.
  // Null leaves the text as decoded.
  const wchar* rewrite = nullptr;
};

TEST_F(CtlTextMlTest, ATextWithoutTagsIsDrawnInTheTextLayerWithoutChildren) {
  const wchar* encoded = Encoded(0);
  FrId f = Spied(CtlTextMlProc, parent, 0, reinterpret_cast<uintptr_t>(encoded), {0, 0, 400, 100});
  Frame();
  EXPECT_TRUE(LayerModels(f, 6).empty()) << "nothing before the decoded text";
  EXPECT_EQ(FrGetPreferredSize(f, {0, 0}).x, 0);
  Arrive();
  Frame();
  EXPECT_EQ(LayerModels(f, 6).size(), 1u);
  const FrRect box = LayerBox(f, 6);
  EXPECT_EQ(box.x0, 0);
  EXPECT_EQ(box.y1, 100) << "from the top";
  EXPECT_EQ(FrGetRelative(f, 1, 0), 0u);
  const Vec2 size = FrGetPreferredSize(f, {0, 0});
  // Sixteen characters of 10 units. A room of {0, 0} does not limit the width.
  EXPECT_EQ(size.x, 160);
  EXPECT_EQ(size.y, 20);
  EXPECT_EQ(notes, (std::vector<Note>{{CTL_NOTIFY_MARKUP_ARRIVED, 0}}));
  Array<wchar> s(16);
  CtlTextMlGetSourceText(f, &s);
  // The source text is the encoded string as it was set; the display text is the decoded result.
  EXPECT_EQ(Str(s), std::u16string(encoded));
  EXPECT_EQ(Display(f), u"plain words here");
  EXPECT_XQ_ASSERT(CtlTextMlGetDisplayText(f, nullptr), "null");
  EXPECT_XQ_ASSERT(CtlTextMlSetText(f, nullptr), "null");
}

TEST_F(CtlTextMlTest, LinkPiecesBecomeButtonsThatReportTheirLink) {
  FrId two = TextMl(0, 1);
  // At 60 units wide, "aaaa bbbb" (90 units) has to break at its space, so one link becomes two
  // buttons.
  FrId broken = TextMl(0, 2, {0, 0, 60, 100});
  Arrive();
  Frame();
  const std::vector<FrId> buttons = Children(two, 2);
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(FrGetAppValue(buttons[0]), 1u);
  EXPECT_EQ(ButtonText(buttons[0]), "one");
  EXPECT_EQ(FrGetAppValue(buttons[1]), 2u);
  EXPECT_EQ(ButtonText(buttons[1]), "two");
  Vec2 pos, size;
  FrGetGeometry(buttons[1], &pos, &size, nullptr, nullptr);
  // "one" takes 30 units and " and " takes 50.
  EXPECT_EQ(pos.x, 80) << "after \"one and \"";
  EXPECT_EQ(size.x, 30);
  // Only " and " is drawn by the control itself.
  EXPECT_EQ(LayerBox(two, 6).x0, 30);
  EXPECT_LT(LayerBox(two, 6).x1, 90) << "not over \"two\" at 80";

  const std::vector<FrId> pieces = Children(broken, 2);
  ASSERT_EQ(pieces.size(), 2u) << "one button per line";
  EXPECT_EQ(FrGetAppValue(pieces[0]), 5u);
  EXPECT_EQ(FrGetAppValue(pieces[1]), 5u);
  wchar buf[32];
  CtlTextMlGetLinkText(broken, 5, buf, 32);
  // The link's text is its pieces joined together, so the space at the break is missing from it.
  EXPECT_EQ(std::u16string(buf), u"aaaabbbb");
  // The count includes the terminator: 6 leaves room for five characters.
  CtlTextMlGetLinkText(broken, 5, buf, 6);
  EXPECT_EQ(std::u16string(buf), u"aaaab") << "cut to the count";

  notes.clear();
  // The button passes no link value here; the control takes 5 from the piece's app value. A click
  // on either piece therefore reports the same link, and the hover below reports nothing.
  FrNotifyParent(pieces[1], CTL_NOTIFY_TEXTBTN_CLICKED, 0, 1);
  FrNotifyParent(buttons[0], CTL_NOTIFY_TEXTBTN_CLICKED, 0, 0);
  FrNotifyParent(buttons[0], CTL_NOTIFY_TEXTBTN_HOVER, 1, 0);
  EXPECT_EQ(notes, (std::vector<Note>{{CTL_NOTIFY_MARKUP_LINK_CLICKED, 5}, {CTL_NOTIFY_MARKUP_LINK_CLICKED, 1}}));
}

// With this style the parent gets the link values and texts and is left to present them. The
// control still leaves the link pieces out of its own drawing, so " and " starts at 30.
TEST_F(CtlTextMlTest, ALinkListInsteadOfButtons) {
  FrId f = TextMl(CTL_TEXTML_LINK_LIST, 1);
  Arrive();
  Frame();
  EXPECT_TRUE(Children(f, 2).empty());
  EXPECT_EQ(links, (std::vector<std::string>{"1:one", "2:two"}));
  EXPECT_EQ(notes, (std::vector<Note>{{CTL_NOTIFY_MARKUP_ARRIVED, 0}, {CTL_NOTIFY_MARKUP_LINKS, 0}}));
  EXPECT_EQ(LayerModels(f, 6).size(), 1u) << "only \" and \"";
  EXPECT_EQ(LayerBox(f, 6).x0, 30);
  // Every decoding lists them again.
  links.clear();
  FrSetFontSet(0, 1 | 2);
  EXPECT_EQ(links, (std::vector<std::string>{"1:one", "2:two"}));
}

TEST_F(CtlTextMlTest, TheParentsFilterChangesWhatIsShownAndMeasured) {
  FrId f = TextMl(0, 0);
  // Must come before Arrive, so that the first decoding already passes through the filter.
  CtlSendMsg78(f, 1);
  rewrite = u"<c=#FF0000>changed</c>";
  Arrive();
  EXPECT_EQ(Display(f), u"<c=#FF0000>changed</c>");
  // The tags take no room: "changed" has 7 characters of 10 units.
  EXPECT_EQ(FrGetPreferredSize(f, {0, 0}).x, 70);
  // 70 runs the filter again on a fresh decode.
  rewrite = u"again";
  CtlSendMsg70(f);
  EXPECT_EQ(Display(f), u"again");
  // Without the filter 70 does nothing.
  CtlSendMsg78(f, 0);
  rewrite = u"never";
  CtlSendMsg70(f);
  EXPECT_EQ(Display(f), u"again");
}

// Measures are kept for the rooms last asked (labels ask every frame); a new
// text or a filtered decode is measured afresh, never answered from them.
TEST_F(CtlTextMlTest, KeptMeasuresGiveWayToANewText) {
  FrId f = TextMl(0, 0);
  Arrive();
  for (int round = 0; round < 2; ++round) {
    // The second round repeats the same three rooms, so it can be answered from kept measures and
    // must give the same numbers.
    EXPECT_EQ(FrGetPreferredSize(f, {0, 0}).x, 160);
    EXPECT_EQ(FrGetPreferredSize(f, {300, 0}).x, 160);
    EXPECT_EQ(FrGetPreferredSize(f, {500, 0}).x, 160);
  }
  CtlTextMlSetText(f, Encoded(5));
  Arrive();
  FrId fresh = TextMl(0, 5);
  Arrive();
  // The expected width comes from a control that never held another text, so nothing old can be
  // behind it.
  const float width = FrGetPreferredSize(fresh, {0, 0}).x;
  EXPECT_NE(width, 160);
  EXPECT_EQ(FrGetPreferredSize(f, {0, 0}).x, width);
  EXPECT_EQ(FrGetPreferredSize(f, {300, 0}).x, width);
  CtlSendMsg78(f, 1);
  rewrite = u"again";
  CtlSendMsg70(f);
  EXPECT_EQ(FrGetPreferredSize(f, {0, 0}).x, 50);
  // Whichever room a new text is asked for first, no room is answered with
  // an older text's measure.
  CtlSendMsg78(f, 0);
  // By now measures of other texts have been taken for 0 and 300. The loop asks for 300 first and
  // again later, so an old value left for one room would show.
  CtlTextMlSetText(f, Encoded(0));
  Arrive();
  for (const float room : {300.0f, 0.0f, 300.0f, 500.0f}) EXPECT_EQ(FrGetPreferredSize(f, {room, 0}).x, 160) << room;
}

TEST_F(CtlTextMlTest, FontsChangedDecodesAgainWithTheBroadcastsValue) {
  FrId f = TextMl(0, 5);
  Arrive();
  notes.clear();
  FrSetFontSet(0, 1 | 2);  // broadcast 64 {0, 1}
  EXPECT_EQ(Display(f), u"<b>bold</b> <u>under</u>");
  // The arrival carries the broadcast's second value, 1; a first decoding reports 0.
  EXPECT_EQ(notes, (std::vector<Note>{{CTL_NOTIFY_MARKUP_ARRIVED, 1}}));
}

TEST_F(CtlTextMlTest, ImagesBecomeImageControlsAndImageLinksReportClicks) {
  FrId f = Spied(CtlTextMlProc, parent, 0, 0, {0, 0, 400, 100});
  const wchar* names[] = {u"ui\\picture.tga"};
  // The names belong to the text they are set with: img=0 in string 3 refers to names[0].
  CtlTextMlSetTextImages(f, Encoded(3), 1, names);
  FrId link = Spied(CtlTextMlProc, parent, 0, 0, {0, 0, 400, 100});
  CtlTextMlSetTextImages(link, Encoded(4), 1, names);
  Arrive();
  Frame();
  const std::vector<FrId> images = Children(f, 0);
  ASSERT_EQ(images.size(), 1u);
  Vec2 pos, size;
  FrGetGeometry(images[0], &pos, &size, nullptr, nullptr);
  EXPECT_EQ(pos.x, 0);
  // Positions count from the bottom, so an image 20 high at the top of a control 100 high sits at
  // 80.
  EXPECT_EQ(pos.y, 80);
  EXPECT_EQ(size.x, 20);
  EXPECT_EQ(LayerBox(f, 6).x0, 20) << "the text beside the image";
  // The image's 20 units plus four characters of 10.
  EXPECT_EQ(FrGetPreferredSize(f, {0, 0}).x, 60);

  const std::vector<FrId> linked = Children(link, 1);
  ASSERT_EQ(linked.size(), 1u);
  EXPECT_EQ(FrGetAppValue(linked[0]), 9u);
  notes.clear();
  // The press is sent straight to the linked image, and the control turns it into a click carrying
  // that image's app value.
  FrSendToTop(FrStackFromIdOrNull(linked[0]), FR_MSG_MOUSE_DOWN, 0, 0);
  EXPECT_EQ(notes, (std::vector<Note>{{CTL_NOTIFY_MARKUP_LINK_CLICKED, 9}}));

  // A new text without images drops them; a later layout makes no children.
  CtlTextMlSetText(f, Encoded(0));
  Frame();
  EXPECT_TRUE(Children(f, 0).empty());
  // Images without a text are refused, and so is a null name within the list.
  EXPECT_XQ_ASSERT(CtlTextMlSetTextImages(f, nullptr, 0, nullptr), "without a text");
  const wchar* bad[] = {nullptr};
  EXPECT_XQ_ASSERT(CtlTextMlSetTextImages(f, Encoded(0), 1, bad), "null image name");
}

}  // namespace
