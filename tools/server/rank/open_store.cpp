/*
 * Picks the store behind a location string and numbers the rows of a ranking cut around one
 * player.
 */
#include <string_view>

#include "rank_store.h"

namespace rank {

std::vector<RankRow> joinAround(std::vector<RankRow> above, std::vector<RankRow> fromMine,
                                long long rank) {
  // above arrives nearest first, so it is reversed. With rank 7 and two rows above, those get 5
  // and 6, and fromMine starts at 7.
  std::vector<RankRow> out(above.rbegin(), above.rend());
  for (size_t i = 0; i < out.size(); ++i)
    out[i].rank = rank - static_cast<long long>(out.size() - i);
  for (size_t i = 0; i < fromMine.size(); ++i) {
    fromMine[i].rank = rank + static_cast<long long>(i);
    out.push_back(std::move(fromMine[i]));
  }
  return out;
}

std::unique_ptr<Store> openStore(const std::string& location) {
  const std::string_view l = location;
  if (l.rfind("postgresql://", 0) == 0 || l.rfind("postgres://", 0) == 0)
    return openPostgresStore(location);
  if (l.rfind("sqlite:", 0) == 0) return openSqliteStore(location.substr(7));
  return openSqliteStore(location);
}

}  // namespace rank
