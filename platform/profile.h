// Private-profile (INI) files: read a string or an integer with a default,
// write a string.
//
// Lines are "[section]" headers, "key=value" entries, comments (first
// non-blank character ';' or '#') and anything else, which is ignored. Section
// and key names match without regard to ASCII case; blanks (spaces and tabs)
// around names and values do not count. A value enclosed in a matching pair
// of double or single quotes is returned without them. When a name occurs
// more than once, the first entry with that key in any section of that name,
// in file order, is the one read and the one a write replaces. Entries before
// the first section header belong to no section and are never found.
//
// Written here rather than taken from an INI library: the libraries at hand
// (SimpleIni among them) rebuild the whole file from their parsed form when
// they save, which reformats the lines they did not change and can drop
// comments. A profile is shared with other programs and edited by hand, so a
// write must keep every line it does not change exactly as it was.
//
// Every open goes through the current Env. Reads take no lock (writers
// replace the file whole), so a read never waits for a writer and never
// fails because one is at work. A file that is missing, unreadable or larger
// than kMaxProfileBytes reads as an empty profile (every key takes its
// default). Running out of memory throws CMemoryException or std::bad_alloc.
#ifndef TSK_PLATFORM_PROFILE_H
#define TSK_PLATFORM_PROFILE_H

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace tsk {

// Larger files are not profiles this library wrote or reads.
constexpr size_t kMaxProfileBytes = 4 * 1024 * 1024;

// One snapshot of a profile file, read once and then queried in memory.
class Profile {
 public:
  Profile() = default;
  // Reads path; see above for files that cannot be read.
  static Profile Read(const std::string& path);
  // The same, and *complete tells whether the result is what path holds:
  // true when the file was read to its end or path names no file, false
  // when it could not be opened or read (unreadable, too large), so that a
  // later read may give another result.
  static Profile Read(const std::string& path, bool* complete);
  // Parses text as the contents of a profile file.
  static Profile Parse(std::string text);

  // Copies the value of key (else def; null counts as "") into out, at most
  // size - 1 characters followed by a terminator, and returns the number of
  // characters copied. size 0 copies nothing and returns 0.
  unsigned GetString(const char* section, const char* key, const char* def, char* out,
                     unsigned size) const;
  // The value of key as an integer: def when the key is missing or its value
  // is empty; otherwise the decimal number the value starts with (leading
  // blanks and one sign allowed, clamped to the int range), and 0 when it
  // does not start with one.
  int GetInt(const char* section, const char* key, int def) const;
  // Names of all sections in file order, blanks trimmed, repeats included.
  std::vector<std::string> SectionNames() const;

  const std::string& Text() const { return text_; }

  // Sets key in section to value within the text: replaces the value of the
  // entry that a read would find (the part of its line up to the value,
  // blanks included, and its line ending stay), else adds "key=value" after
  // the last entry of the first section of that name, else appends the
  // section at the end. Every other line stays byte for byte. New lines end
  // the way the file's first line does ("\n" when it has none). Returns false,
  // changing nothing, when a name or value holds a line break, a key is
  // empty, holds '=' or starts with '[', ';' or '#', a section name is empty
  // or holds ']', or value is null.
  bool Set(const char* section, const char* key, const char* value);

 private:
  struct Line {
    size_t begin = 0, end = 0;  // bytes of the line without its line ending
    size_t next = 0;            // start of the next line
    enum Kind { kOther, kSection, kEntry } kind = kOther;
    size_t nameBegin = 0, nameEnd = 0;    // section or key name, trimmed
    size_t valueBegin = 0, valueEnd = 0;  // value, trimmed (entries)
  };
  void Index();
  // Index of the entry line for section/key, or -1.
  long Find(const char* section, const char* key) const;
  bool NameIs(const Line& line, const char* name) const;
  // The value of key without a pair of enclosing quotes: [*b, *e) of text_.
  bool FindValue(const char* section, const char* key, size_t* b, size_t* e) const;

  std::string text_;
  std::vector<Line> lines_;
  // The first entry line of each section/key pair, by the pair's names in
  // lower case joined by '\n': built with the lines, so a file of n
  // sections is read in one pass and each lookup costs the same whatever
  // the file's size.
  std::unordered_map<std::string, size_t> firstEntry_;
};

// Reads one value from the profile file at path (see Profile::GetString).
unsigned ReadProfileString(const char* section, const char* key, const char* def, char* out,
                           unsigned size, const char* path);
// Reads one integer from the profile file at path (see Profile::GetInt).
int ReadProfileInt(const char* section, const char* key, int def, const char* path);

// Sets key in section to value in the profile file at path (see Profile::Set).
// Creates the file, and its directory with mode 0700 when missing. The file
// is replaced as a whole through platform/atomic_file.h (a reader sees the
// old or the new file, never a part; a symbolic link is followed and the
// file it leads to keeps its mode). The old file is held exclusively from
// its read until it is replaced. On any failure (the file held by another
// writer, unreadable, too large, write-protected, a full disk) nothing is
// stored: the old file is left as it was, no temporary file and no directory
// this call made is left behind, false is returned and *error (when not
// null) is set to the reason (an errno value or an atomic_file.h result;
// EINVAL for a name or value Profile::Set refuses). A value already stored
// as given writes nothing and returns true.
bool WriteProfileString(const char* section, const char* key, const char* value, const char* path,
                        int* error = nullptr);

}  // namespace tsk

#endif  // TSK_PLATFORM_PROFILE_H
