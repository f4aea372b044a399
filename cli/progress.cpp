/*
 * Keeps one status line on stderr up to date by overwriting it in place. Done counts and
 * throttles, Draw rewrites the line and Hide blanks it. shown_ and width_ record what the terminal
 * holds, so other output needs a Hide first.
 */
#include "progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace tessark_cli {

bool Progress::OnTerminal() { return ::isatty(STDERR_FILENO) == 1; }

Progress::Progress(size_t total) : enabled_(total > kMinFiles && OnTerminal()), total_(total) {
  start_ = lastDraw_ = std::chrono::steady_clock::now();
}

void Progress::Hide() {
  if (!shown_) return;
  // Blanks rather than an erase sequence: works on any terminal.
  std::string blank = "\r" + std::string(width_, ' ') + "\r";
  std::fputs(blank.c_str(), stderr);
  std::fflush(stderr);
  shown_ = false;
}

void Progress::Done() {
  if (!enabled_) return;
  ++done_;
  auto now = std::chrono::steady_clock::now();
  // A hidden line is redrawn at once, and so is the line for the last file, whatever the 100 ms
  // limit says.
  if (shown_ && now - lastDraw_ < std::chrono::milliseconds(100) && done_ != total_) return;
  lastDraw_ = now;
  Draw();
}

void Progress::Draw() {
  const double seconds = std::chrono::duration<double>(lastDraw_ - start_).count();
  char line[128];
  int n;
  // The walk may find more files than it counted if the tree grows meanwhile.
  const size_t total = std::max(total_, done_);
  if (seconds > 0.05)
    n = std::snprintf(line, sizeof line, "%zu/%zu files, %.0f files/s", done_, total, done_ / seconds);
  else
    n = std::snprintf(line, sizeof line, "%zu/%zu files", done_, total);
  if (n < 0) return;
  // snprintf returns the length it wanted, which may exceed the buffer; at most 127 characters are
  // there.
  const size_t len = std::min(static_cast<size_t>(n), sizeof line - 1);
  std::string text = "\r" + std::string(line, len);
  // A shorter line must cover the old one: 20 characters after 24 get 4 blanks.
  if (len < width_) text += std::string(width_ - len, ' ');
  width_ = std::max(width_, len);
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  shown_ = true;
}

void Progress::Finish() {
  Hide();
  enabled_ = false;
}

}  // namespace tessark_cli
