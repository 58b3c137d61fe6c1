// The sound block of the map forge.
#include "support/content/ContentSound.h"

#include "support/content/ContentInternal.h"

// Each part opens with an id byte and carries no length: 0 for the default pair, 1 for the
// sources, 255 for the end.
ContentBytes ContentSoundsBlock(const ContentSounds& block) {
  ContentBytes bytes;
  ContentOut o(&bytes);
  o.U32(block.magic), o.U32(block.version);
  o.U8(0), o.U16(block.defaultFirst), o.U16(block.defaultSecond);
  // A negative count writes the real number of sources; another value goes out as given and may
  // disagree with the records that follow.
  o.U8(1), o.U16(block.count < 0 ? uint32_t(block.sources.size()) : uint32_t(block.count));
  for (const ContentSoundSource& s : block.sources) {
    o.U16(s.first), o.U16(s.second), o.U32(uint32_t(s.x)), o.U32(uint32_t(s.y));
    o.U32(s.r1), o.U32(s.r3), o.U32(s.r2);  // the stored order: inner, outer, middle
  }
  if (block.end) o.U8(255);
  return bytes;
}

ContentMapChunk ContentSoundsChunk(const ContentSounds& block, MapDataForm form) {
  ContentMapChunk chunk;
  chunk.type = MAP_CHUNK_SOUND;
  chunk.form = form;
  chunk.data = ContentSoundsBlock(block);
  chunk.names = block.names;
  return chunk;
}

// {"a", "b"} gives a, 0, b, 0, 0; an empty list gives one terminator.
std::u16string ContentSoundNames(const std::vector<std::u16string>& names) {
  std::u16string list;
  for (const std::u16string& n : names) list += n + u'\0';
  return list + u'\0';
}
