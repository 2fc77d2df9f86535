/*
 * Checks the display tree, its transforms, text, sprites and screenshots on a headless engine.
 * Each test creates the engine before its nodes, then inspects node fields directly or reads back
 * the PNG files that the engine writes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/assets.h"
#include "engine/display.h"
#include "engine/log.h"
#include "scenes/dev_check_scene.h"
#include "support/headless.h"

namespace display = engine::display;

TEST(Display, TreeOperationsKeepOwnershipAndOrder) {
  loomtest::Headless h;
  auto g = display::newGroup(nullptr);
  auto a = display::newRect(g.get(), 0, 0, 1, 1);
  auto b = display::newRect(g.get(), 0, 0, 1, 1);
  auto c = display::newRect(g.get(), 0, 0, 1, 1);
  // Front is the end of the child list, so a, b, c becomes b, c, a.
  a->toFront();
  EXPECT_EQ(g->children, (std::vector<engine::NodePtr>{b, c, a}));
  a->toBack();
  EXPECT_EQ(g->children.front(), a);
  auto other = display::newGroup(nullptr);
  other->insert(b);  // moving a node takes it from its old parent
  EXPECT_EQ(g->numChildren(), 2u);
  EXPECT_EQ(b->parent, other.get());
  g->removeSelf();
  // Removing the group marks its remaining children dead; b was moved out before and survives.
  EXPECT_TRUE(a->dead && c->dead);
  EXPECT_FALSE(b->dead);
}

TEST(Display, WorldTransformComposesParents) {
  loomtest::Headless h;
  auto g = display::newGroup(nullptr);
  g->x = 100;
  g->y = 50;
  g->xScale = g->yScale = 2;
  g->rotation = 90;
  auto r = display::newRect(g.get(), 10, 0, 4, 4);
  // The rectangle's origin at (10, 0) is scaled to (20, 0), turned by 90 degrees to (0, 20), then
  // shifted by (100, 50) to (100, 70). Another order would give another point.
  engine::Point p = r->contentToWorld({0, 0});
  EXPECT_NEAR(p.x, 100, 1e-9);
  EXPECT_NEAR(p.y, 70, 1e-9);
}

TEST(Display, MissingImageAndFontAreALogLineAndAnEmptyNode) {
  loomtest::Headless h;
  engine::LogCapture logs;
  auto img = display::newImage(nullptr, "res/none/missing.png");
  EXPECT_EQ(img->bitmap, nullptr);
  EXPECT_EQ(img->width, 0);
  auto t = display::newText(nullptr, "hello", 0, 0, "/nowhere/font.ttf", 20);
  EXPECT_EQ(t->bitmap, nullptr);
  EXPECT_EQ(logs.lines().size(), 2u);
  // Nodes without a bitmap must also get through drawing and a screenshot.
  h.runFrames(2);
  EXPECT_TRUE(h.engine().screenshot(h.dataDir() + "/shot.png"));
}

TEST(Display, TextSizeFollowsItsTextAndWidth) {
  loomtest::Headless h;
  auto t = display::newText(nullptr, "별빛 星 star", 0, 0, "", 30);
  ASSERT_NE(t->bitmap, nullptr);
  double oneLine = t->height;
  display::setText(*t, "별빛 星 star\n두 줄");
  EXPECT_GT(t->height, oneLine * 1.5);
  engine::TextStyle s = t->text;
  // A set width replaces the measured one, so the node is 400 wide however short its lines are.
  s.width = 400;
  s.align = engine::TextAlign::Center;
  display::setTextStyle(*t, s);
  EXPECT_EQ(t->width, 400);
}

TEST(Display, SpriteLoopsAndEnds) {
  loomtest::Headless h;
  std::vector<uint32_t> px(40 * 10, 0xffffffff);
  auto bmp = engine::assets().fromPixels(40, 10, px.data());
  // Four 10 by 10 frames share 400 ms, 100 ms each, and two loops last 800 ms.
  auto s = display::newSprite(nullptr, bmp, {10, 10, 4}, 400, 2);
  int ended = 0;
  s->sprite->onEnded = [&] { ++ended; };
  display::playSprite(*s);
  display::advanceSprite(*s, 250);
  EXPECT_EQ(s->sprite->frame, 2);
  // 650 ms in total is 250 ms into the second loop, so frame 2 again.
  display::advanceSprite(*s, 400);
  EXPECT_EQ(s->sprite->frame, 2);
  // 850 ms passes the end at 800: the callback fires once and the last frame stays.
  display::advanceSprite(*s, 200);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(s->sprite->frame, 3);
  EXPECT_FALSE(s->sprite->playing);
}

namespace {
std::string readAll(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}
std::string shotOfDevScene(const std::string& path) {
  // A fresh engine for each call, so the second run inherits nothing from the first.
  loomtest::Headless h(7);
  h.engine().scenes().registerScene("devCheck", loom::makeDevCheckScene);
  h.engine().scenes().gotoScene("devCheck");
  h.backend().tap(500, 360, 640);
  h.runFrames(90);
  EXPECT_TRUE(h.engine().screenshot(path));
  return readAll(path);
}
}  // namespace

TEST(Display, TwoHeadlessRunsGiveIdenticalScreenshots) {
  loomtest::TempDir dir;
  std::string a = shotOfDevScene(dir.path() + "/a.png");
  std::string b = shotOfDevScene(dir.path() + "/b.png");
  // Two empty or missing files would compare equal, so the size is checked first.
  ASSERT_GT(a.size(), 1000u);
  EXPECT_EQ(a, b);
  // 720 × 1280 from the PNG header.
  auto be32 = [&](size_t at) {
    // The casts to unsigned char keep bytes above 127 from turning negative and spoiling the other
    // bits.
    return (unsigned char)a[at] << 24 | (unsigned char)a[at + 1] << 16 |
           (unsigned char)a[at + 2] << 8 | (unsigned char)a[at + 3];
  };
  // Width and height follow the 8-byte signature and the 8 bytes of chunk length and type, at
  // offsets 16 and 20.
  EXPECT_EQ(be32(16), 720u);
  EXPECT_EQ(be32(20), 1280u);
}

TEST(Display, CaptureWritesTheGroupAtItsBounds) {
  loomtest::Headless h;
  auto g = display::newGroup(nullptr);
  auto r = display::newRect(g.get(), 100, 100, 50, 30);
  r->fill = {1, 0, 0, 1};
  std::string path = h.dataDir() + "/cap.png";
  ASSERT_TRUE(h.engine().capture(*g, path));
  std::string png = readAll(path);
  ASSERT_GT(png.size(), 24u);
  // Bytes 19 and 23 are the low bytes of the big-endian width and height, enough for 50 and 30.
  // The image has the size of the group, not of the screen.
  EXPECT_EQ((unsigned char)png[19], 50);
  EXPECT_EQ((unsigned char)png[23], 30);
}
