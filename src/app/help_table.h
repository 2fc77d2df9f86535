// The help table: the pages of each per-screen tutorial, with their texts from the text asset
// "help". The texts are fetched when the table is loaded, in the language current then; the
// tutorial drops the table when it ends so the next one is fetched in the language of its time.
#pragma once

#include <string>
#include <vector>

namespace loom::help {

struct Page {
  std::string image;  // file name in "res/graphics/help/"
  std::string text;
};

// Page counts per tutorial name; page i of tutorial T is image "T_i.png" with text key "T_i".
struct TutorialPages {
  const char* name;
  int pages;
};
inline constexpr TutorialPages kTutorials[] = {
    {"play", 4}, {"modeSelect", 5}, {"storyMode", 3}, {"musicSelect", 3}, {"syncSetting", 4},
};

// The pages of a tutorial, loading the table first when it is not loaded. Empty for an
// unknown name.
std::vector<Page> pages(const std::string& name);
bool isLoaded();
void drop();

}  // namespace loom::help
