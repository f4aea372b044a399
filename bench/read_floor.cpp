// The I/O floors: what any reader of the file's head must at least pay.
//
// - ReadFloor: open, one read of at most 64 KiB, close (the old floor: it
//   reads more than tessark does, so its cost moves with page copies).
// - ReadFloorSame: open, exactly the reads tessark makes of that file (the
//   same offsets and lengths, recorded by RecordReadPlans), close.
// - ReadFloorSameLocked: the same with the fstat and the shared flock that
//   tessark's open makes: the same system calls, with no parsing at all.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "bench/readers.h"

namespace tsk::bench {
namespace {

struct Span {
  off_t offset;
  size_t length;
};

// Reads of the file being recorded; null while nothing is recorded.
std::vector<Span>* g_recording = nullptr;
// The reads tessark made of each file, by the address of its path (the
// corpus keeps its path strings in place for the whole run).
std::unordered_map<const char*, std::vector<Span>> g_plans;

alignas(64) unsigned char g_buffer[64 * 1024];

uint64_t Replay(int fd, const char* path) {
  uint64_t sum = 0;
  auto it = g_plans.find(path);
  if (it == g_plans.end()) return 0;
  for (const Span& s : it->second) {
    const ssize_t got = ::pread(fd, g_buffer, s.length < sizeof g_buffer ? s.length : sizeof g_buffer, s.offset);
    if (got > 0) sum += static_cast<uint64_t>(got) + g_buffer[0];
  }
  return sum;
}

}  // namespace

uint64_t ReadFloor(const char* path, Fields* out) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  ssize_t got = ::read(fd, g_buffer, sizeof g_buffer);
  ::close(fd);
  if (out) out->opened = got > 0;
  return got > 0 ? static_cast<uint64_t>(got) + g_buffer[0] : 0;
}

uint64_t ReadFloorSame(const char* path, Fields* out) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  const uint64_t sum = Replay(fd, path);
  ::close(fd);
  if (out) out->opened = sum > 0;
  return sum;
}

uint64_t ReadFloorSameLocked(const char* path, Fields* out) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  struct stat st;
  uint64_t sum = 0;
  if (::fstat(fd, &st) == 0 && ::flock(fd, LOCK_SH | LOCK_NB) == 0) sum = Replay(fd, path) + static_cast<uint64_t>(st.st_size);
  ::close(fd);
  if (out) out->opened = sum > 0;
  return sum;
}

void RecordReadPlans(const std::vector<std::string>& files) {
  for (const std::string& f : files) {
    std::vector<Span>& plan = g_plans[f.c_str()];
    plan.clear();
    g_recording = &plan;
    ReadTessarkTyped(f.c_str(), nullptr);
    g_recording = nullptr;
  }
}

namespace {
std::string Base(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

// One line per file: its name, then offset and length of each read.
bool SaveReadPlans(const std::vector<std::string>& files, const std::string& path) {
  std::ofstream out(path);
  for (const std::string& f : files) {
    out << Base(f);
    for (const Span& s : g_plans[f.c_str()]) out << ' ' << s.offset << ' ' << s.length;
    out << '\n';
  }
  return static_cast<bool>(out);
}

bool LoadReadPlans(const std::vector<std::string>& files, const std::string& path) {
  std::ifstream in(path);
  if (!in) return false;
  std::unordered_map<std::string, std::vector<Span>> byName;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name;
    fields >> name;
    std::vector<Span>& plan = byName[name];
    Span s;
    while (fields >> s.offset >> s.length) plan.push_back(s);
  }
  for (const std::string& f : files) {
    auto it = byName.find(Base(f));
    if (it == byName.end()) return false;
    g_plans[f.c_str()] = it->second;
  }
  return true;
}

double MeanReadBytes() {
  double bytes = 0;
  size_t files = 0;
  for (const auto& [path, plan] : g_plans) {
    ++files;
    for (const Span& s : plan) bytes += static_cast<double>(s.length);
  }
  return files ? bytes / static_cast<double>(files) : 0;
}

}  // namespace tsk::bench

// The program's own pread, which the shared library's calls reach: it
// forwards each call to the C library's and, while a plan is recorded,
// keeps its offset and length.
extern "C" __attribute__((visibility("default"))) ssize_t pread(int fd, void* buf, size_t n, off_t offset) {
  using Fn = ssize_t (*)(int, void*, size_t, off_t);
  static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "pread"));
  if (tsk::bench::g_recording) tsk::bench::g_recording->push_back({offset, n});
  return real(fd, buf, n, offset);
}
