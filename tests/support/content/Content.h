#pragma once
// The content builder: everything the download tests need to stand in for
// the file servers and for archives found on a player's disk. Written from
// the stored formats, with the project's own compressor, CRC-32 and
// chunked-file writer; archives are made through the archive layer. No
// GoogleTest: tests, benchmarks, fuzz targets and tools/content link it.
//
//   dependency tables      ContentDepTable
//   file contents          ContentPlain, ContentNoise, ContentAtex, ContentAttx, ContentRiff
//   server content folder  ContentFolder, ContentWriteFolder, ContentReadFolder
//   client archives        ContentArchive (present, retired, staged, leftovers,
//                          damaged streams)
//   disc sets              ContentDiscSet, ContentInsertDisc
//   model files            ContentModel and its samples (ContentModel.h)
//   composite data file    ContentCompositeData (ContentCompositeData.h)
//   map files              the map forge: files, object blocks, small chunks (ContentMap.h),
//                          terrain writers (ContentTerrain.h), the whole demo map
//                          (ContentDemoMap.h; on an archive in memory ContentDemoMapArchive.h)
//
// Failures are returned as false with a message in *error; nothing here
// asserts, so a test reports what went wrong.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using ContentBytes = std::vector<uint8_t>;

// ---- Ids ------------------------------------------------------------------------

constexpr uint32_t CONTENT_DEP_TABLE_BASE = 4097;   // the dependency table's base id
constexpr uint32_t CONTENT_IMAGE_BASE = 4102;       // the program image's base id
constexpr uint32_t CONTENT_RETIRED_BIT = 0x80000000u;
constexpr uint32_t CONTENT_STAGED_STREAM = 255;

// ---- Dependency tables -------------------------------------------------------------

struct ContentRecord {
  uint32_t versionId;
  uint32_t baseId;
  std::vector<uint32_t> deps;  // base ids
};

// The stored table: a word 0, then per record version, base, deps, 0.
ContentBytes ContentDepTable(const std::vector<ContentRecord>& records);

// ---- File contents ------------------------------------------------------------------

// `size` bytes of text-like content (compresses well) from a seed.
ContentBytes ContentPlain(size_t size, uint32_t seed);
// `size` bytes of noise (does not compress) from a seed.
ContentBytes ContentNoise(size_t size, uint32_t seed);
// A texture container of one DXT1 level: "ATEX", "DXT1", width, height and
// one chunk of raw block words. Width and height 1 to 1024.
ContentBytes ContentAtex(uint32_t width, uint32_t height, uint32_t seed);
// The same container in its terrain form ("ATTX").
ContentBytes ContentAttx(uint32_t width, uint32_t height, uint32_t seed);
// A chunked "ffbq" file of the type (1 to 8) with `chunks` chunks of a few
// hundred bytes each, made with the chunked-file writer.
ContentBytes ContentRiff(uint32_t type, uint32_t chunks, uint32_t seed);
// A chunked "ffbq" file of the type with the given chunks (id, bytes) in order;
// empty chunks are left out, as the writer does.
struct ContentChunk {
  uint32_t id;
  ContentBytes bytes;
};
ContentBytes ContentRiffChunks(uint32_t type, const std::vector<ContentChunk>& chunks);

// The checksum the server announces for a file: CRC-32 of the plain bytes
// continued over the version id's four bytes.
uint32_t ContentChecksum(uint32_t versionId, const ContentBytes& plain);
// The bytes as the server sends them: compressed, against `reference` (the
// previous version the client holds) when given. Equal to `plain` when
// compression saves nothing.
ContentBytes ContentPack(const ContentBytes& plain, const ContentBytes* reference = nullptr);
// A staged copy's stream: the bytes (`packed`, or `plain` when `packed` is
// null), zero padding to a multiple of 4, then the checksum, the plain size
// and the packed size (0 when plain).
ContentBytes ContentStagedCopy(uint32_t versionId, const ContentBytes& plain, const ContentBytes* packed);

// ---- Server content folder ------------------------------------------------------------

struct ContentFile {
  uint32_t versionId;
  uint32_t baseId;
  bool current;                // false: an older version kept for difference transfers
  std::vector<uint32_t> deps;  // base ids
  ContentBytes bytes;          // plain contents
};

// What a file server offers: every version of every file, the program image
// (version id = build number, base id CONTENT_IMAGE_BASE) and the dependency
// table (base id CONTENT_DEP_TABLE_BASE) made from the current files.
struct ContentFolder {
  uint32_t build = 0;             // 0: no program image
  uint32_t depTableVersion = 0;   // 0: no dependency table
  std::vector<ContentFile> files;

  // Adds a version of a file; the base's previous current version becomes old.
  void Add(uint32_t baseId, uint32_t versionId, ContentBytes bytes, std::vector<uint32_t> deps = {});
  void SetProgramImage(uint32_t build, ContentBytes image);
  // Makes (or replaces) the dependency table under `versionId` from the
  // current files other than the image and the table.
  void MakeDepTable(uint32_t versionId);

  const ContentFile* Find(uint32_t versionId) const;
  const ContentFile* Current(uint32_t baseId) const;
};

// The start-up list's files: each id the folder does not hold yet gets bytes
// of its own (plain and noisy in turn, about `each` bytes) under version
// `versionOffset + id`; an id it holds already keeps its contents, since
// filler over a real picture or model leaves bytes no reader knows. The first
// id depends on `firstDeps` either way.
void ContentAddStartupList(ContentFolder* folder, const uint32_t* ids, uint32_t count, uint32_t versionOffset,
                           size_t each, const std::vector<uint32_t>& firstDeps);

// Writes the folder (created when missing): "index.txt" and one file
// "<version id>.bin" of plain bytes per version. The index's lines, numbers
// in decimal:
//   xq-content 1
//   build B            (when an image exists)
//   deptable V         (when a table exists)
//   file V BASE current|old [DEP ...]
bool ContentWriteFolder(const std::string& dir, const ContentFolder& folder, std::string* error);
// Reads a folder back, every file's bytes included.
bool ContentReadFolder(const std::string& dir, ContentFolder* folder, std::string* error);

// ---- Client archives ---------------------------------------------------------------

struct ExeArchiveFile;

// An archive file on disk made through the archive layer, in the states the
// file client meets. Close() settles every write on the disk; after it the
// file may be read by anyone, and damage can be done to it.
class ContentArchive {
 public:
  ~ContentArchive();  // closes when still open
  // A new, empty archive at a POSIX path (an existing file is replaced).
  static std::unique_ptr<ContentArchive> Create(const std::string& path, std::string* error);

  // A file present in its current version: stream 0 of `versionId`, named
  // by `baseId` too.
  bool AddPresent(uint32_t baseId, uint32_t versionId, const ContentBytes& bytes);
  // An older version kept for difference transfers, under the retired ids
  // baseId | bit 31 and versionId | bit 31.
  bool AddRetired(uint32_t baseId, uint32_t versionId, const ContentBytes& bytes);
  // A staged copy (stream 255 of `versionId`, stored plain); compressed when `pack`.
  bool AddStaged(uint32_t versionId, const ContentBytes& plain, bool pack);
  // Any bytes as stream 255 (a staged copy cut short, say).
  bool AddStagedRaw(uint32_t versionId, const ContentBytes& raw);
  // Leftovers of an interrupted disc copy: one stream of a file under its
  // temporary id (versionId | bit 31).
  bool AddCopyLeftover(uint32_t versionId, uint32_t stream, const ContentBytes& bytes);
  // A stream as it is, compressed by the layer unless `plain`.
  bool AddStream(uint32_t id, uint32_t stream, const ContentBytes& bytes, bool plain);

  // Commits, releases the archive and waits until the file is closed.
  bool Close(std::string* error);
  const std::string& Path() const { return path_; }
  ExeArchiveFile* Layer() { return archive_; }

 private:
  ContentArchive() = default;
  bool Write(uint32_t id, uint32_t stream, const ContentBytes& bytes, bool plain);
  bool Link(uint32_t newId, uint32_t existingId);

  std::string path_;
  std::u16string layerPath_;
  ExeArchiveFile* archive_ = nullptr;
  bool ok_ = true;
};

// Damages the stored bytes of (id, stream) of a closed archive file in
// place (flips the first stored byte), so its CRC no longer matches.
bool ContentDamageStream(const std::string& path, uint32_t id, uint32_t stream, std::string* error);

// ---- Disc sets ---------------------------------------------------------------------

// One disc: the files of its content archive (id, stream 0) and the byte
// count its description announces (0: the sum of its files' sizes).
struct ContentDisc {
  std::vector<std::pair<uint32_t, ContentBytes>> files;
  uint64_t bytes = 0;
};

struct ContentDiscSet {
  std::string shortName = "Xq";  // disc 1 holds "Xq.dat", disc n "Xq<n>.dat"
  uint32_t chapter = 0;
  std::vector<ContentDisc> discs;
};

// The content archive's file name of disc n (from 1).
std::string ContentDiscArchiveName(const ContentDiscSet& set, uint32_t disc);
// "Inserts" disc n: writes its content archive into `sourceDir` (removing
// the archive of any other disc there) and its description "CDROM.ini" one
// folder above: section "CDROM", "Bytes=this disc,all discs",
// "Disc=n,count", "Chapter=c", as 16-bit text behind its byte-order mark.
// A chapter other than the set's may be given to make a wrong disc.
bool ContentInsertDisc(const ContentDiscSet& set, uint32_t disc, const std::string& sourceDir,
                       std::string* error, const uint32_t* chapter = nullptr);

// ---- Model files ----------------------------------------------------------------------
#include "support/content/ContentModel.h"
