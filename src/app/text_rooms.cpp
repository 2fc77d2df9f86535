/*
 * Breaks a text to its room's width, measuring in that room's own font and size as drawn.
 */
#include "app/text_rooms.h"

#include "engine/text_wrap.h"

namespace loom::textRoom {

std::string fit(const std::string& text, const Room& room) {
  if (!room.wraps) return text;
  const std::string& font = fontOf(gameContext().fonts, room);
  return engine::wrapText(text, room.width, [&](const std::string& s) {
    return engine::textWidth(font, room.size, s);
  });
}

}  // namespace loom::textRoom
