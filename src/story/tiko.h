// `tiko`: the guide character and the scripted conversations with her. `render` builds the view
// (background, the character from a body and three face parts, later the dialogue box) over
// whatever scene is current; `startDialogue` plays one episode of a dialogue script line by
// line, revealing each text one UTF-8 byte every 16 ms. The view removes itself at the end and
// then runs the caller's completion.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/node.h"
#include "engine/timers.h"
#include "story/face_list.h"

namespace loom::tiko {

inline constexpr const char* kPictureDir = "res/tiko/";
inline constexpr double kRevealStepMs = 16;

class DialogueView;
using ViewPtr = std::shared_ptr<DialogueView>;

// The view with a face: an expression name, a part record, or null for the default face.
ViewPtr render(const nlohmann::json* face = nullptr);
ViewPtr render(const std::string& expression);

class DialogueView : public std::enable_shared_from_this<DialogueView> {
 public:
  // Set by a caller that drives the conversation itself, before startDialogue: taps and skip
  // are ignored and the skip button is hidden.
  bool isForcedView = false;

  // Plays episode `ep` of the script "story.dialogue." + `script`. A missing script or episode
  // is logged and ends the conversation at once, so `onComplete` still runs.
  void startDialogue(const std::string& script, int ep, std::function<void()> onComplete = {});
  // Completes a running reveal, else shows the next line; nothing after the last line.
  void nextConversation();
  // Ends now: sounds fade, the touch area and skip go, then finishDialogue.
  void finishConversation();
  void finishDialogue(std::function<void()> onComplete);
  void changeFace(const nlohmann::json* face);

  // The touch area's tap and the skip button's, as the player's taps and keys reach them.
  void tapOn();
  void skip();

  // State, for the scenes and the tests.
  int lineIndex() const { return index_; }
  int lineCount() const { return static_cast<int>(lines_.size()); }
  bool isRevealing() const { return revealTimer_ != 0; }
  bool isOnFade() const { return isOnFade_; }
  bool isFinishable() const { return isFinishable_; }
  bool isFinished() const { return finishing_; }
  // The text as drawn: the revealed bytes up to the last whole character.
  const std::string& shownText() const { return shown_; }
  const faceList::Face& face() const { return face_; }

  struct Parts {
    engine::NodePtr root, container, shade, scene, background, bgPicture, cover, character, body,
        eye, mouth, mayu, mystery, box, window, header, text, touchArea, skipButton, fadeBlack;
  };
  const Parts& parts() const { return n_; }

 private:
  friend ViewPtr render(const nlohmann::json* face);
  void build(const nlohmann::json* face);
  void buildBox();
  void showLine(const nlohmann::json& line);
  void applyFace(const nlohmann::json* face);
  void startReveal(std::string text);
  void completeReveal();
  void stopReveal();
  void setShown(size_t bytes);
  void advance();  // steps 1–3 of a tap
  void startFade();
  void runAnim(const std::string& anim);
  void shake(const engine::NodePtr& target, double step, double range, double factor);

  Parts n_;
  nlohmann::json lines_ = nlohmann::json::array();
  std::string targetTSV_;
  std::string prefix_;
  int index_ = 0;
  bool dimSet_ = false;
  bool isOnFade_ = false;
  bool isFinishable_ = false;
  bool finishing_ = false;
  std::string full_;
  std::string shown_;
  size_t revealed_ = 0;
  engine::TimerId revealTimer_ = 0;
  faceList::Face face_;
  std::function<void()> onComplete_;
};

}  // namespace loom::tiko
