// Building blocks shared by the popups.
#pragma once

#include <string>

#include "app/text_rooms.h"
#include "engine/node.h"

namespace loom::popup::parts {

// A full-screen background image that takes every tap and touch on it and stops them.
engine::NodePtr blockingBackground(engine::Node* parent, const std::string& image);
// A single- or multi-line text centred on (x, y).
engine::NodePtr centredText(engine::Node* parent, const std::string& text, double x, double y,
                            const std::string& font, double size);
// The same in the font and size of `room`, broken to its width when the room wraps.
engine::NodePtr centredText(engine::Node* parent, const std::string& text, double x, double y,
                            const textRoom::Room& room);
engine::NodePtr imageAt(engine::Node* parent, const std::string& path, double x, double y);
// A system text ("popup_defaultYes", ...) in the current language; empty when missing.
std::string systemText(const std::string& key);

}  // namespace loom::popup::parts
