/*
 * Holds the text of the credits as one ordered list, which the credits scene lays out from top to
 * bottom, so an entry's place here is its place on the roll.
 */
#include "scenes/credits_list.h"

namespace loom {

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. A name has no link to its heading except its position, so moving a heading means
// moving its names too.
const std::vector<std::string>& creditsList() {
  // The open libraries and fonts are named as their licences ask.
  static const std::vector<std::string> list = {
      "#Producer",
      "Hana Ellery",
      "#Director",
      "Teodor Vasquez-Lind",
      "#Lead Programmer",
      "Ravi Okonkwo",
      "#Programmers",
      "Maren Thisted",
      "Jun Aldecott",
      "#Game Design",
      "Sora Pellegrin",
      "#Art Direction",
      "Lucia Hoverstad",
      "#Illustration",
      "Min-seo Carrow",
      "#Music",
      "Mira Halvorsen",
      "#Scenario",
      "Ines Valcourt",
      "#Translation",
      "Aiko Renfield",
      "#Special Thanks",
      "Every traveller aboard",
      "#Open Source Libraries",
      "SDL 2 — zlib License",
      "libcurl — curl License",
      "OpenSSL — Apache License 2.0",
      "libvorbis — BSD 3-Clause License",
      "Cairo — LGPL 2.1 / MPL 1.1",
      "nlohmann/json — MIT License",
      "cpp-httplib — MIT License",
      "#Fonts",
      "Noto Sans CJK — SIL Open Font License 1.1",
      "Black Han Sans, Josefin Sans, Comfortaa — SIL OFL 1.1",
  };
  return list;
}

}  // namespace loom
