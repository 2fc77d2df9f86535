// What the story mode screen shows to its tests: levels, buttons, entries and its controls'
// activation functions (the same ones the taps and keys call).
#pragma once

#include "engine/node.h"

namespace loom::storyMode {

class Screen {
 public:
  virtual ~Screen() = default;
  virtual int level() const = 0;
  virtual int chapterButtons() const = 0;
  virtual engine::NodePtr chapterButton(int i) const = 0;  // from 1
  virtual int entryItems() const = 0;
  virtual engine::NodePtr entryItem(int k) const = 0;  // from 1
  virtual engine::NodePtr column() const = 0;
  virtual engine::NodePtr entryList() const = 0;
  virtual bool entryScrolls() const = 0;
  virtual void pressChapter(int i) = 0;
  virtual void pressEntry(int k) = 0;
  virtual void pressBack() = 0;
};

}  // namespace loom::storyMode
