#pragma once
// Records the calls of chosen slots of the windows seam (Game/Controls/
// GmWindowsApi.h) while alive, as text: "Name(arg, arg)" for a service,
// "Name msg" for each message of a procedure. A procedure then goes on as
// its interim (the placeholder class); a service answers what Answer set, or
// its interim. A slot a library of the binary has filled is set aside while
// the recorder lives and filled again when it ends; the others go back to
// their interims. One at a time.
//
//   GmSeamRecorder seam({"GmSkUseBarSlot", "FriendsProc"});
//   seam.Answer("GmSkUseBarSlot", 1);
//   seam.AnswerText("GmSkGetDescription", TextFromId(60001));  // a text result (copied)
#include "Game/Controls/GmWindowsApi.h"

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct GmWindowsTable;

class GmSeamRecorder {
 public:
  // An unknown slot name aborts the test.
  GmSeamRecorder(std::initializer_list<std::string> slots);
  ~GmSeamRecorder();
  GmSeamRecorder(const GmSeamRecorder&) = delete;
  GmSeamRecorder& operator=(const GmSeamRecorder&) = delete;

  // The answer of a service with a number result (integers and floats).
  void Answer(const std::string& slot, double value) { answers_[slot] = value; }
  // The answer of a service with a text result: a copy of the encoded string.
  void AnswerText(const std::string& slot, const char16_t* encoded) { textAnswers_[slot] = encoded; }
  // The calls of one slot (its name's prefix stripped for procedures: the
  // message numbers; for services the arguments).
  std::vector<std::string> CallsOf(const std::string& slot) const;

  std::vector<std::string> calls;

  // For the recording slots.
  static GmSeamRecorder* Current();
  const double* AnswerOf(const char* slot) const;
  const char16_t* TextAnswerOf(const char* slot) const;

 private:
  std::map<std::string, double> answers_;
  std::map<std::string, std::u16string> textAnswers_;
  std::vector<std::string> slots_;
  // The libraries' functions in the recorded slots (null members: interims).
  std::unique_ptr<GmWindowsTable> held_;
};

// Slots of the windows seam filled with a test's own answers for its scope.
class GmWindowsFillScope {
 public:
  // A slot a library of the binary has filled is set aside meanwhile, as the recorder does.
  explicit GmWindowsFillScope(const GmWindowsTable& fill) : fill_(fill) {
    const GmWindowsTable& now = GmWindows();
    const GmWindowsTable& interims = GmWindowsInterims();
#define GM_WIN_SCOPE_HOLD(m) \
  if (fill_.m && now.m != interims.m) held_.m = now.m;
#define GM_WIN_SCOPE_HOLD_PROC(Name) GM_WIN_SCOPE_HOLD(Name)
#define GM_WIN_SCOPE_HOLD_SERVICE(R, Name, Params, Args, Interim) GM_WIN_SCOPE_HOLD(Name)
    GM_WINDOWS_PROCS(GM_WIN_SCOPE_HOLD_PROC)
    GM_WINDOWS_SERVICES(GM_WIN_SCOPE_HOLD_SERVICE)
#undef GM_WIN_SCOPE_HOLD_SERVICE
#undef GM_WIN_SCOPE_HOLD_PROC
#undef GM_WIN_SCOPE_HOLD
    GmWindowsUnfill(held_);
    GmWindowsFill(fill_);
  }
  ~GmWindowsFillScope() {
    GmWindowsUnfill(fill_);
    GmWindowsFill(held_);
  }
  GmWindowsFillScope(const GmWindowsFillScope&) = delete;
  GmWindowsFillScope& operator=(const GmWindowsFillScope&) = delete;

 private:
  GmWindowsTable fill_;
  GmWindowsTable held_{};
};
