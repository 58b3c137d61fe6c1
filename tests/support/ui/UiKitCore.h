#pragma once
// The UI test kit's parts without GoogleTest (XqUiKit). The fixture over
// them is UiKit.h.
//   UiKitFind        a frame by a path of names and child ids from the
//                    framework's top frame: "Root/Game/5/0/11"; its
//                    children, opacity target and control text (shown and
//                    enabled are the framework's FrIsVisible, FrIsEnabled);
//   UiKitWatch       notifications (46 heard from children, 47 raised by the
//                    frame itself) recorded per frame in UiKitNotes();
//   UiKitHostCreate  a parent that hosts one screen alone: it records what
//                    its children report and answers codes as told;
//   UiKitConnEvent   a connection-layer event as the layer posts it (event 35:
//                    kind, word, size, data), which frames listening to 66 get;
//   UiKitShellWatch  every page the program opens through the shell;
//   UiKitSecretWatch the kit's test passwords searched in every log line;
//   UiKitAlertAnswers answers for the alert window, queued before the call;
//   UiKitStartScope  what the UI's start reads, set for one test: a home
//                    folder of its own (preferences, user folder, registry
//                    roots), command-line switches, LANG, the installation's
//                    territory, the start settings record, and the graphics
//                    adapter (UiKitAdapter.h).
#include "Engine/Frame/FrApi.h"
#include "Main/ExeStartupApi.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

// ---- Frames by path -------------------------------------------------------------------
// Segments of digits are child ids, others names (case-insensitive). 0 when
// a segment finds nothing.
FrId UiKitFind(const std::string& path);
// Whether `name` is the frame's name (case-insensitive).
bool UiKitFrameHasName(FrId frame, const std::string& name);
// The frame's children, oldest first.
std::vector<FrId> UiKitChildren(FrId frame);
// The opacity the frame's content is fading to, or its opacity when no fade runs.
float UiKitOpacityTarget(FrId frame);
// The display text of a text control (empty until its text arrived).
std::u16string UiKitControlText(FrId control);

// ---- Handles ---------------------------------------------------------------------------
// The live handles of the process by type name ("HGrModel", ...).
std::map<std::string, uint32_t> UiKitLiveHandles();

// ---- Notifications ---------------------------------------------------------------------
struct UiKitNote {
  FrId frame;      // the frame that got the message
  uint32_t msg;    // 46 (from a child) or 47 (its own)
  FrId from;       // the frame that notified
  int32_t childId;
  uint32_t code;
  uintptr_t p1, p2;
  bool operator==(const UiKitNote&) const = default;
};
// Pushes the recorder on top of the frame's handlers; it passes everything on.
void UiKitWatch(FrId frame);
std::vector<UiKitNote>& UiKitNotes();
// The codes of the notifications a frame got as `msg`, in order.
std::vector<uint32_t> UiKitNoteCodes(FrId frame, uint32_t msg);

// ---- The hosting parent ---------------------------------------------------------------
// A frame of `size` under `parent` (0: the top frame) whose procedure records
// its children's notifications in UiKitNotes() and answers a code with the
// value in UiKitHostAnswers() (0 when none).
FrId UiKitHostCreate(FrId parent, Vec2 size);
std::map<uint32_t, uint32_t>& UiKitHostAnswers();

// ---- Connection-layer events ----------------------------------------------------------
// The bytes of event 35 as the connection layer posts one: kind, word, the
// data's size, then the data.
std::vector<uint8_t> UiKitConnEvent(uint32_t kind, uint32_t word, const void* data, uint32_t size);

// ---- The shell's opener -------------------------------------------------------------------
// While it lives, every target the program opens is kept in opened (and
// nothing is started).
class UiKitShellWatch {
 public:
  UiKitShellWatch();
  ~UiKitShellWatch();
  UiKitShellWatch(const UiKitShellWatch&) = delete;
  UiKitShellWatch& operator=(const UiKitShellWatch&) = delete;
  std::vector<std::string>& opened;
};

// ---- Secrets ----------------------------------------------------------------------------
// The passwords and codes the kit's tests type; none may reach a log line.
inline constexpr const char* kUiKitSecrets[] = {"Kit#Pass-7q3", "KitCode-481516", "Kit#NewPass-2"};
inline constexpr const char16_t* kUiKitPassword = u"Kit#Pass-7q3";
inline constexpr const char16_t* kUiKitCode = u"KitCode-481516";
inline constexpr const char16_t* kUiKitNewPassword = u"Kit#NewPass-2";
// While it lives, every log line written (at any level, captured or not) is
// searched for the secrets; the lines that hold one are kept in leaks.
class UiKitSecretWatch {
 public:
  UiKitSecretWatch();
  ~UiKitSecretWatch();
  UiKitSecretWatch(const UiKitSecretWatch&) = delete;
  UiKitSecretWatch& operator=(const UiKitSecretWatch&) = delete;
  std::vector<std::string>& leaks;
};

// ---- The context's close -------------------------------------------------------------
// Whether the event context was asked to close (once per context: the close
// ends its queue).
bool UiKitCloseAsked();

// ---- Alert answers ----------------------------------------------------------------------
// How the player answers an alert: a click on its OK (Yes) or No button, or
// the window closed by the system.
enum class UiKitAlertAnswer { Ok, No, Close };
// While it lives, every alert the program raises takes the next answer
// queued, as input injected into its window once it is laid out and before
// its loop runs. An alert with none left gets no input (headless, it then
// counts as closed by the system).
class UiKitAlertAnswers {
 public:
  UiKitAlertAnswers();
  ~UiKitAlertAnswers();
  UiKitAlertAnswers(const UiKitAlertAnswers&) = delete;
  UiKitAlertAnswers& operator=(const UiKitAlertAnswers&) = delete;
  std::deque<UiKitAlertAnswer>& queued;  // taken from the front
  uint32_t& raised;                      // alerts shown since the start
};

// ---- The start -----------------------------------------------------------------------
struct UiKitAdapter;
class HostGfxRecorder;
struct UiKitStartSpec {
  std::vector<std::pair<uint32_t, uint32_t>> flags;          // PARAM_* switches and their values
  std::vector<std::pair<uint32_t, std::u16string>> strings;  // PARAM_* strings
  std::string lang = "en_US.UTF-8";                          // the locale variable LANG
  int territory = 0;                                         // the installation's; -1 none
  ExeClientSettings settings = {};                           // the record the start hands the UI
  // The graphics adapter (UiKitAdapter.h) the Direct3D 9 back end opens, on
  // the recording executor; null leaves the program's own choice.
  std::shared_ptr<const UiKitAdapter> adapter;
};
// While it lives, the process runs as its UiKitStartSpec sets it up; afterwards the home
// folder (removed), the switches, LANG, the driver's territory entry and the
// back end's executor are back as they were. With an adapter it is made
// after the capture back end took kind 1 and gone before that puts it back,
// every device of the back end closed first.
class UiKitStartScope {
 public:
  explicit UiKitStartScope(const UiKitStartSpec& spec);
  ~UiKitStartScope();
  UiKitStartScope(const UiKitStartScope&) = delete;
  UiKitStartScope& operator=(const UiKitStartScope&) = delete;
  const ExeClientSettings& Settings() const { return m_settings; }
  const std::string& Home() const { return m_root; }
  // The recorder behind the adapter: its calls, and faults to add or clear
  // (null without an adapter).
  HostGfxRecorder* Gfx() const { return m_gfx.get(); }

 private:
  ExeClientSettings m_settings;
  std::string m_root;
  std::string m_lang;
  bool m_hadLang = false;
  class TestHomeScope* m_home = nullptr;
  std::shared_ptr<HostGfxRecorder> m_gfx;
  uint32_t (*m_backEnd)(uint32_t, uint32_t, const void*) = nullptr;
};
