// Helpers for tests that drive the parsing core directly: the core returns a
// tsk::Status and reports nothing, so a step that must succeed is checked
// here and its answer handed back.
#ifndef TSK_TESTS_SUPPORT_CORE_H
#define TSK_TESTS_SUPPORT_CORE_H

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "base/status.h"
#include "jpeg/exif_file.h"

namespace tsk::test {

// Every segment of file; a failed walk on the way fails the test.
inline const SegmentList& AllSegments(CExifFile& file) {
  const SegmentList* all = nullptr;
  const Status s = file.Segments(&all);
  EXPECT_TRUE(s.ok()) << "the walk failed with " << s.code();
  return *all;
}

// The i-th segment of file, or null; a failed walk fails the test.
inline const SEGMENT_INFO* SegmentAt(CExifFile& file, size_t i) {
  const SEGMENT_INFO* segment = nullptr;
  const Status s = file.Segment(i, &segment);
  EXPECT_TRUE(s.ok()) << "the walk failed with " << s.code();
  return segment;
}

}  // namespace tsk::test

#endif  // TSK_TESTS_SUPPORT_CORE_H
