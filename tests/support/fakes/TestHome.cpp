#include "support/fakes/TestHome.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Names the folder a run made, for the processes it starts.
constexpr const char* kMark = "XQ_TEST_OWN_HOME";

struct Folder {
  const char* variable;
  const char* below;  // the path below the fresh folder
};
const Folder kFolders[] = {
    {"HOME", "home"},
    {"XDG_CONFIG_HOME", "home/.config"},
    {"XDG_DATA_HOME", "home/.local/share"},
    {"XDG_CACHE_HOME", "home/.cache"},
    {"XDG_STATE_HOME", "home/.local/state"},
    {"XDG_RUNTIME_DIR", "runtime"},
};
// Set, these would lead a test to the user's own documents or desktop.
const char* const kUserFolders[] = {
    "XDG_DESKTOP_DIR",     "XDG_DOCUMENTS_DIR", "XDG_DOWNLOAD_DIR", "XDG_MUSIC_DIR",
    "XDG_PICTURES_DIR",    "XDG_PUBLICSHARE_DIR", "XDG_TEMPLATES_DIR", "XDG_VIDEOS_DIR",
};

std::string g_made;
pid_t g_maker = 0;

std::string Env(const char* name) {
  const char* value = getenv(name);
  return value ? value : "";
}

// A fresh folder in test-homes/ beside the binary; in the temporary folder
// when the build folder cannot take one.
std::string MakeFresh() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  std::vector<fs::path> parents;
  if (!ec) parents.push_back(exe.parent_path() / "test-homes");
  const std::string tmp = Env("TMPDIR");
  parents.push_back(tmp.empty() || tmp[0] != '/' ? "/tmp" : tmp);
  const std::string name = ec ? "XqTest" : exe.filename().string();
  for (const fs::path& parent : parents) {
    fs::create_directories(parent, ec);
    std::string pattern = (parent / (name + ".XXXXXX")).string();
    if (mkdtemp(pattern.data())) return pattern;
  }
  return {};
}

// The folders below `root`, made, and the variables that name them.
bool PointFoldersAt(const std::string& root) {
  for (const Folder& folder : kFolders) {
    const fs::path path = fs::path(root) / folder.below;
    std::error_code ec;
    fs::create_directories(path, ec);
    // The runtime folder is the user's alone, as the session's is.
    if (ec || chmod(path.c_str(), 0700) != 0) {
      fprintf(stderr, "test home: cannot make %s\n", path.c_str());
      return false;
    }
    setenv(folder.variable, path.c_str(), 1);
  }
  return true;
}

}  // namespace

void XqTestUseOwnHome() {
  // A death test's re-run of the binary keeps the folders the test gave it.
  std::error_code ec;
  const std::string mark = Env(kMark);
  if (!mark.empty() && fs::is_directory(mark, ec)) return;
  const std::string fresh = MakeFresh();
  if (fresh.empty()) {
    perror("test home: no folder could be made");
    exit(1);
  }
  // What leads to the user's display is kept: it lies in the home and
  // runtime folders that are about to change.
  const std::string home = Env("HOME"), runtime = Env("XDG_RUNTIME_DIR"), wayland = Env("WAYLAND_DISPLAY");
  if (getenv("XAUTHORITY") == nullptr && !home.empty() && access((home + "/.Xauthority").c_str(), R_OK) == 0)
    setenv("XAUTHORITY", (home + "/.Xauthority").c_str(), 1);
  if (!wayland.empty() && wayland[0] != '/' && !runtime.empty())
    setenv("WAYLAND_DISPLAY", (runtime + "/" + wayland).c_str(), 1);

  // Compiled shaders stay in one cache for all test processes of the build
  // (the graphics library's cache is made to be shared): a cold cache in
  // every process would compile each shader again, doubling the drawing
  // tests' time.
  if (getenv("MESA_SHADER_CACHE_DIR") == nullptr)
    setenv("MESA_SHADER_CACHE_DIR", (fs::path(fresh).parent_path() / "shader-cache").c_str(), 1);

  if (!PointFoldersAt(fresh)) exit(1);
  for (const char* name : kUserFolders) unsetenv(name);
  setenv(kMark, fresh.c_str(), 1);
  g_made = fresh;
  g_maker = getpid();
}

void XqTestEndOwnHome(bool keep) {
  // A forked child that ends through here leaves its parent's folder alone.
  if (g_made.empty() || getpid() != g_maker) return;
  if (keep) {
    fprintf(stderr, "The failed run's home folder is kept: %s\n", g_made.c_str());
    return;
  }
  std::error_code ec;
  // Tests may leave read-only folders behind: opened first, so all of it goes.
  for (auto it = fs::recursive_directory_iterator(g_made, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code entry;
    if (it->is_directory(entry) && !it->is_symlink(entry)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, entry);
    }
  }
  fs::remove_all(g_made, ec);
}

TestHomeScope::TestHomeScope(const std::string& root) {
  for (const Folder& folder : kFolders) {
    const char* value = getenv(folder.variable);
    saved_.push_back({value != nullptr, value ? value : ""});
  }
  ok_ = PointFoldersAt(root);
}

TestHomeScope::~TestHomeScope() {
  for (size_t i = 0; i < saved_.size(); ++i) {
    if (saved_[i].first) setenv(kFolders[i].variable, saved_[i].second.c_str(), 1);
    else unsetenv(kFolders[i].variable);
  }
}
