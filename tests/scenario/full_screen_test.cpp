// Full screen in a real X window with no window manager (Xvfb alone): the default launch covers
// the whole display and shows the whole picture, F11 gives a window back and a second F11 full
// screen again. Skipped where there is no xvfb-run, xwininfo or ImageMagick.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/io/files.h"
#include "support/run_command.h"
#include "support/server_process.h"

namespace fs = std::filesystem;

namespace {

TEST(FullScreen, WithoutAWindowManagerTheWindowCoversTheDisplayOnStartAndAfterF11Twice) {
  for (const char* tool : {"xvfb-run", "xwininfo", "import", "convert"})
    if (std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) != 0)
      GTEST_SKIP() << "no " << tool;
  const std::string data = loom::test::makeTempDir("loom-full-screen");
  const std::string script = data + "/inputs.txt";
  ASSERT_TRUE(engine::files::writeFile(script, "3000 press f11\n7000 press f11\n11000 quit\n"));
  // Each state is waited for (a loaded machine runs the game late): the window's size and place
  // on the display, and for full screen the mean brightness of the display's bottom-right
  // corner (black where no window is) above black. A state never reached prints the last seen.
  const std::string shell = data + "/run.sh";
  ASSERT_TRUE(engine::files::writeFile(
      shell, "D=" + data + "\nenv -u SDL_VIDEODRIVER " + LOOM_TEST_BINARY_DIR +
                 "/tenvra-loom --frames 1800 --data-dir \"$D\" --inputs \"$D/inputs.txt\" "
                 "> \"$D/game.log\" 2>&1 &\n"
                 "geometry() { xwininfo -root -tree | grep '\"Tenvra Loom\"' | sed 's/.*) *//' "
                 "| cut -d' ' -f1; }\n"
                 "corner() { import -window root \"$D/shot.png\" && convert \"$D/shot.png\" "
                 "-crop 24x24+696+1256 -format '%[fx:mean]' info:; }\n"
                 "sample() {\n"
                 "  for i in $(seq 100); do\n"
                 "    g=$(geometry); c=$(corner)\n"
                 "    if [ $1 = full ]; then\n"
                 "      [ \"$g\" = 720x1280+0+0 ] && awk \"BEGIN{exit !($c > 0.01)}\" && break\n"
                 "    else\n"
                 "      [ -n \"$g\" ] && [ \"$g\" != 720x1280+0+0 ] && break\n"
                 "    fi\n"
                 "    sleep 0.15\n"
                 "  done\n"
                 "  echo \"$g\"; echo \"$c\"\n"
                 "}\n"
                 "sample full\nsample window\nsample full\nwait\n"));
  const auto run =
      loomtest::runCommand("xvfb-run -a -s '-screen 0 720x1280x24' bash " + shell + " 2>&1");
  EXPECT_EQ(run.code, 0) << run.out;
  std::vector<std::string> lines;
  std::istringstream in(run.out);
  for (std::string l; std::getline(in, l);)
    if (!l.empty()) lines.push_back(l);
  ASSERT_EQ(lines.size(), 6u) << run.out;
  const std::regex geometry(R"((\d+)x(\d+)\+(-?\d+)\+(-?\d+))");
  for (int k = 0; k < 3; ++k) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(lines[2 * k], m, geometry)) << run.out;
    const bool full = k != 1;
    EXPECT_EQ(m[1].str() == "720" && m[2].str() == "1280" && m[3] == "0" && m[4] == "0", full)
        << "sample " << k << ": " << lines[2 * k];
    if (full) {
      EXPECT_GT(std::stod(lines[2 * k + 1]), 0.01) << "sample " << k << " is cut off";
    }
  }
  fs::remove_all(data);
}

}  // namespace
