#pragma once

#include <string>
#include <vector>

namespace tillpost {

// The lines of --help.
std::vector<std::string> HelpLines();

}  // namespace tillpost
