#pragma once
// Texture objects and texture data inside the renderer; the name caches and
// the device reach them through these classes.
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Graphics/GrTexApi.h"

struct CIGrTexture;

// The loading side of a data object (a name-cache entry). The data owns it and
// deletes it when it is destroyed.
struct GrTexLoader {
  virtual ~GrTexLoader() = default;
  // The file is open and its contents not read yet.
  virtual bool OpenUnread() = 0;
  // Reads the file now (blocking) and sets the data's content.
  virtual void ReadNow() = 0;
  // Queues a new read of discarded pixels (the data is non-resident already);
  // forced: reads now.
  virtual void Reload(bool forced) = 0;
  // A read is still pending.
  virtual bool Pending() = 0;
  // Takes the entry out of the cache's lookup only, so the pending read completes.
  virtual void Unlist() = 0;
};

// The data interface, in slot order; slot 0 is the deleting destructor.
struct CIGrTextureData : CIGrObject {
  virtual void AddUser(CIGrTexture* texture, int primary) = 0;   // 1
  virtual void RemoveUser(CIGrTexture* texture) = 0;             // 2
  virtual void DiscardPixels() = 0;                              // 3
  virtual CIGrTextureData* Clone(uint32_t flags) = 0;            // 4
  virtual void Complete() = 0;                                   // 5
  virtual void GetInfo(uint32_t size[2], uint32_t* levels, uint32_t* flags) = 0;  // 6
  virtual uint32_t GetFlags() = 0;                               // 7
  virtual PixelFormat GetFormat() = 0;                           // 8
  virtual uint32_t GetType() = 0;                                // 9: 0 2D, 2 cube
  virtual int IsReady() = 0;                                     // 10
  virtual int MayChangeInPlace() = 0;                            // 11
  virtual int SaveToFile(const wchar* path) = 0;                 // 12

  // The user count with its reference, shared by both kinds of data.
  void CountUser(CIGrTexture* texture, int isPrimary);
  // Drops the primary mark and the count; the caller drops the reference.
  void UncountUser(CIGrTexture* texture);

  GrTexLoader* loader = nullptr;
  uint32_t users = 0;
  CIGrTexture* primary = nullptr;
  uint32_t flags = 0;
  PixelFormat format = PIXEL_NONE;
  ImgSize size{0, 0};
  uint32_t levels = 0;
  int resident = 0;
  int valid = 1;
  int wholeChanged = 0;
};
constexpr uint32_t GR_TEX_TYPE_2D = 0, GR_TEX_TYPE_CUBE = 2;

using GrTexDestroyCallback = void (*)(CIGrTexture* texture, void* user);

struct CIGrTexture : CHandleObject {
  CIGrTexture(CIGrTextureData* data, int primary);
  ~CIGrTexture() override;
  CIGrTextureData* data;
  GrTexDestroyCallback destroyCallback = nullptr;
  void* destroyUser = nullptr;
};

CIGrTexture* GrTexFromHandle(HandleRec* handle);
CIGrTextureData* GrTexGetData(CIGrTexture* texture);
uint32_t GrTexGetId(CIGrTexture* texture);
void GrTexMakeWritable(CIGrTexture* texture);
void GrTexSetDestroyCallback(CIGrTexture* texture, GrTexDestroyCallback callback, void* user);
HandleRec* GrTexMakeHandle(CIGrTexture* texture, const char* typeName);

// Applies the automatic flag bits of a new data object.
uint32_t GrTexAutoFlags(uint32_t flags);
// The level count a content setting stores.
uint32_t GrTexLevelCount(uint32_t flags, ImgSize size, uint32_t wanted);

struct GrTexPendingOp;

struct CIGrTexture2dData : CIGrTextureData {
  explicit CIGrTexture2dData(uint32_t flags);
  ~CIGrTexture2dData() override;
  void AddUser(CIGrTexture* texture, int primary) override;
  void RemoveUser(CIGrTexture* texture) override;
  void DiscardPixels() override;
  CIGrTextureData* Clone(uint32_t flags) override;
  void Complete() override;
  void GetInfo(uint32_t size[2], uint32_t* levels, uint32_t* flags) override;
  uint32_t GetFlags() override { return flags; }
  PixelFormat GetFormat() override;
  uint32_t GetType() override { return GR_TEX_TYPE_2D; }
  int IsReady() override;
  int MayChangeInPlace() override;
  int SaveToFile(const wchar* path) override;

  // Content setting: `given` levels in `mem` (or none), `wanted` levels.
  // *rejected (may be null) tells of a refused take-over (the memory was copied and freed).
  void SetContent(ImgLevelTable mem, PixelFormat format, ImgSize size, uint32_t given, uint32_t wanted,
                  int takeOver, int* rejected);
  // Starts a reload of discarded pixels.
  void Reload(bool forced);
  void MarkWholeChanged();
  void MarkRect(const uint32_t rect[4]);
  void MarkLevel0();
  void RunQueue(bool forced);
  void ReadIfUnread();
  bool ReadyFor(const GrTexPendingOp* op) const;
  // May be read by `op` (queued here as its source), or by a new operation when
  // null: resident, and nothing queued ahead of it writes this data. Reads
  // need no order among themselves, so one waiting for its other side holds
  // back no other reader.
  bool ReadableFor(const GrTexPendingOp* op) const;
  bool HasPixels() const { return pixels != nullptr; }
  bool IsTarget() const { return (flags & GR_TEX_TARGET) != 0; }

  ImgLevelTable pixels = nullptr;
  uint32_t dirty[4] = {};
  CIGrTexture2dData* dirtyPrev = nullptr;
  CIGrTexture2dData* dirtyNext = nullptr;
  bool onDirtyList = false;
  GrTexPendingOp* queueFirst = nullptr;
  GrTexPendingOp* queueLast = nullptr;
  CIGrTexture2dData* pendingPrev = nullptr;
  CIGrTexture2dData* pendingNext = nullptr;
  bool onPendingList = false;
};

struct CIGrTextureCubeData : CIGrTextureData {
  explicit CIGrTextureCubeData(uint32_t flags);
  ~CIGrTextureCubeData() override;
  void AddUser(CIGrTexture* texture, int primary) override;
  void RemoveUser(CIGrTexture* texture) override;
  void DiscardPixels() override {}
  CIGrTextureData* Clone(uint32_t flags) override;
  void Complete() override {}
  void GetInfo(uint32_t size[2], uint32_t* levels, uint32_t* flags) override;
  uint32_t GetFlags() override { return flags; }
  PixelFormat GetFormat() override;
  uint32_t GetType() override { return GR_TEX_TYPE_CUBE; }
  int IsReady() override { return resident; }
  int MayChangeInPlace() override { return 0; }
  int SaveToFile(const wchar*) override { return 0; }
  void SetContent(ImgLevelTable* cube, PixelFormat format, ImgSize size, uint32_t given, uint32_t wanted,
                  int takeOver, int* rejected);

  ImgLevelTable* faces = nullptr;
};
uint32_t GrTexCubeLiveCount();

// Callback slots 30-37.
void GrTexCbDiscardPixels(uint32_t id);
void DdiTextureBlt(uint32_t id, void* dst, uint32_t dstFormat, uint32_t dstPitch, uint32_t level);
void DdiTextureBltRect(uint32_t id, void* const* dstLevels, uint32_t dstFormat, const int32_t dstPoint[2],
                       const uint32_t dstSize[2], const uint32_t* dstPitches, const int32_t srcRect[4],
                       uint32_t levelCount);
void DdiTextureCubeBlt(uint32_t id, uint32_t face, void* dst, uint32_t dstFormat, uint32_t dstPitch, uint32_t level);
void GrTexCbGetSize(uint32_t id, uint32_t size[2], uint32_t* levels, uint32_t* flags);
int GrTexCbGetUploadFormat(uint32_t id, uint32_t attempt, uint32_t* format, uint32_t* bits);
uint32_t GrTexCbGetType(uint32_t id);
int GrTexCbExists(uint32_t id);
// The upload alternative of a format at an attempt (0: the format), PIXEL_NONE past the last.
PixelFormat GrTexUploadAlternative(PixelFormat format, uint32_t attempt);

// Device hooks and the flush step.
void GrTex2dBudgetResetHook(uint32_t deviceId);
void GrTex2dUpkeepHook(uint32_t deviceId);
void GrTex2dPreFlush(uint32_t deviceId);
// The name caches' end-of-frame polls: the 2D one runs first in the 2D
// upkeep, the cube one in its own hook; none until the caches are built.
extern void (*g_grTex2dCachePoll)();
extern void (*g_grTexCubeCachePoll)();
void GrTexCache2dPoll();
void GrTexCacheCubePoll();
void GrTexCubePollHook(uint32_t deviceId);
// Test seams: the budget counter, and the global lists' lengths.
uint32_t GrTex2dTestBudgetSpent();
uint32_t GrTex2dTestPendingCount();
