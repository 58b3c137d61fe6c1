#pragma once
// Fatal assertion: for broken invariants and programming errors only. Anything
// that comes from outside the program is validated and refused instead.

// Writes the report and ends the process with exit code 1. Never returns.
[[noreturn]] void EdAssertFail(const char* expr, const char* file, unsigned line);

// Test seam: when set, EdAssertFail calls the hook first. A hook that throws
// lets a test observe an assertion without losing the process; a hook that
// returns leaves the normal fatal path to run.
using EdAssertHook = void (*)(const char* expr, const char* file, unsigned line);
EdAssertHook EdAssertSetHook(EdAssertHook hook);

#define EDASSERT(expr) \
  ((expr) ? (void)0 : EdAssertFail(#expr, __FILE__, __LINE__))
#define EDASSERTMSG(expr, text) \
  ((expr) ? (void)0 : EdAssertFail(text, __FILE__, __LINE__))
