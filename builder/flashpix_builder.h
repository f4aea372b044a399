// Builds FlashPix extension data as Exif cameras store it in APP2 segments:
// one contents-list segment naming the storages and streams, then
// stream-data segments that carry each stream's bytes in order, split into
// as many segments as a stream needs. A sound clip is an "Audio Stream"
// whose data are a 28-byte stream header and a whole RIFF (WAVE) file.
#ifndef TSK_BUILDER_FLASHPIX_BUILDER_H
#define TSK_BUILDER_FLASHPIX_BUILDER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tsk::build {

using Bytes = std::vector<uint8_t>;

// Size field of a contents-list entry that names a storage, not a stream.
constexpr uint32_t kFpxrStorage = 0xFFFFFFFF;
// Bytes before the stream data in a stream-data segment's payload: "FPXR",
// 0, version, type, 16-bit index, 32-bit offset.
constexpr size_t kFpxrStreamHeader = 13;
// Most stream data one segment can hold (segment length at most 0xFFFF).
constexpr size_t kFpxrMaxStreamData = 0xFFFF - 2 - kFpxrStreamHeader;
// The stream header in front of the RIFF file in an audio stream.
constexpr size_t kAudioStreamHeader = 28;
// Offset of the RIFF tag from the marker of the audio stream's first
// segment: marker and length, the stream-data header, the stream header.
constexpr size_t kRiffTagOffset = 4 + kFpxrStreamHeader + kAudioStreamHeader;
// Largest RIFF file whose audio stream fits one stream-data segment.
constexpr size_t kSingleSegmentClip = kFpxrMaxStreamData - kAudioStreamHeader;
// Index that stream-data segments not in the contents list carry (free
// segments, as some cameras write them).
constexpr uint16_t kFpxrUnlistedIndex = 255;

// One entry of a contents list.
struct FpxrEntry {
  std::string name;              // path from the root ("/", "/Audio Stream 000000"); stored as UTF-16LE
  uint32_t size = kFpxrStorage;  // stream size in bytes, or kFpxrStorage
  uint8_t defaultValue = 0;
  std::array<uint8_t, 16> classId{};  // stored for storages only
};

// A contents-list segment: FF E2, length, "FPXR\0", version 0, type 1, the
// big-endian entry count, then per entry its big-endian size, default value,
// name (terminator included) and, for a storage, its class id. count, when
// given, is stored instead of the number of entries (the entries stay).
Bytes FpxrContentsList(const std::vector<FpxrEntry>& entries, std::optional<uint16_t> count = std::nullopt);
// One stream-data segment: FF E2, length, "FPXR\0", version 0, type 2, the
// big-endian contents-list index and offset of data within the stream, data.
Bytes FpxrStreamData(uint16_t index, uint32_t offset, const Bytes& data);
// A whole stream as consecutive stream-data segments of at most maxData
// bytes of data each (at least one segment, also for an empty stream).
Bytes FpxrStream(uint16_t index, const Bytes& stream, size_t maxData = kFpxrMaxStreamData);

// A small property set (one section holding the code page 1200), the
// content of the clip's "Audio Info" stream.
Bytes AudioInfoPropertySet();

struct ClipOptions {
  // Entry count the contents list claims; by default its real count (3).
  std::optional<uint16_t> count;
  // Stream-data segments before the audio stream's first segment: the first
  // holds the "Audio Info" stream, any further ones are unlisted free
  // segments. The RIFF tag is then in stream-data segment segmentsBefore + 1.
  int segmentsBefore = 1;
  // Store "RIFG" instead of "RIFF".
  bool nearMiss = false;
  // Stored instead of the clip's own RIFF size field.
  std::optional<uint32_t> riffSize;
  // Most stream data per segment; a longer audio stream takes several.
  size_t maxSegmentData = kFpxrMaxStreamData;
};

// Where FlashPixClip put things, as offsets into the bytes it returned.
struct ClipLayout {
  size_t audioSegment = 0;  // marker of the audio stream's first segment
  size_t riffTag = 0;       // the clip's "RIFF" tag: audioSegment + kRiffTagOffset
  int audioSegments = 0;    // segments the audio stream takes
};

// The APP2 segments of a sound clip: a contents list with the root storage,
// the "Audio Info" stream and the "Audio Stream 000000" stream (28-byte
// stream header + riff), then the stream-data segments. riff is stored as
// given, except for the changes the options ask for. A clip of at most
// kSingleSegmentClip bytes stays in one segment, so that the file holds it
// as one contiguous run; a longer one has segment headers between its parts.
Bytes FlashPixClip(const Bytes& riff, const ClipOptions& options = {}, ClipLayout* layout = nullptr);

}  // namespace tsk::build

#endif  // TSK_BUILDER_FLASHPIX_BUILDER_H
