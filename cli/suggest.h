// "Did you mean": the known word nearest to a mistyped one.
#ifndef TESSARK_CLI_SUGGEST_H
#define TESSARK_CLI_SUGGEST_H

#include <string>
#include <vector>

namespace tessark_cli {

// The candidate that word most likely meant: one it begins (inf -> info),
// else the nearest within two edits (ifno -> info, rotat -> rotate). Empty
// when none is close.
std::string Nearest(const std::string& word, const std::vector<std::string>& candidates);

}  // namespace tessark_cli

#endif  // TESSARK_CLI_SUGGEST_H
