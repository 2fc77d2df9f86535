// The dialogue view over the fixture script: reveal, taps, the last line, dims, cues, faces,
// animations, the fade, forced view, skip, keys and missing scripts.
#include <cmath>

#include "app/game_context.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "story/story_fixture.h"
#include "story/tiko.h"

namespace {

using loom::gameContext;

class TikoTest : public storytest::StoryTest {
 protected:
  loom::tiko::ViewPtr view;
  int completions = 0;
  void start(int ep = 1, bool forced = false) {
    view = loom::tiko::render();
    view->isForcedView = forced;
    view->startDialogue("fixture", ep, [this] { ++completions; });
    h->runFrames(1);
  }
  // Taps through line `to`, waiting out each reveal.
  void tapTo(int to) {
    while (view->lineIndex() < to) {
      wait(400);
      if (view->isRevealing()) tap();
      wait(350);
      tap();
    }
    wait(350);
  }
  bool anySoundPlaying() { return h->engine().audio().isPlaying(0); }
};

bool wholeUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
    if (i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

TEST_F(TikoTest, ATapDuringTheRevealCompletesTheTextAndTheNextTapAdvances) {
  start();
  EXPECT_EQ(view->lineIndex(), 1);
  EXPECT_FALSE(gameContext().gateOpen());
  wait(320);  // the gate is open again; the reveal has 35 bytes and runs one per frame
  ASSERT_TRUE(view->isRevealing());
  EXPECT_LT(view->shownText().size(), std::string("One, the first line of the fixture.").size());
  tap();
  EXPECT_FALSE(view->isRevealing());
  EXPECT_EQ(view->shownText(), "One, the first line of the fixture.");
  EXPECT_EQ(view->lineIndex(), 1);
  tap();  // inside the 300 ms after the completion: the gate is shut
  EXPECT_EQ(view->lineIndex(), 1);
  wait(300);
  tap();
  EXPECT_EQ(view->lineIndex(), 2);
}

TEST_F(TikoTest, ThePartlyRevealedTextIsAlwaysWholeCharacters) {
  const std::string full = "Two: 日本語 mixed in.";
  start();
  wait(700);  // line 1 fully revealed
  ASSERT_FALSE(view->isRevealing());
  tap();
  ASSERT_EQ(view->lineIndex(), 2);
  size_t last = 0;
  int frames = 0;
  while (view->isRevealing() && frames++ < 200) {
    const std::string& s = view->shownText();
    ASSERT_TRUE(wholeUtf8(s)) << s.size();
    ASSERT_EQ(full.compare(0, s.size(), s), 0);
    EXPECT_GE(s.size(), last);
    last = s.size();
    h->runFrames(1);
  }
  EXPECT_EQ(view->shownText(), full);
  EXPECT_GT(frames, static_cast<int>(full.size()) - 4);  // one byte a step, not a character
}

TEST_F(TikoTest, TheLastLineTakesTwoTapsAndTheEndComes200msAfterTheSecond) {
  start(3);  // one line
  wait(400);
  tap();
  EXPECT_TRUE(view->isFinishable());
  EXPECT_FALSE(view->isFinished());
  wait(350);
  tap();
  wait(100);
  EXPECT_FALSE(view->isFinished());
  wait(150);
  EXPECT_TRUE(view->isFinished());
  EXPECT_TRUE(view->parts().root->parent != nullptr);  // the box fades for 500 ms
  wait(500);
  EXPECT_TRUE(view->parts().root->dead);
  EXPECT_EQ(completions, 0);
  wait(550);
  EXPECT_EQ(completions, 1);
}

TEST_F(TikoTest, DimsShadeAndTheClickFollowTheLines) {
  start();
  const auto& p = view->parts();
  EXPECT_DOUBLE_EQ(p.cover->alpha, 1);  // the first bgDim at once
  EXPECT_DOUBLE_EQ(p.shade->alpha, 0.5);
  ASSERT_TRUE(p.bgPicture);
  EXPECT_EQ(p.bgPicture->name, "bg_space");
  tapTo(2);  // bgDim 0, originDim 0.8
  EXPECT_DOUBLE_EQ(p.shade->alpha, 0.8);
  EXPECT_GT(p.cover->alpha, 0.05);  // fading over 1000 ms, not at once
  EXPECT_LT(p.cover->alpha, 0.95);
  wait(1000);
  EXPECT_DOUBLE_EQ(p.cover->alpha, 0);
  tapTo(3);
  EXPECT_DOUBLE_EQ(p.shade->alpha, 0.5);  // no originDim: back to 0.5
  wait(1300);
  ASSERT_FALSE(view->isRevealing());
  tap();  // line 4: text -1
  EXPECT_EQ(view->lineIndex(), 4);
  EXPECT_EQ(view->shownText(), "");
  EXPECT_TRUE(gameContext().sfxLoadList.count("click_setup"));
  wait(600);
  EXPECT_FALSE(gameContext().sfxLoadList.count("click_setup"));
  tap();  // line 5: no text field, the box stays as it was and nothing clicks
  EXPECT_EQ(view->lineIndex(), 5);
  EXPECT_FALSE(gameContext().sfxLoadList.count("click_setup"));
}

TEST_F(TikoTest, MysteryCoverFadesBeforeTheFaceChangesAndUnknownCodesGivePartOne) {
  start();
  tapTo(2);
  const auto& p = view->parts();
  ASSERT_TRUE(p.mystery);
  auto cover = p.mystery;
  EXPECT_EQ(view->face().eye, "01");
  wait(400);
  tap();  // line 3: happy
  EXPECT_FALSE(p.mystery);
  EXPECT_FALSE(cover->dead);
  EXPECT_LT(cover->alpha, 1);
  EXPECT_EQ(view->face().eye, "01");  // not yet
  wait(250);
  EXPECT_TRUE(cover->dead);
  EXPECT_EQ(view->face().eye, "03");
  EXPECT_EQ(p.eye->name, "eye_03");
  tapTo(4);  // {eye 07, mouth 02, mayu 03}
  EXPECT_EQ(p.eye->name, "eye_01");
  EXPECT_DOUBLE_EQ(p.eye->x, -12);
  EXPECT_DOUBLE_EQ(p.eye->y, -630);
  EXPECT_EQ(p.mouth->name, "mouth_02");
  EXPECT_DOUBLE_EQ(p.mouth->y, -551);
  EXPECT_EQ(p.mayu->name, "mayu_03");
  EXPECT_DOUBLE_EQ(p.mayu->y, -678);
  EXPECT_DOUBLE_EQ(p.eye->xScale, 0.5);
}

TEST_F(TikoTest, ANoCharLineRemovesTheMysteryCoverAtOnce) {
  start(2);
  const auto& p = view->parts();
  tapTo(3);  // wait out the fade of line 2: line 3 is mistery
  wait(4000);
  ASSERT_EQ(view->lineIndex(), 3);
  ASSERT_TRUE(p.mystery);
  auto cover = p.mystery;
  wait(400);
  tap();
  tap();  // line 4: noChar
  wait(350);
  tap();
  EXPECT_EQ(view->lineIndex(), 4);
  EXPECT_TRUE(cover->dead);
  EXPECT_FALSE(p.body->isVisible);
}

TEST_F(TikoTest, ALoopingCuePlaysUntilStopAudio) {
  start();
  wait(6000);  // the 4 s ambience has wrapped round
  EXPECT_TRUE(anySoundPlaying());
  tapTo(7);  // stopAudio and a one-shot chime
  wait(2500);
  EXPECT_FALSE(anySoundPlaying());
}

TEST_F(TikoTest, ALoopingCueEndsWithTheConversation) {
  start();
  wait(4500);
  EXPECT_TRUE(anySoundPlaying());
  tap(605, 930);  // skip
  wait(2000);
  EXPECT_FALSE(anySoundPlaying());
}

// The shipped opening of the tutorial asks for its engine hum again after each of its scene
// breaks; one hum plays, not one more per break.
TEST_F(TikoTest, AnAmbienceAskedForAgainAfterASceneBreakPlaysOnce) {
  view = loom::tiko::render();
  view->startDialogue("tutorial.tutorial", 1, [this] { ++completions; });
  auto sounding = [this] {
    int n = 0;
    for (int ch = 1; ch <= engine::kAudioChannels; ++ch) n += h->engine().audio().isPlaying(ch);
    return n;
  };
  int most = 0, humLines = 0;
  while (completions == 0 && h->now() < 400000) {
    wait(400);
    if (view->isRevealing()) tap();
    wait(1500);  // every one-shot cue has ended by now; only loops still sound
    most = std::max(most, sounding());
    humLines += gameContext().sfxLoadList.count("story/ship_hum") > 0;
    tap();
  }
  ASSERT_EQ(completions, 1);
  EXPECT_GT(humLines, 20);
  EXPECT_EQ(most, 1);
}

TEST_F(TikoTest, ShakeDecaysWithinItsRangeAndJumpHopsTwice) {
  start();
  tapTo(5);  // angry, shake
  const auto& c = view->parts().character;
  const auto& bg = view->parts().bgPicture;
  double maxChar = 0, maxBg = 0;
  for (int f = 0; f < 50; ++f) {
    maxChar = std::max({maxChar, std::abs(c->x), std::abs(c->y)});
    maxBg = std::max({maxBg, std::abs(bg->x), std::abs(bg->y)});
    ASSERT_LE(std::abs(c->x), 20 * 4);
    ASSERT_LE(std::abs(bg->x), 20 * 3);
    h->runFrames(1);
  }
  EXPECT_GT(maxChar, 0);
  EXPECT_GT(maxBg, 0);
  wait(200);  // 9.9 f + f = 872 ms in all
  EXPECT_EQ(c->x, 0);
  EXPECT_EQ(c->y, 0);
  EXPECT_EQ(bg->x, 0);
  tapTo(6);
  EXPECT_FALSE(view->parts().body->isVisible);  // noChar
  EXPECT_FALSE(view->parts().header->isVisible);
  EXPECT_FALSE(view->parts().window->isVisible);
  tapTo(7);  // jump: back down after two hops
  wait(100);
  EXPECT_TRUE(view->parts().body->isVisible);
  EXPECT_EQ(c->y, 0);
}

TEST_F(TikoTest, AFadeOutLineGoesOnByItselfAndTapsWaitForIt) {
  start(2);
  tapTo(2);
  EXPECT_TRUE(view->isOnFade());
  wait(1000);
  tap();
  tap(605, 930);
  EXPECT_EQ(view->lineIndex(), 2);
  EXPECT_FALSE(view->isFinished());
  wait(2200);  // 1000 to black, 500 + 1500 back
  EXPECT_FALSE(view->isOnFade());
  EXPECT_EQ(view->lineIndex(), 3);
  EXPECT_TRUE(view->parts().fadeBlack == nullptr);
}

TEST_F(TikoTest, ForcedViewIgnoresTapsAndSkipAndOnlyNextConversationAdvances) {
  start(1, true);
  EXPECT_FALSE(view->parts().skipButton->isVisible);
  wait(100);
  ASSERT_TRUE(view->isRevealing());
  view->nextConversation();  // a marker during the reveal only completes it
  EXPECT_FALSE(view->isRevealing());
  EXPECT_EQ(view->lineIndex(), 1);
  wait(1000);
  tap();
  tap(605, 930);
  key("space");
  key("escape");
  EXPECT_EQ(view->lineIndex(), 1);
  EXPECT_FALSE(view->isFinished());
  for (int i = 0; i < 12; ++i) {
    view->nextConversation();
    wait(400);
  }
  EXPECT_EQ(view->lineIndex(), 7);  // past the last line nothing happens
  EXPECT_FALSE(view->isFinished());
  view->finishConversation();
  wait(1100);
  EXPECT_EQ(completions, 1);
}

TEST_F(TikoTest, SpaceAdvancesAndEscapeSkips) {
  start();
  wait(400);
  key("space");  // completes the reveal
  wait(350);
  key("return");
  EXPECT_EQ(view->lineIndex(), 2);
  wait(350);
  key("escape");
  EXPECT_TRUE(view->isFinished());
  wait(1100);
  EXPECT_EQ(completions, 1);
}

TEST_F(TikoTest, AMissingScriptOrEpisodeIsLoggedAndTheCompletionRuns) {
  engine::LogCapture logs;
  view = loom::tiko::render();
  view->startDialogue("nowhere", 1, [this] { ++completions; });
  auto other = loom::tiko::render();
  other->startDialogue("fixture", 9, [this] { ++completions; });
  wait(1200);
  EXPECT_TRUE(logs.contains("File not exists: story.dialogue.nowhere"));
  EXPECT_TRUE(logs.contains("Episode not exists: fixture 9"));
  EXPECT_EQ(completions, 2);
  EXPECT_TRUE(view->parts().root->dead);
}

}  // namespace
