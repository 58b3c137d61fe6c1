// Registers the archive file-system layer as the file interface's archive
// layer, so that encoded names, file ids and FileOpenArchive reach it.
#include "Archive/ArchiveFileApi.h"
#include "Base/rtl/FileApi.h"

namespace {

// The file interface hands archives around as untyped pointers and this cast is unchecked, so a
// handle passed to any function below must be one that LayerOpen returned.
ExeArchiveFile* Arc(void* archive) { return static_cast<ExeArchiveFile*>(archive); }

void* LayerOpen(const wchar* fullPath, uint32_t flags, uint32_t* error, FileProgressProc progress) {
  // The two interfaces have their own flag values, so each bit is translated by hand. A flag
  // without a line here is dropped, and with neither of these set the mode is 0.
  uint32_t mode = (flags & FILE_OPEN_WRITE ? EXE_ARCHIVE_WRITABLE : 0) |
                  (flags & FILE_OPEN_SHARED_READ ? EXE_ARCHIVE_READ_ONLY : 0);
  return ExeArchiveOpen(fullPath, mode, error, progress);
}

void LayerRelease(void* archive) { ExeFileRelease(Arc(archive)); }

bool LayerOpenFile(void* archive, uint32_t id, uint32_t stream, uint32_t flags, uint32_t* opened) {
  // With neither flag set the mode is 0, which only asks whether the stream exists and opens
  // nothing.
  uint32_t mode = (flags & FILE_OPEN_READ ? EXE_STREAM_READ : 0) |
                  (flags & FILE_OPEN_WRITE ? EXE_STREAM_WRITE : 0);
  return ExeArchiveOpenFile(Arc(archive), id, stream, mode, opened);
}

void LayerCloseFile(void* archive, uint32_t id, uint32_t stream, uint32_t* opened) {
  ExeArchiveCloseFile(Arc(archive), id, stream, opened);
}

bool LayerIsFileReady(void* archive, uint32_t id, uint32_t stream) {
  return ExeArchiveIsFileReady(Arc(archive), id, stream);
}

const void* LayerReadFile(void* archive, uint32_t id, uint32_t stream, uint32_t* size) {
  return ExeArchiveReadFile(Arc(archive), id, stream, size);
}

void LayerFreeData(const void* data) { ExeFileFreeData(data); }

bool LayerWriteFile(void* archive, uint32_t id, uint32_t stream, const void* data, uint32_t size,
                    uint32_t* opened) {
  // The 0 leaves EXE_STREAM_PLAIN out, so whatever is written through the interface goes in
  // compressed.
  return ExeArchiveWriteFile(Arc(archive), id, stream, data, size, 0, opened);
}

// False covers both an id that is absent and an archive that cannot change.
bool LayerDeleteFile(void* archive, uint32_t id) { return ExeArchiveDeleteFile(Arc(archive), id) != 0; }

bool LayerHasStream(void* archive, uint32_t id, uint32_t stream) {
  return ExeArchiveHasStream(Arc(archive), id, stream);
}

void LayerGetIdRange(void* archive, uint32_t id, uint32_t* first, uint32_t* last) {
  ExeArchiveGetIdRange(Arc(archive), id, first, last);
}

void LayerSetAutoCommit(void* archive, bool on) { ExeArchiveSetAutoCommit(Arc(archive), on); }

uint64_t LayerGetTime(void* archive) { return ExeArchiveGetTime(Arc(archive)); }

uint64_t LayerGetSize(void* archive, uint32_t id, uint32_t stream) {
  return ExeArchiveGetSize(Arc(archive), id, stream);
}

// The initialisers are positional and must follow the member order of FileArchiveLayer.
// LayerIsFileReady and LayerHasStream share a signature, so swapping them would still compile.
const FileArchiveLayer kLayer = {
    LayerOpen,      LayerRelease,      LayerOpenFile,   LayerCloseFile,  LayerIsFileReady,
    LayerReadFile,  LayerFreeData,     LayerWriteFile,  LayerDeleteFile, LayerHasStream,
    LayerGetIdRange, LayerSetAutoCommit, LayerGetTime,  LayerGetSize,    ExeArchiveIsPathOpen,
};

// The comma expression runs the registration during static initialization, and the true only gives
// the constant a value. The interface receives a pointer, and kLayer has static storage, so it
// stays valid for the life of the program.
const bool s_registered = (FileSetArchiveLayer(&kLayer), true);

}  // namespace
