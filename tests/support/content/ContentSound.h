#pragma once
// The map forge's sound block ("dnsm"): the two default sounds and the
// sources, each sound an index into the chunk's name list. The block is
// always in its packed layout (an id byte per sub-chunk, no lengths).
#include "Engine/Map/MapFileApi.h"
#include "support/content/Content.h"
#include "support/content/ContentMap.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint16_t CONTENT_SOUND_NONE = 0xFFFF;

struct ContentSoundSource {
  uint16_t first = CONTENT_SOUND_NONE, second = CONTENT_SOUND_NONE;
  int32_t x = 0, y = 0;
  uint32_t r1 = 100, r2 = 200, r3 = 300;
};
struct ContentSounds {
  uint32_t magic = 0x6D736E64;  // "dnsm"
  uint32_t version = 2;
  uint16_t defaultFirst = CONTENT_SOUND_NONE, defaultSecond = CONTENT_SOUND_NONE;
  std::vector<ContentSoundSource> sources;
  int32_t count = -1;  // the count written; -1: the number of sources
  bool end = true;     // the end sub-chunk
  std::vector<std::u16string> names;
};
ContentBytes ContentSoundsBlock(const ContentSounds& block);
// The chunk of a map file in `form`, with the block's name list.
ContentMapChunk ContentSoundsChunk(const ContentSounds& block, MapDataForm form);
// The name list as the map hands it on: each name with its terminator, then an empty one.
std::u16string ContentSoundNames(const std::vector<std::u16string>& names);
