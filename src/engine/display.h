// Factories for display nodes. A null parent means the stage of the running engine.
// Image paths are relative to the resource directory unless absolute or given a directory.
#pragma once

#include <string>

#include "engine/io/files.h"
#include "engine/node.h"

namespace engine::display {

NodePtr newGroup(Node* parent = nullptr);
// A group that clips its children to width × height around its origin.
NodePtr newContainer(Node* parent, double width, double height);
// An image at its natural size; a missing file gives an empty node (logged). Images from any
// directory but the resource directory are outside images (see Assets::loadOutsideImage).
NodePtr newImage(Node* parent, const std::string& path, Dir dir = Dir::Resource);
// An image sized to a box.
NodePtr newImageRect(Node* parent, const std::string& path, double width, double height,
                     Dir dir = Dir::Resource);
// An image over a bitmap made in code.
NodePtr newImage(Node* parent, BitmapPtr bitmap);
NodePtr newText(Node* parent, const TextStyle& style);
NodePtr newText(Node* parent, const std::string& text, double x, double y, const std::string& font,
                double fontSize);
// Re-renders a text node; its size follows the new text.
void setText(Node& node, const std::string& text);
void setTextStyle(Node& node, const TextStyle& style);
NodePtr newRect(Node* parent, double x, double y, double width, double height);
// An invisible rectangle that still receives touches and taps.
NodePtr newHitRect(Node* parent, double x, double y, double width, double height);
// A sprite animation over a sheet of equal frames. loopCount 0 loops forever.
NodePtr newSprite(Node* parent, const std::string& sheetPath, SpriteSheet sheet, double loopTime,
                  int loopCount = 0, Dir dir = Dir::Resource);
NodePtr newSprite(Node* parent, BitmapPtr sheetBitmap, SpriteSheet sheet, double loopTime,
                  int loopCount = 0);
void playSprite(Node& node);
void pauseSprite(Node& node);
void setSpriteFrame(Node& node, int frame);  // 0-based
// Advances a sprite by dt ms (the engine calls this once per frame).
void advanceSprite(Node& node, double dt);
// A rectangular mask window of width × height centred on (cx, cy) in the node's local units.
void setMask(Node& node, double width, double height, double cx = 0, double cy = 0);

std::string resolvePath(const std::string& path, Dir dir);

}  // namespace engine::display
