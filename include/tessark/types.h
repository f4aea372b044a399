// Value types of the tessark interface: an 8-bit string, a calendar time and a
// width/height pair. They are header-only so that an application and the
// library share one definition and nothing but the tsk functions is exported.
//
// Needs C++17 or later (the CMake package and pkg-config's `cxxstd`
// variable say so). Defines no macros beyond its include guard, so it can
// stand beside any other header; BOOL is a typedef, and the results it
// stands for are written 1 and 0.
#ifndef TESSARK_TYPES_H
#define TESSARK_TYPES_H

#if !defined(__cplusplus) || __cplusplus < 201703L
#error "tessark/types.h and tessark/tessark.h need C++17 or later"
#endif

#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

// CString holds a std::string and crosses the library boundary, so a program
// must build with the C++ library and string layout libtessark was built
// with: GCC's libstdc++ and its C++11 string ABI (the default since GCC 5).
// Either other choice would link and then corrupt memory.
#if defined(_LIBCPP_VERSION)
#error "tessark's interface passes std::string: build with libstdc++, not libc++"
#elif defined(_GLIBCXX_USE_CXX11_ABI) && !_GLIBCXX_USE_CXX11_ABI
#error "tessark's interface passes std::string: build with libstdc++'s C++11 string ABI (_GLIBCXX_USE_CXX11_ABI=1)"
#endif

typedef int BOOL;

// An 8-bit text (UTF-8 on Linux). Converts to const char* like the string
// class that host code written for it expects; never holds a null pointer.
class CString {
 public:
  CString() = default;
  CString(const char* s) : s_(s ? s : "") {}
  CString(const char* s, size_t n) : s_(s, n) {}
  CString(const std::string& s) : s_(s) {}

  CString& operator=(const char* s) { s_ = s ? s : ""; return *this; }
  CString& operator+=(const char* s) { if (s) s_ += s; return *this; }
  CString& operator+=(const CString& s) { s_ += s.s_; return *this; }
  CString& operator+=(char c) { s_ += c; return *this; }
  friend CString operator+(const CString& a, const char* b) { CString r(a); r += b; return r; }

  operator const char*() const { return s_.c_str(); }
  const char* c_str() const { return s_.c_str(); }
  const std::string& str() const { return s_; }
  int GetLength() const { return static_cast<int>(s_.size()); }
  bool IsEmpty() const { return s_.empty(); }
  void Empty() { s_.clear(); }

  // Position of the first occurrence of sub, or -1.
  int Find(const char* sub) const {
    size_t p = s_.find(sub ? sub : "");
    return p == std::string::npos ? -1 : static_cast<int>(p);
  }
  // Lower-cases ASCII letters in place; other bytes stay as they are.
  CString& MakeLower() {
    for (char& c : s_) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return *this;
  }

  // Replaces the text with printf-style formatting of the arguments.
  void Format(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    va_list ap;
    va_start(ap, fmt);
    FormatV(fmt, ap);
    va_end(ap);
  }
  void FormatV(const char* fmt, va_list ap) {
    va_list copy;
    va_copy(copy, ap);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) { s_.clear(); return; }
    if (static_cast<size_t>(n) < sizeof small) { s_.assign(small, n); return; }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), fmt, ap);
    big.resize(n);
    s_.swap(big);
  }

  friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
  friend bool operator==(const CString& a, const char* b) { return a.s_ == (b ? b : ""); }

 private:
  std::string s_;
};

// A calendar time: seconds since 1970-01-01 00:00 UTC. -1 marks a time that
// could not be represented (see tskExifGetPictureTakenDate).
class CTime {
 public:
  CTime() = default;
  explicit CTime(int64_t t) : t_(t) {}
  int64_t GetTime() const { return t_; }
  friend bool operator==(const CTime& a, const CTime& b) { return a.t_ == b.t_; }

 private:
  int64_t t_ = 0;
};

// A width and height in pixels.
struct CSize {
  int cx = 0;
  int cy = 0;
  CSize() = default;
  CSize(int w, int h) : cx(w), cy(h) {}
};

#endif  // TESSARK_TYPES_H
