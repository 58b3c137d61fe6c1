#pragma once
// What the book's frames share inside the family.
#include "Engine/Frame/FrApi.h"

#include <cstdint>

// The contents half's message 72: the slots [first, last) and its side (0 left, 1 right).
struct BkTocRange {
  uint32_t first, last, side;
};
uint32_t BkSpreadProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Holds one half of 256 x 450 (message 0x7FFFFFFF {style, procedure, datum}) and passes on its messages
// from 70 and its notifications above 5.
uint32_t BkHalfHostProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t BkPageHalfLeftProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t BkPageHalfRightProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t BkTocProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t BkTocRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The grid layout's grid (message 70 fills a cell per page) and its page cell
// (message 70: the slot).
uint32_t BkMainPageItemProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t BkMainPageProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The missing-page picture (art 5, its 101 x 103 corner over the frame).
uint32_t BkMissingPictureProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The book action is usable only in map instances of type 0.
bool BkInstanceTypeIsZero();
// A page frame's placement (message 70): the leaf's free edge, whether
// the spread lies flat on top, and the turn's direction.
struct BkLeafRec {
  float x;
  uint32_t onTop;
  uint32_t direction;
};
// The clock of the turning book's drags, in milliseconds.
uint32_t BkTimeMs();
