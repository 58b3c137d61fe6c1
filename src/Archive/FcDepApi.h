#pragma once
// The file dependency table: the server's list of every downloadable file's
// base id, current version id and the base ids it depends on. The file client
// loads it once a server is known and expands requests through it into the
// ordered list of every file to fetch, dependencies first.
//
// Stored form (little-endian u32 words): one word 0, then records until the
// end of the data, each the version id, the base id, the base ids depended on
// and a terminating 0. All ids are nonzero.
//
// Every entry point takes the dependency lock; callers may hold the file
// client's lock or the archive-job lock.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"

// The downloadable file that holds the table.
constexpr uint32_t FC_DEP_TABLE_BASE_ID = 4097;

// Load and parse results.
constexpr uint32_t FC_DEP_OK = 0;
constexpr uint32_t FC_DEP_ERROR_SHORT = 1;          // under 4 bytes, or a record's two ids cut off
constexpr uint32_t FC_DEP_ERROR_HEAD = 2;           // the first word is not 0
constexpr uint32_t FC_DEP_ERROR_VERSION = 3;        // a version id of 0
constexpr uint32_t FC_DEP_ERROR_BASE = 4;           // a base id of 0
constexpr uint32_t FC_DEP_ERROR_UNTERMINATED = 5;   // a dependency list runs off the end
constexpr uint32_t FC_DEP_ERROR_DUPLICATE = 6;      // a base id already loaded (FcDepLoad only)
constexpr uint32_t FC_DEP_ERROR_RANGE = 7;          // version below base, or an id with bit 31 set

// Ids with this bit are retired ids in the archive, never table ids.
constexpr uint32_t FC_DEP_RETIRED_BIT = 0x80000000u;

struct FcDepPair {
  uint32_t versionId;
  uint32_t baseId;
};
static_assert(sizeof(FcDepPair) == 8);

// Adds every record of the table, or none: on any error the loaded table is
// left as it was. 0 or an FC_DEP_ERROR_* code.
uint32_t FcDepLoad(uint32_t size, const void* data);

// Frees every loaded record (at the file client's shut-down).
void FcDepFree();

// The working state of expansions: a stack and the set of files emitted so
// far. Made by the first FcDepExpand given a null *state; given back with
// FcDepExpandFree. The emitted set is empty again after every expansion.
struct FcDepExpandState;

// Replaces the input pairs (any value, base id) by the (version id, base id)
// of every file needed, each once, each after every file it depends on.
// Base ids without a record are skipped; so is a dependency without one,
// logged. With `noDependencies` only the requested files with records are
// given, in request order. Dependency cycles are broken: a file is not
// expanded again while its own expansion is under way.
void FcDepExpand(Array<FcDepPair>* pairs, FcDepExpandState** state, bool noDependencies);
void FcDepExpandFree(FcDepExpandState* state);

// Appends (version id, base id) of every record, in load order.
void FcDepListAll(Array<FcDepPair>* out);

// Reads a table into (version id, base id) pairs without keeping it; 0 or an
// FC_DEP_ERROR_* code (never FC_DEP_ERROR_DUPLICATE), and then nothing is
// appended.
uint32_t FcDepParse(uint32_t size, const void* data, Array<FcDepPair>* out);
// FcDepParse that logs "FcDep2" with the code of a malformed table.
uint32_t FcDepParseChecked(uint32_t size, const void* data, Array<FcDepPair>* out);
