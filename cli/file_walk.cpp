#include "file_walk.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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
  unsigned char head[3];
  ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);
  if (n < 0) return Content::kUnreadable;
  return n == 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF ? Content::kJpeg : Content::kNotJpeg;
}

FileWalk::FileWalk(std::vector<std::string> inputs, bool recursive)
    : inputs_(std::move(inputs)), recursive_(recursive) {}

bool FileWalk::EnterDirectory(const std::string& path, WalkItem& failed) {
  Dir dir;
  dir.path = path;
  std::error_code ec;
  fs::directory_iterator it(path, ec), end;
  for (; !ec && it != end; it.increment(ec)) dir.names.push_back(it->path().filename().string());
  std::sort(dir.names.begin(), dir.names.end());
  stack_.push_back(std::move(dir));
  if (!ec) return true;
  // What was listed before the error is still walked.
  failed.path = path;
  failed.failure = FileFailure("cannot read the directory: " + ec.message());
  return false;
}

bool FileWalk::Next(WalkItem& item) {
  item.path.clear();
  item.failure.reset();
  for (;;) {
    if (!stack_.empty()) {
      Dir& top = stack_.back();
      if (top.next == top.names.size()) {
        stack_.pop_back();
        continue;
      }
      std::string path = Join(top.path, top.names[top.next++]);
      std::error_code ec;
      fs::file_status own = fs::symlink_status(path, ec);
      if (ec) continue;  // gone since it was listed
      if (fs::is_directory(own)) {
        if (recursive_ && !EnterDirectory(path, item)) return true;
        continue;
      }
      fs::file_status target = fs::is_symlink(own) ? fs::status(path, ec) : own;
      if (ec || !fs::is_regular_file(target)) continue;
      // An unreadable file is yielded: its failure is for the caller to report.
      if (JpegContent(path) == Content::kNotJpeg) continue;
      item.path = std::move(path);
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
    // unopenable file does; a FIFO or device is never opened (reading one
    // may never end).
    if (!ec && fs::exists(st) && !fs::is_regular_file(st)) item.failure = FileFailure("not a regular file");
    return true;
  }
}

size_t CountItems(const std::vector<std::string>& inputs, bool recursive) {
  FileWalk walk(inputs, recursive);
  WalkItem item;
  size_t n = 0;
  while (walk.Next(item)) ++n;
  return n;
}

}  // namespace tessark_cli
