// The shell completions offer, for --ext, every extension a walk accounts
// for by name, and the options of the commands that walk.
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "file_walk.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The words of the one line of text that holds marker, each between
// blanks (every character but a-z and 0-9 turned into one).
std::string LineWith(const std::string& text, const std::string& marker) {
  const size_t at = text.find(marker);
  if (at == std::string::npos) return {};
  const size_t start = text.rfind('\n', at) + 1;
  std::string line = " " + text.substr(start, text.find('\n', at) - start) + " ";
  for (char& c : line)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) c = ' ';
  return line;
}

TEST(Completion, ExtOffersEveryImageExtensionAndTheListOptionsAreThere) {
  const struct {
    const char* file;
    const char* extLine;  // marks the line that lists --ext's words
  } shells[] = {{"/completion/tessark.bash", "compgen -P"}, {"/completion/_tessark", "--ext["}};
  for (const auto& shell : shells) {
    SCOPED_TRACE(shell.file);
    const std::string text = Slurp(std::string(TSK_SOURCE_DIR) + shell.file);
    ASSERT_FALSE(text.empty());
    const std::string words = LineWith(text, shell.extLine);
    for (const std::string& ext : tessark_cli::kImageExtensions)
      EXPECT_NE(words.find(" " + ext + " "), std::string::npos) << ext << " in" << words;
    EXPECT_NE(text.find("--files-from"), std::string::npos);
    EXPECT_NE(text.find("--null"), std::string::npos);
  }
}

}  // namespace
