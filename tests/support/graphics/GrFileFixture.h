#pragma once
// The renderer fixture for content read from files: an in-memory archive
// made the default (its streams can arrive late through their ready switch),
// a scratch folder for disk files, and handles closed at the end.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "support/fakes/MemArchive.h"
#include "support/graphics/GrFixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

class GrFileFixture : public GrFixture {
 protected:
  void SetUp() override {
    m_archiveHandle = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ, nullptr, nullptr);
    FileSetDefaultArchive(m_archiveHandle);
    GrFixture::SetUp();
    char folder[] = "/tmp/xq-grfileXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    m_folder = folder;
  }
  void TearDown() override {
    for (auto it = m_handles.rbegin(); it != m_handles.rend(); ++it) HandleClose(*it);
    m_handles.clear();
    GrFixture::TearDown();
    HandleClose(m_archiveHandle);
    for (const std::string& f : m_files) std::remove(f.c_str());
    rmdir(m_folder.c_str());
  }

  HandleRec* Keep(HandleRec* h) {
    m_handles.push_back(h);
    return h;
  }
  // Closes a kept handle before the end.
  void Drop(HandleRec* h) {
    for (auto it = m_handles.begin(); it != m_handles.end(); ++it)
      if (*it == h) {
        m_handles.erase(it);
        break;
      }
    HandleClose(h);
  }
  std::string Path(const std::string& leaf) const { return m_folder + "/" + leaf; }
  // Writes (or replaces) a disk file in the scratch folder; its name as the renderer takes it.
  std::u16string DiskFile(const std::string& leaf, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(Path(leaf).c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (!f) return {};
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    m_files.push_back(Path(leaf));
    return Wide(Path(leaf));
  }
  static std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }
  // The encoded name of an archive file id.
  static std::u16string IdName(uint32_t id) {
    wchar name[FILE_NAME_CHARS];
    FileIdToName(id, name);
    return name;
  }

  MemArchive m_archive;
  HArchive m_archiveHandle = nullptr;
  std::string m_folder;
  std::vector<std::string> m_files;
  std::vector<HandleRec*> m_handles;
};
