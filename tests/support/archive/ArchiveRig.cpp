/*
 * Drives an archive core on a fake disk while keeping a model of its contents, then replays the
 * recorded operations to test what a crash would leave. Calls that change the core update the
 * model first and then look for a new generation; when one appears, the model is stored under it.
 * Header writes carry the generation as their tag, which lets the sweep pick the stored model an
 * image must match. Open comes before the entry points, and the sweep works on the disk's record
 * alone, so it can run with the core open or closed.
 */
#include "support/archive/ArchiveRig.h"

#include "Archive/ArchiveInternal.h"
#include "support/archive/ArchiveImage.h"

ArchiveRig::ArchiveRig() { Wire(); }

ArchiveRig::ArchiveRig(std::vector<uint8_t> file) : disk(std::move(file)) { Wire(); }

ArchiveRig::~ArchiveRig() {
  if (core) {
    // Queued operations finish while the core still exists to receive their notices.
    disk.RunAll();
    Close();
  }
}

void ArchiveRig::Wire() {
  // Every header write names the table of the generation in memory when it
  // is issued: the tag tells the crash sweep which commit an image holds.
  disk.tagger = [this] { return core ? ArchiveCheckGeneration(core) : 0; };
  disk.notify = [this](uint32_t notice, uint32_t result) {
    // While ArchiveOpen runs, and after Close, there is no core to tell, so the notice is dropped.
    if (!core) return;
    ArchiveOnFileEvent(core, notice, result);
    // A completion can lead the core to begin its next commit, so the generation is looked at here
    // too.
    NoteCommit();
  };
}

void ArchiveRig::NoteCommit() {
  uint32_t generation = ArchiveCheckGeneration(core);
  // Compares only the latest generation: if it rose twice since the last look, just the second
  // value gets a model.
  if (generation != lastGeneration_) {
    lastGeneration_ = generation;
    commits[generation] = model;
  }
}

uint32_t ArchiveRig::Open(bool writable) {
  uint32_t error = 0;
  ArchiveProcs procs = disk.Procs();
  core = ArchiveOpen(writable, &procs, disk.file.size(), nullptr, &error);
  if (core) {
    lastGeneration_ = ArchiveCheckGeneration(core);
    // The model is stored as it stands, so for a disk that already holds files it has to be filled
    // in before Open.
    commits[lastGeneration_] = model;
  }
  return error;
}

void ArchiveRig::Close() {
  uint64_t end = ArchiveClose(core);
  // Cleared before SetEnd, which records an operation and so calls the tagger; the tagger would
  // otherwise read a closed core.
  core = nullptr;
  if (!disk.readOnly) disk.SetEnd(end);
}

uint32_t ArchiveRig::Write(uint32_t id, uint8_t stream, const std::vector<uint8_t>& bytes, uint16_t trailerLength) {
  uint32_t entry = ArchiveWriteStream(core, id, stream, bytes.data(), uint32_t(bytes.size()), trailerLength);
  // An entry of 0 means the write was refused and leaves the model alone. The update precedes
  // NoteCommit, so a commit begun inside this call is stored with the new stream.
  if (entry) model.Write(id, stream, bytes, trailerLength);
  NoteCommit();
  return entry;
}

int ArchiveRig::Delete(uint32_t id) {
  int known = ArchiveDeleteId(core, id);
  if (known) model.Delete(id);
  NoteCommit();
  return known;
}

int ArchiveRig::Link(uint32_t newId, uint32_t existingId) {
  int known = ArchiveLinkId(core, newId, existingId);
  if (known) model.Link(newId, existingId);
  NoteCommit();
  return known;
}

void ArchiveRig::SetAutoCommit(bool on) {
  ArchiveSetAutoCommit(core, on);
  NoteCommit();
}

bool ArchiveRig::Step() { return disk.Step(); }

void ArchiveRig::RunAll() { disk.RunAll(); }

std::string ArchiveCheckImage(const std::vector<uint8_t>& image, uint32_t generation,
                              const std::map<uint32_t, ArchiveModel>& commits) {
  FakeDisk disk(image);
  // Set before Procs, which then leaves out the writing procedures.
  disk.readOnly = true;
  ArchiveProcs procs = disk.Procs();
  uint32_t error = 0;
  ArchiveCore* core = ArchiveOpen(false, &procs, image.size(), nullptr, &error);
  if (error) return "the reopen failed with error " + std::to_string(error);
  if (!generation) {
    if (!core) return "";
    // Before the first commit an archive may open, provided that it holds no files.
    std::string problem = core->dir.usedSlots ? "an archive with files before the first commit" : "";
    ArchiveClose(core);
    return problem;
  }
  if (!core) return "no archive in an image of generation " + std::to_string(generation);
  std::string problem;
  uint32_t found = ArchiveCheckGeneration(core);
  auto it = commits.find(generation);
  if (found != generation) {
    problem = "generation " + std::to_string(found) + " where " + std::to_string(generation) + " was expected";
  } else if (it == commits.end()) {
    problem = "no model of generation " + std::to_string(generation);
  } else {
    problem = ArchiveCheckInvariants(core);
    if (problem.empty())
      problem = ArchiveCompare(core, it->second, [](void* d) { static_cast<FakeDisk*>(d)->RunAll(); }, &disk);
  }
  ArchiveClose(core);
  return problem;
}

// A header write: the 16 bytes rewritten in place, or the whole header.
static bool IsHeaderWrite(const FakeDiskOp& op) {
  // A failed write left the image unchanged, so it cannot move the expected generation.
  if (!FakeDiskIsWrite(op) || op.result) return false;
  return (op.offset == offsetof(ArchiveHeader, tableOffset) && op.size == 16) ||
         (op.offset == 0 && op.size == ARCHIVE_HEADER_SIZE);
}

std::string ArchiveCrashSweep(const ArchiveRig& rig, const ArchiveCrashOptions& options) {
  const FakeDisk& disk = rig.disk;
  size_t total = disk.completed.size();
  if (options.everyPrefix) {
    std::vector<uint8_t> image = disk.Base();
    // Generation 0 stands until a header write is applied, so the disk the run started from must
    // hold no files.
    uint32_t generation = 0;
    for (size_t n = 0;; ++n) {
      std::string problem = ArchiveCheckImage(image, generation, rig.commits);
      if (!problem.empty()) return "after " + std::to_string(n) + " operations: " + problem;
      // Leaves after the check, so the full run is tested as well: 3 operations give 4 images.
      if (n == total) break;
      const FakeDiskOp& op = disk.ops[disk.completed[n]];
      FakeDiskApply(&image, op);
      if (IsHeaderWrite(op)) generation = op.tag;
    }
  }
  std::mt19937 rng(options.seed);
  for (size_t i = 0; i < options.tornSamples && total; ++i) {
    size_t n = 1 + rng() % total;
    std::vector<bool> applied;
    std::vector<uint8_t> image = FakeDiskTornImage(disk, n, rng, &applied);
    uint32_t generation = 0;
    for (size_t k = 0; k < n; ++k) {
      const FakeDiskOp& op = disk.ops[disk.completed[k]];
      // A header write that was dropped or torn does not count. If tags 2 and 3 were written and 3
      // was lost, the image must open as generation 2.
      if (applied[k] && IsHeaderWrite(op)) generation = op.tag;
    }
    std::string problem = ArchiveCheckImage(image, generation, rig.commits);
    if (!problem.empty()) return "torn image after " + std::to_string(n) + " operations: " + problem;
  }
  return "";
}

std::string ArchiveCheckClosed(const ArchiveRig& rig) {
  const uint32_t generation = ArchiveImageGeneration(ArchiveImageRead(rig.disk.file).mft);
  // Pairs the generation with the rig's present model instead of a stored commit, so changes that
  // never reached the disk show up as a mismatch.
  return ArchiveCheckImage(rig.disk.file, generation, {{generation, rig.model}});
}
