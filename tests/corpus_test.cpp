// Real camera files checked against outside tools: thumbnails against
// exiftool, hiding then restoring a thumbnail giving back the file, and the
// same bytes answering alike from a file and from memory.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/corpus.h"
#include "support/exif_fixture.h"
#include "support/queries.h"
#include "tessark/extra.h"
#include "tessark/neskcomm.h"

namespace tsk::test {
namespace {

// Runs the library over each corpus file and holds its answers against a second source: exiftool's
// output, the same bytes opened from memory, or the file's own bytes before a change. Each test
// skips itself when the corpus is empty, and works in a TempDir whose file names are reused from
// one file to the next. SCOPED_TRACE puts the current file's name into a failure message.
TEST(Corpus, ThumbnailsMatchExiftool) {
  if (CorpusFiles().empty() || !HaveProgram("exiftool")) GTEST_SKIP() << "no corpus or exiftool";
  TempDir dir;
  int compared = 0;
  for (const std::string& file : CorpusFiles()) {
    SCOPED_TRACE(file);
    const std::string expect = RunCommand("exiftool -b -ThumbnailImage " + ShellQuote(file) + " 2>/dev/null");
    Handle h;
    if (!h.Open(file)) continue;  // no Exif APP1 first: exiftool may still find a JFIF thumbnail
    std::string out = dir.File("thumb.jpg");
    // Without this, a thumbnail left by the previous file could be read back as this one's.
    std::filesystem::remove(out);
    const int got = tskExifGetDCFThumb(h.get(), out.c_str());
    if (expect.empty()) {
      EXPECT_EQ(tskExifHasDCFThumb(h.get()), 0);
      continue;
    }
    ASSERT_EQ(got, 1);
    Bytes bytes = ReadFile(out);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expect);
    ++compared;
  }
  // Keeps the test from passing when nearly every file was skipped; at least 21 thumbnails must
  // have been compared.
  EXPECT_GT(compared, 20);
}

TEST(Corpus, AnImageInMemoryAnswersAsItsFile) {
  if (CorpusFiles().empty()) GTEST_SKIP() << "no corpus";
  TempDir dir;
  for (const std::string& file : CorpusFiles()) {
    SCOPED_TRACE(file);
    NeskClearErrInfo();
    void* fromFile = nullptr;
    const int fileOpened = tskExifGetDataBegin(file.c_str(), 1, &fromFile);
    // Called even when the open failed, so a file that is refused must be refused alike from
    // memory.
    const std::vector<std::string> expected = OpenAnswers(fileOpened, fromFile, dir.File("f"), true);

    const Bytes bytes = ReadFile(file);
    void* fromMemory = nullptr;
    const int memoryOpened = tskExifOpenMemory(bytes.data(), bytes.size(), 1, &fromMemory);
    EXPECT_EQ(OpenAnswers(memoryOpened, fromMemory, dir.File("m"), true), expected);
  }
}

TEST(Corpus, HideThenShowGivesBackTheFile) {
  if (CorpusFiles().empty()) GTEST_SKIP() << "no corpus";
  TempDir dir;
  for (const std::string& file : CorpusFiles()) {
    SCOPED_TRACE(file);
    const std::string copy = dir.File("copy.jpg");
    std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
    const Bytes original = ReadFile(copy);
    Handle h;
    const bool exif = h.Open(copy) == 1;
    const bool thumb = exif && tskExifHasDCFThumb(h.get());
    h.Release();
    // The result follows the Exif data, not the thumbnail: a file with Exif but no thumbnail
    // returns 1 with no byte changed.
    EXPECT_EQ(tskEnableDCFThumb(copy.c_str(), 0), exif ? 1 : 0);
    const Bytes hidden = ReadFile(copy);
    size_t changed = 0;
    for (size_t i = 0; i < original.size(); ++i) changed += original[i] != hidden[i];
    EXPECT_EQ(hidden.size(), original.size());
    // Hiding turns tag 513 (0x0201) into 10 (0x000A), so both bytes differ in either byte order.
    EXPECT_EQ(changed, thumb ? 2u : 0u) << "at most the two tag bytes change";
    if (thumb) {
      Handle again;
      ASSERT_EQ(again.Open(copy), 1);
      EXPECT_EQ(tskExifHasDCFThumb(again.get()), 0);
    }
    EXPECT_EQ(tskEnableDCFThumb(copy.c_str(), 1), exif ? 1 : 0);
    EXPECT_EQ(ReadFile(copy), original);
  }
}

}  // namespace
}  // namespace tsk::test
