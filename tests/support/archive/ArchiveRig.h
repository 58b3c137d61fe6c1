#pragma once
// An archive core on a fake disk with a model of what it should hold, and the
// crash sweep over the recorded operations. Free of GoogleTest.
#include "support/archive/ArchiveCheck.h"
#include "support/archive/FakeDisk.h"

#include <map>
#include <random>
#include <string>

class ArchiveRig {
 public:
  ArchiveRig();
  explicit ArchiveRig(std::vector<uint8_t> file);
  ~ArchiveRig();
  ArchiveRig(const ArchiveRig&) = delete;
  ArchiveRig& operator=(const ArchiveRig&) = delete;

  FakeDisk disk;
  ArchiveCore* core = nullptr;
  ArchiveModel model;                        // what the archive holds now
  std::map<uint32_t, ArchiveModel> commits;  // generation -> what that commit holds

  // Opens the archive on the disk: the platform code of a failure, or 0
  // (then `core` may still be null: no usable archive).
  uint32_t Open(bool writable);
  // Closes the core and sets the file's end as the file-system layer does.
  void Close();

  // The entry points, keeping the model in step.
  uint32_t Write(uint32_t id, uint8_t stream, const std::vector<uint8_t>& bytes, uint16_t trailerLength = 0);
  int Delete(uint32_t id);
  int Link(uint32_t newId, uint32_t existingId);
  void SetAutoCommit(bool on);

  bool Step();     // one queued disk operation
  void RunAll();   // until nothing is queued

 private:
  void Wire();
  void NoteCommit();  // records the model when a commit has begun
  uint32_t lastGeneration_ = 0;
};

struct ArchiveCrashOptions {
  bool everyPrefix = true;   // the image after each prefix of completed operations
  size_t tornSamples = 0;    // images with unflushed writes dropped or torn
  uint32_t seed = 1;
};

// Reopens read-only every crash image of the rig's recorded run and checks
// that it holds exactly the state of one commit: the newest whose header
// write is in the image (no archive before the first). Empty when all hold.
std::string ArchiveCrashSweep(const ArchiveRig& rig, const ArchiveCrashOptions& options);

// Opens the image read-only and compares it with the commit of `generation`
// (0: no archive may be found). Empty when it matches.
std::string ArchiveCheckImage(const std::vector<uint8_t>& image, uint32_t generation,
                              const std::map<uint32_t, ArchiveModel>& commits);

// Reopens the image of a closed rig read-only and compares it with what the
// rig holds now, at the generation the image names. Empty when it matches.
std::string ArchiveCheckClosed(const ArchiveRig& rig);
