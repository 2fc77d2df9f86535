// The guide's expressions and where each face part sits on her body picture.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace loom::faceList {

enum class Part { Eye, Mouth, Mayu };
inline constexpr std::array<Part, 3> kParts = {Part::Eye, Part::Mouth, Part::Mayu};
std::string_view partName(Part part);  // "eye", "mouth", "mayu"

// Part codes ("01" …), one per part.
struct Face {
  std::string eye = "01";
  std::string mouth = "01";
  std::string mayu = "01";
  const std::string& code(Part part) const;
};

// The expression's codes, or nullopt for a name not in the list ("mistery" is not in it).
std::optional<Face> expression(std::string_view name);
// A line's face: an expression name (unknown names give "default"), a part record (a missing
// part gives "01"), or nothing (the default face).
Face resolve(const nlohmann::json* face);

struct Placement {
  std::string code;  // the code actually drawn
  double x = 0, y = 0;
};
// Picture code and offset from the body's centre of a part: a code with no row for that part
// (eye above 06, mouth or eyebrows above 05, or not a number) gives part 01 at the 01 offset.
Placement place(Part part, std::string_view code);

}  // namespace loom::faceList
