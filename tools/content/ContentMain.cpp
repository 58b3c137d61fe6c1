// Makes download content from the command line, with the content builder:
//   XqContentTool folder DIR [FILES [BUILD]]   a server content folder with files of
//                                              every kind, older versions, a program
//                                              image and a dependency table
//   XqContentTool list DIR                     reads a folder back: one line per file
//   XqContentTool archive PATH DIR             a client archive from a folder: current
//                                              files present, older ones retired
//   XqContentTool deptable OUT V:B[:D,D...] ... a dependency table file
//   XqContentTool disc SOURCEDIR N COUNT        inserts disc N of a set of COUNT discs
//   XqContentTool startup DIR [KB]              a server content folder with what this
//                                              build's start-up downloads, about KB
//                                              kilobytes (default 2048)
//   XqContentTool run DIR [KB]                  the start-up folder with the world of
//                                              `make run` besides: the demo map (its
//                                              files as `map` writes them) and the
//                                              game UI's files
//   XqContentTool install PROGRAM              records PROGRAM as the installed copy in
//                                              the user's registry, as an installation
//                                              does, so that it starts as installed
//   XqContentTool map DIR [SEED [BLOCKS]]      a server content folder with the demo map
//                                              (file id 0x3D000) of BLOCKS x BLOCKS blocks
//                                              (default 4) and the textures and models it
//                                              names, the map depending on them
//   XqContentTool gameui DIR                   a server content folder with the game
//                                              UI's files (its forms among the UI's)
//   XqContentTool ui DIR                       the same with the UI kit's files alone
//                                              (startup, run, gameui and ui draw the UI's
//                                              art plain, as a person sees it; the tests'
//                                              builders keep the patterned art)
//   XqContentTool templates DIR                make run's stored templates into DIR (the
//                                              user's "Templates" folder): its "Skills"
//                                              and "Equipment" folders and their "Sub"
//   XqContentTool skimage ROOT                 the skill icon's material images into
//                                              their source file under the source root
#include "Base/rtl/AppApi.h"
#include "Base/rtl/ConstManifestApi.h"
#include "Base/rtl/HandleApi.h"
#include "Main/ExeStartupApi.h"
#include "Platform/Install/InstallApi.h"
#include "Platform/Os/OsApi.h"
#include "Platform/Os/OsPathApi.h"
#include "Platform/Os/OsRegApi.h"
#include "support/content/Content.h"
#include "support/content/ContentCompositeCatalogue.h"
#include "support/content/ContentCompositeData.h"
#include "support/content/ContentGameUi.h"
#include "support/content/ContentItemPictures.h"
#include "support/content/ContentSkImage.h"
#include "support/content/ContentDemoMapArchive.h"
#include "support/content/ContentEnv.h"
#include "support/content/ContentStore.h"
#include "support/content/ContentUi.h"
#include "support/content/ContentTemplates.h"
#include "support/content/ContentWorldMap.h"

#include <algorithm>
#include <climits>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace {

int Usage() {
  fprintf(stderr,
          "usage: XqContentTool folder DIR [FILES [BUILD]]\n"
          "       XqContentTool list DIR\n"
          "       XqContentTool archive PATH DIR\n"
          "       XqContentTool deptable OUT VERSION:BASE[:DEP,DEP...] ...\n"
          "       XqContentTool disc SOURCEDIR N COUNT\n"
          "       XqContentTool startup DIR [KB]\n"
          "       XqContentTool run DIR [KB]\n"
          "       XqContentTool install PROGRAM\n"
          "       XqContentTool map DIR [SEED [BLOCKS]]\n"
          "       XqContentTool gameui DIR\n"
          "       XqContentTool ui DIR\n"
          "       XqContentTool templates DIR\n"
          "       XqContentTool skimage ROOT\n");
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

// The files of the start-up list, about `kilobytes` in all, each a version
// of its own (plain and noisy contents in turn, so the transfer carries real
// bytes); the UI's content set; the program image of this very build, so
// that no new build is handed over; and a dependency table.
ContentFolder DemoMapFolder(uint32_t seed, uint32_t blocks);

ContentFolder StartupFolder(uint32_t kilobytes, bool world = false) {
  constexpr uint32_t kVersionOffset = 0x100000;
  constexpr uint32_t kTableVersion = 0x70000;  // outside every start-up list
  uint32_t count = 0;
  const uint32_t* ids = ConstManifestGet(0, &count);
  ContentFolder folder;
  const size_t each = count ? std::max<size_t>(64, size_t(kilobytes) * 1024 / count) : 0;
  // The world's UI files hold the UI's and the game view's forms and texts;
  // a person sees the plain art.
  constexpr ContentUiArtStyle kPlain = ContentUiArtStyle::kPlain;
  std::vector<ContentUiFile> ui = world ? ContentUiWorldFiles(kPlain) : ContentUiFiles(kPlain);
  // The sound start-up reads its category and reverb preset files right
  // after the download: the demo has neither categories nor presets, but
  // the files are there, so that their absence is not reported as a fault.
  for (uint32_t id : {EXE_SOUND_CATEGORY_FILE, EXE_SOUND_EAX_FILE}) {
    // A profile is UTF-16 (little-endian, with its mark).
    ContentBytes bytes = {0xFF, 0xFE};
    for (char c : std::string_view("; the demo content's sounds need no entries here\r\n"))
      bytes.insert(bytes.end(), {uint8_t(c), 0});
    ui.push_back({id, std::move(bytes)});
  }
  // The composite catalogue's data file, which the user interface's start
  // needs, comes with the first start-up file (through the dependency table).
  // In the world its models and textures come with it, so that characters
  // and items are drawn there.
  const ContentCompositeCatalogue composites =
      world ? ContentCompositeCatalogueForWorld() : ContentCompositeCatalogueMake();
  std::vector<uint32_t> compositeDeps;
  if (world) {
    // The creation character's starting armour is not among the first
    // download's files: its models and pictures (the pieces' manifests) are
    // fetched when creation asks for them, as a new character's pieces are.
    for (const auto& [id, model] : composites.models) {
      folder.Add(id, kVersionOffset + id, ContentModelDelivered(model).Bytes(), {});
      if (!ContentCatalogueArmourModel(id)) compositeDeps.push_back(id);
    }
    for (const auto& [id, bytes] : composites.textures) {
      folder.Add(id, kVersionOffset + id, bytes, {});
      compositeDeps.push_back(id);
    }
    // The characters' blob shadow and the rings under an agent come with them.
    for (const ContentUiFile& f : ContentUiWorldArt()) {
      folder.Add(f.id, kVersionOffset + f.id, f.bytes, {});
      compositeDeps.push_back(f.id);
    }
    // The demo items' files, whose pictures the bags show; the starting
    // armour's pictures are left out as its models are.
    for (const ContentUiFile& f : ContentItemPictureFiles()) {
      folder.Add(f.id, kVersionOffset + f.id, f.bytes, {});
      if (f.id < CONTENT_ITEM_PICTURE_ARMOUR || f.id >= CONTENT_ITEM_PICTURE_ARMOUR_END) compositeDeps.push_back(f.id);
    }
    // The demo continent's world-map pictures, painted as land and water.
    for (const ContentUiFile& f : ContentWorldMapFiles(CONTENT_DEMO_WORLD_ROW, true)) {
      folder.Add(f.id, kVersionOffset + f.id, f.bytes, {});
      compositeDeps.push_back(f.id);
    }
    // The in-game store's art, scene models and overlay.
    for (const ContentUiFile& f : ContentStoreFiles()) {
      folder.Add(f.id, kVersionOffset + f.id, f.bytes, {});
      compositeDeps.push_back(f.id);
    }
  }
  folder.Add(CONTENT_COMPOSITE_DATA_ID, kVersionOffset + CONTENT_COMPOSITE_DATA_ID, ContentCompositeData(composites.data),
             compositeDeps);
  // The UI's own files (art table, forms, the stage's models): the screens
  // open them as soon as the start-up download ends, so they come with the
  // first start-up file as well.
  for (const ContentUiFile& f : ui) folder.Add(f.id, kVersionOffset + f.id, f.bytes, {});
  // The list's other files are filler; a listed file made above (a skill's
  // icon, a piece of art) keeps its contents.
  std::vector<uint32_t> firstDeps = {CONTENT_COMPOSITE_DATA_ID};
  for (const ContentUiFile& f : ui) firstDeps.push_back(f.id);
  ContentAddStartupList(&folder, ids, count, kVersionOffset, each, firstDeps);
  folder.SetProgramImage(BuildNumber(), ContentPlain(4096, BuildNumber()));
  if (world) {
    // One folder serves the whole run: the map the game server sends the
    // player to, with its own dependencies.
    const ContentFolder map = DemoMapFolder(CONTENT_DEMO_SEED, CONTENT_DEMO_BLOCKS);
    if (map.files.empty()) return {};
    for (const ContentFile& f : map.files)
      if (f.baseId != CONTENT_DEP_TABLE_BASE) folder.Add(f.baseId, f.versionId, f.bytes, f.deps);
  }
  folder.MakeDepTable(kTableVersion);
  return folder;
}

// The demo map and what it names, each file its own version under its id;
// the map depends on every other file. The stored path checksum comes from
// a first expansion on an archive in memory, which reads the models.
ContentFolder DemoMapFolder(uint32_t seed, uint32_t blocks) {
  constexpr uint32_t kDemoTableVersion = CONTENT_DEMO_MAP_ID - 1;
  ContentDemoMap demo;
  {
    MemArchive memory;
    uint32_t error = 0;
    HArchive archive = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!archive) {
      fprintf(stderr, "XqContentTool: no archive in memory (error %u)\n", error);
      return {};
    }
    FileSetDefaultArchive(archive);
    demo = ContentDemoMapStamped(&memory, seed, blocks);
    HandleClose(archive);  // the default archive goes with its last handle
  }
  if (demo.packed.empty()) {
    fprintf(stderr, "XqContentTool: the demo map did not expand\n");
    return {};
  }
  ContentFolder folder;
  std::vector<uint32_t> deps;
  for (const ContentDemoFile& f : demo.files) {
    folder.Add(f.id, f.id, f.bytes);
    deps.push_back(f.id);
  }
  folder.Add(demo.fileId, demo.fileId, demo.packed, deps);
  folder.MakeDepTable(kDemoTableVersion);
  return folder;
}

// The registry's record of an installation at `program`, under the product
// key that the installation texts give.
int Install(const char* program) {
  char full[PATH_MAX];
  wchar path[OS_MAX_PATH];
  if (!realpath(program, full) || !OsPathFromPosix(full, path, OS_MAX_PATH)) {
    fprintf(stderr, "XqContentTool: %s: no such program\n", program);
    return 1;
  }
  const ExeDriverServices* svc = ExeDriverDefaultServices();
  const wchar* texts[EXE_INSTALL_TEXT_COUNT];
  for (uint32_t i = 0; i < EXE_INSTALL_TEXT_COUNT; ++i) texts[i] = svc->getEmbeddedText(EXE_INSTALL_TEXT_FIRST + i, 0);
  svc->inInit(texts);
  OsRegKey key = OsRegCreateKey(OsRegCurrentUser(), InGetProductKey(), OS_KEY_ALL_ACCESS);
  const bool ok = key && OsRegSetString(key, u"Path", path) == 0;
  if (key) OsRegCloseKey(key);
  if (!ok) fprintf(stderr, "XqContentTool: the installation could not be recorded\n");
  return ok ? 0 : 1;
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
  if ((command == "startup" || command == "run") && (argc == 3 || argc == 4)) {
    uint32_t kilobytes = 2048;
    if (argc == 4 && (!Number(argv[3], &kilobytes) || !kilobytes || kilobytes > (1u << 20))) return Usage();
    const ContentFolder folder = StartupFolder(kilobytes, command == "run");
    if (folder.files.empty()) return 1;
    if (!ContentWriteFolder(argv[2], folder, &error)) {
      fprintf(stderr, "XqContentTool: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if ((command == "gameui" || command == "ui") && argc == 3) {
    // Each file its own version under its id, as the start-up folder has them
    // (so that a listing of either set is found line for line in `run`'s).
    constexpr uint32_t kGameUiVersionOffset = 0x100000;
    constexpr uint32_t kGameUiTableVersion = 0x70001;
    ContentFolder folder;
    constexpr ContentUiArtStyle kPlain = ContentUiArtStyle::kPlain;
    for (const ContentUiFile& f : command == "ui" ? ContentUiFiles(kPlain) : ContentGameUiFiles(kPlain))
      folder.Add(f.id, kGameUiVersionOffset + f.id, f.bytes, {});
    folder.MakeDepTable(kGameUiTableVersion);
    if (!ContentWriteFolder(argv[2], folder, &error)) {
      fprintf(stderr, "XqContentTool: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (command == "skimage" && argc == 3) {
    const std::string path = std::string(argv[2]) + "/" + kContentSkImageMaterialsPath;
    const std::string text = ContentSkImageMaterialSource();
    FILE* out = fopen(path.c_str(), "wb");
    if (!out || fwrite(text.data(), 1, text.size(), out) != text.size() || fclose(out) != 0) {
      fprintf(stderr, "XqContentTool: cannot write %s\n", path.c_str());
      return 1;
    }
    return 0;
  }
  if (command == "install" && argc == 3) return Install(argv[2]);
  if (command == "templates" && argc == 3) {
    for (const ContentTemplateFile& f : ContentDemoTemplates()) {
      const std::string path = std::string(argv[2]) + "/" + f.path;
      std::error_code ec;
      std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      if (!(out << f.code) || !out.flush()) {
        fprintf(stderr, "XqContentTool: cannot write %s\n", path.c_str());
        return 1;
      }
    }
    return 0;
  }
  if (command == "map" && argc >= 3 && argc <= 5) {
    uint32_t seed = 185, blocks = 4;
    if ((argc > 3 && !Number(argv[3], &seed)) || (argc > 4 && (!Number(argv[4], &blocks) || !blocks || blocks > 64)))
      return Usage();
    const ContentFolder folder = DemoMapFolder(seed, blocks);
    if (folder.files.empty()) return 1;
    if (!ContentWriteFolder(argv[2], folder, &error)) {
      fprintf(stderr, "XqContentTool: %s\n", error.c_str());
      return 1;
    }
    return 0;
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
