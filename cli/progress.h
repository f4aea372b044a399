// A one-line progress report on stderr for long batch runs: files done, the
// total and the rate, redrawn in place with carriage returns.
#ifndef TESSARK_CLI_PROGRESS_H
#define TESSARK_CLI_PROGRESS_H

#include <chrono>
#include <cstddef>

namespace tessark_cli {

class Progress {
 public:
  // Runs of more files than this show progress.
  static constexpr size_t kMinFiles = 20;

  // Shown only when stderr is a terminal and total exceeds kMinFiles; it
  // never goes to stdout.
  explicit Progress(size_t total);
  ~Progress() { Finish(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Whether stderr is a terminal.
  static bool OnTerminal();

  bool enabled() const { return enabled_; }
  // Clears the line so that other output to the terminal starts clean.
  void Hide();
  // Counts one file done and redraws the line (at most ten times a second,
  // unless it was hidden).
  void Done();
  // Clears the line for good.
  void Finish();

 private:
  void Draw();

  bool enabled_ = false;
  bool shown_ = false;
  size_t total_ = 0;
  size_t done_ = 0;
  size_t width_ = 0;  // of the line on screen, to blank it
  std::chrono::steady_clock::time_point start_, lastDraw_;
};

}  // namespace tessark_cli

#endif  // TESSARK_CLI_PROGRESS_H
