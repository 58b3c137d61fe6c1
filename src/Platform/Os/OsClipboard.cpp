#include "Platform/Os/OsClipboardApi.h"

#include "Base/rtl/AssertApi.h"

#include <mutex>
#include <string>

// The store behind the clipboard: the process's own until the window layer
// offers the desktop's clipboard; these two functions are the only place that
// knows where the text lives.
namespace {
struct Store {
  std::mutex lock;
  bool hasText = false;
  std::u16string text;
};
Store& TheStore() {
  static Store store;
  return store;
}
}  // namespace

// Copies at most `limit` characters; false when the clipboard holds no text.
static bool StoreRead(size_t limit, StrCharArrayW* out) {
  Store& s = TheStore();
  std::lock_guard<std::mutex> hold(s.lock);
  if (!s.hasText) return false;
  size_t n = s.text.size() < limit ? s.text.size() : limit;
  // One block for the text and the caller's terminator: a pasted password
  // must not be left behind in a block freed by growing.
  out->Reserve(static_cast<uint32_t>(n) + 1);
  out->Append(s.text.data(), static_cast<uint32_t>(n));
  return true;
}

static bool StoreWrite(const wchar* text) {
  Store& s = TheStore();
  std::lock_guard<std::mutex> hold(s.lock);
  s.text = text;
  s.hasText = true;
  return true;
}

uint32_t OsClipboardGetText(uint32_t maximum, StrCharArrayW* out) {
  EDASSERT(maximum != 0);
  EDASSERT(out && out->Count() == 0);
  StoreRead(maximum - 1, out);
  out->Add(0);
  return out->Count();
}

int OsClipboardSetText(const wchar* text) {
  EDASSERT(text);
  return StoreWrite(text) ? 1 : 0;
}
