#include "platform/temp_file.h"

#include <errno.h>
#include <sys/stat.h>

#include <chrono>
#include <random>

namespace tsk {
namespace {

// Long names are shortened in the temporary name so that it stays within the
// file system's name limit (255 bytes) with the prefix, tag and suffix added.
constexpr size_t kNameKept = 160;
constexpr int kAttempts = 100;

uint64_t Seed() {
  uint64_t seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  try {
    std::random_device rd;
    seed ^= (static_cast<uint64_t>(rd()) << 32) ^ rd();
  } catch (...) {
    // No random source: the clock alone still varies between calls, and a
    // name that exists already is simply retried.
  }
  return seed;
}

std::string RandomSuffix(std::mt19937_64& rng) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string s(6, ' ');
  for (char& c : s) c = kChars[rng() % (sizeof kChars - 1)];
  return s;
}

}  // namespace

std::unique_ptr<FileHandle> CreateTempFileBeside(const std::string& target, const std::string& tag,
                                                 std::string* tempPath, int* osError) {
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") {
    *osError = EINVAL;
    return nullptr;
  }
  if (name.size() > kNameKept) name.resize(kNameKept);

  struct stat st;
  const bool keepMode = ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);

  std::mt19937_64 rng(Seed());
  int err = EEXIST;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string path = dir + "." + name + "." + tag + "-" + RandomSuffix(rng);
    err = 0;
    std::unique_ptr<FileHandle> file;
    try {
      file = Env::Current()->Open(path, kOpenCreateNew, &err);
    } catch (const CException&) {
      file.reset();
      if (!err) err = EIO;
    }
    if (file) {
      // Best effort: a file that keeps the default mode is still correct.
      if (keepMode) (void)::chmod(path.c_str(), st.st_mode & 0777);
      *tempPath = path;
      return file;
    }
    if (err != EEXIST) break;
  }
  *osError = err ? err : EIO;
  return nullptr;
}

}  // namespace tsk
