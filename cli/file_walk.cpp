#include "file_walk.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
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
  item.fromDirectory = false;
  for (;;) {
    if (!stack_.empty()) {
      Dir& top = stack_.back();
      if (top.next == top.names.size()) {
        stack_.pop_back();
        continue;
      }
      const std::string& name = top.names[top.next++];
      std::string path = Join(top.path, name);
      std::error_code ec;
      fs::file_status own = fs::symlink_status(path, ec);
      if (ec) continue;  // gone since it was listed
      if (fs::is_directory(own)) {
        if (options_.recursive && !EnterDirectory(path, item)) return true;
        continue;
      }
      if (!options_.extensions.empty() && !HasExtension(name, options_.extensions)) continue;
      fs::file_status target = fs::is_symlink(own) ? fs::status(path, ec) : own;
      if (ec || !fs::is_regular_file(target)) continue;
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
  return item.fromDirectory && error && error->code == TSK_ERR_NOT_JPEG;
}

size_t CountItems(const std::vector<std::string>& inputs, const WalkOptions& options) {
  FileWalk walk(inputs, options);
  WalkItem item;
  size_t n = 0;
  while (walk.Next(item)) ++n;
  return n;
}

}  // namespace tessark_cli
