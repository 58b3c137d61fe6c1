// The map forge: map files through the chunked-file writer, object blocks
// through the sub-chunk header writer, and the payloads of the parameters,
// mission and light chunks written field by field from their stored layouts.
#include "support/content/ContentMap.h"

#include "support/content/ContentInternal.h"

#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/RiffApi.h"
#include "Base/rtl/StrApi.h"

// The three parts are ORed without masking, so `type` must stay below bit 24 or it would run into
// the name-list bit and the form. Type 6 with names gives 0x01000006 plus the form's value in the
// top four bits.
uint32_t ContentMapChunkId(uint32_t type, MapDataForm form, bool names) {
  return type | (names ? CONTENT_MAP_NAMES_BIT : 0) | uint32_t(form) << 28;
}

ContentBytes ContentMapHeaderPayload(uint32_t version) {
  ContentBytes b;
  ContentOut o(&b);
  o.U32(CONTENT_MAP_HEADER_MAGIC);
  o.U32(version);
  return b;
}

// Names carry no count or lengths: each one's zero unit is what separates it from the next, so a
// name must not contain a zero itself. An empty name comes out as a lone zero.
ContentBytes ContentMapNamesPayload(const std::vector<std::u16string>& names, uint32_t signature) {
  ContentBytes b;
  ContentOut o(&b);
  o.U32(signature);
  o.U8(1);
  for (const std::u16string& name : names) {
    for (char16_t c : name) o.U16(c);
    o.U16(0);
  }
  return b;
}

// The header chunk goes first, then the chunks in the caller's order, each type's name list ahead
// of its data. The header's id takes the file's form but the others take their own, so one file
// can mix forms. An entry with neither names nor data adds nothing.
ContentBytes ContentMapFileBytes(const ContentMapFile& file) {
  std::vector<ContentChunk> chunks;
  if (file.header) {
    chunks.push_back({ContentMapChunkId(CONTENT_MAP_HEADER, file.form), ContentMapHeaderPayload(file.headerVersion)});
  }
  for (const ContentMapChunk& c : file.chunks) {
    if (!c.names.empty()) {
      chunks.push_back({ContentMapChunkId(c.type, c.form, true), ContentMapNamesPayload(c.names, c.namesSignature)});
    }
    if (!c.data.empty()) chunks.push_back({ContentMapChunkId(c.type, c.form), c.data});
  }
  return ContentRiffChunks(file.container, chunks);
}

ContentMapBlock::ContentMapBlock(MapDataForm form) : form_(form), out_(0x20000) {}

void ContentMapBlock::Sub(uint32_t id, const ContentBytes& payload) {
  MsChunkWriteHeader(form_, id, uint32_t(payload.size()), nullptr, &out_);
  out_.Append(payload.data(), uint32_t(payload.size()));
}

// Writes a zero length and keeps where it sits for End to patch. There is one offset, so
// sub-chunks can't nest: End must come before the next Begin.
void ContentMapBlock::Begin(uint32_t id) {
  MsChunkWriteHeader(form_, id, 0, &lengthOffset_, &out_);
  open_ = true;
}

void ContentMapBlock::Put(const ContentBytes& bytes) { out_.Append(bytes.data(), uint32_t(bytes.size())); }

// Forms without a stored length have nothing to patch. Clearing `open_` makes a repeated call
// harmless, which lets Finish call it unconditionally.
void ContentMapBlock::End() {
  if (open_ && MsChunkHasLength(form_)) MsChunkPatchLength(form_, lengthOffset_, &out_);
  open_ = false;
}

// An open sub-chunk is closed first, so its length is patched before the end header is appended.
// The buffer isn't cleared, so a second call would add another end header.
ContentBytes ContentMapBlock::Finish() {
  End();
  MsChunkWriteHeader(form_, MS_CHUNK_END, 0, nullptr, &out_);
  return ContentBytes(out_.begin(), out_.end());
}

std::u16string ContentMapArchiveName(uint32_t fileId) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(fileId, name);
  return std::u16string(name);
}

ContentBytes ContentMapParamsPayload(const ContentMapParams& params, const std::u16string& fileName) {
  // Each stored word is the guid word XORed with a key from the name's hash
  // and the hash of the name without its first character.
  const uint32_t key = fileName.empty() ? 0 : StrHashIW(fileName.c_str()) ^ StrHashIW(fileName.c_str() + 1) << 1;
  ContentBytes b;
  ContentOut o(&b);
  o.U32(params.magic);
  o.U8(params.version);
  for (float v : {params.x0, params.y0, params.x1, params.y1}) o.F32(v);
  o.U32(params.flags);
  for (uint32_t word : params.guid) o.U32(word ^ key);
  return b;
}

// The two point lists and the spots follow each other untagged, so only their order tells them
// apart. Each has a 16-bit count and must stay within 65535 entries.
ContentBytes ContentMapMissionPayload(const ContentMission& mission) {
  ContentBytes b;
  ContentOut o(&b);
  o.U32(mission.magic);
  o.U8(mission.version);
  o.Vec(mission.eye.data(), 3);
  o.Vec(mission.target.data(), 3);
  for (const std::vector<ContentMissionPoint>& list : mission.lists) {
    o.U16(uint32_t(list.size()));
    for (const ContentMissionPoint& p : list) {
      o.U32(uint32_t(p.x));
      o.U32(uint32_t(p.y));
      // A negative facing is stored as its two's complement byte, so -1 becomes 0xFF.
      o.U8(uint8_t(p.facing));
      o.U32(p.value);
    }
  }
  o.U16(uint32_t(mission.spots.size()));
  for (const std::array<float, 2>& s : mission.spots) o.Vec(s.data(), 2);
  return b;
}

ContentBytes ContentMapLightPayload(const ContentMapLights& lights) {
  ContentBytes b;
  ContentOut o(&b);
  o.U32(lights.magic);
  o.U8(lights.version);
  // A count of zero or more is written as given while the loop still writes every light, so a test
  // can make the two disagree: count 5 with two lights announces five and stores two.
  o.U16(lights.count < 0 ? uint32_t(lights.lights.size()) : uint32_t(lights.count));
  for (const ContentMapLight& l : lights.lights) {
    o.U32(uint32_t(l.x));
    o.U32(uint32_t(l.y));
    o.U32(uint32_t(l.z));
    o.U32(l.range1);
    o.U32(l.range2);
    for (uint8_t c : l.color) o.U8(c);
    o.U8(l.intensity);
  }
  return b;
}

ContentBytes ContentMapWaterPayload(uint8_t highRes, uint32_t version) {
  ContentBytes b;
  ContentOut o(&b);
  o.U32(version);
  o.U8(highRes);
  return b;
}

std::vector<std::u16string> ContentMapWaterNames(uint32_t count) {
  std::vector<std::u16string> names;
  for (uint32_t i = 0; i < count; ++i) {
    const std::string n = "water/pattern" + std::to_string(i) + ".dds";
    // Copying char by char into 16-bit units is enough because these names are plain ASCII. The
    // index keeps them distinct: water/pattern0.dds, water/pattern1.dds and so on.
    names.emplace_back(n.begin(), n.end());
  }
  return names;
}

ContentMapChunk ContentMapPackedChunk(uint32_t type, ContentBytes data, std::vector<std::u16string> names) {
  ContentMapChunk c;
  c.type = type;
  c.form = MapDataForm::Stripped;
  c.data = std::move(data);
  c.names = std::move(names);
  return c;
}

// `fileName` affects only the parameters chunk, through the guid's key.
ContentMapFile ContentMapClient(MapDataForm form, const std::u16string& fileName, const ContentClientMap& map) {
  ContentMapFile file;
  file.container = 3;
  file.form = form;
  const std::pair<uint32_t, ContentBytes> chunks[] = {
      {CONTENT_MAP_PARAMS, ContentMapParamsPayload(map.params, fileName)},
      {CONTENT_MAP_MISSION, ContentMapMissionPayload(map.mission)},
      {CONTENT_MAP_LIGHT, ContentMapLightPayload(map.lights)},
  };
  for (const auto& [type, data] : chunks) {
    ContentMapChunk c;
    c.type = type;
    c.form = form;
    c.data = data;
    file.chunks.push_back(c);
  }
  return file;
}

// Both streams use the same name, hence the same guid key, and their payloads are identical; only
// the form bits in the chunk ids differ.
ContentMapEntry ContentMapArchiveEntry(uint32_t fileId, const ContentClientMap& map) {
  const std::u16string name = ContentMapArchiveName(fileId);
  return {ContentMapFileBytes(ContentMapClient(MapDataForm::Stripped, name, map)),
          ContentMapFileBytes(ContentMapClient(MapDataForm::Bloated, name, map))};
}
