// The server content folder: every version of every file with its base id
// and dependencies, the program image and the dependency table.
#include "support/content/Content.h"
#include "support/content/ContentInternal.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

// Retires the base's earlier versions but keeps them in the list as old, so the newest one added
// is the current one.
void ContentFolder::Add(uint32_t baseId, uint32_t versionId, ContentBytes bytes, std::vector<uint32_t> deps) {
  for (ContentFile& f : files) {
    if (f.baseId == baseId) f.current = false;
  }
  files.push_back({versionId, baseId, true, std::move(deps), std::move(bytes)});
}

// The build number serves as the image's version id too.
void ContentFolder::SetProgramImage(uint32_t buildNumber, ContentBytes image) {
  build = buildNumber;
  Add(CONTENT_IMAGE_BASE, buildNumber, std::move(image));
}

// The table is a snapshot of the files current at this call, so add the others first: a later Add
// does not reach it. The image and the table itself are left out.
void ContentFolder::MakeDepTable(uint32_t versionId) {
  std::vector<ContentRecord> records;
  for (const ContentFile& f : files) {
    if (f.current && f.baseId != CONTENT_DEP_TABLE_BASE && f.baseId != CONTENT_IMAGE_BASE) {
      records.push_back({f.versionId, f.baseId, f.deps});
    }
  }
  depTableVersion = versionId;
  Add(CONTENT_DEP_TABLE_BASE, versionId, ContentDepTable(records));
}

// Searches in the order of adding. The pointer is into the files vector, so a later Add may leave
// it dangling.
const ContentFile* ContentFolder::Find(uint32_t versionId) const {
  for (const ContentFile& f : files) {
    if (f.versionId == versionId) return &f;
  }
  return nullptr;
}

const ContentFile* ContentFolder::Current(uint32_t baseId) const {
  for (const ContentFile& f : files) {
    if (f.baseId == baseId && f.current) return &f;
  }
  return nullptr;
}

void ContentAddStartupList(ContentFolder* folder, const uint32_t* ids, uint32_t count, uint32_t versionOffset,
                           size_t each, const std::vector<uint32_t>& firstDeps) {
  for (uint32_t i = 0; i < count; ++i) {
    // Only the first id of the list carries firstDeps.
    const std::vector<uint32_t> deps = i == 0 ? firstDeps : std::vector<uint32_t>{};
    const auto held = std::find_if(folder->files.begin(), folder->files.end(),
                                   [id = ids[i]](const ContentFile& f) { return f.baseId == id && f.current; });
    if (held != folder->files.end()) {
      // A base that already has a current file keeps its bytes and version and only gains the
      // dependencies, so an id repeated in the list is not added twice.
      held->deps.insert(held->deps.end(), deps.begin(), deps.end());
      continue;
    }
    // Sizes run from each / 2 to just under one and a half times each: with each = 100, i = 0
    // gives 50 and i = 1 gives 50 + 19 = 69. An each of 0 makes empty files and must skip the
    // modulo.
    const size_t size = each ? each / 2 + (size_t(i) * 7919) % each : 0;
    folder->Add(ids[i], versionOffset + ids[i], i % 2 ? ContentNoise(size, i) : ContentPlain(size, i), deps);
  }
}

namespace {

fs::path DataPath(const std::string& dir, uint32_t versionId) {
  return fs::path(dir) / (std::to_string(versionId) + ".bin");
}

}  // namespace

// Writes a data file per version and the index last, so an error reported for a data file returns
// before index.txt is touched.
bool ContentWriteFolder(const std::string& dir, const ContentFolder& folder, std::string* error) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return ContentFail(error, dir + ": " + ec.message());
  std::ostringstream index;
  index << "xq-content 1\n";
  if (folder.build) index << "build " << folder.build << "\n";
  if (folder.depTableVersion) index << "deptable " << folder.depTableVersion << "\n";
  for (const ContentFile& f : folder.files) {
    index << "file " << f.versionId << " " << f.baseId << (f.current ? " current" : " old");
    for (uint32_t d : f.deps) index << " " << d;
    index << "\n";
    // The name holds the version id alone, so version ids must be unique across bases or one
    // file's bytes replace another's.
    std::ofstream out(DataPath(dir, f.versionId), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(f.bytes.data()), std::streamsize(f.bytes.size()));
    if (!out) return ContentFail(error, DataPath(dir, f.versionId).string() + ": cannot write");
  }
  std::ofstream out(fs::path(dir) / "index.txt", std::ios::trunc);
  out << index.str();
  if (!out) return ContentFail(error, dir + "/index.txt: cannot write");
  return true;
}

// Reads what ContentWriteFolder wrote, replacing the folder's contents. On failure the folder
// keeps the entries read so far, so use it only after true.
bool ContentReadFolder(const std::string& dir, ContentFolder* folder, std::string* error) {
  *folder = ContentFolder();
  std::ifstream in(fs::path(dir) / "index.txt");
  if (!in) return ContentFail(error, dir + "/index.txt: cannot read");
  std::string line;
  if (!std::getline(in, line) || line != "xq-content 1") return ContentFail(error, dir + "/index.txt: not a content index");
  for (int n = 2; std::getline(in, line); ++n) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    auto bad = [&] { return ContentFail(error, dir + "/index.txt:" + std::to_string(n) + ": bad line '" + line + "'"); };
    if (kind.empty()) continue;
    if (kind == "build") {
      if (!(fields >> folder->build)) return bad();
    } else if (kind == "deptable") {
      if (!(fields >> folder->depTableVersion)) return bad();
    } else if (kind == "file") {
      ContentFile f{};
      std::string state;
      if (!(fields >> f.versionId >> f.baseId >> state) || (state != "current" && state != "old")) return bad();
      f.current = state == "current";
      for (uint32_t d; fields >> d;) f.deps.push_back(d);
      // The loop above stops at the line's end or at a field that is no number. Only the first
      // sets eof, so "file 7 3 current 5 x" is refused instead of losing its tail.
      if (!fields.eof()) return bad();
      std::ifstream data(DataPath(dir, f.versionId), std::ios::binary);
      if (!data) return ContentFail(error, DataPath(dir, f.versionId).string() + ": cannot read");
      f.bytes.assign(std::istreambuf_iterator<char>(data), std::istreambuf_iterator<char>());
      folder->files.push_back(std::move(f));
    } else {
      return bad();
    }
  }
  return true;
}
