// Window records, per-thread message queues, capture, cursor and key state.
// One lock guards everything; window procedures are always called without it,
// since they call back into this layer.
#include "Host/Win/HostWinApi.h"
#include "Host/Win/HostWinInternal.h"
#include "Host/Win/HostWinNativeApi.h"

#include "Base/rtl/StrApi.h"
#include "Base/rtl/TimeApi.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

// Keeps windows, their message queues, capture, cursor, keys and clipboard in one shared State,
// and drives a real display when one can be opened. Injected input updates that state and posts to
// the queue of the window's thread. That thread takes messages with HostGetMessage or
// HostPeekMessage, which also make up paints and timer ticks on demand, and passes them to the
// window's procedure through HostDispatchMessage. Display calls are made from the thread that
// created the first window; other threads change only the record. Methods copy what they need
// under the lock, release it, then call procedures or the display.
constexpr size_t kQueueLimit = 65536;

// A periodic timer of one window. It lives in the window's record, so it ends with the window, and
// its ticks are not queued: TakeLocked compares dueMs with the clock each time a message is
// wanted.
struct Timer {
  uint32_t id;
  uint32_t periodMs;
  uint32_t dueMs;  // on the 32-bit platform clock: compared by signed difference
};

// Everything known of one window. The record sits in State::windows and may be touched only under
// the lock. A pointer to it must not be kept once the lock is released, because a procedure or
// another thread may change or erase it meanwhile.
struct Window {
  std::thread::id thread;
  HostWinProc proc;
  intptr_t userData = 0;
  int32_t x = 0, y = 0;
  uint32_t width = 0, height = 0;
  bool minimized = false;
  // Kept apart from `minimized`, which the program sets itself. HostWinAllHidden counts a window
  // as shown only when both are false, while TakeLocked holds back paints for `minimized` alone.
  bool hiddenOnDisplay = false;   // the display reports it minimised or hidden
  // A paint is a flag, not a queued message: many invalidations before the next take give one
  // HOST_MSG_PAINT, and that message keeps coming until HostWinValidate clears the flag.
  bool dirty = false;
  // Set by HostTrackMouseLeave and used up by the next HostInjectMouseLeave, so each request gives
  // at most one leave message.
  bool tracking = false;
  // Set once HostWinDestroy has begun. It refuses a second destroy from inside the procedure and
  // keeps the window out of HostWinNewestShown.
  bool destroying = false;
  std::vector<uint8_t> back;  // width × 3 per row
  // The last frame when its owner keeps it until read (HostWinDeferPresent).
  HostWinDeferredFill fill = nullptr;
  void* fillOwner = nullptr;
  // The thread that deferred the frame. HostWinBackBuffer calls `fill` on this thread alone; a
  // reader on another thread gets the pixels already in `back`.
  std::thread::id fillThread;
  std::vector<Timer> timers;
  // Set only for windows made on the display thread, and null for those that go unseen. A window
  // is destroyed only by its own thread, so the display thread may read this under the lock and
  // still use it after letting go.
  void* display = nullptr;
  uint32_t style = HOST_WS_OVERLAPPEDWINDOW;
  bool topMost = false;
  // The one record of visibility. HostWinShow changes it without touching `style`, so
  // HostWinGetStyle puts the visible bit together from here.
  bool visible = false;
  std::string text;
  HCursorImage classCursor = 0;
};

// An owned copy of a cursor's pixels. `desc.pixels` is null while stored; HostCursorRead points it
// at the caller's buffer.
struct CursorImage {
  HostCursorDesc desc;
  std::vector<uint8_t> pixels;
};

// One thread's posted messages and pending quit. `wake` is used with State's lock, and it must be
// signalled for anything that gives a sleeping thread something new to take or a shorter time to
// wait.
struct Queue {
  std::deque<HostMsg> messages;
  bool quit = false;
  uint32_t exitCode = 0;
  std::condition_variable wake;
};

// The single instance behind S(). Its lock is not recursive, so a method that holds it must use
// the Locked helpers rather than public methods such as HostPostMessage, which would lock again
// and hang.
struct State {
  std::mutex lock;
  std::unordered_map<HWin, Window> windows;
  // Queues are held by pointer so that their addresses stay put when the map grows: HostGetMessage
  // sleeps on a Queue's condition with the lock released, while other threads may add queues.
  std::unordered_map<std::thread::id, std::unique_ptr<Queue>> queues;
  // Handles count up from here, and 0 stands for no window throughout.
  HWin nextHandle = 0x1000;
  HWin capture = 0;
  int32_t cursorX = 0, cursorY = 0;
  // A show count rather than a flag: each hide needs its own show, and the pointer is visible at 0
  // or more.
  int cursorCount = 0;
  bool clipped = false;
  HostWinRect clip = {};
  bool workAreaSet = false;
  HostWinRect workArea = {};
  uint32_t displayBits = 32, displayRefresh = 60;
  std::unordered_map<HCursorImage, CursorImage> cursors;
  HCursorImage nextCursor = 0x2000;
  HCursorImage shape = 0;
  uint32_t stickyKeys = 0;
  uint32_t screenWidth = 1024, screenHeight = 768;
  // Both tables are indexed by virtual key and shared by all windows. HostInjectKey writes them;
  // losing the focus clears keyDown but leaves the toggles alone.
  bool keyDown[256] = {};
  bool keyToggled[256] = {};
  std::u16string clipboard;
  // Display: decided at the first window; used only by its thread.
  bool displayDecided = false;
  bool display = false;
  std::thread::id displayThread;
  // The display connection broke (or a test said so); reported once.
  bool displayLost = false;
  bool lossInjected = false;
  bool lossReported = false;
  HostWinDisplayLostFn lostProc = nullptr;
};

State& S() {
  static State* state = new State;  // outlives every static destructor that may still post
  return *state;
}

// The platform clock, which tests replace; message times are read from it too.
uint32_t NowMs() { return TimeGetRealMs(); }
// The unsigned subtraction wraps, so the result holds across the clock's overflow: due 0x00000054
// at now 0xFFFFFFF0 gives 100 ms to go. A result of zero or less means due. This works only while
// the two times lie less than 2^31 ms apart, about 24.8 days.
int32_t MsUntil(uint32_t due, uint32_t now) { return static_cast<int32_t>(due - now); }

Window* Find(State& s, HWin win) {
  auto it = s.windows.find(win);
  return it == s.windows.end() ? nullptr : &it->second;
}

// Makes the queue on first use, so a thread may post a quit or wait for messages before it owns a
// window. Call it with the lock held.
Queue& QueueOf(State& s, std::thread::id thread) {
  auto& q = s.queues[thread];
  if (!q) q = std::make_unique<Queue>();
  return *q;
}

// A broken display connection takes no more calls: the windows go on unseen.
bool OnDisplayThread(const State& s) {
  return s.display && !s.displayLost && s.displayThread == std::this_thread::get_id();
}

// Marks the window for a paint under the lock, waking its thread: a paint is
// something to take, as a posted message is.
void MarkDirtyLocked(State& s, Window& w) {
  w.dirty = true;
  // The flag alone would not end a wait: a thread without timers or a display sleeps in
  // HostGetMessage until its condition is signalled.
  QueueOf(s, w.thread).wake.notify_all();
}

// Posts under the lock.
bool PostLocked(State& s, HWin win, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  Window* w = Find(s, win);
  if (!w) return false;
  Queue& q = QueueOf(s, w->thread);
  // A thread that stops reading must not make its queue grow without end: at 65536 waiting
  // messages a post fails and the new message is dropped. Paints and timer ticks are not queued,
  // so they do not count towards the limit.
  if (q.messages.size() >= kQueueLimit) return false;
  // Stamped when posted, not when taken, so the time tells when the input happened even if the
  // thread reads it late.
  q.messages.push_back({win, message, wParam, lParam, NowMs()});
  q.wake.notify_all();
  return true;
}

// Packs two values as signed 16-bit halves, x low and y high. For (-5, 20) the halves are 0xFFFB
// and 0x0014, giving 0x0014FFFB. A reader must sign-extend each half to get -5 back, and values
// beyond 16 bits lose their upper part. Sizes are packed the same way.
intptr_t PackPoint(int32_t x, int32_t y) {
  return static_cast<intptr_t>((static_cast<uint32_t>(x) & 0xFFFF) |
                               ((static_cast<uint32_t>(y) & 0xFFFF) << 16));
}

// Calls the procedure of a window of this thread, outside the lock.
intptr_t Call(HWin win, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  State& s = S();
  HostWinProc proc;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    Window* w = Find(s, win);
    // The window may have been destroyed between taking a message and dispatching it. A window of
    // another thread is refused as well, with result 0: procedures run only on the thread that
    // made their window.
    if (!w || w->thread != std::this_thread::get_id()) return 0;
    // Copied out because the record may be gone, or even erased by the procedure itself, once the
    // lock is released.
    proc = w->proc;
  }
  return proc(win, message, wParam, lParam);
}

// Tells the window that lost the capture: at once on its own thread, else posted.
void NotifyCaptureLost(HWin old, HWin now) {
  State& s = S();
  bool own;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    Window* w = Find(s, old);
    if (!w) return;
    // Decided under the lock but acted on after it: a post needs the lock held, a direct call
    // needs it free.
    own = w->thread == std::this_thread::get_id();
    if (!own) PostLocked(s, old, HOST_MSG_CAPTURECHANGED, 0, static_cast<intptr_t>(now));
  }
  if (own) Call(old, HOST_MSG_CAPTURECHANGED, 0, static_cast<intptr_t>(now));
}

}  // namespace

// ---- Windows ----------------------------------------------------------------------

HWin HostWinCreate(const HostWinDesc* desc) {
  // The size limits also keep the buffer's arithmetic in range. The largest window, 16384 × 16384
  // at 3 bytes a pixel, takes 805306368 bytes.
  if (!desc || !desc->proc || desc->width == 0 || desc->height == 0) return 0;
  if (desc->width > 16384 || desc->height > 16384) return 0;
  State& s = S();
  HWin win;
  bool show;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.displayDecided) {
      s.displayDecided = true;
      // Runs with the lock held, so that two threads making their first windows cannot both open
      // the display. The display code must therefore not call back into this layer from here or
      // from DisplayScreenSize.
      s.display = hostwin::DisplayOpen();
      if (s.display) {
        // Whichever thread creates the first window becomes the display thread for good; windows
        // made by other threads get no display window.
        s.displayThread = std::this_thread::get_id();
        hostwin::DisplayScreenSize(&s.screenWidth, &s.screenHeight);
      }
    }
    win = s.nextHandle++;
    Window& w = s.windows[win];
    w.thread = std::this_thread::get_id();
    w.proc = desc->proc;
    w.x = desc->x;
    w.y = desc->y;
    w.width = desc->width;
    w.height = desc->height;
    w.back.assign(size_t(desc->width) * desc->height * 3, 0);
    // A new window starts with a paint pending, so it draws without being invalidated first.
    w.dirty = true;
    if (desc->title) w.text = desc->title;
    // Makes the queue at once, so that HostWinTestWake and HostWinTestLoseDisplay, which walk the
    // existing queues, reach this thread.
    QueueOf(s, w.thread);
    show = OnDisplayThread(s);
  }
  if (show) {
    void* d = hostwin::DisplayCreateWindow(win, desc->title ? desc->title : "", desc->x, desc->y,
                                           desc->width, desc->height);
    std::lock_guard<std::mutex> hold(s.lock);
    // Looked up again because the lock was free while the display made its window. If the display
    // returned null, the window simply goes on unseen.
    if (Window* w = Find(s, win)) w->display = d;
  }
  // Called last, when the record is complete: the procedure may already move, resize or invalidate
  // its own window by handle. Its result is not looked at, so it cannot refuse the creation.
  desc->proc(win, HOST_MSG_CREATE, 0, desc->createParam);
  return win;
}

// Works in three steps: mark the window, let its procedure handle HOST_MSG_DESTROY while the
// record still exists, then erase the record and close the display's window. Only the window's own
// thread may do this. A second call from inside the procedure returns false, which is why the
// record is sure to be there in the last step.
bool HostWinDestroy(HWin win) {
  State& s = S();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    Window* w = Find(s, win);
    if (!w || w->destroying || w->thread != std::this_thread::get_id()) return false;
    w->destroying = true;
  }
  Call(win, HOST_MSG_DESTROY, 0, 0);
  void* display;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    Window* w = Find(s, win);
    // After the connection broke, the display's window must not be touched any more, so it is left
    // alone.
    display = s.displayLost ? nullptr : w->display;
    Queue& q = QueueOf(s, w->thread);
    // Done after the procedure has run, so that messages it posted to its own window while being
    // destroyed go too.
    std::erase_if(q.messages, [win](const HostMsg& m) { return m.win == win; });
    s.windows.erase(win);
    // The capture ends silently here: there is no window left to tell.
    if (s.capture == win) s.capture = 0;
  }
  if (display) hostwin::DisplayDestroyWindow(display);
  return true;
}

bool HostWinIsWindow(HWin win) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  return Find(s, win) != nullptr;
}

void HostWinSetUserData(HWin win, intptr_t value) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  if (Window* w = Find(s, win)) w->userData = value;
}

intptr_t HostWinGetUserData(HWin win) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  Window* w = Find(s, win);
  return w ? w->userData : 0;
}

bool HostWinGetRect(HWin win, int32_t* x, int32_t* y, uint32_t* width, uint32_t* height) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  Window* w = Find(s, win);
  if (!w) return false;
  if (x) *x = w->x;
  if (y) *y = w->y;
  if (width) *width = w->width;
  if (height) *height = w->height;
  return true;
}

// Records the position and moves the display's window, but sends no HOST_MSG_MOVE;
// HostWinSetClientRect does. Off the display thread only the record changes.
bool HostWinMove(HWin win, int32_t x, int32_t y) {
  State& s = S();
  void* display = nullptr;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    Window* w = Find(s, win);
    if (!w) return false;
    w->x = x;
    w->y = y;
    if (OnDisplayThread(s)) display = w->display;
  }
  if (display) hostwin::DisplayMoveWindow(display, x, y);
  return true;
}

bool HostWinClientToScreen(HWin win, int32_t* x, int32_t* y) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  Window* w = Find(s, win);
  if (!w) return false;
  *x += w->x;
  *y += w->y;
  return true;
}

void HostWinSetMinimized(HWin win, bool minimized) {
  State& s = S();
  void* display = nullptr;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    Window* w = Find(s, win);
    if (!w) return;
    w->minimized = minimized;
    // Paints were held back while the window was minimised, so restoring it asks for a fresh one.
    if (!minimized) MarkDirtyLocked(s, *w);
    if (OnDisplayThread(s)) display = w->display;
  }
  if (display) hostwin::DisplaySetMinimized(display, minimized);
}

bool HostWinIsMinimized(HWin win) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  Window* w = Find(s, win);
  return w && w->minimized;
}

// True only when the display has windows and none of them can be seen. Windows without a display
// window are skipped, so a process that runs unseen is not reported as hidden.
bool HostWinAllHidden() {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  bool shown = false, any = false;
  for (const auto& [handle, w] : s.windows) {
    if (!w.display) continue;
    any = true;
    shown |= !w.minimized && !w.hiddenOnDisplay;
  }
  return any && !shown;
}

void HostScreenSize(uint32_t* width, uint32_t* height) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  *width = s.screenWidth;
  *height = s.screenHeight;
}

void HostTestSetScreenSize(uint32_t width, uint32_t height) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  s.screenWidth = width;
  s.screenHeight = height;
}

bool HostWinPresent(HWin win, const uint8_t* pixels, uint32_t stride) {
  State& s = S();
  void* display = nullptr;
  uint32_t width, height;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    Window* w = Find(s, win);
    // `stride` is the distance between the caller's rows in bytes and may exceed the pixels'
    // width, but not fall short of it. A window 5 pixels wide needs at least 15; with 16, the copy
    // below skips one padding byte per row, since `back` holds its rows without gaps.
    if (!w || !pixels || stride < w->width * 3) return false;
    // This frame replaces a deferred one, which would otherwise be filled in later over newer
    // pixels.
    w->fill = nullptr;
    width = w->width;
    height = w->height;
    for (uint32_t row = 0; row < height; ++row) {
      std::memcpy(&w->back[size_t(row) * width * 3], pixels + size_t(row) * stride, width * 3);
    }
    if (OnDisplayThread(s)) display = w->display;
  }
  // The display copy reads the caller's pixels, which stay put meanwhile.
  if (display) hostwin::DisplayPresent(display, pixels, width, height, stride);
  return true;
}

// Registers a callback instead of copying the frame now, which saves the copy when nobody reads
// it. The callback runs at most once, on this thread, from HostWinBackBuffer. A later
// HostWinDeferPresent replaces it; HostWinPresent or a change of size drops it. `owner` must stay
// valid until then or until HostWinTakeDeferred succeeds.
bool HostWinDeferPresent(HWin win, HostWinDeferredFill fill, void* owner) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  Window* w = Find(s, win);
  if (!w || !fill) return false;
  w->fill = fill;
  w->fillOwner = owner;
  w->fillThread = std::this_thread::get_id();
  return true;
}

// Lets the owner withdraw its callback, for example before it reuses the kept frame. False means
// there is nothing of this owner's to withdraw: the frame was read, replaced or dropped, or
// belongs to another owner.
bool HostWinTakeDeferred(HWin win, void* owner) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  Window* w = Find(s, win);
  if (!w || !w->fill || w->fillOwner != owner) return false;
  w->fill = nullptr;
  return true;
}

// Returns the window's own buffer, not a copy. The pointer holds until the window changes size or
// is destroyed, and the pixels change with the next HostWinPresent.
const uint8_t* HostWinBackBuffer(HWin win, uint32_t* width, uint32_t* height) {
  State& s = S();
  HostWinDeferredFill fill = nullptr;
  void* owner = nullptr;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    Window* w = Find(s, win);
    if (!w) return nullptr;
    if (w->fill && w->fillThread == std::this_thread::get_id()) {
      fill = w->fill;
      owner = w->fillOwner;
      // Cleared before the call, so that a callback which itself reads the buffer does not run
      // again without end.
      w->fill = nullptr;
    }
  }
  // The owner presents its kept frame, which takes the lock itself.
  if (fill) fill(win, owner);
  std::lock_guard<std::mutex> hold(s.lock);
  // The callback ran without the lock and may have resized or destroyed the window, so the record
  // is looked up afresh.
  Window* w = Find(s, win);
  if (!w) return nullptr;
  *width = w->width;
  *height = w->height;
  return w->back.data();
}

void HostWinInvalidate(HWin win) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  Window* w = Find(s, win);
  if (w) MarkDirtyLocked(s, *w);
}

void HostWinValidate(HWin win) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  if (Window* w = Find(s, win)) w->dirty = false;
}

intptr_t HostDefWindowProc(HWin win, uint32_t message, uintptr_t wParam, intptr_t) {
  switch (message) {
    case HOST_MSG_CLOSE:
      HostWinDestroy(win);
      break;
    case HOST_MSG_SYSCOMMAND:
      // The low four bits of the command are masked off before comparing. The close is posted, not
      // called, so it reaches the window's procedure as an ordinary message and the procedure may
      // still decline it.
      if ((wParam & 0xFFF0) == HOST_SC_CLOSE) HostPostMessage(win, HOST_MSG_CLOSE, 0, 0);
      break;
    case HOST_MSG_PAINT:
      // Without this, a procedure that leaves painting to the default would get the same paint
      // again on every take, and its timers would never come up.
      HostWinValidate(win);
      break;
    default:
      break;
  }
  return 0;
}

// Calls the procedure directly, ahead of anything queued. It does not cross threads: for a window
// of another thread nothing is called and the result is 0.
intptr_t HostSendMessage(HWin win, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return Call(win, message, wParam, lParam);
}

// ---- Message queues -----------------------------------------------------------------

bool HostPostMessage(HWin win, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  return PostLocked(s, win, message, wParam, lParam);
}

void HostPostQuitMessage(uint32_t exitCode) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  Queue& q = QueueOf(s, std::this_thread::get_id());
  // A flag, not a queued message, so messages posted before or after it are still delivered first;
  // TakeLocked gives the quit only when the queue is empty.
  q.quit = true;
  q.exitCode = exitCode;
  q.wake.notify_all();
}

namespace {

// The next message of this thread's queue under the lock; false when none.
// `waitMs` gets the time until the next timer is due (or -1 without timers).
bool TakeLocked(State& s, HostMsg* msg, bool remove, int64_t* waitMs) {
  std::thread::id me = std::this_thread::get_id();
  auto qi = s.queues.find(me);
  *waitMs = -1;
  if (qi != s.queues.end()) {
    Queue& q = *qi->second;
    // Order of delivery: posted messages, then quit, then paints, then timers. A busy queue thus
    // delays painting, and several invalidations fold into one paint meanwhile.
    if (!q.messages.empty()) {
      *msg = q.messages.front();
      if (remove) q.messages.pop_front();
      return true;
    }
    if (q.quit) {
      *msg = {0, HOST_MSG_QUIT, q.exitCode, 0, NowMs()};
      // The quit is given once. A thread that goes on to run another message loop does not end at
      // the first read.
      if (remove) q.quit = false;
      return true;
    }
  }
  uint32_t now = NowMs();
  HostMsg timer = {};
  Timer* due = nullptr;
  for (auto& [handle, w] : s.windows) {
    if (w.thread != me) continue;
    // Returned as soon as a dirty window is met, even if a due timer was already found, so paints
    // come before timers. `dirty` stays set whatever `remove` says; only the handling of the paint
    // clears it.
    if (w.dirty && !w.minimized) {
      *msg = {handle, HOST_MSG_PAINT, 0, 0, now};
      return true;
    }
    for (Timer& t : w.timers) {
      int32_t wait = MsUntil(t.dueMs, now);
      if (wait <= 0) {
        // Of several due timers the one longest overdue wins, so a short period cannot starve the
        // others.
        if (!due || MsUntil(t.dueMs, due->dueMs) < 0) {
          due = &t;
          timer = {handle, HOST_MSG_TIMER, t.id, 0, now};
        }
      } else if (*waitMs < 0 || wait < *waitMs) {
        *waitMs = wait;
      }
    }
  }
  if (!due) return false;
  // Counted from now rather than from the missed due time, so ticks missed while the thread was
  // busy are dropped instead of arriving in a burst. A 10 ms timer due at 100 but taken at 135 is
  // next due at 145.
  if (remove) due->dueMs = now + due->periodMs;
  *msg = timer;
  return true;
}

// Tells of a broken display connection once, outside the lock: the display
// thread finds a real break, any thread an injected one.
void ReportLoss(State& s, bool displayThread) {
  HostWinDisplayLostFn proc;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.lossReported) return;
    // Asked under the lock, so DisplayLost must not call back into this layer.
    if (displayThread && hostwin::DisplayLost()) s.displayLost = true;
    if (s.lossInjected) s.displayLost = true;
    if (!s.displayLost) return;
    // Set before the lock is released, so that two threads noticing the loss together make one
    // call. It is set even when no procedure is registered; one registered later is not told.
    s.lossReported = true;
    // Called after the lock is released, since the procedure may well call this layer, for example
    // HostWinPostCloseAll.
    proc = s.lostProc;
  }
  if (proc) proc();
}

// The display's input becomes messages first; true when this thread shows windows.
bool PumpDisplay(State& s) {
  bool pump;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    // Read under the lock, but the pump runs without it: display events come back in through
    // methods that lock for themselves.
    pump = OnDisplayThread(s);
  }
  if (pump) hostwin::DisplayPump();
  ReportLoss(s, pump);
  return pump;
}

}  // namespace

// Never waits. With `remove` false a message, quit or due timer stays for the next call. Unlike
// HostGetMessage it returns true for HOST_MSG_QUIT, so the caller must check for it.
bool HostPeekMessage(HostMsg* msg, bool remove) {
  State& s = S();
  PumpDisplay(s);
  std::lock_guard<std::mutex> hold(s.lock);
  int64_t wait;
  return TakeLocked(s, msg, remove, &wait);
}

bool HostGetMessage(HostMsg* msg) {
  State& s = S();
  for (;;) {
    bool pump = PumpDisplay(s);
    std::unique_lock<std::mutex> hold(s.lock);
    int64_t wait;
    // False only for HOST_MSG_QUIT, so `while (HostGetMessage(&msg))` ends there with the exit
    // code in wParam.
    if (TakeLocked(s, msg, true, &wait)) return msg->message != HOST_MSG_QUIT;
    // The display has no wake-up of its own: look at it every 10 ms.
    if (pump && (wait < 0 || wait > 10)) wait = 10;
    Queue& q = QueueOf(s, std::this_thread::get_id());
    // -1 means no timers and no display: sleep until something signals. Otherwise sleep until the
    // next timer at the latest. Either wait frees the lock, and waking proves nothing, so the loop
    // pumps and looks again.
    if (wait < 0) {
      q.wake.wait(hold);
    } else {
      q.wake.wait_for(hold, std::chrono::milliseconds(wait));
    }
  }
}

intptr_t HostDispatchMessage(const HostMsg* msg) {
  // A quit message has no window and is passed over here.
  if (!msg || !msg->win) return 0;
  return Call(msg->win, msg->message, msg->wParam, msg->lParam);
}

// Starts a timer, or restarts the one with the same id on this window with the new period, so an
// id never ticks twice over. A period of 0 is raised to 1 ms.
bool HostSetTimer(HWin win, uint32_t id, uint32_t periodMs) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  Window* w = Find(s, win);
  if (!w) return false;
  // Due times are compared by signed difference: a longer period would read as past.
  periodMs = std::clamp<uint32_t>(periodMs, 1, 0x7FFFFFFF);
  // May wrap past 2^32, which MsUntil allows for.
  uint32_t due = NowMs() + periodMs;
  for (Timer& t : w->timers) {
    if (t.id == id) {
      t.periodMs = periodMs;
      t.dueMs = due;
      return true;
    }
  }
  w->timers.push_back({id, periodMs, due});
  // The thread may be asleep with no time limit or a longer one; woken, it works out its wait anew
  // with this timer included.
  QueueOf(s, w->thread).wake.notify_all();
  return true;
}

bool HostKillTimer(HWin win, uint32_t id) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  Window* w = Find(s, win);
  if (!w) return false;
  return std::erase_if(w->timers, [id](const Timer& t) { return t.id == id; }) != 0;
}

// ---- Mouse and keys -----------------------------------------------------------------

HWin HostSetCapture(HWin win) {
  State& s = S();
  HWin old;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    if (!Find(s, win)) return 0;
    old = s.capture;
    s.capture = win;
  }
  if (old && old != win) NotifyCaptureLost(old, win);
  return old;
}

void HostReleaseCapture() {
  State& s = S();
  HWin old;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    old = s.capture;
    // Cleared before the old holder is told, so its procedure already sees no capture, and a
    // release from inside that procedure does nothing.
    s.capture = 0;
  }
  if (old) NotifyCaptureLost(old, 0);
}

HWin HostGetCapture() {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.capture;
}

bool HostTrackMouseLeave(HWin win) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  Window* w = Find(s, win);
  if (!w) return false;
  w->tracking = true;
  return true;
}

bool HostCursorGetPos(int32_t* x, int32_t* y) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  *x = s.cursorX;
  *y = s.cursorY;
  return true;
}

bool HostCursorSetPos(int32_t x, int32_t y) {
  State& s = S();
  bool warp;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    // Kept on the screen: with a width of 1024, x = 1024 becomes 1023 and x = -3 becomes 0. The
    // clamped position is what the display's pointer is moved to.
    s.cursorX = std::clamp<int32_t>(x, 0, static_cast<int32_t>(s.screenWidth) - 1);
    s.cursorY = std::clamp<int32_t>(y, 0, static_cast<int32_t>(s.screenHeight) - 1);
    x = s.cursorX;
    y = s.cursorY;
    warp = OnDisplayThread(s);
  }
  if (warp) hostwin::DisplayWarpCursor(x, y);
  return true;
}

bool HostCursorGetClip(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  // Without a clip the whole screen is the answer, so a caller can save the rectangle and set it
  // again later without a special case.
  if (s.clipped) {
    *left = s.clip.left;
    *top = s.clip.top;
    *right = s.clip.right;
    *bottom = s.clip.bottom;
    return true;
  }
  *left = 0;
  *top = 0;
  *right = static_cast<int32_t>(s.screenWidth);
  *bottom = static_cast<int32_t>(s.screenHeight);
  return true;
}

int HostCursorShow(bool show) {
  State& s = S();
  int count;
  bool display;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    count = s.cursorCount += show ? 1 : -1;
    display = OnDisplayThread(s);
  }
  // Starting from 0, one hide gives -1 and the pointer goes. After two hides a single show leaves
  // -1, still hidden.
  if (display) hostwin::DisplayShowCursor(count >= 0);
  return count;
}

bool HostKeyIsDown(uint32_t vk) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  return vk < 256 && s.keyDown[vk];
}

bool HostKeyIsToggled(uint32_t vk) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  return vk < 256 && s.keyToggled[vk];
}

// ---- Injected input -----------------------------------------------------------------

bool HostInjectKey(HWin win, uint32_t scan, bool extended, bool down) {
  if (scan > 0xFF) return false;
  uint32_t vk = HostKeyScanToVk(scan | (extended ? 0x100 : 0));
  if (vk == 0) vk = 0xFF;  // a key the layout does not know still reaches the window
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  if (!Find(s, win)) return false;
  bool wasDown = s.keyDown[vk];
  // Only the first press flips a toggle. Repeats of a held key arrive with wasDown set and would
  // otherwise switch Caps Lock back and forth.
  if (down && !wasDown &&
      (vk == HOST_VK_CAPITAL || vk == 0x90 /* Num Lock */ || vk == 0x91 /* Scroll Lock */)) {
    s.keyToggled[vk] = !s.keyToggled[vk];
  }
  s.keyDown[vk] = down;
  // Read after the table is updated, so pressing Alt already counts as Alt down and releasing it
  // as Alt up.
  bool alt = s.keyDown[HOST_VK_MENU];
  bool ctrl = s.keyDown[HOST_VK_CONTROL];
  // Alt alone, F10, and any key while Alt is held make "sys" messages. With Ctrl held as well,
  // keys other than F10 stay ordinary, so Ctrl+Alt combinations arrive as HOST_MSG_KEYDOWN.
  bool sys = vk == HOST_VK_F10 || (vk == HOST_VK_MENU && !ctrl) || (alt && !ctrl);
  uint32_t message = down ? (sys ? HOST_MSG_SYSKEYDOWN : HOST_MSG_KEYDOWN)
                          : (sys ? HOST_MSG_SYSKEYUP : HOST_MSG_KEYUP);
  // Packs the key data: a repeat count of 1 in the low bits, the scan code from bit 16, flags
  // above. A first press of scan 0x1E without Alt gives 0x001E0001.
  uint32_t bits = 1 | (scan << 16) | (extended ? HOST_KEY_EXTENDED : 0) |
                  (alt ? HOST_KEY_ALT_DOWN : 0) | (wasDown ? HOST_KEY_WAS_DOWN : 0) |
                  (down ? 0 : HOST_KEY_RELEASED);
  return PostLocked(s, win, message, vk, static_cast<intptr_t>(bits));
}

bool HostInjectChar(HWin win, char16_t ch, bool repeat) {
  return HostPostMessage(win, HOST_MSG_CHAR, ch, repeat ? HOST_KEY_WAS_DOWN | 1 : 1);
}

namespace {

// Mouse input at a client point: the cursor goes there too.
bool PostMouse(HWin win, uint32_t message, uintptr_t wParam, int32_t x, int32_t y) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  Window* w = Find(s, win);
  if (!w) return false;
  // The point is relative to the client area while the cursor is kept in screen coordinates: with
  // the window at (100, 50), a move to (5, 7) puts it at (105, 57).
  s.cursorX = w->x + x;
  s.cursorY = w->y + y;
  return PostLocked(s, win, message, wParam, PackPoint(x, y));
}

}  // namespace

bool HostInjectMouseMove(HWin win, int32_t x, int32_t y) {
  return PostMouse(win, HOST_MSG_MOUSEMOVE, 0, x, y);
}

bool HostInjectButton(HWin win, uint32_t button, bool down, int32_t x, int32_t y, bool doubleClick) {
  static const uint32_t kDown[5] = {HOST_MSG_LBUTTONDOWN, HOST_MSG_MBUTTONDOWN, HOST_MSG_RBUTTONDOWN,
                                    HOST_MSG_XBUTTONDOWN, HOST_MSG_XBUTTONDOWN};
  static const uint32_t kUp[5] = {HOST_MSG_LBUTTONUP, HOST_MSG_MBUTTONUP, HOST_MSG_RBUTTONUP,
                                  HOST_MSG_XBUTTONUP, HOST_MSG_XBUTTONUP};
  if (button > 4) return false;
  uint32_t message = down ? kDown[button] : kUp[button];
  if (down && doubleClick) message += 2;  // each button's double-click follows its up message
  // The two extra buttons share their messages, so the high half of wParam tells them apart: 1 for
  // button 3, 2 for button 4.
  uintptr_t wParam = button == 3 ? (1u << 16) : button == 4 ? (2u << 16) : 0;
  return PostMouse(win, message, wParam, x, y);
}

bool HostInjectWheel(HWin win, int32_t delta, int32_t x, int32_t y) {
  // The signed delta goes into the high half as 16 bits: -120 becomes 0xFF880000, and the reader
  // must sign-extend it.
  uintptr_t wParam = (static_cast<uint32_t>(delta) & 0xFFFF) << 16;
  return HostPostMessage(win, HOST_MSG_MOUSEWHEEL, wParam, PackPoint(x, y));
}

bool HostInjectMouseLeave(HWin win) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  Window* w = Find(s, win);
  if (!w || !w->tracking) return false;
  w->tracking = false;
  return PostLocked(s, win, HOST_MSG_MOUSELEAVE, 0, 0);
}

bool HostInjectShown(HWin win, bool shown) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  Window* w = Find(s, win);
  if (!w) return false;
  w->hiddenOnDisplay = !shown;
  if (shown) MarkDirtyLocked(s, *w);
  return true;
}

// Gaining the focus posts application, window, then focus messages; losing it posts them in
// reverse. All go in under one lock, so no other thread's message can fall between them.
bool HostInjectFocus(HWin win, bool gained) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  if (!Find(s, win)) return false;
  if (gained) {
    PostLocked(s, win, HOST_MSG_ACTIVATEAPP, 1, 0);
    PostLocked(s, win, HOST_MSG_ACTIVATE, 1, 0);
    return PostLocked(s, win, HOST_MSG_SETFOCUS, 0, 0);
  }
  // Keys held while the focus goes are never seen released.
  std::memset(s.keyDown, 0, sizeof s.keyDown);
  PostLocked(s, win, HOST_MSG_KILLFOCUS, 0, 0);
  PostLocked(s, win, HOST_MSG_ACTIVATE, 0, 0);
  return PostLocked(s, win, HOST_MSG_ACTIVATEAPP, 0, 0);
}

bool HostInjectSize(HWin win, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || width > 16384 || height > 16384) return false;
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  Window* w = Find(s, win);
  if (!w) return false;
  // The buffer is cleared only when the size really changes; a repeated report of the same size
  // keeps the last picture but still posts HOST_MSG_SIZE and asks for a paint.
  if (w->width != width || w->height != height) {
    w->width = width;
    w->height = height;
    w->back.assign(size_t(width) * height * 3, 0);
    w->fill = nullptr;  // the kept frame is of the old size
  }
  w->dirty = true;
  return PostLocked(s, win, HOST_MSG_SIZE, 0, PackPoint(int32_t(width), int32_t(height)));
}

// For a move that has already happened: it records the place and posts HOST_MSG_MOVE without
// moving the display's window again.
bool HostInjectMove(HWin win, int32_t x, int32_t y) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  Window* w = Find(s, win);
  if (!w) return false;
  w->x = x;
  w->y = y;
  return PostLocked(s, win, HOST_MSG_MOVE, 0, PackPoint(x, y));
}

bool HostInjectClose(HWin win) { return HostPostMessage(win, HOST_MSG_CLOSE, 0, 0); }

// Plays a whole Alt+key stroke in order: Alt down, key down, its character, the key-menu command,
// key up, Alt up. A `scan` of 0 is Alt pressed alone, where the command carries 0 as its
// character.
bool HostInjectAltKey(HWin win, uint32_t scan) {
  constexpr uint32_t kAltScan = 0x38;
  if (!HostInjectKey(win, kAltScan, false, true)) return false;
  uint32_t ch = 0;
  if (scan) {
    HostInjectKey(win, scan, false, true);
    uint32_t vk = HostKeyScanToVk(scan);
    ch = vk == 0x0D ? '\r' : HostKeyVkToChar(vk);
    if (ch) HostPostMessage(win, HOST_MSG_SYSCHAR, ch, 0);
  }
  HostPostMessage(win, HOST_MSG_SYSCOMMAND, HOST_SC_KEYMENU, intptr_t(ch));
  if (scan) HostInjectKey(win, scan, false, false);
  return HostInjectKey(win, kAltScan, false, false);
}

// ---- Window shape and the desktop ---------------------------------------------------

bool HostWinSetStyle(HWin win, uint32_t style, bool topMost) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  Window* w = Find(s, win);
  if (!w) return false;
  w->style = style;
  w->topMost = topMost;
  // The visible bit is taken out into its own field, which HostWinShow may change afterwards.
  w->visible = (style & HOST_WS_VISIBLE) != 0;
  return true;
}

uint32_t HostWinGetStyle(HWin win) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  Window* w = Find(s, win);
  return w ? (w->style & ~HOST_WS_VISIBLE) | (w->visible ? HOST_WS_VISIBLE : 0) : 0;
}

bool HostWinIsTopMost(HWin win) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  Window* w = Find(s, win);
  return w && w->topMost;
}

HostWinRect HostWinFrameOf(uint32_t style) {
  // A caption bar and a sizing border; a pop-up has neither.
  if ((style & HOST_WS_CAPTION) == HOST_WS_CAPTION) return {4, 27, 4, 4};
  return {0, 0, 0, 0};
}

// Moves and resizes on the program's behalf. Only the window's own thread may call it, since the
// move and size messages go straight to the procedure before it returns. An unchanged place or
// size sends no message and touches no display window, which also stops a procedure that sets the
// same rectangle again from recursing.
bool HostWinSetClientRect(HWin win, int32_t x, int32_t y, uint32_t width, uint32_t height) {
  width = std::clamp<uint32_t>(width, 1, 16384);
  height = std::clamp<uint32_t>(height, 1, 16384);
  State& s = S();
  bool moved, sized;
  void* display = nullptr;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    Window* w = Find(s, win);
    if (!w || w->thread != std::this_thread::get_id()) return false;
    moved = w->x != x || w->y != y;
    sized = w->width != width || w->height != height;
    w->x = x;
    w->y = y;
    if (sized) {
      w->width = width;
      w->height = height;
      w->back.assign(size_t(width) * height * 3, 0);
      w->fill = nullptr;  // the kept frame is of the old size
      MarkDirtyLocked(s, *w);
    }
    if ((moved || sized) && OnDisplayThread(s)) display = w->display;
  }
  // The window on the screen takes the new client size too: a screen window
  // of the old size would show part of the frame and put clicks elsewhere
  // than the program draws.
  if (display && moved) hostwin::DisplayMoveWindow(display, x, y);
  if (display && sized) hostwin::DisplayResizeWindow(display, width, height);
  // Sent once the record and the display agree, so the procedure reads the new rectangle. Both
  // messages use the values passed in, even if the first call changes the window again.
  if (moved) Call(win, HOST_MSG_MOVE, 0, PackPoint(x, y));
  if (sized) Call(win, HOST_MSG_SIZE, 0, PackPoint(int32_t(width), int32_t(height)));
  return true;
}

bool HostWinSetText(HWin win, const char* utf8) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  Window* w = Find(s, win);
  if (!w) return false;
  w->text = utf8 ? utf8 : "";
  return true;
}

// Returns the full length in bytes even when the copy was cut, so a result of `size` or more tells
// the caller to retry with a larger buffer. A size of 0 only asks for the length.
size_t HostWinGetText(HWin win, char* out, size_t size) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  Window* w = Find(s, win);
  if (!w) {
    if (size) out[0] = 0;
    return 0;
  }
  if (size) {
    size_t n = std::min(size - 1, w->text.size());
    std::memcpy(out, w->text.data(), n);
    out[n] = 0;
  }
  return w->text.size();
}

bool HostWinShow(HWin win, bool show) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  Window* w = Find(s, win);
  if (!w) return false;
  w->visible = show;
  return true;
}

bool HostWinIsVisible(HWin win) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  Window* w = Find(s, win);
  return w && w->visible;
}

HostWinRect HostWorkArea() {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  // Without a set area the whole screen counts, read at each call so that it follows a change of
  // the screen size.
  if (s.workAreaSet) return s.workArea;
  return {0, 0, int32_t(s.screenWidth), int32_t(s.screenHeight)};
}

void HostTestSetWorkArea(const HostWinRect* area) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  s.workAreaSet = area != nullptr;
  if (area) s.workArea = *area;
}

HostDisplayMode HostGetDisplayMode() {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  return {s.screenWidth, s.screenHeight, s.displayBits, s.displayRefresh};
}

// Changes the reported mode and posts HOST_MSG_DISPLAYCHANGE to every window, with the depth in
// wParam and the size packed in lParam: 800 × 600 gives 0x02580320.
void HostTestSetDisplayMode(const HostDisplayMode& mode) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  s.screenWidth = mode.width;
  s.screenHeight = mode.height;
  s.displayBits = mode.bitsPerPixel;
  s.displayRefresh = mode.refreshRate;
  std::vector<HWin> all;
  for (auto& [win, w] : s.windows) all.push_back(win);
  for (HWin win : all)
    PostLocked(s, win, HOST_MSG_DISPLAYCHANGE, mode.bitsPerPixel, PackPoint(int32_t(mode.width), int32_t(mode.height)));
}

// ---- Cursor images --------------------------------------------------------------

HCursorImage HostCursorCreate(const HostCursorDesc* desc) {
  if (!desc || !desc->pixels || (desc->bitsPerPixel != 16 && desc->bitsPerPixel != 32)) return 0;
  if (desc->hotX < 0 || desc->hotY < 0 || desc->hotX >= int32_t(HOST_CURSOR_SIZE) ||
      desc->hotY >= int32_t(HOST_CURSOR_SIZE))
    return 0;
  CursorImage image;
  image.desc = *desc;
  const auto* bytes = static_cast<const uint8_t*>(desc->pixels);
  image.pixels.assign(bytes, bytes + HOST_CURSOR_SIZE * HOST_CURSOR_SIZE * desc->bitsPerPixel / 8);
  // The caller's pixels were copied above, and its pointer may not outlive this call, so it is not
  // kept.
  image.desc.pixels = nullptr;
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  HCursorImage handle = s.nextCursor++;
  s.cursors.emplace(handle, std::move(image));
  return handle;
}

// Clears the current shape and every window's class cursor that name this image, so no handle to
// an erased cursor is left in the state.
bool HostCursorDestroy(HCursorImage cursor) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  if (!s.cursors.erase(cursor)) return false;
  if (s.shape == cursor) s.shape = 0;
  for (auto& [win, w] : s.windows)
    if (w.classCursor == cursor) w.classCursor = 0;
  return true;
}

bool HostCursorRead(HCursorImage cursor, HostCursorDesc* out, uint8_t pixels[4096]) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  auto it = s.cursors.find(cursor);
  if (it == s.cursors.end()) return false;
  *out = it->second.desc;
  // Copies as many bytes as the image holds, which depends on its depth, so a 16-bit image fills
  // half of what a 32-bit one does and the rest of the buffer is left as it was.
  std::memcpy(pixels, it->second.pixels.data(), it->second.pixels.size());
  out->pixels = pixels;
  return true;
}

void HostCursorSetShape(HCursorImage cursor) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  // An unknown handle becomes 0, the same as asking for no shape.
  s.shape = s.cursors.count(cursor) ? cursor : 0;
}

HCursorImage HostCursorGetShape() {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.shape;
}

bool HostWinSetClassCursor(HWin win, HCursorImage cursor) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  Window* w = Find(s, win);
  if (!w) return false;
  w->classCursor = s.cursors.count(cursor) ? cursor : 0;
  return true;
}

HCursorImage HostWinGetClassCursor(HWin win) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  Window* w = Find(s, win);
  return w ? w->classCursor : 0;
}

void HostCursorSetClip(const HostWinRect* rect) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  s.clipped = rect != nullptr;
  if (rect) s.clip = *rect;
}

// ---- Accessibility -------------------------------------------------------------

uint32_t HostStickyKeysGet() {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.stickyKeys;
}

void HostStickyKeysSet(uint32_t flags) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  s.stickyKeys = flags;
}

// ---- Display ------------------------------------------------------------------------

bool HostWinHasDisplay() {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.display && !s.displayLost;
}

void HostWinSetDisplayLostProc(HostWinDisplayLostFn proc) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  s.lostProc = proc;
}

bool HostWinDisplayLost() {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.displayLost;
}

void HostWinTestLoseDisplay() {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  s.lossInjected = true;
  // Only sets the request and wakes the sleepers; the loss takes effect when a thread next pumps
  // and ReportLoss sees it.
  for (auto& [thread, queue] : s.queues) queue->wake.notify_all();
}

// Posts a close to each window instead of destroying it: windows belong to different threads, and
// each procedure can then close in its own way.
void HostWinPostCloseAll() {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  std::vector<HWin> all;
  for (const auto& [win, w] : s.windows) all.push_back(win);
  for (HWin win : all) PostLocked(s, win, HOST_MSG_CLOSE, 0, 0);
}

HWin HostWinNewestShown() {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  HWin newest = 0;  // handles grow and are never reused
  for (const auto& [win, w] : s.windows)
    if (w.visible && !w.destroying && win > newest) newest = win;
  return newest;
}

// The display's window of `win` when it is shown and this is the display thread.
static void* ShownWindow(HWin win) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  Window* w = Find(s, win);
  return w && OnDisplayThread(s) ? w->display : nullptr;
}

bool HostWinNativeWindow(HWin win, void** display, uintptr_t* window) {
  void* shown = ShownWindow(win);
  return shown && hostwin::DisplayNative(shown, display, window);
}

bool HostWinDisplayPushKey(HWin win, uint32_t scan, bool extended, bool down) {
  void* shown = ShownWindow(win);
  return shown && hostwin::DisplayPushKey(shown, scan, extended, down);
}

// Makes every waiting thread look at the clock again. A wait was worked out from the time when it
// began, so it would not notice that a test has since moved the clock forward.
void HostWinTestWake() {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  for (auto& [thread, queue] : s.queues) queue->wake.notify_all();
}

void HostWinTestResetDisplay() {
  State& s = S();
  bool close;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    // Does nothing while a window exists, since its record may still hold a handle of the display
    // about to be closed.
    if (!s.windows.empty()) return;
    // Worked out before the flags below are cleared, as OnDisplayThread reads them. The close
    // itself waits until the lock is free.
    close = OnDisplayThread(s);
    s.displayDecided = false;
    s.display = false;
    s.displayLost = s.lossInjected = s.lossReported = false;
    s.screenWidth = 1024;
    s.screenHeight = 768;
  }
  if (close) hostwin::DisplayClose();
}

// ---- Clipboard ----------------------------------------------------------------------

bool HostClipboardSetText(const wchar* text) {
  State& s = S();
  std::u16string copy = text ? std::u16string(text) : std::u16string();
  bool display;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.clipboard = copy;
    display = OnDisplayThread(s);
  }
  if (display) {
    hostwin::DisplaySetClipboard(StrUtf16ToUtf8(copy.c_str()).c_str());
  }
  return true;
}

// Gives the full length in UTF-16 units, without the terminator, even when the copy was cut to
// size - 1. With a null `out` it only measures; the text may change before a second call, as the
// lock is not held between them.
size_t HostClipboardGetText(wchar* out, size_t size) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  size_t length = s.clipboard.size();
  if (out && size) {
    size_t n = std::min(length, size - 1);
    std::memcpy(out, s.clipboard.data(), n * sizeof(wchar));
    out[n] = 0;
  }
  return length;
}
