// Makes download content from the command line, with the content builder:
//   XqContentTool folder DIR [FILES [BUILD]]   a server content folder with files of
//                                              every kind, older versions, a program
//                                              image and a dependency table
//   XqContentTool list DIR                     reads a folder back: one line per file
//   XqContentTool archive PATH DIR             a client archive from a folder: current
//                                              files present, older ones retired
//   XqContentTool deptable OUT V:B[:D,D...] ... a dependency table file
//   XqContentTool disc SOURCEDIR N COUNT        inserts disc N of a set of COUNT discs
#include "support/content/Content.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

int Usage() {
  fprintf(stderr,
          "usage: XqContentTool folder DIR [FILES [BUILD]]\n"
          "       XqContentTool list DIR\n"
          "       XqContentTool archive PATH DIR\n"
          "       XqContentTool deptable OUT VERSION:BASE[:DEP,DEP...] ...\n"
          "       XqContentTool disc SOURCEDIR N COUNT\n");
  return 2;
}

bool Number(const char* text, uint32_t* out) {
  char* end = nullptr;
  unsigned long v = strtoul(text, &end, 0);
  if (!*text || *end || v > 0xFFFFFFFFul) return false;
  *out = uint32_t(v);
  return true;
}

// Files of every kind, base ids from 20000, each depending on the one
// before it now and then, every third with an older version.
ContentFolder SampleFolder(uint32_t files, uint32_t build) {
  ContentFolder folder;
  for (uint32_t i = 0; i < files; ++i) {
    uint32_t base = 20000 + i * 10;
    ContentBytes bytes;
    switch (i % 6) {
      case 0: bytes = ContentPlain(500 + i * 37, i); break;
      case 1: bytes = ContentAtex(64, 32, i); break;
      case 2: bytes = ContentAttx(32, 32, i); break;
      case 3: bytes = ContentRiff(3, 4, i); break;
      case 4: bytes = ContentRiff(2, 3, i); break;
      default: bytes = ContentRiff(5, 2, i); break;
    }
    std::vector<uint32_t> deps;
    if (i % 4 == 3) deps.push_back(base - 10);
    if (i % 3 == 0) {
      ContentBytes old = bytes;
      if (!old.empty()) old[old.size() / 2] ^= 0x11;
      folder.Add(base, base + 1, old, deps);
    }
    folder.Add(base, base + 2, bytes, deps);
  }
  if (build) folder.SetProgramImage(build, ContentPlain(4096, build));
  folder.MakeDepTable(5000);
  return folder;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  std::string error;
  if (command == "folder") {
    uint32_t files = 12, build = 0;
    if ((argc > 3 && !Number(argv[3], &files)) || (argc > 4 && !Number(argv[4], &build)) || argc > 5) return Usage();
    if (!ContentWriteFolder(argv[2], SampleFolder(files, build), &error)) {
      fprintf(stderr, "XqContentTool: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (command == "list" && argc == 3) {
    ContentFolder folder;
    if (!ContentReadFolder(argv[2], &folder, &error)) {
      fprintf(stderr, "XqContentTool: %s\n", error.c_str());
      return 1;
    }
    printf("build %u\ndeptable %u\n", folder.build, folder.depTableVersion);
    for (const ContentFile& f : folder.files) {
      printf("file %u %u %s %zu bytes checksum %#x deps", f.versionId, f.baseId, f.current ? "current" : "old",
             f.bytes.size(), ContentChecksum(f.versionId, f.bytes));
      for (uint32_t d : f.deps) printf(" %u", d);
      printf("\n");
    }
    return 0;
  }
  if (command == "archive" && argc == 4) {
    ContentFolder folder;
    if (!ContentReadFolder(argv[3], &folder, &error)) {
      fprintf(stderr, "XqContentTool: %s\n", error.c_str());
      return 1;
    }
    auto archive = ContentArchive::Create(argv[2], &error);
    if (!archive) {
      fprintf(stderr, "XqContentTool: %s\n", error.c_str());
      return 1;
    }
    for (const ContentFile& f : folder.files) {
      if (f.current) archive->AddPresent(f.baseId, f.versionId, f.bytes);
      else archive->AddRetired(f.baseId, f.versionId, f.bytes);
    }
    if (!archive->Close(&error)) {
      fprintf(stderr, "XqContentTool: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (command == "deptable" && argc >= 3) {
    std::vector<ContentRecord> records;
    for (int i = 3; i < argc; ++i) {
      std::string arg = argv[i];
      for (char& c : arg) {
        if (c == ':' || c == ',') c = ' ';
      }
      std::istringstream fields(arg);
      ContentRecord r{};
      if (!(fields >> r.versionId >> r.baseId)) return Usage();
      for (uint32_t d; fields >> d;) r.deps.push_back(d);
      records.push_back(r);
    }
    ContentBytes table = ContentDepTable(records);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(table.data()), std::streamsize(table.size()));
    return out ? 0 : 1;
  }
  if (command == "disc" && argc == 5) {
    uint32_t disc = 0, count = 0;
    if (!Number(argv[3], &disc) || !Number(argv[4], &count) || !count || count > 99) return Usage();
    ContentDiscSet set;
    for (uint32_t n = 1; n <= count; ++n) {
      ContentDisc d;
      for (uint32_t k = 0; k < 4; ++k) d.files.push_back({n * 1000 + k + 1, ContentPlain(3000 + k * 100, n * 10 + k)});
      set.discs.push_back(d);
    }
    if (!ContentInsertDisc(set, disc, argv[2], &error)) {
      fprintf(stderr, "XqContentTool: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  return Usage();
}
