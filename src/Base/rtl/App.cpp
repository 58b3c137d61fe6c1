/*
 * Serves constant identity values and a one-way failing flag; the relaxed atomic lets any thread
 * set or read it but orders no other memory.
 */
#include "Base/rtl/AppApi.h"

#include <atomic>

namespace {
std::atomic<bool> s_failing{false};
}

const wchar* AppGetShortName() {
  return u"Xq";
}

const wchar* AppGetName() {
  return u"Harrowmere";
}

const wchar* AppShortName() {
  return u"xq1";
}

uint32_t AppGetBuildId() {
  return 36876;
}

uint32_t BuildNumber() {
  return 379775;
}

void AppMarkFailing() {
  s_failing.store(true, std::memory_order_relaxed);
}

bool AppIsFailing() {
  return s_failing.load(std::memory_order_relaxed);
}
