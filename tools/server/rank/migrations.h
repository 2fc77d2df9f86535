// The schema's history, one numbered SQL file per step under migrations/<dialect>/, embedded
// at build time so a deployed server carries the schema it expects.
#pragma once

#include <string_view>
#include <vector>

namespace rank {

struct Migration {
  int version = 0;
  std::string_view sql;
};

// In ascending version order.
std::vector<Migration> migrationsFor(std::string_view dialect);

}  // namespace rank
