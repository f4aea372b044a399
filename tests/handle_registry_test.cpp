// Handles that are not open: a null one, one already released and one never
// handed out give 0 from every export that takes a handle, with one
// TSK_ERR_BAD_ARGUMENT report, and nothing is read or freed through them.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "builder/sample.h"
#include "support/exif_fixture.h"
#include "support/queries.h"
#include "support/test_util.h"
#include "tessark/extra.h"
#include "tessark/tessark.h"

namespace tsk::test {
namespace {

class HandleRegistry : public ::testing::Test {
 protected:
  void SetUp() override { path_ = files_.Write(build::BuildSample(build::SampleOptions()).jpeg); }

  // A handle that was open and has been released.
  void* Released() {
    void* h = nullptr;
    EXPECT_EQ(tskExifGetDataBegin(path_.c_str(), 1, &h), 1);
    EXPECT_EQ(tskExifGetDataEnd(h), 1);
    return h;
  }

  ExifFiles files_;
  std::string path_;
};

TEST_F(HandleRegistry, EveryQueryRefusesAHandleThatIsNotOpen) {
  const std::pair<const char*, void*> handles[] = {
      {"null", nullptr}, {"released", Released()}, {"never handed out", reinterpret_cast<void*>(0x1000)}};
  const std::string out = files_.dir().File("out");
  for (const auto& [kind, h] : handles) {
    for (const Query& q : EveryQuery()) {
      SCOPED_TRACE(std::string(kind) + " handle, " + q.name);
      ErrorCapture errors;
      EXPECT_EQ(q.run(h, out, nullptr), 0);
      EXPECT_EQ(errors.Count(), 1u);
      // An id outside the texts is refused before the handle is looked at.
      const int want = q.name == "text" + std::to_string(EXIFSTR_EXPOSURE_BIAS + 1) ? TSK_ERR_BAD_STRING_ID
                                                                                  : TSK_ERR_BAD_ARGUMENT;
      EXPECT_EQ(errors.LastCode(), want);
      EXPECT_FALSE(FileExists(out + ".thumb") || FileExists(out + ".clip"));
    }
    ErrorCapture errors;
    EXPECT_EQ(tskExifIsExifFile(h), 0) << kind;
    unsigned orientation = 0;
    EXPECT_EQ(tskExifGetOrientation(h, &orientation), 0) << kind;
    unsigned type = 0, count = 0;
    EXPECT_EQ(tskExifGetTagInfo(h, TSK_DIR_IFD0, 271, &type, &count), 0) << kind;
    EXPECT_EQ(errors.Count(), 3u) << kind;
    EXPECT_EQ(errors.LastCode(), TSK_ERR_BAD_ARGUMENT) << kind;
  }
}

TEST_F(HandleRegistry, ReleaseOnlyReleasesAnOpenHandle) {
  ErrorCapture errors;
  EXPECT_EQ(tskExifGetDataEnd(nullptr), 1);  // null does nothing
  EXPECT_EQ(errors.Count(), 0u);
  void* h = Released();
  EXPECT_EQ(tskExifGetDataEnd(h), 0);  // a second release frees nothing
  EXPECT_EQ(tskExifGetDataEnd(reinterpret_cast<void*>(0x1000)), 0);
  EXPECT_EQ(errors.Count(), 2u);
  EXPECT_EQ(errors.LastCode(), TSK_ERR_BAD_ARGUMENT);
}

TEST_F(HandleRegistry, AReleasedHandleNeverNamesALaterOne) {
  void* first = Released();
  Handle second;
  ASSERT_EQ(second.Open(path_), 1);
  EXPECT_NE(second.get(), first);
  ErrorCapture errors;
  EXPECT_EQ(tskExifHasDCFThumb(first), 0);
  EXPECT_EQ(errors.Count(), 1u);
  EXPECT_EQ(tskExifHasDCFThumb(second.get()), 1);
}

TEST_F(HandleRegistry, OpenWithoutAPlaceForTheHandleFails) {
  ErrorCapture errors;
  EXPECT_EQ(tskExifGetDataBegin(path_.c_str(), 1, nullptr), 0);
  EXPECT_EQ(errors.Count(), 1u);
  EXPECT_EQ(errors.LastCode(), TSK_ERR_BAD_ARGUMENT);
  Handle h;  // the file is not left held
  EXPECT_EQ(h.Open(path_), 1);
}

// Threads opening and releasing at once, in bursts larger than what one
// thread keeps for itself, so that slots pass from thread to thread through
// the shared free list: every live handle answers for its image, every
// released one is refused while others reuse its place, and no handle value
// is ever handed out twice.
TEST_F(HandleRegistry, HandlesOfManyThreadsAtOnceStayDistinct) {
  const build::Bytes jpeg = build::BuildSample(build::SampleOptions()).jpeg;
  constexpr int kThreads = 8, kRounds = 150, kBurst = 20;
  std::vector<std::vector<void*>> given(kThreads);
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<void*>& mine = given[t];
      for (int round = 0; round < kRounds; ++round) {
        const size_t first = mine.size();
        for (int i = 0; i < kBurst; ++i) {
          void* h = nullptr;
          if (tskExifOpenMemory(jpeg.data(), jpeg.size(), 1, &h) != 1) {
            ++wrong[t];
            continue;
          }
          mine.push_back(h);
        }
        for (size_t i = first; i < mine.size(); ++i)
          if (tskExifHasDCFThumb(mine[i]) != 1) ++wrong[t];
        for (size_t i = first; i < mine.size(); ++i)
          if (tskExifGetDataEnd(mine[i]) != 1) ++wrong[t];
        ErrorCapture errors;
        for (size_t i = first; i < mine.size(); ++i)
          if (tskExifHasDCFThumb(mine[i]) != 0) ++wrong[t];
        if (errors.Count() != mine.size() - first || errors.LastCode() != TSK_ERR_BAD_ARGUMENT) ++wrong[t];
      }
    });
  }
  for (std::thread& t : threads) t.join();
  std::vector<void*> all;
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(wrong[t], 0) << "thread " << t;
    all.insert(all.end(), given[t].begin(), given[t].end());
  }
  EXPECT_EQ(all.size(), size_t(kThreads) * kRounds * kBurst);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "a handle value was handed out twice";
  ErrorCapture errors;
  for (void* h : all) EXPECT_EQ(tskExifIsExifFile(h), 0);  // all released
  EXPECT_EQ(errors.Count(), all.size());
}

}  // namespace
}  // namespace tsk::test
