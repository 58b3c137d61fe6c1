// Channel registry and the registration checks of message definitions.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Net/Msg/MsgApi.h"
#include "Platform/Os/OsApi.h"

#include <atomic>

// Keeps a linked list of reference-counted channels, each with one table of outgoing and one of
// incoming message definitions, indexed by message id. Registration checks and measures every
// definition before a connection can use it. Connections then acquire the channel, look rows up
// without the lock, and release it. One lock guards the list and the changes to the tables, and
// registering is refused while a connection holds a reference, so rows stay put under their
// readers.
struct MsgChannel {
  // Starts at 1 for the registry's own reference; each acquire adds one.
  std::atomic<int32_t> refs{1};
  MsgChannel* next = nullptr;  // registry link
  uint32_t id = 0;
  uint32_t side = 0;
  // Covers all registrations so far; it only grows.
  uint32_t largestIn = 0;
  bool registered = true;  // the registry holds one of the references
  // Zero fill matters: ids that were skipped read as words == 0, the mark of an empty row.
  Array<MsgFormatEntry> out{16, ARRAY_FLAG_ZERO_FILL};
  Array<MsgHandlerEntry> in{16, ARRAY_FLAG_ZERO_FILL};
};

// Ready before any static initialiser runs, so registrations from static
// initialisers take it too.
static OsCritSec s_registryLock = OS_CRITSEC_STATIC_INIT;
static MsgChannel* s_channels = nullptr;

void MsgChannelLock() { OsLock(&s_registryLock); }
void MsgChannelUnlock() { OsUnlock(&s_registryLock); }

// Adds up the largest slot of each field in 64 bits, starting with the 4-byte id. A DWORD followed
// by a VEC2 gives 4 + 4 + 8 = 16.
uint32_t MsgDefCheckSize(const uint32_t* format, uint32_t words, uint32_t fieldLimit) {
  EDASSERT(format && words >= 1);
  uint64_t size = 4;
  bool countPending = false;
  uint64_t countSlot = 0;
  bool grouped = false;
  uint64_t groupStart = 0;
  uint32_t groupMax = 0;
  for (uint32_t i = 1; i < words; ++i) {
    const uint32_t code = format[i];
    const uint32_t type = MsgFieldType(code);
    const uint32_t nibble = MsgFieldNibble(code);
    const uint32_t param = MsgFieldParam(code);
    EDASSERTMSG(type <= MSG_FIELD_TYPE_MAX, "MsgDefCheckSize: field type above 12");
    const bool isArray = type == MSG_FIELD_ARRAY || type == MSG_FIELD_ARRAY_ALT;
    // A count sizes only the field directly after it, so anything but an array in that place is
    // refused.
    EDASSERTMSG(isArray || !countPending, "MsgDefCheckSize: a count not followed by its array");
    switch (type) {
      case MSG_FIELD_DWORD:
      case MSG_FIELD_FLOAT:
        size += 4;
        break;
      case MSG_FIELD_VEC2:
        size += 8;
        break;
      case MSG_FIELD_VEC3:
        size += 12;
        break;
      case MSG_FIELD_INT:
      case MSG_FIELD_INT_ALT:
        EDASSERTMSG(param >= 1 && param <= 4 && param <= fieldLimit, "MsgDefCheckSize: integer width");
        size += 4;
        break;
      case MSG_FIELD_BYTES:
      case MSG_FIELD_BYTES_ALT:
        EDASSERTMSG(param >= 1 && param <= fieldLimit, "MsgDefCheckSize: byte count");
        size += param;
        break;
      case MSG_FIELD_ARRAY:
      case MSG_FIELD_ARRAY_ALT:
        EDASSERTMSG(countPending, "MsgDefCheckSize: an array without a count before it");
        size += countSlot;
        countPending = false;
        break;
      case MSG_FIELD_STRING:
        // The maximum is in 16-bit characters, hence half the byte limit: a limit of 512 allows
        // 256 characters.
        EDASSERTMSG(nibble == 1 && param >= 2 && param % 2 == 0 && param <= fieldLimit / 2,
                    "MsgDefCheckSize: string maximum");
        size += uint64_t{param} * 2;
        break;
      case MSG_FIELD_COUNT:
        // Widened before the shift, since a 24-bit parameter shifted by up to 15 can pass 32 bits.
        // A maximum of 16 with nibble 2 reserves 64 bytes for the array.
        countSlot = uint64_t{param} << nibble;
        EDASSERTMSG(param >= 1 && countSlot <= fieldLimit, "MsgDefCheckSize: count maximum");
        countPending = true;
        size += 4;
        break;
      case MSG_FIELD_GROUP:
        EDASSERTMSG(!grouped, "MsgDefCheckSize: a second group");
        EDASSERTMSG(param >= 1 && param <= 128, "MsgDefCheckSize: group maximum");
        grouped = true;
        size += 4;
        // Taken after the 4-byte repeat count, so that the count is not itself multiplied.
        groupStart = size;
        groupMax = param;
        break;
    }
  }
  EDASSERTMSG(!countPending, "MsgDefCheckSize: a count as the last field");
  if (grouped) {
    const uint64_t element = size - groupStart;
    EDASSERTMSG(element > 0, "MsgDefCheckSize: an empty group");
    // For a DWORD, a group of 3 and a VEC2, groupStart is 12, the element 8 and the result 20 + 24
    // = 44.
    size += element * groupMax;  // the element counted r + 1 times in all
  }
  // Saturates instead of wrapping, so a huge definition still fails the caller's size check.
  return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
}

MsgChannel* MsgChannelFind(uint32_t channelId, uint32_t side) {
  for (MsgChannel* c = s_channels; c; c = c->next)
    if (c->id == channelId && c->side == side) return c;
  return nullptr;
}

// Needs the registry lock. A count of 1 means that only the registry holds the channel; a new
// channel passes because refs starts there.
static MsgChannel* ChannelGet(uint32_t channelId, uint32_t side) {
  MsgChannel* channel = MsgChannelFind(channelId, side);
  if (!channel) {
    channel = new MsgChannel;
    channel->id = channelId;
    channel->side = side;
    channel->next = s_channels;
    s_channels = channel;
  }
  EDASSERTMSG(channel->refs.load() == 1, "MsgChannelRegister: a connection holds the channel");
  return channel;
}

static uint32_t FieldLimit(const MsgChannel* channel, bool outgoing) {
  const bool large = (channel->id & MSG_CHANNEL_LARGE_FIELDS) != 0;
  // The server's view (side 1) has the two directions swapped.
  const bool toServer = outgoing == (channel->side == MSG_SIDE_CLIENT);
  return large || !toServer ? MSG_FIELD_LIMIT_TO_CLIENT : MSG_FIELD_LIMIT_TO_SERVER;
}

// Works in two passes: the first checks the rows and finds the highest id, so the table grows at
// most once; the second stores and measures them. Returns the largest incoming size, or 0 for
// outgoing rows.
template <typename Row>
static uint32_t AddRows(Array<Row>* table, const Row* rows, uint32_t count, uint32_t limit, bool incoming) {
  EDASSERTMSG(rows, "MsgChannelRegister: rows missing");
  uint32_t highest = 0;
  for (uint32_t i = 0; i < count; ++i) {
    EDASSERTMSG(rows[i].format && rows[i].words != 0, "MsgChannelRegister: a row without a format");
    // Only incoming rows have a handler member, so this check vanishes for outgoing ones.
    if constexpr (requires { rows[i].handler; }) EDASSERTMSG(rows[i].handler, "MsgChannelRegister: a row without a handler");
    if (rows[i].format[0] > highest) highest = rows[i].format[0];
  }
  // The table is indexed directly by id, so this caps it at 65536 rows and keeps highest + 1 from
  // wrapping.
  EDASSERTMSG(highest < 0x10000, "MsgChannelRegister: message id above 16 bits");
  if (table->Count() < highest + 1) table->GrowToCount(highest + 1);
  uint32_t largest = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t id = rows[i].format[0];
    // Rows are stored as the loop goes, so this also catches an id repeated within one call.
    EDASSERTMSG((*table)[id].words == 0, "MsgChannelRegister: message id registered twice");
    (*table)[id] = rows[i];
    const uint32_t size = MsgDefCheckSize(rows[i].format, rows[i].words, limit);
    EDASSERTMSG(size <= MSG_DEF_SIZE_MAX, "MsgChannelRegister: definition over 8192 bytes");
    if (incoming && size > largest) largest = size;
  }
  return largest;
}

void MsgChannelRegister(uint32_t channelId, uint32_t side, const MsgFormatEntry* out, uint32_t outCount,
                        const MsgHandlerEntry* in, uint32_t inCount) {
  OsLockScope lock(&s_registryLock);
  MsgChannel* channel = ChannelGet(channelId, side);
  // An empty direction is skipped, which lets its row pointer be null.
  if (outCount) AddRows(&channel->out, out, outCount, FieldLimit(channel, true), false);
  if (inCount) {
    const uint32_t largest = AddRows(&channel->in, in, inCount, FieldLimit(channel, false), true);
    if (largest > channel->largestIn) channel->largestIn = largest;
  }
}

static void ChannelDrop(MsgChannel* channel) {
  // fetch_sub returns the count before the subtraction, hence the extra - 1.
  const int32_t left = channel->refs.fetch_sub(1) - 1;
  EDASSERTMSG(left >= 0, "MsgChannelRelease: reference count below zero");
  if (left == 0) {
    channel->out.FreeStorage();
    channel->in.FreeStorage();
    delete channel;
  }
}

// Walks the links rather than the nodes, so removing the head needs no special case. An unknown
// channel is ignored. One still held by connections leaves the list now but is freed by the last
// release.
void MsgChannelUnregister(uint32_t channelId, uint32_t side) {
  OsLockScope lock(&s_registryLock);
  for (MsgChannel** link = &s_channels; *link; link = &(*link)->next) {
    MsgChannel* channel = *link;
    if (channel->id == channelId && channel->side == side) {
      *link = channel->next;
      channel->next = nullptr;
      // Lowers the minimum that MsgChannelRelease checks against, so connections may now drop the
      // count to 0.
      channel->registered = false;
      ChannelDrop(channel);
      return;
    }
  }
}

MsgChannel* MsgChannelAcquire(uint32_t channelId, uint32_t side, uint32_t* largestIn) {
  OsLockScope lock(&s_registryLock);
  MsgChannel* channel = MsgChannelFind(channelId, side);
  if (!channel) return nullptr;
  // Done under the same lock as the search, so an unregister cannot free the channel in between.
  channel->refs.fetch_add(1);
  if (largestIn) *largestIn = channel->largestIn;
  return channel;
}

void MsgChannelRelease(MsgChannel* channel) {
  EDASSERT(channel);
  // Makes the check and the drop one step. With one connection on a registered channel, refs goes
  // from 2 to 1, and a second release stops at the check.
  OsLockScope lock(&s_registryLock);
  // A connection's release never takes the registry's own reference: one
  // release too many is caught while the channel still exists.
  EDASSERTMSG(channel->refs.load() > (channel->registered ? 1 : 0), "MsgChannelRelease: reference count below zero");
  ChannelDrop(channel);
}

// The row pointer stays usable only while the caller keeps its reference to the channel.
const MsgFormatEntry* MsgChannelOutDef(const MsgChannel* channel, uint32_t msgId) {
  EDASSERTMSG(msgId < channel->out.Count() && channel->out[msgId].words != 0,
              "MsgChannelOutDef: no outgoing definition for the id");
  return &channel->out[msgId];
}

const MsgHandlerEntry* MsgChannelHandler(const MsgChannel* channel, uint32_t msgId) {
  // The range test comes first, as the table reaches only to the highest registered id. Gaps below
  // that give null too.
  if (msgId >= channel->in.Count() || channel->in[msgId].words == 0) return nullptr;
  return &channel->in[msgId];
}

uint32_t MsgChannelLargestIn(const MsgChannel* channel) { return channel->largestIn; }
int32_t MsgChannelRefCount(const MsgChannel* channel) { return channel->refs.load(); }

namespace {
// At exit every channel still registered loses the registry's reference.
struct RegistryFinaliser {
  ~RegistryFinaliser() {
    OsLockScope lock(&s_registryLock);
    while (MsgChannel* channel = s_channels) {
      // The head moves on before the channel may be deleted, as next is gone afterwards.
      s_channels = channel->next;
      if (channel->refs.fetch_sub(1) == 1) {
        channel->out.FreeStorage();
        channel->in.FreeStorage();
        delete channel;
      }
    }
  }
} s_finaliser;
}  // namespace
