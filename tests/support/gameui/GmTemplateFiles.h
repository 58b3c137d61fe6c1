#pragma once
// Template files in the account client's user folder for the template
// windows' suites: a kind's folder on disk, a template's code, writing and
// reading a ".txt" file by its name ("Sub/Deep" for a subfolder), and
// removing both kinds' folders (made writable first).
//
//   GmTemplateFilesClear();
//   GmTemplateWrite(0, "Fire", GmTemplateCode(skills));
#include "Client/Account/AcctTemplateApi.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

inline std::string GmTemplateFolder(uint32_t kind) {
  wchar root[ACCT_TEMPLATE_PATH_MAX];
  AcctTemplateRootPath(kind, root);
  std::string folder;
  for (const wchar* c = root; *c; ++c) folder += *c == u'\\' ? '/' : char(*c);
  return folder;
}
inline std::string GmTemplateCode(const SkillTemplate& t) {
  StrCharArrayW text(64);
  AcctSkillTemplateEncode(&t, &text);
  return std::string(text.Data(), text.Data() + std::char_traits<wchar>::length(text.Data()));
}
inline std::string GmTemplateCode(const EquipTemplate& t) {
  StrCharArrayW text(64);
  AcctEquipTemplateEncode(&t, &text);
  return std::string(text.Data(), text.Data() + std::char_traits<wchar>::length(text.Data()));
}
inline void GmTemplateWrite(uint32_t kind, const std::string& name, const std::string& code) {
  const std::filesystem::path path = std::filesystem::path(GmTemplateFolder(kind)) / (name + ".txt");
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << code;
}
inline std::string GmTemplateRead(uint32_t kind, const std::string& name) {
  std::ifstream in(std::filesystem::path(GmTemplateFolder(kind)) / (name + ".txt"));
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
inline void GmTemplateFilesClear() {
  namespace fs = std::filesystem;
  for (uint32_t kind : {0u, 1u}) {
    std::error_code ec;
    const fs::path root = GmTemplateFolder(kind);
    if (fs::exists(root, ec))
      for (const fs::directory_entry& e : fs::recursive_directory_iterator(root, ec))
        if (e.is_directory(ec)) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root, ec);
  }
}
