/*
 * Picks a replacement for a mistyped word in two steps: a beginning shared with exactly one
 * candidate wins outright, otherwise edit distance ranks them all.
 */
#include "suggest.h"

#include <algorithm>

namespace tessark_cli {
namespace {

// Edits (insertions, deletions, substitutions, swaps of neighbours) from a to b.
size_t Distance(const std::string& a, const std::string& b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
      // A swap of neighbours costs one edit, not two substitutions: ifno against info ends at 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

}  // namespace

std::string Nearest(const std::string& word, const std::vector<std::string>& candidates) {
  if (word.empty()) return {};
  std::vector<std::string> prefixed;
  for (const std::string& c : candidates)
    if (c.compare(0, word.size(), word) == 0) prefixed.push_back(c);
  if (prefixed.size() == 1) return prefixed.front();
  std::string best;
  // Starting at 3 admits only distances 0 to 2, and the strict comparison below keeps the earliest
  // candidate on a tie.
  size_t bestDistance = 3;
  for (const std::string& c : candidates) {
    const size_t d = Distance(word, c);
    if (d < bestDistance) bestDistance = d, best = c;
  }
  return best;
}

}  // namespace tessark_cli
