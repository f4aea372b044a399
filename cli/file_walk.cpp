#include "file_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "tessark/tessark.h"

namespace fs = std::filesystem;

namespace tessark_cli {
namespace {

std::string Join(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

Failure FileFailure(const std::string& message) { return Failure{TSK_ERR_FILE_IO, message}; }

}  // namespace

Content JpegContent(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Content::kUnreadable;
  unsigned char head[kContentHeadSize];
  ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);
  if (n < 0) return Content::kUnreadable;
  return ContentOf(head, static_cast<size_t>(n));
}

Content ContentOf(const unsigned char* head, size_t n) {
  return n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF ? Content::kJpeg : Content::kNotJpeg;
}

bool HasExtension(const std::string& name, const std::vector<std::string>& extensions) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
}

FileWalk::FileWalk(std::vector<std::string> inputs, WalkOptions options)
    : inputs_(std::move(inputs)), options_(std::move(options)) {}

bool FileWalk::EnterDirectory(const std::string& path, WalkItem& failed) {
  Dir dir;
  dir.path = path;
  int error = 0;
  if (DIR* d = ::opendir(path.c_str())) {
    for (;;) {
      errno = 0;
      const dirent* e = ::readdir(d);
      if (!e) {
        error = errno;
        break;
      }
      const char* name = e->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      dir.entries.push_back(Entry{name, e->d_type});
    }
    ::closedir(d);
  } else {
    error = errno;
  }
  std::sort(dir.entries.begin(), dir.entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  stack_.push_back(std::move(dir));
  if (error == 0) return true;
  // What was listed before the error is still walked.
  failed.path = path;
  failed.failure = FileFailure("cannot read the directory: " + std::generic_category().message(error));
  return false;
}

namespace {

// The type of a listed entry when the listing did not say: from lstat, like
// the listing's own (a link is a link). DT_UNKNOWN when it is gone.
unsigned char OwnType(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return DT_UNKNOWN;
  if (S_ISDIR(st.st_mode)) return DT_DIR;
  if (S_ISREG(st.st_mode)) return DT_REG;
  if (S_ISLNK(st.st_mode)) return DT_LNK;
  return DT_FIFO;  // some other special file: never taken
}

bool LinksToRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool FileWalk::Next(WalkItem& item) {
  item.path.clear();
  item.failure.reset();
  item.fromDirectory = false;
  for (;;) {
    if (!stack_.empty()) {
      Dir& top = stack_.back();
      if (top.next == top.entries.size()) {
        stack_.pop_back();
        continue;
      }
      const Entry& entry = top.entries[top.next++];
      std::string path = Join(top.path, entry.name);
      // The listing's type saves a stat of every file; only file systems
      // that do not keep types in their directories need one.
      const unsigned char type = entry.type != DT_UNKNOWN ? entry.type : OwnType(path);
      if (type == DT_DIR) {
        if (options_.recursive && !EnterDirectory(path, item)) return true;
        continue;
      }
      if (type != DT_REG && type != DT_LNK) continue;  // gone, or a special file
      if (!options_.extensions.empty() && !HasExtension(entry.name, options_.extensions)) continue;
      if (type == DT_LNK && !LinksToRegularFile(path)) continue;
      item.path = std::move(path);
      item.fromDirectory = true;
      return true;
    }
    if (nextInput_ == inputs_.size()) return false;
    const std::string& input = inputs_[nextInput_++];
    std::error_code ec;
    fs::file_status st = fs::status(input, ec);
    if (!ec && fs::is_directory(st)) {
      if (!EnterDirectory(input, item)) return true;
      continue;
    }
    item.path = input;
    // A missing path goes to the caller as it is, to fail the way any
    // unopenable file does, and so does a stream (a pipe, a terminal), which
    // the caller reads as the user asked; a block device or other special
    // file is refused.
    if (!ec && fs::exists(st) && !fs::is_regular_file(st) && !fs::is_fifo(st) && !fs::is_character_file(st) &&
        !fs::is_socket(st))
      item.failure = FileFailure("not a regular file");
    return true;
  }
}

bool PassOver(const WalkItem& item, const std::optional<Failure>& error) {
  // A file that went between the listing and the open is no longer there
  // to be reported.
  return item.fromDirectory && error && (error->code == TSK_ERR_NOT_JPEG || error->osError == ENOENT);
}

size_t CountItems(const std::vector<std::string>& inputs, const WalkOptions& options) {
  FileWalk walk(inputs, options);
  WalkItem item;
  size_t n = 0;
  while (walk.Next(item)) ++n;
  return n;
}

}  // namespace tessark_cli
