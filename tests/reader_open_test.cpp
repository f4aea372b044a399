// Images opened over a caller's read callbacks (tskExifOpenImageReader):
// the same answers as the same bytes in memory, only the ranges a local
// file would be read in, never past the length, the context released
// exactly once, and a failing read failing the call that needed it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "builder/container_builder.h"
#include "builder/jpeg_builder.h"
#include "builder/tiff_builder.h"
#include "support/queries.h"
#include "support/test_util.h"
#include "tessark/extra.h"
#include "tessark/tessark.h"

namespace tsk::test {
namespace {

// Bytes served by range, with a count of what was asked and a read that
// fails from a given request on.
struct Served {
  Bytes bytes;
  size_t failFrom = SIZE_MAX;  // the index of the first request that fails
  size_t requests = 0;
  size_t fetched = 0;
  bool pastEnd = false;  // a read asked for bytes past the length
  int releases = 0;

  static int Read(void* ctx, unsigned long long offset, void* buffer, size_t size, size_t* got) {
    Served& s = *static_cast<Served*>(ctx);
    if (s.requests++ >= s.failFrom) return 0;
    if (offset + size > s.bytes.size()) s.pastEnd = true;
    const size_t n = offset >= s.bytes.size() ? 0 : std::min<size_t>(size, s.bytes.size() - offset);
    if (n) std::memcpy(buffer, s.bytes.data() + offset, n);
    s.fetched += n;
    *got = n;
    return 1;
  }
  static int Length(void* ctx, unsigned long long* length) {
    *length = static_cast<Served*>(ctx)->bytes.size();
    return 1;
  }
  static void Release(void* ctx) { ++static_cast<Served*>(ctx)->releases; }
  TSK_READER Reader() { return TSK_READER{Read, Length, Release, this}; }
};

// Camera fields, a maker note of 40 KB (so that values lie past the first
// windows) and a thumbnail.
Bytes CameraBlock() {
  build::TiffBuilder tiff;
  build::AddCameraFields(tiff, build::CameraFields());
  tiff.exif().Data(37500, build::kUndefined, 40000, Bytes(40000, 0x11));
  tiff.Thumbnail(build::EncodeTestImage(16, 16));
  return tiff.Build();
}

TEST(ReaderOpen, AnswersAsTheSameBytesInMemoryAndFetchesOnlyTheHead) {
  TempDir dir;
  const Bytes block = CameraBlock();
  // Picture data after the image's end stand for a photo's megabytes: the
  // reader never asks for them.
  Bytes large = build::ExifJpeg(block);
  const size_t image = large.size();
  large.resize(image + 4 * 1024 * 1024, 0x5a);
  const std::pair<const char*, Bytes> cases[] = {
      {"jpeg", build::ExifJpeg(block)},
      {"jpeg with megabytes after it", large},
      {"tiff", block},
      {"heif", build::HeifWithExif(block)},
      {"png", build::PngWithExif(block, build::PngForm::kExif)},
      {"webp", build::WebpWithExif(block)},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    void* reference = nullptr;
    ASSERT_TRUE(tskExifOpenImageMemory(bytes.data(), bytes.size(), 1, &reference));
    const std::vector<std::string> expected = Answers(reference, dir.File("memory"), false);
    tskExifGetDataEnd(reference);

    Served served{bytes};
    const TSK_READER reader = served.Reader();
    void* h = nullptr;
    ASSERT_TRUE(tskExifOpenImageReader(&reader, 1, &h));
    EXPECT_EQ(Answers(h, dir.File("reader"), false), expected);
    EXPECT_EQ(served.releases, 0);
    EXPECT_TRUE(tskExifGetDataEnd(h));
    EXPECT_EQ(served.releases, 1);
    EXPECT_FALSE(served.pastEnd);
    // The head window and a few side windows at most, whatever the size:
    // not the maker note, not the picture.
    EXPECT_LE(served.fetched, 12 * 1024 + 4 * 4096) << served.requests;
  }
}

TEST(ReaderOpen, AFailingReadFailsTheCallThatNeededItAndReleasesOnce) {
  TempDir dir;
  const Bytes jpeg = build::ExifJpeg(CameraBlock());
  // Fail every request from the first on, and from each later one on: the
  // open fails as a read failure, or a query does; nothing crashes and the
  // context is released once.
  Served count{jpeg};
  {
    const TSK_READER reader = count.Reader();
    void* h = nullptr;
    ASSERT_TRUE(tskExifOpenImageReader(&reader, 1, &h));
    Answers(h, dir.File("all"), false);
    tskExifGetDataEnd(h);
  }
  ASSERT_GE(count.requests, 2u);
  for (size_t failFrom = 0; failFrom < count.requests; ++failFrom) {
    SCOPED_TRACE(failFrom);
    Served served{jpeg, failFrom};
    const TSK_READER reader = served.Reader();
    ErrorCapture errors;
    void* h = nullptr;
    const int opened = tskExifOpenImageReader(&reader, 1, &h);
    if (!opened) {
      EXPECT_EQ(errors.LastCode(), TSK_ERR_FILE_IO);
      EXPECT_EQ(served.releases, 1);
      continue;
    }
    Answers(h, dir.File("part"), false);
    EXPECT_EQ(errors.LastCode(), TSK_ERR_FILE_IO);
    tskExifGetDataEnd(h);
    EXPECT_EQ(served.releases, 1);
  }
}

// A JPEG's completeness over a reader answers as for the same bytes in
// memory, from the head and the last bytes only.
TEST(ReaderOpen, DataCompleteAnswersAsInMemory) {
  Bytes whole = build::ExifJpeg(CameraBlock());
  whole.resize(whole.size() - 2);  // the picture data, then the marker again
  whole.resize(whole.size() + 200000, 0x00);
  whole.push_back(0xFF);
  whole.push_back(0xD9);
  Bytes cut = whole;
  cut.resize(cut.size() - 1000);
  for (const Bytes* bytes : {&whole, &cut}) {
    int inMemory = -1, overReader = -1;
    ASSERT_TRUE(tskExifGetMemoryDataComplete(bytes->data(), bytes->size(), &inMemory));
    Served served{*bytes};
    const TSK_READER reader = served.Reader();
    ASSERT_TRUE(tskExifGetReaderDataComplete(&reader, &overReader));
    EXPECT_EQ(overReader, inMemory);
    EXPECT_EQ(served.releases, 1);
    if (bytes == &whole) EXPECT_LE(served.fetched, 12 * 1024 + 2 * 4096u);  // not the 200 KB
  }
}

TEST(ReaderOpen, BadArgumentsAreRefusedAndTheContextStillReleased) {
  Served served{build::ExifJpeg(CameraBlock())};
  void* h = nullptr;
  struct Case {
    const char* name;
    TSK_READER reader;
    void** handle;
  } const cases[] = {
      {"no read", {nullptr, Served::Length, Served::Release, &served}, &h},
      {"no length", {Served::Read, nullptr, Served::Release, &served}, &h},
      {"no handle output", served.Reader(), nullptr},
  };
  int releases = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ErrorCapture errors;
    EXPECT_FALSE(tskExifOpenImageReader(&c.reader, 1, c.handle));
    EXPECT_EQ(errors.LastCode(), TSK_ERR_BAD_ARGUMENT);
    EXPECT_EQ(served.releases, ++releases);
  }
  ErrorCapture errors;
  EXPECT_FALSE(tskExifOpenImageReader(nullptr, 1, &h));
  EXPECT_EQ(errors.LastCode(), TSK_ERR_BAD_ARGUMENT);
  EXPECT_EQ(served.requests, 0u);
}

}  // namespace
}  // namespace tsk::test
