// The crash dialog: explains the failure, shows the report and asks whether
// to mail it. Until a native window can be shown it runs headless: the
// choice comes from a procedure or the environment, and what the dialog
// would show goes to stderr.
#include "Base/rtl/ConstTxtEmbApi.h"
#include "Base/rtl/StrApi.h"
#include "Main/EdApi.h"
#include "Main/EdReportInternal.h"
#include "Main/ExeStartupApi.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

constexpr size_t kTextBytes = 1024;
// Past the mail's own time limit the thread has given up by itself; this is
// the time it may take to notice.
constexpr uint32_t kMailGraceMs = 2000;

// Until the start-up gives the dialog the user's texts it shows the
// compiled-in English ones.
constexpr uint32_t kFirstTextRow = EXE_CRASH_TEXT_FIRST;

char s_texts[ED_CRASH_TEXT_COUNT][kTextBytes];
bool s_textSet[ED_CRASH_TEXT_COUNT];
std::atomic<EdCrashChoiceProc> s_choiceProc{nullptr};
std::atomic<void (*)()> s_hideProc{nullptr};
std::atomic<bool> s_leftThread{false};

void WriteErr(const char* text) {
  for (size_t len = strlen(text); len;) {
    ssize_t n = write(STDERR_FILENO, text, len);
    if (n <= 0) return;
    text += n;
    len -= size_t(n);
  }
}

void Choose(const char* kind, const char* report, EdCrashChoice* choice) {
  memset(choice, 0, sizeof *choice);
  choice->includeReply = true;  // the box starts ticked
  if (EdCrashChoiceProc proc = s_choiceProc.load()) {
    proc(kind, report, choice);
    return;
  }
  const char* env = getenv("XQ_CRASH_SEND");
  choice->send = env && strcmp(env, "1") == 0;
}

}  // namespace

void EdSetCrashText(uint32_t index, const char* text) {
  if (index >= ED_CRASH_TEXT_COUNT || !text) return;
  StrCopyA(s_texts[index], text, kTextBytes);
  s_textSet[index] = true;
}

const char* EdGetCrashText(uint32_t index) {
  if (index >= ED_CRASH_TEXT_COUNT) return "";
  return s_textSet[index] ? s_texts[index] : ConstGetEmbeddedText(kFirstTextRow + index, 0, 0);
}

void EdSetCrashChoiceProc(EdCrashChoiceProc proc) { s_choiceProc.store(proc); }

void EdSetHideTopmostProc(void (*proc)()) { s_hideProc.store(proc); }

void EdHideTopmostWindow() {
  if (auto proc = s_hideProc.load()) proc();
}

bool EdCrashDialogLeftThread() { return s_leftThread.load(); }

uint32_t EdCrashDialog(const char* caption, const char* kind, const char* file, unsigned line,
                       size_t reportSize, char* reportText) {
  WriteErr(caption);
  WriteErr(": ");
  WriteErr(EdGetCrashText(2));
  WriteErr("\n");
  WriteErr(reportText);
  WriteErr("\n");

  EdCrashChoice choice;
  Choose(kind, reportText, &choice);
  if (!choice.send) return 0;

  // The notes box takes at most 512 characters.
  choice.notes[ED_NOTES_UTF8_BYTES] = 0;
  wchar wide[ED_NOTES_CHARS + 1];
  StrUtf8ToUtf16(wide, choice.notes, CountOf(wide));
  char notes[ED_NOTES_UTF8_BYTES + 1];
  StrUtf16ToUtf8(notes, wide, sizeof notes);

  EdMailJob* job = nullptr;
  uint32_t code = EdMailReport(caption, kind, file, line, notes, reportSize, reportText,
                               choice.includeReply, &job);
  if (code == 0 && !EdMailWait(job, EdMailTimeLimitMs() + kMailGraceMs, &code)) {
    code = 1;
    s_leftThread.store(true);
  }
  WriteErr(EdGetCrashText(code == 0 ? 6 : 7));
  WriteErr("\n");
  return 0;
}

void EdTestResetDialog() {
  for (bool& set : s_textSet) set = false;
  s_choiceProc.store(nullptr);
  s_hideProc.store(nullptr);
  s_leftThread.store(false);
}
