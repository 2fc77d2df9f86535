// `lanSelect`: the language choice of a first start (Korean, Japanese, English). The choice is
// stored at once; the game goes on to the tutorial, or to mode select once it was finished.
#pragma once

#include <array>
#include <memory>

#include "engine/scenes.h"

namespace loom {

struct LanguageItem {
  const char* code;
  const char* caption;
};
inline constexpr std::array<LanguageItem, 3> kLanguageItems{{
    {"kr", "한국어로 여행합니다."},
    {"jp", "日本語で旅行します。"},
    {"en", "Traveling space in English."},
}};
// Item k (from 0) rests at y = kLanItemTopY + k × 200.
inline constexpr double kLanItemTopY = 440;

std::unique_ptr<engine::Scene> makeLanSelectScene();

}  // namespace loom
