/*
 * Moves between two probe scenes, "a" and "b", and checks which lifecycle calls the scene manager
 * makes and in what order. The fixture registers a factory for each scene before every test, and
 * the probes write lines such as "a.show.will" to one shared journal. The tests compare that
 * journal, or its count of creations, with what the moves and removals should cause.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/display.h"
#include "engine/log.h"
#include "support/headless.h"

namespace {

struct Journal {
  std::vector<std::string> lines;
  int created = 0;
};

// Each line starts with the scene's inherited name, so one journal can show how the calls of two
// scenes interleave.
class Probe : public engine::Scene {
 public:
  explicit Probe(Journal& j) : j_(j) {}
  void create() override {
    ++j_.created;
    j_.lines.push_back(name + ".create");
    engine::display::newRect(view.get(), 0, 0, 10, 10);
  }
  void show(engine::Phase p) override {
    j_.lines.push_back(name + (p == engine::Phase::Will ? ".show.will" : ".show.did"));
  }
  void hide(engine::Phase p) override {
    j_.lines.push_back(name + (p == engine::Phase::Will ? ".hide.will" : ".hide.did"));
  }
  void destroy() override { j_.lines.push_back(name + ".destroy"); }

 private:
  Journal& j_;
};

class ScenesTest : public ::testing::Test {
 protected:
  Journal j;  // outlives the engine, whose scenes write to it when destroyed
  loomtest::Headless h;
  engine::Scenes& scenes() { return h.engine().scenes(); }
  void SetUp() override {
    for (const char* n : {"a", "b"})
      scenes().registerScene(n, [this] { return std::make_unique<Probe>(j); });
  }
};

TEST_F(ScenesTest, LifecycleOrderAndNames) {
  ASSERT_TRUE(scenes().gotoScene("a"));
  ASSERT_TRUE(scenes().gotoScene("b"));
  // On the way from a to b, b is created before a hears anything, and both "will" calls come
  // before either "did".
  EXPECT_EQ(j.lines,
            (std::vector<std::string>{"a.create", "a.show.will", "a.show.did", "b.create",
                                      "a.hide.will", "b.show.will", "a.hide.did", "b.show.did"}));
  EXPECT_EQ(scenes().currentName(), "b");
  EXPECT_EQ(scenes().previousName(), "a");
  EXPECT_FALSE(scenes().find("a")->view->isVisible);
  EXPECT_TRUE(scenes().find("b")->view->isVisible);
}

TEST_F(ScenesTest, CreatedOnceUntilRemoved) {
  scenes().gotoScene("a");
  scenes().gotoScene("b");
  scenes().gotoScene("a");
  // Three moves but two creations: the return to a uses the scene that was kept.
  EXPECT_EQ(j.created, 2);
  scenes().removeScene("b");
  EXPECT_EQ(j.lines.back(), "b.destroy");
  EXPECT_EQ(scenes().find("b"), nullptr);
  scenes().gotoScene("b");
  EXPECT_EQ(j.created, 3);
}

TEST_F(ScenesTest, GoingToTheCurrentSceneShowsItAgain) {
  scenes().gotoScene("a");
  j.lines.clear();
  scenes().gotoScene("a");
  EXPECT_EQ(j.lines, (std::vector<std::string>{"a.show.will", "a.show.did"}));
  EXPECT_EQ(j.created, 1);
}

TEST_F(ScenesTest, RemoveHiddenKeepsOnlyTheCurrentAndTheirViewsGo) {
  scenes().gotoScene("a");
  // This reference does not keep the view alive, so it can tell below when the view is really
  // gone.
  engine::NodeRef aView = scenes().find("a")->view;
  scenes().gotoScene("b");
  scenes().removeHidden();
  EXPECT_EQ(scenes().loadedNames(), std::vector<std::string>{"b"});
  // A removed view is let go at the flush between frames, so one frame has to run before the
  // check.
  h.runFrames(1);
  EXPECT_TRUE(aView.expired());
}

TEST_F(ScenesTest, UnknownSceneIsRefused) {
  engine::LogCapture logs;
  EXPECT_FALSE(scenes().gotoScene("nowhere"));
  EXPECT_TRUE(logs.contains("Scene not found: nowhere"));
}

}  // namespace
