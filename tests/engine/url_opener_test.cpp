/*
 * Checks which addresses openUrl lets through and how the desktop opener passes one on. The first
 * test installs a callback that records what it gets; the second puts its own xdg-open script
 * first on PATH and reads back its arguments. Both put the changed setting back afterwards.
 */
#include "engine/url_opener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/headless.h"

namespace {

TEST(UrlOpener, OnlyWebAddressesReachTheOpenerAsOneArgument) {
  std::vector<std::string> opened;
  engine::setUrlOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  EXPECT_TRUE(engine::openUrl("https://store.example/loom?a=1&b=$(reboot)"));
  EXPECT_TRUE(engine::openUrl("http://store.example/"));
  for (const char* refused : {"file:///etc/passwd", "--help", "javascript:alert(1)", ""})
    EXPECT_FALSE(engine::openUrl(refused)) << refused;
  EXPECT_EQ(opened, (std::vector<std::string>{"https://store.example/loom?a=1&b=$(reboot)",
                                              "http://store.example/"}));
  // The callback refers to the local list, so it must be taken out before the test returns.
  engine::setUrlOpener({});
}

TEST(UrlOpener, TheDesktopOpenerGetsTheAddressAsItsOnlyArgumentWithoutAShell) {
  loomtest::TempDir dir("loom-opener");
  const std::string record = dir.path() + "/args";
  {
    std::ofstream script(dir.path() + "/xdg-open");
    // Writes to a .part file and then renames it, so the record appears only when complete and the
    // waiting loop cannot read half of it.
    script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > " << record << ".part && mv " << record
           << ".part " << record << "\n";
  }
  std::filesystem::permissions(dir.path() + "/xdg-open", std::filesystem::perms::owner_all);
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (dir.path() + ":" + oldPath).c_str(), 1);
  // A shell would split this at the space and run the part after the semicolon, leaving a file
  // named owned.
  const std::string url = "https://store.example/a b;touch " + dir.path() + "/owned";
  EXPECT_TRUE(engine::spawnDesktopOpener(url));
  setenv("PATH", oldPath.c_str(), 1);
  // The script runs as its own process, so its record may appear later; this waits about two
  // seconds at most.
  for (int i = 0; i < 200 && !std::filesystem::exists(record); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(record);
  std::string count, argument;
  std::getline(in, count);
  std::getline(in, argument);
  EXPECT_EQ(count, "1");
  EXPECT_EQ(argument, url);
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/owned"));
}

}  // namespace
