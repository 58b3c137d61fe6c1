// First form of the fatal assertion: a short report on stderr and exit code 1.
#include "Base/rtl/AssertApi.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

static std::atomic<EdAssertHook> s_hook{nullptr};

EdAssertHook EdAssertSetHook(EdAssertHook hook) { return s_hook.exchange(hook); }

[[noreturn]] void EdAssertFail(const char* expr, const char* file, unsigned line) {
  if (EdAssertHook hook = s_hook.load()) hook(expr, file, line);
  char text[1024];
  int n = snprintf(text, sizeof text, "Assertion failed: %s\nFile: %s\nLine: %u\n",
                   expr ? expr : "", file ? file : "", line);
  if (n > 0) {
    size_t len = (size_t)n < sizeof text ? (size_t)n : sizeof text - 1;
    ssize_t ignored = write(STDERR_FILENO, text, len);
    (void)ignored;
  }
  std::_Exit(1);
}
