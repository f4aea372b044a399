#include "platform/profile.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "platform/cfile.h"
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

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// Reads the whole of an open file into *out. False when a read fails or the
// file is larger than kMaxProfileBytes. A read returns fewer bytes than asked
// only at the end of the file, so the first short read is the last: a small
// file costs one read, not a second one to find the end.
bool ReadAll(CFile& file, std::string* out) {
  out->clear();
  char chunk[16 * 1024];
  try {
    for (;;) {
      unsigned got = file.Read(chunk, sizeof chunk);
      if (out->size() + got > kMaxProfileBytes) return false;
      out->append(chunk, got);
      if (got < sizeof chunk) return true;
    }
  } catch (const CFileException&) {
    return false;
  }
}

// Makes sure dir exists, creating it and any missing parents with mode 0700.
bool EnsureDirectory(const std::string& dir) {
  if (dir.empty()) return true;
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (errno != ENOENT) return false;
  size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !EnsureDirectory(dir.substr(0, slash))) return false;
  if (::mkdir(dir.c_str(), 0700) == 0) return true;
  return errno == EEXIST && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Writes text to a new file next to path, flushes it to the device and
// renames it over path. Nothing of the new file is left on failure.
bool ReplaceFile(const std::string& path, const std::string& text) {
  static std::atomic<unsigned> s_counter{0};
  size_t slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  Env* env = Env::Current();

  std::string temp;
  std::unique_ptr<FileHandle> out;
  for (int attempt = 0; attempt < 100 && !out; ++attempt) {
    temp = dir + "." + base + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++s_counter);
    int err = 0;
    try {
      out = env->Open(temp, kOpenCreateNew, &err);
    } catch (const CException&) {
      return false;
    }
    if (!out && err != EEXIST) return false;
  }
  if (!out) return false;

  bool written = false;
  try {
    out->Write(text.data(), text.size());
    out->Sync();
    out->Close();
    written = true;
  } catch (const CException&) {
  }
  out.reset();
  if (written && env->Rename(temp, path) == 0) return true;
  env->Remove(temp);
  return false;
}

}  // namespace

Profile Profile::Read(const std::string& path) { return Read(path, nullptr); }

Profile Profile::Read(const std::string& path, bool* complete) {
  if (complete) *complete = false;
  CFile file;
  std::string text;
  int err = 0;
  if (!file.Open(path.c_str(), CFile::modeRead, &err)) {
    if (complete) *complete = err == ENOENT || err == ENOTDIR;
    return Profile();
  }
  if (!ReadAll(file, &text)) return Profile();
  file.Abort();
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
}

bool Profile::NameIs(const Line& line, const char* name) const {
  size_t n = std::strlen(name);
  if (n == 0 || line.nameEnd - line.nameBegin != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (LowerAscii(text_[line.nameBegin + i]) != LowerAscii(name[i])) return false;
  return true;
}

long Profile::Find(const char* section, const char* key) const {
  std::string sec = TrimmedName(section), k = TrimmedName(key);
  bool inSection = false;
  for (size_t i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    if (line.kind == Line::kSection)
      inSection = NameIs(line, sec.c_str());
    else if (inSection && line.kind == Line::kEntry && NameIs(line, k.c_str()))
      return static_cast<long>(i);
  }
  return -1;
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
  const long long kLimit = static_cast<long long>(INT_MAX) + 1;
  while (b < e && IsBlank(text_[b])) ++b;
  bool negative = false;
  if (b < e && (text_[b] == '+' || text_[b] == '-')) negative = text_[b++] == '-';
  long long v = 0;
  for (; b < e && text_[b] >= '0' && text_[b] <= '9'; ++b) {
    v = v * 10 + (text_[b] - '0');
    if (v > kLimit) v = kLimit;
  }
  if (negative) v = -v;
  if (v > INT_MAX) v = INT_MAX;
  return static_cast<int>(v);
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

bool WriteProfileString(const char* section, const char* key, const char* value, const char* path) {
  if (!path || !*path) return false;
  std::string file = path;
  size_t slash = file.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !EnsureDirectory(file.substr(0, slash))) return false;

  // The old file stays open, and so held, until the new one has replaced it.
  CFile old;
  int err = 0;
  std::string text;
  bool existed = old.Open(path, CFile::modeRead | CFile::shareExclusive, &err);
  if (existed) {
    if (!ReadAll(old, &text)) return false;
  } else if (err != ENOENT) {
    return false;
  }
  Profile profile = Profile::Parse(text);
  if (!profile.Set(section, key, value)) return false;
  if (existed && profile.Text() == text) return true;
  return ReplaceFile(file, profile.Text());
}

}  // namespace tsk
