/*
 * Walks the node tree depth first, each node before its children, and appends a line for a text
 * whose centre point passes the screen and mask tests.
 */
#include "app/visible_texts.h"

#include <cmath>

namespace loom {
namespace {

// Only the masks of ancestors count; the node's own is not tested.
bool insideMasks(const engine::Node& n, engine::Point world) {
  for (const engine::Node* a = n.parent; a; a = a->parent)
    if (a->mask && !a->mask->contains(a->localToContent(world))) return false;
  return true;
}

void collect(const engine::Node& n, std::string& out) {
  // Returning here drops the whole subtree, so children of a hidden or fully transparent node are
  // not looked at.
  if (n.dead || !n.isVisible || n.alpha <= 0) return;
  if (n.kind == engine::NodeKind::Text && !n.text.text.empty() && n.effectiveAlpha() > 0.05) {
    const engine::Point c = n.contentToWorld({n.contentRect().x + n.contentRect().width / 2,
                                              n.contentRect().y + n.contentRect().height / 2});
    const bool onScreen = c.x >= 0 && c.x <= 720 && c.y >= 0 && c.y <= 1280;
    if (onScreen && insideMasks(n, c)) {
      std::string line = n.text.text;
      for (char& ch : line)
        if (ch == '\n') ch = ' ';
      out += std::to_string(std::lround(c.x)) + " " + std::to_string(std::lround(c.y)) + " " +
             line + "\n";
    }
  }
  for (const auto& child : n.children) collect(*child, out);
}

}  // namespace

std::string visibleTexts(const engine::Node& root) {
  std::string out;
  collect(root, out);
  return out;
}

}  // namespace loom
