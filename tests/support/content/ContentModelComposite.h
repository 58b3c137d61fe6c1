#pragma once
// Files of a composite model: a base skeleton whose bone flags hold the
// parents' numbers, and small part files made for it (same skeleton and
// visibility signatures). Tests change the parts' records to build the case
// they need.
#include "support/content/ContentModel.h"

constexpr uint32_t CONTENT_COMPOSITE_SKELETON = 0xC0B50001;
constexpr uint32_t CONTENT_COMPOSITE_VISIBILITY = 0xC0B50002;

// Bones (0-based; parent in brackets): 0 root, 1 spine [0], 2 head [1],
// 3 left arm [1], 4 left hand [3], 5 right arm [1], 6 right hand [5], 7 leg [0].
// Every bone but the root turns and moves over the sequence. Link points:
// key 'HAND' on the right hand, key 'HEAD' on the head in visibility object
// 1 (of two); texture transforms keyed 0x11, 0x22, 0x33; one deformer over
// bones 1, 6 and 8 (1-based).
ContentModel ContentModelCompositeBase();
constexpr uint32_t CONTENT_COMPOSITE_BONES = 8;
constexpr uint32_t CONTENT_COMPOSITE_HAND_KEY = 0x444E4148;  // 'HAND'
constexpr uint32_t CONTENT_COMPOSITE_HEAD_KEY = 0x44414548;  // 'HEAD'

// A part: one stage material of one stage over `texture`, one quad geoset
// whose vertices are moved by one group of `bones` (one to four, 0-based).
ContentModel ContentModelCompositePart(const char16_t* texture, std::vector<uint32_t> bones);

// The composite part set: a base of 30 bones (root, pelvis, spine, chest,
// neck, head, jaw, two arms of six bones, two legs of five, the cape's bone from the pelvis;
// parents in the bone flags, flag 0x01, a sequence that moves every bone but
// the root, link points 'HAND' and 'HEAD') and six parts made for it: head,
// body, legs, hands, a weapon and a cape. Each part is strips of `rows` x 4
// vertices along its bone chain, one strip per border it shares with
// another part; the rows where two parts meet carry one seam key per column
// (24 keys). The head, body, legs and hands share a material; the cape draws
// through slot texture 2 and carries a cloth part; the weapon carries a
// cloud emitter on the right hand.
constexpr uint32_t CONTENT_COMPOSITE_SET_BONES = 30;
constexpr uint32_t CONTENT_COMPOSITE_SET_SEAM_COLUMNS = 4;
struct ContentCompositeSet {
  ContentModel base;
  std::vector<ContentModel> parts;  // head, body, legs, hands, weapon, cape
};
ContentCompositeSet ContentModelCompositeSet(uint32_t rows = 3);
