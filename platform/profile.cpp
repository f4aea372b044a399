#include "platform/profile.h"

#include <errno.h>
#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "platform/atomic_file.h"
#include "platform/decimal_text.h"
#include "platform/env.h"

namespace tsk {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// [*b, *e) without the blanks at either end.
void Trim(const std::string& s, size_t* b, size_t* e) {
  while (*b < *e && IsBlank(s[*b])) ++*b;
  while (*e > *b && IsBlank(s[*e - 1])) --*e;
}

// name without the blanks at either end.
std::string TrimmedName(const char* name) {
  std::string s = name ? name : "";
  size_t b = 0, e = s.size();
  Trim(s, &b, &e);
  return s.substr(b, e - b);
}

// The index key of a section/key pair (names trimmed, ASCII lower case).
std::string PairKey(const std::string& section, const std::string& key) {
  std::string k;
  k.reserve(section.size() + 1 + key.size());
  for (char c : section) k += LowerAscii(c);
  k += '\n';
  for (char c : key) k += LowerAscii(c);
  return k;
}

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// Reads the whole of an open file into *out. Returns 0, EFBIG for a file
// larger than kMaxProfileBytes, or the error of a failed read. A read
// returns fewer bytes than asked only at the end of the file, so the first
// short read is the last: a small file costs one read, not a second one to
// find the end.
int ReadAll(FileHandle& file, std::string* out) {
  out->clear();
  char chunk[16 * 1024];
  try {
    for (;;) {
      const size_t got = file.Read(chunk, sizeof chunk);
      if (out->size() + got > kMaxProfileBytes) return EFBIG;
      out->append(chunk, got);
      if (got < sizeof chunk) return 0;
    }
  } catch (const CFileException& e) {
    return e.GetOsError() ? e.GetOsError() : EIO;
  }
}

// Makes sure dir exists, creating it and any missing parents with mode 0700;
// the directories it made are appended to *made, parents first.
int EnsureDirectory(Env* env, const std::string& dir, std::vector<std::string>* made) {
  if (dir.empty()) return 0;
  FileStatus st;
  int err = env->Stat(dir, &st);
  if (err == 0) return S_ISDIR(st.mode) ? 0 : ENOTDIR;
  if (err != ENOENT) return err;
  const size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0)
    if ((err = EnsureDirectory(env, dir.substr(0, slash), made))) return err;
  err = env->MakeDirectory(dir, 0700);
  if (err == 0) {
    made->push_back(dir);
    return 0;
  }
  if (err == EEXIST && env->Stat(dir, &st) == 0 && S_ISDIR(st.mode)) return 0;
  return err;
}

// Removes the directories a failed write made, deepest first.
void RemoveMade(Env* env, const std::vector<std::string>& made) {
  for (auto it = made.rbegin(); it != made.rend(); ++it) env->RemoveDirectory(*it);
}

// Sets the key in the profile at path. Returns 0 or the reason it failed.
int WriteText(const std::string& path, const char* section, const char* key, const char* value) {
  int err = 0;
  std::unique_ptr<FileReplacement> r = FileReplacement::Begin(path, &err);
  if (!r) return err;
  // The old file is held from its read until the new one has replaced it,
  // so two writers never both build on the same old text.
  std::string text;
  if (r->old())
    if (const int rerr = ReadAll(*r->old(), &text)) return rerr;
  Profile profile = Profile::Parse(text);
  if (!profile.Set(section, key, value)) return EINVAL;
  if (r->old() && profile.Text() == text) return 0;  // stored already: nothing to write
  try {
    r->out().Write(profile.Text().data(), profile.Text().size());
  } catch (const CFileException& e) {
    return e.GetOsError() ? e.GetOsError() : EIO;
  }
  return r->Commit();
}

}  // namespace

Profile Profile::Read(const std::string& path) { return Read(path, nullptr); }

Profile Profile::Read(const std::string& path, bool* complete) {
  if (complete) *complete = false;
  // Writers replace a profile whole, by rename, so a read needs no lock: it
  // sees the old file or the new one, and never waits for a writer.
  int err = 0;
  std::unique_ptr<FileHandle> file;
  try {
    file = Env::Current()->Open(path.c_str(), kOpenReadUnlocked, &err);
  } catch (const CException&) {
    return Profile();
  }
  if (!file) {
    if (complete) *complete = err == ENOENT || err == ENOTDIR;
    return Profile();
  }
  std::string text;
  if (ReadAll(*file, &text) != 0) return Profile();
  try {
    file->Close();
  } catch (const CException&) {
    // Read to the end already; a failing close of a read changes nothing.
  }
  if (complete) *complete = true;
  return Parse(std::move(text));
}

Profile Profile::Parse(std::string text) {
  Profile p;
  p.text_ = std::move(text);
  p.Index();
  return p;
}

void Profile::Index() {
  lines_.clear();
  firstEntry_.clear();
  const std::string& s = text_;
  size_t pos = 0;
  // A byte-order mark in front of the first line is not part of it.
  if (s.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
  while (pos < s.size()) {
    Line line;
    line.begin = pos;
    size_t nl = s.find('\n', pos);
    line.next = nl == std::string::npos ? s.size() : nl + 1;
    line.end = nl == std::string::npos ? s.size() : nl;
    if (line.end > line.begin && s[line.end - 1] == '\r') --line.end;

    size_t b = line.begin, e = line.end;
    Trim(s, &b, &e);
    if (b < e && s[b] == '[') {
      // A header without its closing bracket still ends the section before
      // it; its name is empty, which no lookup matches.
      line.kind = Line::kSection;
      size_t close = s.find(']', b);
      if (close != std::string::npos && close < e) {
        line.nameBegin = b + 1;
        line.nameEnd = close;
        Trim(s, &line.nameBegin, &line.nameEnd);
      } else {
        line.nameBegin = line.nameEnd = b;
      }
    } else if (b < e && s[b] != ';' && s[b] != '#') {
      size_t eq = s.find('=', b);
      if (eq != std::string::npos && eq < e) {
        line.nameBegin = b;
        line.nameEnd = eq;
        Trim(s, &line.nameBegin, &line.nameEnd);
        line.valueBegin = eq + 1;
        line.valueEnd = e;
        Trim(s, &line.valueBegin, &line.valueEnd);
        // An empty value sits at the end of the line, after any blanks.
        if (line.valueBegin == line.valueEnd) line.valueBegin = line.valueEnd = line.end;
        if (line.nameEnd > line.nameBegin) line.kind = Line::kEntry;
      }
    }
    lines_.push_back(line);
    pos = line.next;
  }
  // Names hold no line break, so '\n' cannot join two pairs into one key.
  firstEntry_.clear();
  std::string section;
  bool named = false;
  for (size_t i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    if (line.kind == Line::kSection) {
      section.assign(s, line.nameBegin, line.nameEnd - line.nameBegin);
      named = !section.empty();
    } else if (named && line.kind == Line::kEntry) {
      firstEntry_.try_emplace(PairKey(section, s.substr(line.nameBegin, line.nameEnd - line.nameBegin)), i);
    }
  }
}

bool Profile::NameIs(const Line& line, const char* name) const {
  size_t n = std::strlen(name);
  if (n == 0 || line.nameEnd - line.nameBegin != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (LowerAscii(text_[line.nameBegin + i]) != LowerAscii(name[i])) return false;
  return true;
}

long Profile::Find(const char* section, const char* key) const {
  const std::string sec = TrimmedName(section), k = TrimmedName(key);
  if (sec.empty() || k.empty()) return -1;
  auto it = firstEntry_.find(PairKey(sec, k));
  return it == firstEntry_.end() ? -1 : static_cast<long>(it->second);
}

bool Profile::FindValue(const char* section, const char* key, size_t* b, size_t* e) const {
  long i = Find(section, key);
  if (i < 0) return false;
  const Line& line = lines_[static_cast<size_t>(i)];
  *b = line.valueBegin;
  *e = line.valueEnd;
  if (*e - *b >= 2 && (text_[*b] == '"' || text_[*b] == '\'') && text_[*e - 1] == text_[*b]) {
    ++*b;
    --*e;
  }
  return true;
}

unsigned Profile::GetString(const char* section, const char* key, const char* def, char* out,
                            unsigned size) const {
  if (!out || size == 0) return 0;
  const char* src = def ? def : "";
  size_t len = std::strlen(src);
  size_t b, e;
  if (FindValue(section, key, &b, &e)) {
    src = text_.data() + b;
    len = e - b;
  }
  if (len > size - 1) len = size - 1;
  std::memcpy(out, src, len);
  out[len] = '\0';
  return static_cast<unsigned>(len);
}

int Profile::GetInt(const char* section, const char* key, int def) const {
  size_t b, e;
  if (!FindValue(section, key, &b, &e) || b == e) return def;
  return ParseDecimalInt(text_.data() + b, text_.data() + e);
}

std::vector<std::string> Profile::SectionNames() const {
  std::vector<std::string> names;
  for (const Line& line : lines_)
    if (line.kind == Line::kSection) names.push_back(text_.substr(line.nameBegin, line.nameEnd - line.nameBegin));
  return names;
}

bool Profile::Set(const char* section, const char* key, const char* value) {
  if (!section || !key || !value) return false;
  std::string sec = TrimmedName(section), k = TrimmedName(key), v = value;
  if (sec.empty() || k.empty() || HasLineBreak(sec) || HasLineBreak(k) || HasLineBreak(v)) return false;
  if (sec.find(']') != std::string::npos || k.find('=') != std::string::npos) return false;
  if (k[0] == '[' || k[0] == ';' || k[0] == '#') return false;

  size_t firstNl = text_.find('\n');
  const char* eol = firstNl != std::string::npos && firstNl > 0 && text_[firstNl - 1] == '\r' ? "\r\n" : "\n";

  std::string out;
  long i = Find(sec.c_str(), k.c_str());
  if (i >= 0) {
    const Line& line = lines_[static_cast<size_t>(i)];
    out.reserve(text_.size() + v.size());
    out.append(text_, 0, line.valueBegin);
    out += v;
    out.append(text_, line.valueEnd, std::string::npos);
  } else {
    // After the last entry of the first section of that name, or its header.
    long after = -1;
    bool inFirst = false;
    for (size_t j = 0; j < lines_.size(); ++j) {
      const Line& line = lines_[j];
      if (line.kind == Line::kSection) {
        if (inFirst) break;
        if (NameIs(line, sec.c_str())) {
          inFirst = true;
          after = static_cast<long>(j);
        }
      } else if (inFirst && line.kind == Line::kEntry) {
        after = static_cast<long>(j);
      }
    }
    std::string entry = k + "=" + v + eol;
    if (after >= 0) {
      const Line& line = lines_[static_cast<size_t>(after)];
      out.append(text_, 0, line.next);
      if (line.next == text_.size() && text_.back() != '\n') out += eol;  // last line, unterminated
      out += entry;
      out.append(text_, line.next, std::string::npos);
    } else {
      out = text_;
      if (!out.empty() && out.back() != '\n') out += eol;
      if (!lines_.empty()) {
        const Line& last = lines_.back();
        size_t b = last.begin, e = last.end;
        Trim(text_, &b, &e);
        if (b < e) out += eol;  // a blank line before the new section
      }
      out += "[" + sec + "]" + eol + entry;
    }
  }
  text_.swap(out);
  Index();
  return true;
}

unsigned ReadProfileString(const char* section, const char* key, const char* def, char* out,
                           unsigned size, const char* path) {
  return Profile::Read(path ? path : "").GetString(section, key, def, out, size);
}

int ReadProfileInt(const char* section, const char* key, int def, const char* path) {
  return Profile::Read(path ? path : "").GetInt(section, key, def);
}

bool WriteProfileString(const char* section, const char* key, const char* value, const char* path,
                        int* error) {
  int err = EINVAL;
  if (path && *path) {
    Env* env = Env::Current();
    const std::string file = path;
    std::vector<std::string> made;
    const size_t slash = file.find_last_of('/');
    err = slash != std::string::npos && slash > 0 ? EnsureDirectory(env, file.substr(0, slash), &made) : 0;
    if (!err) {
      try {
        err = WriteText(file, section, key, value);
      } catch (const std::bad_alloc&) {
        RemoveMade(env, made);
        throw;
      } catch (const CMemoryException&) {
        RemoveMade(env, made);
        throw;
      }
    }
    if (err) RemoveMade(env, made);
  }
  if (error) *error = err;
  return err == 0;
}

}  // namespace tsk
