#pragma once
// The platform layer behind the procedure table: the two "W9xWorker" threads
// with the service role and the work queue, and the platform objects that work
// requests act on.
#include "Base/rtl/BaseTypesApi.h"
#include "Platform/Os/OsApi.h"

#include <atomic>

struct W9xWorkItem;

// The base of every object that work requests act on. A new object holds one
// reference; the last release destroys it. The requests of one object run one
// at a time, in queue order, on either worker; requests on different objects
// may run at the same time.
class W9xObject {
 public:
  W9xObject() = default;
  W9xObject(const W9xObject&) = delete;
  W9xObject& operator=(const W9xObject&) = delete;

  // Runs one queued request on a worker, with no lock held.
  virtual void Execute(void* arg, uint32_t requestId) = 0;
  // After Execute, outside every lock: releases what the argument holds.
  virtual void Complete(void* arg) = 0;
  // True when the request may run beside the object's other such requests,
  // ahead of its turn (a read, which no other read depends on). Requests
  // that answer false keep the object's queue order against every other.
  virtual bool Shares(void* /*arg*/) const { return false; }

  void AddRef() { m_refs.fetch_add(1, std::memory_order_relaxed); }
  void Release();

 protected:
  // Called by the last release; frees the object.
  virtual void Destroy() = 0;
  virtual ~W9xObject();

 private:
  std::atomic<uint32_t> m_refs{1};

  // The work queue's bookkeeping, guarded by the workers' lock: the object's
  // own requests in queue order, how many of them run (and how many of those
  // share nothing), and the link in the list of objects ready to run.
  friend struct W9xQueue;
  W9xWorkItem* m_first = nullptr;
  W9xWorkItem* m_last = nullptr;
  W9xObject* m_nextReady = nullptr;
  uint32_t m_running = 0;
  uint32_t m_runningAlone = 0;
  bool m_ready = false;
};

// Appends a request on `object` with `arg` to the queue and wakes a worker;
// returns its id (never 0). Queuing once shut-down has begun is fatal.
uint32_t W9xQueueWork(W9xObject* object, void* arg);
// 1 when the request is finished or no request has that id, 0 when it is
// still pending or running after timeoutMs (0: answer at once). A pending
// request that shares (see W9xObject::Shares) and that nothing queued before
// it holds back is run by the waiting thread itself, whatever the time-out:
// the waiter would otherwise sit idle until a worker woke for it. Its
// completion then runs on the waiting thread.
uint32_t W9xRequestWait(uint32_t requestId, uint32_t timeoutMs);

// Slots 0 to 3.
void W9xQuit();
void W9xRun();
void W9xStartup();
void W9xShutdown(uint32_t timeoutMs);

// The file procedures (slots 6 to 8, 10 to 13, 16 and 17).
struct ExeIoProcs;
void W9xFileFillProcs(ExeIoProcs* procs);

// Fills the procedure table; called once from a static initialiser.
void W9xInstallProcs();

// Test seam: the number of requests pending or running.
uint32_t W9xTestQueuedCount();
// Forgets a quit and the events a worker left behind kept; only while the
// workers are stopped (a worker left behind is waited for).
void W9xTestReset();
// Test seam: the descriptor behind a platform file.
int W9xFileTestDescriptor(struct ExeFile* file);
