#pragma once
// Collects what the log says while alive, from any thread, one narrow line a
// message (characters past ASCII become '?'), and shows each line to
// `onLine` on the logging thread. One capture at a time.
#include "Base/rtl/LogApi.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

class LogLines {
 public:
  LogLines() {
    Current() = this;
    LogAddSink(Sink);
  }
  ~LogLines() {
    LogRemoveSink(Sink);
    Current() = nullptr;
  }
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;

  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> hold(lock_);
    return lines_;
  }
  // Whether a line holds `part`.
  bool Has(const std::string& part) const {
    std::lock_guard<std::mutex> hold(lock_);
    for (const std::string& line : lines_)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  // How many lines hold `part`.
  size_t Count(const std::string& part) const {
    std::lock_guard<std::mutex> hold(lock_);
    size_t n = 0;
    for (const std::string& line : lines_) n += line.find(part) != std::string::npos;
    return n;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    lines_.clear();
  }

  std::function<void(const std::string& line)> onLine;

 private:
  static LogLines*& Current() {
    static LogLines* current = nullptr;
    return current;
  }
  static void Sink(int, const wchar* text) {
    LogLines* self = Current();
    if (!self) return;
    std::string line;
    for (const wchar* p = text; *p; ++p) line += char(*p < 128 ? *p : '?');
    {
      std::lock_guard<std::mutex> hold(self->lock_);
      self->lines_.push_back(line);
    }
    if (self->onLine) self->onLine(line);
  }

  mutable std::mutex lock_;
  std::vector<std::string> lines_;
};
