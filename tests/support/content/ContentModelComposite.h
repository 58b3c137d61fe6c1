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
