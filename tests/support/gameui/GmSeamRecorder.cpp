// The windows seam's recorder.
#include "support/gameui/GmSeamRecorder.h"

#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/Controls/GmWindowsApi.h"

#include <cstdio>
#include <cstdlib>
#include <type_traits>

namespace {

// The live recorder, or null. The recording functions are free functions that sit in the seam's
// table, so this pointer is their only way to reach it.
GmSeamRecorder* s_gmSeamCurrent = nullptr;
// The frames made through a recorded procedure slot: each holds the
// interim's object, so none may outlive the recorder to meet the library's
// procedure in the slot again.
std::vector<FrId> s_gmSeamMade;

std::string GmSeamArg(uint32_t v) { return std::to_string(v); }
std::string GmSeamArg(int32_t v) { return std::to_string(v); }
std::string GmSeamArg(float v) {
  char buf[32];
  snprintf(buf, sizeof buf, "%g", double(v));
  return buf;
}
std::string GmSeamArg(Vec2 v) { return "(" + GmSeamArg(v.x) + ", " + GmSeamArg(v.y) + ")"; }
// Being no template, this overload is preferred to the pointer template below for text, which is
// therefore printed in quotes and not as "ptr". Characters from 0x80 up become '?'.
std::string GmSeamArg(const wchar* v) {
  if (!v) return "null";
  std::string s = "\"";
  for (; *v; ++v) s += *v < 0x80 ? char(*v) : '?';
  return s + "\"";
}

// Other addresses by whether they are set: what they point at is the caller's.
template <typename T>
std::string GmSeamArg(const T* v) {
  return v ? "ptr" : "null";
}

template <typename... A>
std::string GmSeamArgs(A... args) {
  // The fold runs from left to right and puts the comma before every argument but the first: 1 and
  // a null pointer give "1, null".
  std::string s;
  ((s += (s.empty() ? "" : ", ") + GmSeamArg(args)), ...);
  return s;
}

void GmSeamNote(std::string line) {
  if (s_gmSeamCurrent) s_gmSeamCurrent->calls.push_back(std::move(line));
}

// The interim's answer, or the test's for a number result.
template <typename R, typename F>
R GmSeamAnswer(const char* slot, F interim) {
  if constexpr (std::is_void_v<R>) {
    interim();
  } else {
    // The interim runs even when the test has set an answer, so whatever it does besides returning
    // a value still happens.
    const R answer = interim();
    if constexpr (std::is_arithmetic_v<R>) {
      if (s_gmSeamCurrent)
        if (const double* a = s_gmSeamCurrent->AnswerOf(slot)) return static_cast<R>(*a);
    }
    // The text returned belongs to the recorder's map: it lasts until that slot's answer is set
    // again or the recorder ends.
    if constexpr (std::is_same_v<R, const wchar*>) {
      if (s_gmSeamCurrent)
        if (const wchar* text = s_gmSeamCurrent->TextAnswerOf(slot)) return text;
    }
    return answer;
  }
}

// Makes one recording procedure for each procedure slot. It notes the message number, remembers
// the frame on attach so that the destructor can destroy it, and returns what the interim returns.
#define GM_SEAM_REC_PROC(Name)                                                    \
  uint32_t GmSeamRec_##Name(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {    \
    GmSeamNote(std::string(#Name " ") + std::to_string(msg->message));            \
    if (msg->message == FR_MSG_ATTACH) s_gmSeamMade.push_back(msg->frameId);      \
    return GmWindowsInterims().Name(msg, p1, p2);                                 \
  }
GM_WINDOWS_PROCS(GM_SEAM_REC_PROC)
#undef GM_SEAM_REC_PROC

#define GM_SEAM_REC_SERVICE(R, Name, Params, Args, Interim)                            \
  R GmSeamRec_##Name Params {                                                          \
    GmSeamNote(std::string(#Name "(") + GmSeamArgs Args + ")");                        \
    return GmSeamAnswer<R>(#Name, [&]() -> R { return GmWindowsInterims().Name Args; }); \
  }
GM_WINDOWS_SERVICES(GM_SEAM_REC_SERVICE)
#undef GM_SEAM_REC_SERVICE

GmWindowsTable GmSeamTable(const std::vector<std::string>& slots) {
  // Members left null are slots not asked for; GM_SEAM_HOLD tests for that.
  GmWindowsTable t{};
  for (const std::string& slot : slots) {
    bool known = false;
// Compares the wanted name with the spelling of each slot in the seam's lists, so a slot added to
// those lists can be recorded with no change here.
#define GM_SEAM_SET(Name)       \
  if (slot == #Name) {          \
    t.Name = GmSeamRec_##Name;  \
    known = true;               \
  }
#define GM_SEAM_SET_SERVICE(R, Name, Params, Args, Interim) GM_SEAM_SET(Name)
    GM_WINDOWS_PROCS(GM_SEAM_SET)
    GM_WINDOWS_SERVICES(GM_SEAM_SET_SERVICE)
#undef GM_SEAM_SET_SERVICE
#undef GM_SEAM_SET
    if (!known) {
      fprintf(stderr, "GmSeamRecorder: the windows seam has no slot %s\n", slot.c_str());
      abort();
    }
  }
  return t;
}

}  // namespace

GmSeamRecorder::GmSeamRecorder(std::initializer_list<std::string> slots) : slots_(slots) {
  if (s_gmSeamCurrent) {
    fprintf(stderr, "GmSeamRecorder: one recorder at a time\n");
    abort();
  }
  // The order matters: whatever fills the chosen slots is saved and taken out before the recording
  // functions go in, since a filled slot refuses a second filling. The recorder becomes current
  // last, once its slots are in place.
  const GmWindowsTable recorded = GmSeamTable(slots_);
  held_ = std::make_unique<GmWindowsTable>();
  const GmWindowsTable& now = GmWindows();
  const GmWindowsTable& interim = GmWindowsInterims();
// Saves a slot only when it is to be recorded and holds something other than its interim, so the
// destructor refills just those.
#define GM_SEAM_HOLD(Name) \
  if (recorded.Name && now.Name != interim.Name) held_->Name = now.Name;
#define GM_SEAM_HOLD_SERVICE(R, Name, Params, Args, Interim) GM_SEAM_HOLD(Name)
  GM_WINDOWS_PROCS(GM_SEAM_HOLD)
  GM_WINDOWS_SERVICES(GM_SEAM_HOLD_SERVICE)
#undef GM_SEAM_HOLD_SERVICE
#undef GM_SEAM_HOLD
  GmWindowsUnfill(*held_);
  GmWindowsFill(recorded);
  s_gmSeamCurrent = this;
}

GmSeamRecorder::~GmSeamRecorder() {
  // The frames go first, while the recording procedures are still in their slots; FrExists passes
  // over those a test has already destroyed.
  for (FrId frame : s_gmSeamMade)
    if (FrExists(frame)) FrDestroy(frame);
  s_gmSeamMade.clear();
  // Undoes the constructor in reverse: the same table, rebuilt from slots_, comes out before the
  // held functions go back in.
  GmWindowsUnfill(GmSeamTable(slots_));
  GmWindowsFill(*held_);
  s_gmSeamCurrent = nullptr;
}

GmSeamRecorder* GmSeamRecorder::Current() { return s_gmSeamCurrent; }

const double* GmSeamRecorder::AnswerOf(const char* slot) const {
  auto it = answers_.find(slot);
  // A pointer tells an answer of 0 from no answer at all.
  return it == answers_.end() ? nullptr : &it->second;
}

const char16_t* GmSeamRecorder::TextAnswerOf(const char* slot) const {
  auto it = textAnswers_.find(slot);
  return it == textAnswers_.end() ? nullptr : it->second.c_str();
}

std::vector<std::string> GmSeamRecorder::CallsOf(const std::string& slot) const {
  std::vector<std::string> out;
  for (const std::string& c : calls) {
    // A matching prefix is not enough: the next character must be a space or '(', so asking for
    // "Foo" does not return the calls of "FooBar".
    if (c.compare(0, slot.size(), slot) != 0 || c.size() == slot.size()) continue;
    const char next = c[slot.size()];
    if (next == ' ') out.push_back(c.substr(slot.size() + 1));
    // Drops the name and both brackets: for "Foo(1, 2)", 9 characters long, it takes 9 - 3 - 2 = 4
    // characters from position 4, which is "1, 2".
    if (next == '(') out.push_back(c.substr(slot.size() + 1, c.size() - slot.size() - 2));
  }
  return out;
}
