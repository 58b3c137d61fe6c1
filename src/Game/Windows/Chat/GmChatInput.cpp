// The chat window's input line: composing a line, the live check of the
// typed text, the commands handled here and the keys of the two edits.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/TokenApi.h"
#include "Base/rtl/UrlApi.h"
#include "Client/Chat/CommCliApi.h"
#include "Client/Chat/CtChatEditApi.h"
#include "Client/Chat/CtChatLogApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvApi.h"
#include "Game/Windows/Chat/GmChatInternal.h"
#include "Net/Check/GmChatTextApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiGameWindowApi.h"

#include <vector>

namespace {

// Turns the contents of the message and name edits into a chat line and decides what each key does
// with them. GmChatCheckText keeps w->checkFlags up to date, and while a flag is set neither Enter
// nor GmChatSendLine lets the line go. A line that passes is composed, added to the history,
// offered first to the test commands and then to the local ones, and reaches the chat client only
// when neither handles it. The handlers share w->tab, which picks the channel and with it the
// prefix.
constexpr uint32_t kGmChatPrefHint = 47;
constexpr uint32_t kGmChatWikiPage = 20, kGmChatAddressBytes = 256;
constexpr uint32_t kGmChatShift = 4, kGmChatListenerPriority = 5;
constexpr uint32_t kGmChatKeyEscape = 9, kGmChatKeyEnter = 20, kGmChatKeyPadEnter = 105, kGmChatKeyTab = 22,
                   kGmChatKeyUp = 28, kGmChatKeyDown = 31;

enum : int32_t { kGmChatCmdWiki = 0, kGmChatCmdReport = 1, kGmChatCmdHelp = 2 };
enum : int32_t { kGmChatTestExamine = 1, kGmChatTestToggle = 2, kGmChatTestDump = 4 };

// Words are listed without their slash, which GmChatParseCommand strips. Several words may share
// one id, as the help words of the different languages do.
constexpr TokenPair kGmChatLocalWords[] = {
    {u"wiki", kGmChatCmdWiki},  {u"report", kGmChatCmdReport}, {u"help", kGmChatCmdHelp},
    {u"도움", kGmChatCmdHelp},  {u"도움줘", kGmChatCmdHelp},   {u"aide", kGmChatCmdHelp},
    {u"hilfe", kGmChatCmdHelp}, {u"aiuto", kGmChatCmdHelp},    {u"ayuda", kGmChatCmdHelp},
    {u"幫助", kGmChatCmdHelp},  {u"帮助", kGmChatCmdHelp},     {u"ヘルプ", kGmChatCmdHelp},
    {u"pomoc", kGmChatCmdHelp},
};
// The dot is part of the word, so the typed form is "/.chatDump".
constexpr TokenPair kGmChatTestWords[] = {
    {u".chatDump", kGmChatTestDump}, {u".examine", kGmChatTestExamine}, {u".toggleexamine", kGmChatTestToggle}};

// The command tables, built on first use; their storage goes with the program.
struct GmChatCommandTables {
  TokenTable local, test;
  bool built = false;
};
GmChatCommandTables& GmChatTables() {
  static GmChatCommandTables tables;
  // Tested on every call rather than once, because GmChatFreeCommands clears the flag and the next
  // use has to build the tables again.
  if (!tables.built) {
    TokenTableBuild(&tables.local, uint32_t(std::size(kGmChatLocalWords)), kGmChatLocalWords);
    TokenTableBuild(&tables.test, uint32_t(std::size(kGmChatTestWords)), kGmChatTestWords);
    tables.built = true;
  }
  return tables;
}

// Space, and the control characters 9 to 13, which run from tab to carriage return.
bool GmChatIsBlank(wchar c) { return c == 32 || (c >= 9 && c <= 13); }
// The characters ! " # $ % / and @. A text that starts with one of them names its own channel or
// command.
bool GmChatIsPrefix(wchar c) {
  return c == 33 || c == 34 || c == 35 || c == 36 || c == 37 || c == 47 || c == 64;
}

// Splits "/word rest": the word (at most 122 characters) and the argument
// after the blanks; false when the text is no command.
bool GmChatParseCommand(const wchar* text, std::u16string* word, const wchar** argument) {
  // For "/wiki  two words" the word is "wiki" and the argument "two words"; for "/wiki" the
  // argument is the empty rest. The argument points into the caller's text, so it must not outlive
  // it. A blank straight after the slash makes the text no command.
  if (!text || text[0] != u'/') return false;
  const wchar* cursor = text + 1;
  wchar token[GM_CHAT_LINE_ROOM] = {};
  if (GmChatIsBlank(*cursor) || !StrTokenW(&cursor, token, GM_CHAT_LINE_ROOM, u" ")) return false;
  while (*cursor && GmChatIsBlank(*cursor)) ++cursor;
  *word = token;
  *argument = cursor;
  return true;
}

// Gives -1 both for a text that is no command and for an unknown word. The argument may still be
// null then, so callers read it only under a matched id.
int32_t GmChatLookup(const TokenTable& table, const wchar* text, const wchar** argument) {
  std::u16string word;
  int32_t id = -1;
  if (!GmChatParseCommand(text, &word, argument) || !TokenTableLookup(&table, word.c_str(), &id)) return -1;
  return id;
}

void GmChatAfterHistoryStep(GmChatWindow* w, FrId edit, const wchar* line) {
  // No line means the history has no step that way, and the typed text stays. Otherwise the check
  // runs again so that marks and warning fit the recalled line.
  if (!line) return;
  GmChatSetEditText(edit, line);
  GmChatCheckText(w, w->tab);
}

}  // namespace

// Needs both instance type 0 and the preference; GmChatSendLine clears the preference after a line
// is sent with the hint pending.
uint32_t GmChatHintPending() { return MsCliGetInstanceType() == 0 && PrGetBool(kGmChatPrefHint) ? 1 : 0; }

// One warning at a time, in this order of rank: with the unknown and the script flag both set, the
// result is 715.
uint32_t GmChatWarningText(uint32_t flags) {
  if (flags & CHAT_REFUSED_UNKNOWN) return 715;
  if (flags & 4) return 713;
  if (flags & CHAT_REFUSED_SCRIPT) return 714;
  return kGmChatNoWarning;
}

void GmChatFreeCommands() {
  GmChatCommandTables& tables = GmChatTables();
  // Sizes are zeroed along with the storage so that no table describes entries it no longer holds.
  for (TokenTable* table : {&tables.local, &tables.test}) {
    table->tokens.FreeStorage();
    table->ids.FreeStorage();
    table->size = table->mask = table->shortest = 0;
  }
  tables.built = false;
}

void GmChatComposeLine(GmChatWindow* w, uint32_t tab, StrCharArrayW* line, StrCharArrayW* message,
                       StrCharArrayW* name) {
  EDASSERTMSG(tab <= GM_CHAT_TAB_WHISPER, "GmChat: a line composed without a tab");
  const std::u16string text = GmChatEditText(GmChatChild(w, GM_CHAT_CHILD_MESSAGE));
  const std::u16string who = GmChatEditText(GmChatChild(w, GM_CHAT_CHILD_NAME));
  std::u16string out;
  out.reserve(GM_CHAT_LINE_ROOM);
  // A text with its own prefix is taken as it stands, whatever the tab: "/wiki" stays "/wiki", and
  // on the whisper tab the name is not added. Other text gets the tab's prefix, and a whisper also
  // the name and a comma, so "hi" to "Ann" becomes the prefix followed by "Ann,hi".
  if (!text.empty() && GmChatIsPrefix(text[0])) {
    out = text;
  } else {
    const uint32_t channel = GmChatTabChannel(tab);
    EDASSERTMSG(channel != 15, "GmChat: a tab without a channel");
    const wchar prefix = GmChatChannelPrefix(channel);
    EDASSERTMSG(prefix != 0, "GmChat: a channel without a prefix");
    out += prefix;
    if (tab == GM_CHAT_TAB_WHISPER) out += who + u",";
    out += text;
  }
  auto fill = [](StrCharArrayW* array, const std::u16string& s) {
    // Callers pass null for a part they do not need. The count of a filled array includes the
    // terminating zero, so an empty string gives a count of 1 and Data() can be read as a string.
    if (!array) return;
    array->SetCount(0);
    array->Reserve(uint32_t(s.size() + 1));
    array->Append(s.c_str(), uint32_t(s.size() + 1));
  };
  fill(line, out);
  fill(message, text);
  fill(name, who);
}

void GmChatCheckText(GmChatWindow* w, uint32_t tab) {
  if (tab > GM_CHAT_TAB_WHISPER) return;
  const FrId edit = GmChatChild(w, GM_CHAT_CHILD_MESSAGE);
  if (!edit) return;
  const std::u16string text = GmChatEditText(edit);
  const uint32_t channel = GmChatTabChannel(tab);
  int scriptsOpen = 1;
  // Only channels 3, 11 and 12 ask the client whether scripts are open, and only without mission
  // flag 4; the others count as open.
  if ((channel == 3 || channel == 11 || channel == 12) && !MsCliTestMissionFlag4()) scriptsOpen = MsCliChatScriptsOpen();
  std::u16string copy(std::max<size_t>(text.size(), GM_CHAT_LINE_ROOM) + 1, u'\0');
  uint32_t flags = 0;
  ChatTextSanitize(copy.data(), text.c_str(), GM_CHAT_LINE_ROOM, uint32_t(GcGetCurrentTerritory()), scriptsOpen,
                   &flags);
  const size_t copied = std::char_traits<char16_t>::length(copy.c_str());
  std::vector<uint32_t> marks(text.size());
  bool any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    // A character is marked when the cleaned copy differs from it or ends before it: "abcd"
    // against "abxd" marks the third, against "ab" the last two. With no difference the edit gets
    // an empty record, which replaces earlier marks.
    marks[i] = i >= copied || copy[i] != text[i] ? 1 : 0;
    any = any || marks[i];
  }
  CtlPairRec rec{any ? marks.size() : 0, any ? reinterpret_cast<uintptr_t>(marks.data()) : 0};
  FrSendMsg(edit, kGmChatEditMarks, reinterpret_cast<uintptr_t>(&rec), 0);
  // The marks go out on every check, the warning only when the flags change.
  if (flags != w->checkFlags) {
    w->checkFlags = flags;
    FrSendMsg(edit, kGmChatEditWarning, GmChatWarningText(flags), 0);
  }
}

uint32_t GmChatTestCommand(const wchar* text) {
  // Without mission flag 3 these words are not handled here and go on like other text.
  if (!MsCliTestMissionFlag3()) return 0;
  const wchar* argument = nullptr;
  switch (GmChatLookup(GmChatTables().test, text, &argument)) {
    case kGmChatTestDump:
      CtChatDump();
      return 1;
    case kGmChatTestExamine:
      // Refused without a chosen target or with anything after the word; GmChatSendLine then
      // treats the text as unhandled.
      if (!AvGetChosenTarget() || *argument) return 0;
      GameEvtSend<GameEvtGmExamineTarget>();
      return 1;
    case kGmChatTestToggle:
      GameEvtSend<GameEvtGmExamineToggle>();
      return 1;
    default:
      return 0;
  }
}

uint32_t GmChatLocalCommand(GmChatWindow* w, const wchar* text) {
  const wchar* argument = nullptr;
  switch (GmChatLookup(GmChatTables().local, text, &argument)) {
    case kGmChatCmdWiki: {
      // Zeroed so that an address which was not filled in shows as empty and is not broadcast. The
      // command counts as handled either way.
      char address[kGmChatAddressBytes] = {};
      if (*argument)
        UrlOpenSearch(argument, sizeof address, address);
      else
        UrlOpenPage(kGmChatWikiPage, sizeof address, address);
      if (address[0]) UiBroadcastTextMsg(address);
      return 1;
    }
    case kGmChatCmdReport: {
      // Works only on the whisper tab, with a name typed and nothing after the word. In other
      // cases it returns 0 and the text is sent as a chat line.
      if (w->tab != GM_CHAT_TAB_WHISPER || *argument) return 0;
      const std::u16string name = GmChatEditText(GmChatChild(w, GM_CHAT_CHILD_NAME));
      if (name.empty()) return 0;
      // The record borrows the name's buffer, which lives until the send returns.
      GameEvtCharNotice254Rec rec{0, name.c_str()};
      GameEvtSend<GameEvtCharNotice254>(&rec);
      return 1;
    }
    case kGmChatCmdHelp:
      GameEvtSend<GameEvtGmHelpGuideOpen>();
      return 1;
    default:
      return 0;
  }
}

void GmChatSendLine(GmChatWindow* w) {
  if (w->checkFlags || w->tab > GM_CHAT_TAB_WHISPER) return;
  StrCharArrayW line, message;
  GmChatComposeLine(w, w->tab, &line, &message, nullptr);
  const wchar* text = message.Data();
  // Skips the prefix, which a composed line has as its first character. A lone "/" leaves nothing
  // after it and is not sent.
  const wchar* rest = line.Data() + 1;
  while (*rest && GmChatIsBlank(*rest)) ++rest;
  if (!*text || !*rest) return;
  // Added before the commands are tried, so that a handled command can be recalled too.
  CtChatEditHistoryAdd(text);
  if (GmChatTestCommand(text) || GmChatLocalCommand(w, text)) return;
  // A target goes along only with slash text and a chosen target; otherwise it is 0.
  const uint32_t target = text[0] == u'/' && AvGetChosenTarget() ? AvGetTarget() : 0;
  // The tab is saved with the first line that reaches the client, not with a handled command;
  // lineSent keeps later lines from writing it again.
  if (!w->lineSent) {
    PrSetValue(kGmChatPrefTab, w->tab);
    w->lineSent = 1;
  }
  CommCliSendChat(line.Data(), target);
  if (GmChatHintPending()) {
    PrSetBool(kGmChatPrefHint, 0);
    if (const FrId edit = GmChatChild(w, GM_CHAT_CHILD_MESSAGE)) FrSendMsg(edit, kGmChatEditHint, 0, 0);
  }
}

void GmChatMessageKey(GmChatWindow* w, FrId edit, const FrKeyMsgRec* key) {
  if (!key) return;
  switch (key->code) {
    case kGmChatKeyEscape:
      GmChatSetEditText(edit, u"");
      CtChatEditHistoryReset();
      GmChatEndInput(w);
      return;
    case kGmChatKeyEnter:
    case kGmChatKeyPadEnter:
      // Leaves before the edit is cleared, so a refused text stays for correction.
      if (w->checkFlags) return;
      GmChatSendLine(w);
      GmChatSetEditText(edit, u"");
      CtChatEditHistoryReset();
      GmChatEndInput(w);
      return;
    case kGmChatKeyTab:
      FrSetFocus(GmChatChild(w, GM_CHAT_CHILD_NAME));
      return;
    case kGmChatKeyUp:
      GmChatAfterHistoryStep(w, edit, CtChatEditHistoryPrev());
      return;
    case kGmChatKeyDown:
      GmChatAfterHistoryStep(w, edit, CtChatEditHistoryNext());
      return;
    default:
      GmChatTabKeyInEdit(w, edit, key);
      return;
  }
}

void GmChatNameKey(GmChatWindow* w, FrId edit, const FrKeyMsgRec* key) {
  if (!key) return;
  switch (key->code) {
    case kGmChatKeyEscape:
      GmChatEndInput(w);
      return;
    case kGmChatKeyEnter:
    case kGmChatKeyPadEnter:
      // Enter without a name gives up the input; with one it moves on to the message.
      if (GmChatEditText(edit).empty())
        GmChatEndInput(w);
      else
        FrSetFocus(GmChatChild(w, GM_CHAT_CHILD_MESSAGE));
      return;
    case kGmChatKeyTab:
      FrSetFocus(GmChatChild(w, GM_CHAT_CHILD_MESSAGE));
      return;
    default:
      GmChatTabKeyInEdit(w, edit, key);
      return;
  }
}

void GmChatTabKeyInEdit(GmChatWindow* w, FrId edit, const FrKeyMsgRec* key) {
  // Only in an empty edit and with exactly the shift modifier, so a shifted character inside a
  // text never switches the tab.
  if (!key || !GmChatEditText(edit).empty() || key->modifiers != kGmChatShift) return;
  const uint32_t tab = GmChatKeyTab(key->code);
  if (tab == GM_CHAT_TAB_NONE) return;
  GmChatSelectTab(w, tab);
  FrSetKeyListener(w->frame, kGmChatListenerPriority);
}
