// The base library's operating-system table is filled with the platform's
// own procedures before any test (or static initialiser) runs.
#include "Base/rtl/BaseOsApi.h"
#include "Platform/Exe/ExeIoApi.h"
#include "Platform/Exe/ExeTimeApi.h"
#include "Platform/Os/OsApi.h"
#include "Platform/Os/OsCodePageApi.h"
#include "Platform/Os/OsDirApi.h"
#include "Platform/Os/OsErrorApi.h"
#include "Platform/Os/OsShellApi.h"

#include <gtest/gtest.h>

namespace {

// The expected side lists seventeen slots by hand, so a slot added to the table is checked only
// once a row is added here too. A slot left null fails as well, because the address of a function
// is never null.
TEST(OsBaseOsProcs, EverySlotIsThePlatformProcedure) {
  // Nothing in the test body fills the table before reading it, so the procedures must already be
  // in place by now.
  const BaseOsProcs& t = BaseOs();
  // The slots have different signatures, so each pointer is cast to const void* to let one array
  // and one loop handle them all. The test thus proves which function sits in a slot and says
  // nothing about how it behaves.
  const struct {
    const char* slot;
    const void* got;
    const void* want;
  } kSlots[] = {
      {"fileOpen", reinterpret_cast<const void*>(t.fileOpen), reinterpret_cast<const void*>(&ExeFileOpen)},
      {"fileClose", reinterpret_cast<const void*>(t.fileClose), reinterpret_cast<const void*>(&ExeFileClose)},
      {"fileRead", reinterpret_cast<const void*>(t.fileRead), reinterpret_cast<const void*>(&ExeFileRead)},
      {"fileWrite", reinterpret_cast<const void*>(t.fileWrite), reinterpret_cast<const void*>(&ExeFileWrite)},
      {"fileFlush", reinterpret_cast<const void*>(t.fileFlush), reinterpret_cast<const void*>(&ExeFileFlush)},
      {"fileWait", reinterpret_cast<const void*>(t.fileWait), reinterpret_cast<const void*>(&ExeFileWait)},
      {"fileDelete", reinterpret_cast<const void*>(t.fileDelete), reinterpret_cast<const void*>(&ExeFileDelete)},
      {"fileReplace", reinterpret_cast<const void*>(t.fileReplace), reinterpret_cast<const void*>(&ExeFileReplace)},
      {"getFullPath", reinterpret_cast<const void*>(t.getFullPath), reinterpret_cast<const void*>(&OsGetFullPath)},
      {"getExePath", reinterpret_cast<const void*>(t.getExePath), reinterpret_cast<const void*>(&OsGetExePath)},
      {"timeGetMs", reinterpret_cast<const void*>(t.timeGetMs), reinterpret_cast<const void*>(&ExeTimeGetMs)},
      {"timeGetFileTime", reinterpret_cast<const void*>(t.timeGetFileTime),
       reinterpret_cast<const void*>(&ExeTimeGetFileTime)},
      {"ansiToWide", reinterpret_cast<const void*>(t.ansiToWide), reinterpret_cast<const void*>(&OsAnsiToWide)},
      {"getLastError", reinterpret_cast<const void*>(t.getLastError), reinterpret_cast<const void*>(&OsGetLastError)},
      {"createGuid", reinterpret_cast<const void*>(t.createGuid), reinterpret_cast<const void*>(&OsCreateGuid)},
      {"getCommandLine", reinterpret_cast<const void*>(t.getCommandLine),
       reinterpret_cast<const void*>(&OsGetCommandLine)},
      {"shellOpen", reinterpret_cast<const void*>(t.shellOpen), reinterpret_cast<const void*>(&OsShellOpen)},
  };
  // EXPECT lets the loop run on after a mismatch, so one run reports each wrong slot. The name is
  // streamed because two raw addresses would not tell which one failed.
  for (const auto& s : kSlots) EXPECT_EQ(s.got, s.want) << s.slot;
}

}  // namespace
