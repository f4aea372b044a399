#include "base/string_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(StringTable, EveryIdLoadsItsText) {
  struct Case {
    unsigned id;
    const char* text;
  };
  const Case cases[] = {
      {IDS_SECONDS, " 秒"},
      {IDS_FOCAL_LENGTH, "%.1fmm"},
      {IDS_YES, "是"},
      {IDS_NO, "否"},
      {IDS_APERTURE, "%.1f"},
      {IDS_FOCAL_35MM, "%.0fmm (equiv.)"},
      {IDS_EXPOSURE_BIAS, "%.1f EV"},
      {IDS_NOT_JPEG, "不是 JPEG 文件格式。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    char buf[260];
    std::memset(buf, 'x', sizeof buf);
    int n = LoadString(g_hInstance, c.id, buf, sizeof buf);
    EXPECT_EQ(n, static_cast<int>(std::strlen(c.text)));
    EXPECT_STREQ(buf, c.text);
  }
}

TEST(StringTable, UnknownIdOrNoModuleGivesZeroAndAnEmptyBuffer) {
  const struct {
    HINSTANCE module;
    unsigned id;
  } cases[] = {
      {g_hInstance, 32830}, {g_hInstance, 32838}, {g_hInstance, 0}, {nullptr, IDS_YES},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    char buf[16] = "junk";
    EXPECT_EQ(LoadString(c.module, c.id, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
  }
}

// "不是 JPEG 文件格式。": 6 bytes of Chinese, a blank, JPEG, a blank, then
// four more three-byte characters. A short buffer keeps whole characters only.
TEST(StringTable, ShortBufferKeepsWholeUtf8Sequences) {
  const std::string full = "不是 JPEG 文件格式。";
  struct Case {
    int size;
    std::string expected;
  };
  const Case cases[] = {
      {1, ""},                   // room for the terminator only
      {3, ""},                   // two bytes of the first character: dropped
      {4, "不"},                 // exactly one character
      {6, "不"},                 // one and two thirds
      {7, "不是"},
      {8, "不是 "},
      {13, "不是 JPEG "},
      {15, "不是 JPEG "},        // inside 文
      {16, "不是 JPEG 文"},
      {static_cast<int>(full.size()), full.substr(0, full.size() - 3)},  // one byte short of 。
      {static_cast<int>(full.size()) + 1, full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    char buf[64];
    std::memset(buf, 'x', sizeof buf);
    int n = LoadString(g_hInstance, IDS_NOT_JPEG, buf, c.size);
    EXPECT_EQ(n, static_cast<int>(c.expected.size()));
    EXPECT_EQ(std::string(buf), c.expected);
    EXPECT_EQ(buf[c.size], 'x') << "wrote past the buffer";
  }
}

TEST(StringTable, NoBufferOrNoRoomGivesZero) {
  char buf[4] = "abc";
  EXPECT_EQ(LoadString(g_hInstance, IDS_YES, nullptr, 10), 0);
  EXPECT_EQ(LoadString(g_hInstance, IDS_YES, buf, 0), 0);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(LoadString(g_hInstance, IDS_YES, buf, -1), 0);
  EXPECT_STREQ(buf, "abc");
}

}  // namespace
