/*
 * Passes a fake's report to the installed handler; without one, prints it to stderr and aborts, so
 * only a handler lets callers continue.
 */
#include "support/fakes/SupportFail.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

static std::atomic<SupportFailFn> s_handler{nullptr};

void SupportSetFailHandler(SupportFailFn handler) { s_handler.store(handler); }

void SupportFail(const char* file, int line, const char* message) {
  if (SupportFailFn handler = s_handler.load()) return handler(file, line, message);
  std::fprintf(stderr, "%s:%d: %s\n", file, line, message);
  std::abort();
}
