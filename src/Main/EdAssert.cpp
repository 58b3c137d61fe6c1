// The fatal assertion: a test hook first, then the full crash report, which
// ends the process with exit code 1.
#include "Base/rtl/AssertApi.h"

#include <atomic>

[[noreturn]] void EdAssertReport(const char* expr, const char* file, unsigned line);

static std::atomic<EdAssertHook> s_hook{nullptr};

EdAssertHook EdAssertSetHook(EdAssertHook hook) { return s_hook.exchange(hook); }

[[noreturn]] void EdAssertFail(const char* expr, const char* file, unsigned line) {
  if (EdAssertHook hook = s_hook.load()) hook(expr, file, line);
  EdAssertReport(expr, file, line);
}
