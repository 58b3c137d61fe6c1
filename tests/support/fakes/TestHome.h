#pragma once
// Each test process runs with a home folder and XDG folders of its own, made
// fresh under the build folder (test-homes/ beside the test binary): no test
// reads or writes the user's files, and test processes that run side by side
// (ctest's suites, the shuffled runs) never share a settings file, a lock or a
// documents folder. Child processes inherit them; a re-run of the binary for a
// death test keeps its parent's.
#include <string>
#include <utility>
#include <vector>

// Sets HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_STATE_HOME
// and XDG_RUNTIME_DIR to a fresh folder's, and clears the user-folder
// variables (XDG_DOCUMENTS_DIR ...) so that they fall back below it.
void XqTestUseOwnHome();

// Removes the folder when this process made it; a failed run keeps it for a look.
void XqTestEndOwnHome(bool keep);

// A test that looks at what the program makes in the home folder gives it
// one of the test's own, so that nothing an earlier test of the process left
// there counts: the same folders below `root` (made when missing) until the
// scope ends, then the process's again.
class TestHomeScope {
 public:
  explicit TestHomeScope(const std::string& root);
  ~TestHomeScope();
  TestHomeScope(const TestHomeScope&) = delete;
  TestHomeScope& operator=(const TestHomeScope&) = delete;
  // False when a folder could not be made.
  bool Ok() const { return ok_; }

 private:
  std::vector<std::pair<bool, std::string>> saved_;  // set, and the value
  bool ok_ = false;
};
