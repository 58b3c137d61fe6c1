// The chat input line: what a typed text becomes on each tab and what
// reaches the server, the commands handled here, the live check and keys.
#include "Client/Event/GameEventApi.h"
#include "support/gameui/GmChatKit.h"

#include <gtest/gtest.h>

namespace {

std::string Quoted(const std::u16string& s) {
  std::string out = "\"";
  for (char16_t c : s) out += char(c);
  return out + "\"";
}

class GmChatInputTest : public GmChatKit {
 protected:
  // Types `text` on `tab` (with the whisper name) and presses Enter.
  void SendOn(uint32_t tab, const std::u16string& text, const std::u16string& name = u"") {
    GmChatSetMode(chat(), GM_CHAT_MODE_TYPING, tab);
    Type(Name(), name);
    Type(Message(), text);
    Key(Message(), 20);
  }
  void ExpectLine(const std::u16string& line, uint32_t target = 0) {
    Expect(106, {{1, std::to_string(target)}, {2, Quoted(line)}});
  }
};

TEST_F(GmChatInputTest, ALineGetsItsTabsPrefixUnlessItStartsWithOne) {
  Open();
  struct Case {
    uint32_t tab;
    std::u16string name, text, line;
  };
  const Case cases[] = {
      {0, u"", u"hello", u"!hello"},      {1, u"", u"hello", u"%hello"},      {2, u"", u"hello", u"@hello"},
      {3, u"", u"hello", u"#hello"},      {4, u"", u"hello", u"$hello"},      {5, u"Ann", u"hi", u"\"Ann,hi"},
      {3, u"", u"!shout", u"!shout"},     {5, u"Ann", u"@guild", u"@guild"},  {0, u"", u"/age", u"/age"},
      {1, u"", u"\"Bo,psst", u"\"Bo,psst"}, {4, u"", u"#x", u"#x"},         {2, u"", u"$y", u"$y"},
      {0, u"", u"%z", u"%z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Quoted(c.text));
    SendOn(c.tab, c.text, c.name);
    ExpectLine(c.line);
    EXPECT_EQ(Text(Message()), u"") << "the edit is emptied after sending";
  }
}

TEST_F(GmChatInputTest, BlankLinesSendNothingButEmptyTheEdit) {
  Open();
  for (const std::u16string text : {u"!   ", u"/", u"   ", u"\" \t"}) {
    SendOn(0, text);
    EXPECT_TRUE(SentOf(106).empty()) << Quoted(text);
    EXPECT_EQ(Text(Message()), u"");
  }
}

}  // namespace
