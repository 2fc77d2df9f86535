// The staff roll of the credits screen: headings begin with "#", every other entry is a name
// under the last heading.
#pragma once

#include <string>
#include <vector>

namespace loom {

const std::vector<std::string>& creditsList();

}  // namespace loom
