#pragma once
// Tests: one reader's pass over an event queue, each record handed to `fn`
// as (type, length, marked, data).
#include "Platform/Evt/EvtApi.h"

template <class Fn>
void EvtQueueReadAll(EvtQueue* queue, Fn&& fn) {
  EvtQueueReader reader;
  EvtQueueReadBegin(&reader, queue);
  uint32_t type, length;
  bool marked;
  while (const void* data = EvtQueueReadNext(&reader, &type, &length, &marked)) {
    fn(type, length, marked, data);
  }
  EvtQueueReadEnd(&reader);
}
