/*
 * Gives the archive suites repeatable data, a new archive to start from, a lookup in the
 * free-space tree, a capture of log text and an invariant check that prints what failed.
 */
#pragma once
// Small helpers shared by the archive suites.
#include "Archive/ArchiveInternal.h"
#include "support/archive/ArchiveCheck.h"
#include "support/archive/ArchiveImage.h"
#include "support/archive/ArchiveRig.h"

#include <gtest/gtest.h>

#include "Base/rtl/LogApi.h"

#include <string>
#include <vector>

inline std::vector<uint8_t> Bytes(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  // The i >> 8 term keeps the pattern from repeating every 256 bytes, since 7 * 256 is a multiple
  // of 256: with seed 1, byte 0 is 1 and byte 256 is 2.
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(seed + i * 7 + (i >> 8));
  return bytes;
}

// A new archive, its creating commit completed.
inline void CreateSettled(ArchiveRig* rig) {
  ASSERT_EQ(rig->Open(true), 0u);
  ASSERT_NE(rig->core, nullptr);
  rig->RunAll();
}

// True when the block at `offset` lies inside a free extent.
inline bool IsFree(const ArchiveCore* core, uint64_t offset) {
  BTreeIter iter;
  for (void* item = BTreeIterFirst(&iter, const_cast<BTree*>(&core->space.byOffset)); item;
       item = BTreeIterNext(&iter)) {
    auto* e = static_cast<const ArchiveExtent*>(item);
    if (e->offset <= offset && offset < e->offset + e->size) return true;
  }
  return false;
}

// Collects the log's messages while alive.
struct LogCollector {
  LogCollector() {
    // The list is one static shared by all collectors, because the sink is a plain function. A
    // second live collector would clear the first one's messages.
    texts().clear();
    LogAddSink(Sink);
  }
  ~LogCollector() { LogRemoveSink(Sink); }
  static void Sink(int level, const wchar* text) {
    std::string s;
    for (const wchar* p = text; *p; ++p) s += char(*p);
    texts().push_back(std::to_string(level) + ":" + s);
  }
  static std::vector<std::string>& texts() {
    static std::vector<std::string> t;
    return t;
  }
  bool Has(const std::string& text) const {
    for (const auto& t : texts()) {
      if (t.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

#define EXPECT_INVARIANTS(core) EXPECT_EQ(ArchiveCheckInvariants(core), "")
