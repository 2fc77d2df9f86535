#include "story/achievements.h"

#include <algorithm>
#include <cstdlib>

#include "app/game_context.h"
#include "app/popup.h"
#include "content/text_table.h"
#include "engine/log.h"
#include "storage/loadsave.h"

namespace loom::achievements {
namespace {

bool flag(std::string_view name) {
  auto v = gameContext().getSettingValue(name);
  return v && v->is_boolean() && v->get<bool>();
}

// A rate text ("95.00") as a number; none when it is not one.
std::optional<double> rateNumber(const PlayData& pd) {
  if (!pd.rate) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(pd.rate->c_str(), &end);
  if (end == pd.rate->c_str()) return std::nullopt;
  return v;
}

bool mastery(const Param& p) {
  if (!p.playData) return false;
  const PlayData& pd = *p.playData;
  const auto rate = rateNumber(pd);
  const auto level = levelNumber(pd);
  return rate && *rate >= 95 && level && *level >= 9 && pd.gaugeValue.value_or(0) >= 3;
}

std::function<bool(const Param&)> playsAtLeast(std::int64_t n) {
  return [n](const Param&) { return counter("playCount") >= n; };
}
std::function<bool(const Param&)> playsAbove(std::int64_t n) {
  return [n](const Param&) { return counter("playCount") > n; };
}
std::function<bool(const Param&)> scoreAbove(std::int64_t n) {
  return [n](const Param&) { return counter("accumulateScore") > n; };
}

Achievement make(int index, int key, Names name, std::function<bool(const Param&)> condition) {
  return {index, std::move(name), "hash_for_this_achievement_" + std::to_string(key),
          std::move(condition)};
}

const std::vector<Achievement>& list() {
  static const std::vector<Achievement> all = {
      make(1, 1, {"첫 항해", "はじめての航海", "First Voyage", "Pelayaran Pertama"},
           playsAtLeast(1)),
      make(2, 2, {"익숙한 여행자", "慣れた旅人", "Seasoned Traveller", "Pengelana Berpengalaman"},
           playsAtLeast(10)),
      make(3, 3, {"백 개의 하늘", "百の空", "A Hundred Skies", "Seratus Langit"}, playsAbove(100)),
      make(4, 4,
           {"성도의 수호자", "星図の守り人", "Keeper of the Star Chart", "Penjaga Peta Bintang"},
           playsAbove(300)),
      make(5, 5, {"천 번의 공전", "千の軌道", "A Thousand Orbits", "Seribu Orbit"},
           playsAbove(1000)),
      make(6, 6,
           {"별먼지 수집가", "星くずコレクター", "Stardust Collector", "Pengumpul Debu Bintang"},
           scoreAbove(100000)),
      make(7, 7, {"혜성의 꼬리", "彗星の尾", "Comet Trail", "Jejak Komet"}, scoreAbove(300000)),
      make(8, 8,
           {"고마워, 고마워", "サンキュー・サンキュー", "Thank You, Thank You",
            "Terima Kasih, Terima Kasih"},
           scoreAbove(393939)),
      make(9, 9, {"백만 개의 빛", "百万の光", "A Million Lights", "Sejuta Cahaya"},
           scoreAbove(1000000)),
      make(10, 10, {"성운을 엮는 자", "星雲を織る者", "Nebula Weaver", "Penenun Nebula"},
           scoreAbove(3000000)),
      make(11, 11, {"은하의 베틀", "銀河の機織り", "Loom of the Galaxy", "Alat Tenun Galaksi"},
           scoreAbove(5000000)),
      make(12, 12, {"지평선 너머", "地平の彼方へ", "Beyond the Horizon", "Melampaui Cakrawala"},
           scoreAbove(10000000)),
      make(1000, 100,
           {"극한의 정밀", "極限の精度", "Precision Under Pressure", "Presisi di Bawah Tekanan"},
           mastery),
      make(1001, 101,
           {"마지막 이름까지", "最後の名前まで", "To the Last Name", "Hingga Nama Terakhir"},
           [](const Param&) { return flag("creditViewed"); }),
      make(1002, 102, {"여행의 시작", "旅のはじまり", "The Journey Begins", "Awal Perjalanan"},
           [](const Param&) { return true; }),
  };
  return all;
}

}  // namespace

const std::string& Names::in(std::string_view lan) const {
  if (lan == "jp") return jp;
  if (lan == "en") return en;
  if (lan == "id") return id;
  return kr;
}

void Achievement::clearCheck(const Param& param) const {
  if (!checkClear(hash) && condition && condition(param)) clearAchievement(index);
}

const std::map<std::string, Achievement, std::less<>>& registry() {
  static const auto byKey = [] {
    std::map<std::string, Achievement, std::less<>> m;
    for (const auto& a : list()) m.emplace("al_" + std::to_string(a.index), a);
    return m;
  }();
  return byKey;
}

const std::vector<int>& index() {
  static const auto order = [] {
    std::vector<int> v;
    for (const auto& a : list()) v.push_back(a.index);
    return v;
  }();
  return order;
}

const Achievement* find(int idx) {
  const auto& r = registry();
  auto it = r.find("al_" + std::to_string(idx));
  return it == r.end() ? nullptr : &it->second;
}

bool checkClear(const std::string& hash) {
  const auto table = loadsave::loadTable(kTableName);
  if (!table || !table->is_object()) return false;
  auto it = table->find(hash);
  return it != table->end() && it->is_boolean() && it->get<bool>();
}

void clearAchievement(int idx) {
  const Achievement* a = find(idx);
  if (!a) return;
  auto table = loadsave::loadTable(kTableName);
  if (!table || !table->is_object()) {
    // A table that is there but does not load still holds what was earned before: keep it
    // for a repair instead of starting over on top of it.
    loadsave::keepDamagedAside(kTableName, "Achievement table");
    table = nlohmann::json::object();
  }
  (*table)[a->hash] = true;
  // Announced only once it is recorded: an unsaved one is tried again at the next result, so
  // it would otherwise be announced at every result.
  if (!loadsave::saveTable(*table, kTableName)) {
    engine::log("Achievement not recorded: " + a->hash);
    return;
  }
  const std::string lan = gameContext().curLan.value_or("kr");
  const std::string head = tsvParser::getString("congrat_achievement_done").value_or("");
  popup::newSlidePopup(head, a->name.in(lan));
}

void checkAll(const Param& param) {
  for (int idx : index())
    if (const Achievement* a = find(idx)) a->clearCheck(param);
}

std::int64_t counter(std::string_view name) {
  auto v = gameContext().getSettingValue(name);
  if (!v || !v->is_number()) return 0;
  return v->is_number_integer() ? v->get<std::int64_t>()
                                : static_cast<std::int64_t>(v->get<double>());
}

void countPlay(const PlayData& playData) {
  GameContext& g = gameContext();
  g.setSettingValue("playCount", counter("playCount") + 1);
  g.setSettingValue("accumulateScore",
                    counter("accumulateScore") + std::max(0, playData.score.value_or(0)));
}

}  // namespace loom::achievements
