// The display texts in a language: English, or the module's own table
// (which the 28 exports keep), chosen by name or by the messages locale;
// the words of the error codes and the library's messages in English.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/jpeg_builder.h"
#include "builder/tiff_builder.h"
#include "platform/date_format.h"
#include "support/test_util.h"
#include "tessark/extra.h"
#include "tessark/neskcomm.h"
#include "tessark/tessark.h"

namespace {

using tsk::test::ScopedEnvVar;

std::string Text(void* h, unsigned id, const char* language) {
  size_t length = 0;
  if (!tskExifGetDataText(h, id, language, nullptr, 0, &length)) return "(none)";
  std::string s(length + 1, '\0');
  EXPECT_EQ(tskExifGetDataText(h, id, language, s.data(), s.size(), &length), 1);
  s.resize(length);
  return s;
}

std::string Export(void* h, unsigned id) {
  CString s("(none)");
  if (!tskExifGetDataString(h, id, s)) return "(none)";
  return s.str();
}

TEST(TextLanguage, EnglishOrTheTableByNameOrByTheMessagesLocale) {
  tsk::test::TempDir dir;
  tsk::build::TiffBuilder tiff;
  tsk::build::AddCameraFields(tiff, tsk::build::CameraFields{});  // flash fired, 1/125 s, 14:30 on 15 June 2024
  const std::string path = dir.File("camera.jpg");
  tsk::test::WriteFile(path, tsk::build::ExifJpeg(tiff.Build()));
  void* h = nullptr;
  ASSERT_EQ(tskExifGetDataBegin(path.c_str(), 1, &h), 1);
  tsk::SetDateFormatLocale("en_US");  // the table's date and time follow the user's locale

  const struct {
    const char* what;
    const char* language;
    const char* lcAll;  // $LC_ALL meanwhile
    const char* flash;
    const char* exposure;
    const char* date;  // null: the table's, as the export gives it
  } rows[] = {
      {"English by name", "en", "zh_CN.UTF-8", "yes", "1/125 s", "June 15, 2024"},
      {"a language without a table is English", "fr", "C", "yes", "1/125 s", "June 15, 2024"},
      {"the table by name", "zh", "C", "是", "1/125 秒", nullptr},
      {"a Chinese locale name is the table", "zh_TW.UTF-8", "C", "是", "1/125 秒", nullptr},
      {"no name: a Chinese messages locale", nullptr, "zh_CN.UTF-8", "是", "1/125 秒", nullptr},
      {"no name: another locale is English", "", "de_DE.UTF-8", "yes", "1/125 s", "June 15, 2024"},
      {"no name, no locale: English", nullptr, "C", "yes", "1/125 s", "June 15, 2024"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ScopedEnvVar lcAll("LC_ALL", row.lcAll);
    EXPECT_EQ(Text(h, EXIFSTR_FLASH, row.language), row.flash);
    EXPECT_EQ(Text(h, EXIFSTR_EXPOSURE_TIME, row.language), row.exposure);
    EXPECT_EQ(Text(h, EXIFSTR_DATE, row.language), row.date ? row.date : Export(h, EXIFSTR_DATE));
    // The numbers are the table's in every language.
    EXPECT_EQ(Text(h, EXIFSTR_FNUMBER, row.language), "f/2.8");
    EXPECT_EQ(Text(h, EXIFSTR_EXPOSURE_BIAS, row.language), "-0.7 EV");
    // The exports keep their table, also right after a text in English.
    EXPECT_EQ(Export(h, EXIFSTR_FLASH), "是");
    EXPECT_EQ(Export(h, EXIFSTR_EXPOSURE_TIME), "1/125 秒");
  }
  {
    ScopedEnvVar lcAll("LC_ALL", "zh_CN.UTF-8");
    EXPECT_STREQ(tskGetTextLanguage(), "zh");
  }
  EXPECT_STREQ(tskGetTextLanguage(), "en");

  // Out of range as the export; a short buffer is cut and terminated.
  EXPECT_EQ(tskExifGetDataText(h, 999, "en", nullptr, 0, nullptr), 0);
  NESK_ERR_INFO info;
  ASSERT_EQ(NeskGetLastErrInfo(&info), 1);
  EXPECT_EQ(info.code, TSK_ERR_BAD_STRING_ID);
  char small[4];
  size_t length = 0;
  EXPECT_EQ(tskExifGetDataText(h, EXIFSTR_EXPOSURE_TIME, "en", small, sizeof small, &length), 1);
  EXPECT_EQ(length, 7u);
  EXPECT_STREQ(small, "1/1");
  tsk::SetDateFormatLocale(nullptr);
  tskExifGetDataEnd(h);
}

TEST(TextLanguage, ErrorWordsAndTheTablesMessageInEnglish) {
  const struct {
    int code;
    const char* words;
  } codes[] = {{TSK_ERR_MEMORY, "out of memory"},
               {TSK_ERR_BAD_ARGUMENT, "a bad argument"},
               {TSK_ERR_FILE_IO, "the file could not be opened, read or written"},
               {TSK_ERR_NOT_JPEG, "not a JPEG file"},
               {TSK_ERR_NO_CODEC, "TurboJPEG"},
               {42, "unknown error"}};
  for (const auto& c : codes) EXPECT_NE(std::string(tskGetErrorText(c.code)).find(c.words), std::string::npos) << c.code;

  const struct {
    const char* message;
    const char* language;
    const char* text;
  } messages[] = {
      {"不是 JPEG 文件格式。", "en", "not a JPEG file"},
      {"不是 JPEG 文件格式。", "zh", "不是 JPEG 文件格式。"},
      {"image too large: needs 3 MB, limit 1 MB", "en", "image too large: needs 3 MB, limit 1 MB"},
  };
  for (const auto& m : messages) EXPECT_STREQ(tskGetMessageText(m.message, m.language), m.text) << m.message;
  EXPECT_EQ(tskGetMessageText(nullptr, "en"), nullptr);

  // What a transform of a file that is no JPEG reports: the table's text,
  // which the English words replace.
  tsk::test::TempDir dir;
  const std::string path = dir.File("notes.jpg");
  tsk::test::WriteFile(path, {'h', 'e', 'l', 'l', 'o'});
  NeskClearErrInfo();
  EXPECT_EQ(tskExifJpgRotate(path.c_str(), dir.File("out.jpg").c_str(), 90), 0);
  NESK_ERR_INFO info;
  ASSERT_EQ(NeskGetLastErrInfo(&info), 1);
  EXPECT_EQ(info.code, TSK_ERR_NOT_JPEG);
  EXPECT_STREQ(tskGetMessageText(info.message, "en"), "not a JPEG file");
}

}  // namespace
