#include "story/face_list.h"

#include <charconv>
#include <cstdio>
#include <utility>

namespace loom::faceList {
namespace {

struct Offset {
  double x, y;
};
// Rows 01.. of each part; a part has as many rows as it has pictures.
constexpr Offset kEye[] = {{-12, -630}, {-12, -630}, {-9, -620},
                           {-12, -620}, {-12, -620}, {-12, -625}};
constexpr Offset kMouth[] = {{-5, -548}, {-5, -551}, {-5, -548}, {-5, -548}, {-5, -548}};
constexpr Offset kMayu[] = {{-14, -705}, {-14, -685}, {-12, -678}, {-14, -689}, {-12, -685}};

struct Named {
  std::string_view name;
  const char* mayu;
  const char* eye;
  const char* mouth;
};
constexpr Named kExpressions[] = {
    {"default", "01", "01", "01"}, {"eyeroll", "03", "05", "03"}, {"unsatisfy", "05", "02", "05"},
    {"happy", "01", "03", "01"},   {"smile", "01", "03", "02"},   {"angry", "03", "02", "05"},
    {"suprise", "01", "06", "04"}, {"noemo", "02", "01", "02"},   {"doya", "04", "02", "02"},
};

std::pair<const Offset*, int> rows(Part part) {
  switch (part) {
    case Part::Eye:
      return {kEye, 6};
    case Part::Mouth:
      return {kMouth, 5};
    case Part::Mayu:
      return {kMayu, 5};
  }
  return {kEye, 6};
}

}  // namespace

std::string_view partName(Part part) {
  switch (part) {
    case Part::Eye:
      return "eye";
    case Part::Mouth:
      return "mouth";
    case Part::Mayu:
      return "mayu";
  }
  return "eye";
}

const std::string& Face::code(Part part) const {
  switch (part) {
    case Part::Eye:
      return eye;
    case Part::Mouth:
      return mouth;
    case Part::Mayu:
      return mayu;
  }
  return eye;
}

std::optional<Face> expression(std::string_view name) {
  for (const auto& e : kExpressions)
    if (e.name == name) return Face{e.eye, e.mouth, e.mayu};
  return std::nullopt;
}

Face resolve(const nlohmann::json* face) {
  if (face && face->is_string()) return expression(face->get<std::string>()).value_or(Face{});
  Face f;
  if (face && face->is_object()) {
    auto take = [&](const char* key, std::string& into) {
      if (auto it = face->find(key); it != face->end() && it->is_string()) into = *it;
    };
    take("eye", f.eye);
    take("mouth", f.mouth);
    take("mayu", f.mayu);
  }
  return f;
}

Placement place(Part part, std::string_view code) {
  auto [table, count] = rows(part);
  int n = 0;
  auto [end, ec] = std::from_chars(code.data(), code.data() + code.size(), n);
  if (ec != std::errc{} || end != code.data() + code.size() || n < 1 || n > count) n = 1;
  char text[8];
  std::snprintf(text, sizeof text, "%02d", n);
  const Offset& o = table[n - 1];
  return {text, o.x, o.y};
}

}  // namespace loom::faceList
