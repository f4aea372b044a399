/*
 * Checks an INI-style profile store at two levels. The ProfileTest cases parse text in memory,
 * look entries up or change one with Set, and compare the whole text afterwards. The
 * ProfileFileTest cases call WriteProfileString on files in a temporary directory and check both
 * the bytes and the directory listing, because a write builds a new file and puts it in place of
 * the old one. Injected faults and a competing open handle show that a failed write leaves the
 * stored profile as it was.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/cfile.h"
#include "support/fault_env.h"
#include "support/test_util.h"

namespace {

using tsk::Profile;
using tsk::test::Bytes;
using tsk::test::Fault;
using tsk::test::FaultEnv;
using tsk::test::Op;
using tsk::test::ScopedEnv;
using tsk::test::TempDir;
using tsk::test::WriteText;
using tsk::test::ReadText;

// Looks a value up through a 260-byte buffer and checks that the returned count equals the length
// of the terminated string. The default "<def>" keeps a missing key apart from a key whose value
// is empty. A value of 260 characters or more would come back cut.
std::string Get(const Profile& p, const char* section, const char* key, const char* def = "<def>") {
  char buf[260];
  unsigned n = p.GetString(section, key, def, buf, sizeof buf);
  EXPECT_EQ(n, std::string(buf).size());
  return buf;
}

// Sorted because directory iteration has no fixed order, so that callers can compare the result
// with a literal list.
std::vector<std::string> DirEntries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The order of lines matters here. The two spellings of the Tessark section stand on either side
// of [Other], and "dup" occurs in both and in [Other], so a lookup has to pick the right section
// first and then the first match within it. Moving or adding a line can change what several cases
// expect.
const char* const kSample =
    "; written by hand\n"
    "global=outside\n"
    "[ Tessark ]\n"
    "  E35mmConvertFactor  =  1.6  \n"
    "quoted=\"  spaced  \"\n"
    "single='x'\n"
    "lonequote=\"x\n"
    "empty=\n"
    "nonumber=abc\n"
    "noequals line\n"
    "# hash=comment\n"
    ";semi=comment\n"
    "dup=first\n"
    "dup=second\n"
    "[Other]\n"
    "dup=other\n"
    "E35mmConvertFactor=9\n"
    "[tessark]\n"
    "late=found\n"
    "dup=third\n"
    "[broken\n"
    "afterbroken=1\n";

// Covers the lookup rules in one table over kSample. "<def>" as the expected text means that no
// entry may be found, while "" means that the entry exists and is empty.
TEST(ProfileTest, ReadsStringsWithTheRulesOfProfileFiles) {
  Profile p = Profile::Parse(kSample);
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"Tessark", "E35mmConvertFactor", "1.6"},     // blanks around names and values
      {"TESSARK", "e35mmconvertfactor", "1.6"},     // names ignore case
      {" Tessark ", " E35mmConvertFactor ", "1.6"}, // blanks around asked names
      {"Tessark", "quoted", "  spaced  "},          // a pair of quotes goes, inner blanks stay
      {"Tessark", "single", "x"},
      {"Tessark", "lonequote", "\"x"},
      {"Tessark", "empty", ""},
      {"Tessark", "dup", "first"},  // the first of repeated keys
      {"Tessark", "late", "found"}, // a later section of the same name is searched too
      {"Other", "dup", "other"},
      {"Other", "E35mmConvertFactor", "9"},
      {"Tessark", "global", "<def>"},  // entries before any section belong to none
      {"Tessark", "noequals line", "<def>"},
      {"Tessark", "# hash", "<def>"},
      {"Tessark", ";semi", "<def>"},
      {"Tessark", "afterbroken", "<def>"},  // an unclosed header still ends the section
      {"broken", "afterbroken", "<def>"},
      {"Missing", "dup", "<def>"},
      {"", "dup", "<def>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Get(p, c.section, c.key), c.expected) << "[" << c.section << "] " << c.key;
}

// A byte order mark taken as text would hide the header of section A, and a carriage return left
// on the line would make the value of k two characters long. The last entry has no newline and
// must still count.
TEST(ProfileTest, HandlesLineEndingsByteOrderMarkAndUnterminatedLastLine) {
  Profile p = Profile::Parse("\xEF\xBB\xBF[A]\r\nk=v\r\nlast = end");
  EXPECT_EQ(Get(p, "A", "k"), "v");
  EXPECT_EQ(Get(p, "A", "last"), "end");
  EXPECT_EQ(p.SectionNames(), std::vector<std::string>{"A"});
}

// The size passed in includes the terminator, so four bytes hold "abc" and a zero, and the count
// is 3, the characters copied rather than the full length of 6. Defaults are cut in the same way,
// and a null default acts as an empty string.
TEST(ProfileTest, CopiesIntoTheCallersBufferAndCountsTheCharacters) {
  Profile p = Profile::Parse("[S]\nk=abcdef\n");
  // Filled without a terminator, so the string comparison below holds only if GetString writes one
  // itself.
  char buf[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(p.GetString("S", "k", "", buf, sizeof buf), 3u);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(p.GetString("S", "missing", "defaultlong", buf, sizeof buf), 3u);
  EXPECT_STREQ(buf, "def");
  EXPECT_EQ(p.GetString("S", "missing", nullptr, buf, sizeof buf), 0u);
  EXPECT_STREQ(buf, "");
  // The call before left a terminator here. With the mark restored, a size of 0 can be seen to
  // write nothing, not even a terminator.
  buf[0] = 'x';
  EXPECT_EQ(p.GetString("S", "k", "", buf, 0), 0u);
  EXPECT_EQ(buf[0], 'x');
}

// The sign must touch the digits and reading stops at the first other character, so "-12abc" gives
// -12 and "0x10" gives 0. Numbers outside the range of int are held at INT_MAX or INT_MIN instead
// of wrapping. The default of -99 differs from the expected numbers, so a fallback can't pass for
// a parsed 0.
TEST(ProfileTest, ReadsTheLeadingDecimalNumberAsInteger) {
  struct Case {
    const char* value;  // null: key missing
    int expected;
  } cases[] = {
      {"480", 480},
      {"  -12abc", -12},
      {"+7", 7},
      {"\"42\"", 42},
      {"abc", 0},  // present but not a number: 0, not the default
      {"0x10", 0},
      {"- 5", 0},
      {"", -99},  // empty: the default
      {nullptr, -99},
      {"2147483647", INT_MAX},
      {"99999999999999999999", INT_MAX},
      {"-2147483648", INT_MIN},
      {"-99999999999999999999", INT_MIN},
  };
  for (const Case& c : cases) {
    std::string text = "[S]\n";
    // A null value leaves the section without the key, while "" writes the key with nothing after
    // the equals sign. Both must lead to the default, by different routes.
    if (c.value) text += std::string("n = ") + c.value + "\n";
    EXPECT_EQ(Profile::Parse(text).GetInt("S", "n", -99), c.expected) << (c.value ? c.value : "(missing)");
  }
}

// Each case compares the complete text, so a stray change to any other line fails it. When an
// entry is replaced, its old value reaches to the end of the line: "1.6  ; old" goes as a whole,
// while the spacing before it and the line's own CRLF stay.
TEST(ProfileTest, SetChangesOnlyTheEntryItWrites) {
  struct Case {
    const char* name;
    const char* before;
    const char* section;
    const char* key;
    const char* after;
  } cases[] = {
      {"replace keeps the line's spelling, spacing and ending",
       "; c\n[ tessark ]\n  E35mmCONVERTFactor  =  1.6  ; old\r\nx=1\n",
       "Tessark", "E35mmConvertFactor",
       "; c\n[ tessark ]\n  E35mmCONVERTFactor  =  VALUE\r\nx=1\n"},
      {"replace an empty value",
       "[S]\nk =   \n", "S", "k", "[S]\nk =   VALUE\n"},
      {"add after the section's last entry, before its trailing comment",
       "[S]\na=1\n\nb=2\n; about T\n\n[T]\nc=3\n", "S", "k",
       "[S]\na=1\n\nb=2\nk=VALUE\n; about T\n\n[T]\nc=3\n"},
      {"add to a section without entries",
       "[S]\n; nothing yet\n[T]\n", "s", "k", "[S]\nk=VALUE\n; nothing yet\n[T]\n"},
      {"add to the first of repeated sections",
       "[S]\na=1\n[T]\n[S]\nb=2\n", "S", "k", "[S]\na=1\nk=VALUE\n[T]\n[S]\nb=2\n"},
      {"replace in a later repeated section where a read finds it",
       "[S]\na=1\n[S]\nk=old\n", "S", "k", "[S]\na=1\n[S]\nk=VALUE\n"},
      {"add after an unterminated last line",
       "[S]\na=1", "S", "k", "[S]\na=1\nk=VALUE\n"},
      {"append a section after a blank line",
       "[T]\nc=3\n", "S", "k", "[T]\nc=3\n\n[S]\nk=VALUE\n"},
      {"append a section to a file ending in a blank line",
       "[T]\nc=3\n\n", "S", "k", "[T]\nc=3\n\n[S]\nk=VALUE\n"},
      {"append to an unterminated file",
       "; only a comment", "S", "k", "; only a comment\n\n[S]\nk=VALUE\n"},
      {"append with the file's CRLF line endings",
       "[T]\r\nc=3\r\n", "S", "k", "[T]\r\nc=3\r\n\r\n[S]\r\nk=VALUE\r\n"},
      {"entries outside any section are not the key",
       "k=outside\n", "S", "k", "k=outside\n\n[S]\nk=VALUE\n"},
      {"empty file", "", "S", "k", "[S]\nk=VALUE\n"},
  };
  for (const Case& c : cases) {
    Profile p = Profile::Parse(c.before);
    ASSERT_TRUE(p.Set(c.section, c.key, "VALUE")) << c.name;
    EXPECT_EQ(p.Text(), c.after) << c.name;
    // Reading back shows that Set and the lookup agree on which entry is the key, which matters
    // when a section occurs twice.
    EXPECT_EQ(Get(p, c.section, c.key), "VALUE") << c.name;
  }
}

// A line break in a name or value would add lines of its own, as "a\nb=c" would add an entry b. A
// "]" would end the header early, "=" would split the key in the wrong place, and a key starting
// with "[", ";" or "#" would read back as a header or comment. Blank keys, empty sections and
// nulls are refused too, and a refusal must leave the text unchanged.
TEST(ProfileTest, SetRefusesNamesAndValuesThatWouldBreakTheFile) {
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"S", "k", "a\nb=c"}, {"S", "k", "a\rb"}, {"S\n[T]", "k", "v"}, {"S", "k\nx", "v"},
      {"S]x", "k", "v"},    {"", "k", "v"},     {"S", "", "v"},       {"S", " ", "v"},
      {"S", "a=b", "v"},    {"S", "[k", "v"},   {"S", ";k", "v"},     {"S", "#k", "v"},
      {"S", "k", nullptr},  {nullptr, "k", "v"}, {"S", nullptr, "v"},
  };
  for (const Case& c : cases) {
    Profile p = Profile::Parse("[S]\nk=old\n");
    EXPECT_FALSE(p.Set(c.section, c.key, c.value)) << (c.section ? c.section : "null") << "/"
                                                   << (c.key ? c.key : "null");
    EXPECT_EQ(p.Text(), "[S]\nk=old\n");
  }
}

// Writes to files on disk, with the Env's faults where a test asks for them.
class ProfileFileTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir_.File("p.ini"); }
  // Whether the profile holds text and is alone in its directory: no
  // temporary file is left beside it.
  testing::AssertionResult HoldsAlone(const std::string& text) const {
    // The text is compared before the listing, so a failure message tells a changed profile from a
    // leftover file.
    const std::string now = ReadText(Path());
    if (now != text) return testing::AssertionFailure() << "the profile holds \"" << now << "\"";
    const std::vector<std::string> entries = DirEntries(dir_.path());
    if (entries != std::vector<std::string>{"p.ini"})
      return testing::AssertionFailure() << entries.size() << " entries in the directory";
    return testing::AssertionSuccess();
  }
  // GoogleTest builds a new fixture for each test, so the directory lists only what that test has
  // made.
  TempDir dir_;
};

// Both levels of missing directories must get mode 0700, not just the innermost one.
TEST_F(ProfileFileTest, WriteCreatesTheFileAndItsMissingDirectoriesPrivately) {
  std::string path = dir_.path() + "/a/b/p.ini";
  ASSERT_TRUE(tsk::WriteProfileString("S", "k", "v", path.c_str()));
  EXPECT_EQ(ReadText(path), "[S]\nk=v\n");
  for (const std::string& d : {dir_.path() + "/a", dir_.path() + "/a/b"}) {
    struct stat st;
    ASSERT_EQ(stat(d.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << d;
  }
  char buf[16];
  // The names differ in case from those written, so the lookup from a file ignores case as the one
  // in memory does.
  EXPECT_EQ(tsk::ReadProfileString("s", "K", "", buf, sizeof buf, path.c_str()), 1u);
  EXPECT_STREQ(buf, "v");
  EXPECT_EQ(tsk::ReadProfileInt("S", "n", 7, path.c_str()), 7);
  EXPECT_EQ(DirEntries(dir_.path() + "/a/b"), std::vector<std::string>{"p.ini"});
}

// The text mixes a byte order mark, CRLF endings, tabs, a note after a header, comments and an
// unterminated last line, all of which a parser that rebuilt the file from its entries would lose.
TEST_F(ProfileFileTest, WriteKeepsEveryOtherLineByteForByte) {
  const std::string before =
      "\xEF\xBB\xBF; Settings shared by the Varneo programs\r\n"
      "\r\n"
      "[Viewer]  ; trailing note\r\n"
      "   Zoom\t=\t  150 \r\n"
      "Last File = C:\\photos\\a.jpg\r\n"
      "\r\n"
      "[Tessark]\r\n"
      "# keep me\r\n"
      "E35mmConvertFactor=1.60\r\n"
      "Other =  x \r\n"
      "[Tail]\r\n"
      "no newline at end";
  WriteText(Path(), before);
  ASSERT_TRUE(tsk::WriteProfileString("Tessark", "E35mmConvertFactor", "4.80", Path().c_str()));
  std::string expected = before;
  // Old and new value are both four characters long and "1.60" occurs once, so the expected text
  // differs from the original in that value alone.
  expected.replace(expected.find("1.60"), 4, "4.80");
  EXPECT_TRUE(HoldsAlone(expected));
}

TEST_F(ProfileFileTest, WritingTheStoredValueAgainLeavesTheFileAlone) {
  WriteText(Path(), "[S]\nk = v\n");
  struct stat before, after;
  ASSERT_EQ(stat(Path().c_str(), &before), 0);
  ASSERT_TRUE(tsk::WriteProfileString("S", "k", "v", Path().c_str()));
  ASSERT_EQ(stat(Path().c_str(), &after), 0);
  // Replacing the file would put a new inode under the name, so an equal inode number shows that
  // the write was skipped, not merely that it gave the same bytes.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_TRUE(HoldsAlone("[S]\nk = v\n"));
}

// Takes the steps of a write one at a time and makes each fail. The old text must survive and no
// temporary file may remain, whichever step it was.
TEST_F(ProfileFileTest, FailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  const std::string before = "; mine\n[S]\nk=old\n";
  struct Case {
    const char* name;
    Op op;
    // Counts the calls of op from zero: open 0 is the old file and open 1 the temporary one. A
    // change in the order or number of opens inside the write shifts which step a case hits.
    int n;
    Fault fault;
  } cases[] = {
      {"old file cannot be opened", Op::kOpen, 0, Fault::kFileError},
      {"old file cannot be read", Op::kRead, 0, Fault::kFileError},
      {"temporary file cannot be created", Op::kOpen, 1, Fault::kFileError},
      {"disk full half way", Op::kWrite, 0, Fault::kShort},
      {"flush to the device fails", Op::kSync, 0, Fault::kFileError},
      {"mode of the new file cannot be set", Op::kSetMode, 0, Fault::kFileError},
      {"new file cannot be named", Op::kLink, 0, Fault::kFileError},
      {"rename fails", Op::kRename, 0, Fault::kFileError},
      {"the profile cannot be looked at", Op::kStat, 0, Fault::kFileError},
  };
  // With unnamed temporary files, and with named ones as on file systems
  // that cannot make unnamed files.
  for (bool named : {false, true}) {
    for (const Case& c : cases) {
      if (named && c.op == Op::kLink) continue;  // a named file is renamed into place
      SCOPED_TRACE(testing::Message() << c.name << (named ? ", named temporary" : ""));
      // Restores the text for each case, but nothing empties the directory in between, so a
      // temporary file left by one case can fail the later ones as well.
      WriteText(Path(), before);
      FaultEnv env;
      env.NoUnnamedFiles(named);
      env.FailAt(c.op, c.n, c.fault);
      {
        // The faults are confined to this block, so the checks after it read the real file.
        ScopedEnv scoped(&env);
        EXPECT_FALSE(tsk::WriteProfileString("S", "k", "new", Path().c_str()));
      }
      // Proves that the write reached the chosen step and failed there, and not for some other
      // reason.
      EXPECT_EQ(env.Injected(), 1);
      EXPECT_TRUE(HoldsAlone(before));
    }
  }
}

// A writer holds the old file until it is replaced: another writer fails
// meanwhile, but a reader takes no lock and reads the file as it stands.
TEST_F(ProfileFileTest, FileHeldByAnotherOpenIsReadButNotWritten) {
  WriteText(Path(), "[S]\nk=stored\n");
  CFile holder;
  ASSERT_TRUE(holder.Open(Path().c_str(), CFile::modeReadWrite));  // a writer holds it
  char buf[16];
  EXPECT_EQ(tsk::ReadProfileString("S", "k", "dflt", buf, sizeof buf, Path().c_str()), 6u);
  EXPECT_STREQ(buf, "stored");
  int err = 0;
  EXPECT_FALSE(tsk::WriteProfileString("S", "k", "new", Path().c_str(), &err));
  // The write reports a held file as EBUSY, whereas a refused CFile::Open reports EWOULDBLOCK.
  EXPECT_EQ(err, EBUSY);
  holder.Close();
  EXPECT_TRUE(HoldsAlone("[S]\nk=stored\n"));
}

TEST_F(ProfileFileTest, OversizedFileIsNotAProfile) {
  // The entry takes 8 bytes and the filler is one long comment, so the text is valid but 8 bytes
  // over the limit. The key stands at the very start, so getting the default shows that the file
  // is refused as a whole and not read up to the limit.
  std::string text = "[S]\nk=v\n" + std::string(tsk::kMaxProfileBytes, ';');
  WriteText(Path(), text);
  EXPECT_EQ(tsk::ReadProfileInt("S", "k", 5, Path().c_str()), 5);
  EXPECT_FALSE(tsk::WriteProfileString("S", "k", "w", Path().c_str()));
  EXPECT_EQ(ReadText(Path()).size(), text.size());
}

// Covers two obstacles: the profile's own path is a directory, and the parent that would have to
// be created is already a regular file. That file must keep its content.
TEST_F(ProfileFileTest, DirectoryInTheWayOfTheFileFailsTheWrite) {
  std::filesystem::create_directory(Path());
  EXPECT_FALSE(tsk::WriteProfileString("S", "k", "v", Path().c_str()));
  std::string blocked = dir_.File("file") + "/p.ini";  // a parent that is a file
  WriteText(dir_.File("file"), "x");
  EXPECT_FALSE(tsk::WriteProfileString("S", "k", "v", blocked.c_str()));
  EXPECT_EQ(ReadText(dir_.File("file")), "x");
}

}  // namespace
