#include <string_view>

#include "rank_store.h"

namespace rank {

std::unique_ptr<Store> openStore(const std::string& location) {
  const std::string_view l = location;
  if (l.rfind("postgresql://", 0) == 0 || l.rfind("postgres://", 0) == 0)
    return openPostgresStore(location);
  if (l.rfind("sqlite:", 0) == 0) return openSqliteStore(location.substr(7));
  return openSqliteStore(location);
}

}  // namespace rank
