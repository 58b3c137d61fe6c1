// The pool of text buffers behind the builders: taken from the free list or
// made, handed out until the next flush, then kept (at most 16) for reuse.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Text/TextInternal.h"

#include <new>

TextBuffer* TextBufferTake(TextContext* ctx) {
  TextBuffer* buffer = ctx->freeBuffers.First();
  if (buffer) {
    EDASSERT(ctx->freeCount != 0);
    --ctx->freeCount;
    ctx->freeBuffers.Unlink(buffer);
  } else {
    buffer = new (MEMALLOC(sizeof(TextBuffer), 0)) TextBuffer();
    // Room for a usual string at once: grown from nothing, the words of a
    // short one moved through five ever larger blocks.
    buffer->words.Reserve(TEXT_BUFFER_FIRST);
  }
  ctx->usedBuffers.AddTail(buffer);
  ++ctx->usedCount;
  return buffer;
}

static void FreeBuffer(TextBuffer* buffer) {
  buffer->~TextBuffer();
  MemFree(buffer);
}

void TextBufferFlush(TextContext* ctx) {
  // The buffers of this frame go first in the free list, to be reused first.
  ListMoveNode(&ctx->freeBuffers, &ctx->usedBuffers, (TextBuffer*)nullptr, (TextBuffer*)nullptr, LIST_INSERT_AFTER,
               (TextBuffer*)nullptr);
  ctx->freeCount += ctx->usedCount;
  ctx->usedCount = 0;
  while (ctx->freeCount > TEXT_FREE_BUFFERS_KEPT) {
    TextBuffer* buffer = ctx->freeBuffers.First();
    EDASSERT(buffer);
    ctx->freeBuffers.Unlink(buffer);
    FreeBuffer(buffer);
    --ctx->freeCount;
  }
}

void TextBufferFreeAll(TextContext* ctx) {
  for (List<TextBuffer>* list : {&ctx->usedBuffers, &ctx->freeBuffers}) {
    while (TextBuffer* buffer = list->First()) {
      list->Unlink(buffer);
      FreeBuffer(buffer);
    }
  }
  ctx->usedCount = ctx->freeCount = 0;
}
