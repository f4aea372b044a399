/*
 * Turns a RIFF sound file into a run of JPEG APP2 segments. FlashPixClip puts a stream header
 * before the sound, lists the streams in a contents segment and then cuts their bytes into
 * stream-data segments. A stream is tied to its data by its position in the contents list, so the
 * order of the entries and the indices used later must agree. Segment adds the marker and length
 * to each payload.
 */
#include "builder/flashpix_builder.h"

#include <algorithm>
#include <stdexcept>

#include "builder/jpeg_builder.h"

namespace tsk::build {
namespace {

// Stores the low bytes of v, the most significant first: 0x1234 in 2 bytes is 12 34, where PutLe
// gives 34 12.
void PutBe(Bytes& out, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
}

void PutLe(Bytes& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void Append(Bytes& out, const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); }

// The first 7 of the 13 header bytes; a stream-data segment adds a 2-byte index and a 4-byte
// offset.
Bytes FpxrPayload(uint8_t type) { return {'F', 'P', 'X', 'R', 0, 0, type}; }

}  // namespace

Bytes FpxrContentsList(const std::vector<FpxrEntry>& entries, std::optional<uint16_t> count) {
  if (entries.size() > 0xFFFF) throw std::length_error("too many contents-list entries");
  Bytes p = FpxrPayload(1);
  PutBe(p, count.value_or(static_cast<uint16_t>(entries.size())), 2);
  for (const FpxrEntry& e : entries) {
    PutBe(p, e.size, 4);
    p.push_back(e.defaultValue);
    // The name is little-endian UTF-16 although the numbers are big-endian.
    for (char c : e.name) PutLe(p, static_cast<unsigned char>(c), 2);
    PutLe(p, 0, 2);
    if (e.size == kFpxrStorage) p.insert(p.end(), e.classId.begin(), e.classId.end());
  }
  return Segment(0xE2, p);
}

Bytes FpxrStreamData(uint16_t index, uint32_t offset, const Bytes& data) {
  Bytes p = FpxrPayload(2);
  PutBe(p, index, 2);
  PutBe(p, offset, 4);
  Append(p, data);
  return Segment(0xE2, p);
}

Bytes FpxrStream(uint16_t index, const Bytes& stream, size_t maxData) {
  // With 0 the loop below would never advance.
  if (maxData == 0 || maxData > kFpxrMaxStreamData) throw std::invalid_argument("bad segment data size");
  if (stream.size() > UINT32_MAX) throw std::length_error("stream too long");
  Bytes out;
  size_t at = 0;
  // The body runs once even for an empty stream. Ten bytes with maxData 4 become segments at
  // offsets 0, 4 and 8, holding 4, 4 and 2 bytes.
  do {
    const size_t n = std::min(maxData, stream.size() - at);
    Append(out, FpxrStreamData(index, static_cast<uint32_t>(at),
                               Bytes(stream.begin() + at, stream.begin() + at + n)));
    at += n;
  } while (at < stream.size());
  return out;
}

Bytes AudioInfoPropertySet() {
  Bytes p = {0xFE, 0xFF, 0, 0};  // byte order mark, format version 0
  PutLe(p, 0x00020005, 4);       // originating system
  p.insert(p.end(), 16, 0);      // class id
  PutLe(p, 1, 4);                // one section
  p.insert(p.end(), 16, 0);      // its format id
  // 48 is the length of all before the section: 4 + 4 + 16 + 4 + 16 + 4.
  PutLe(p, 48, 4);               // and offset
  // Section: size, property count, (id, offset) pairs, typed values.
  PutLe(p, 24, 4);
  PutLe(p, 1, 4);
  PutLe(p, 1, 4);   // code page
  // The value starts 16 bytes into the section, after size, count and one pair; its 8 bytes
  // complete the 24.
  PutLe(p, 16, 4);
  PutLe(p, 2, 4);   // 16-bit signed integer
  PutLe(p, 1200, 2);
  // Pads the 2-byte value to a multiple of four.
  PutLe(p, 0, 2);
  return p;
}

Bytes FlashPixClip(const Bytes& riff, const ClipOptions& o, ClipLayout* layout) {
  if (riff.size() < 8) throw std::invalid_argument("a RIFF file has at least 8 bytes");
  // The tag and size must be in the audio stream's first segment.
  if (o.maxSegmentData < kAudioStreamHeader + 8) throw std::invalid_argument("segments too small for the RIFF tag");
  // The changes go into a copy: byte 3 is the last letter of the tag, bytes 4 to 7 are the size.
  Bytes clip = riff;
  if (o.nearMiss) clip[3] = 'G';
  if (o.riffSize) {
    Bytes size;
    PutLe(size, *o.riffSize, 4);
    std::copy(size.begin(), size.end(), clip.begin() + 4);
  }
  Bytes audio(kAudioStreamHeader, 0);
  Append(audio, clip);
  const Bytes info = AudioInfoPropertySet();

  // Positions here are the stream indices used below: 1 for the info, 2 for the audio. The literal
  // is split after \x05 because the A that follows would be read as another hex digit.
  const std::vector<FpxrEntry> entries = {
      {"/", kFpxrStorage, 0, {}},
      {"/\x05" "Audio Info", static_cast<uint32_t>(info.size()), 0, {}},
      {"/Audio Stream 000000", static_cast<uint32_t>(audio.size()), 0, {}},
  };
  Bytes out = FpxrContentsList(entries, o.count);
  for (int i = 0; i < o.segmentsBefore; ++i) {
    if (i == 0)
      Append(out, FpxrStreamData(1, 0, info));
    else
      Append(out, FpxrStreamData(kFpxrUnlistedIndex, 0, Bytes(64, 0)));
  }
  // Taken before the audio is appended, so it is the position of its first marker.
  const size_t audioAt = out.size();
  Append(out, FpxrStream(2, audio, o.maxSegmentData));
  if (layout) {
    layout->audioSegment = audioAt;
    layout->riffTag = audioAt + kRiffTagOffset;
    // Rounds up: 100 bytes at 40 per segment take 3.
    layout->audioSegments = static_cast<int>((audio.size() + o.maxSegmentData - 1) / o.maxSegmentData);
  }
  return out;
}

}  // namespace tsk::build
