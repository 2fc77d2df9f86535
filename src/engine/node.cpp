/*
 * Keeps the scene tree: parents own their children through shared pointers, and children point
 * back with a plain one. Removal detaches a node, marks its whole subtree dead and parks it until
 * flushRemovedNodes() releases it. Transforms, visibility and alpha are worked out by walking up
 * the parents on each call.
 */
#include "engine/node.h"

#include <algorithm>

namespace engine {
namespace {

std::vector<NodePtr>& graveyard() {
  static std::vector<NodePtr> g;
  return g;
}

std::function<void(Node&)>& removalObserver() {
  static std::function<void(Node&)> o;
  return o;
}

void markDead(Node& n) {
  // The observer runs before the node is marked and before its children are visited.
  if (removalObserver()) removalObserver()(n);
  n.dead = true;
  for (auto& c : n.children) markDead(*c);
}

}  // namespace

uint64_t nextNodeId() {
  static uint64_t counter = 0;
  return ++counter;
}

void setNodeRemovalObserver(std::function<void(Node&)> observer) {
  removalObserver() = std::move(observer);
}

void flushRemovedNodes() {
  // Releasing may cascade into destructors that remove more nodes; swap first.
  while (!graveyard().empty()) {
    std::vector<NodePtr> dying;
    // The old list dies at the end of each pass; nodes parked by its destructors land in the fresh
    // one and are taken by the next pass.
    dying.swap(graveyard());
  }
}

void Node::insert(const NodePtr& child) {
  insert(children.size(), child);
}

void Node::insert(size_t index, const NodePtr& child) {
  if (!child || child.get() == this || child->dead) return;
  NodePtr keep = child;  // the child may currently be owned only by its old parent
  if (child->parent) {
    auto& sib = child->parent->children;
    auto it = std::find(sib.begin(), sib.end(), child);
    if (child->parent == this && it != sib.end()) {
      size_t old = static_cast<size_t>(it - sib.begin());
      // Taking the child out shifts later siblings down: moving A to index 3 in A, B, C becomes
      // index 2 and gives B, C, A.
      if (old < index) --index;
    }
    if (it != sib.end()) sib.erase(it);
  }
  index = std::min(index, children.size());
  children.insert(children.begin() + static_cast<std::ptrdiff_t>(index), keep);
  keep->parent = this;
}

void Node::removeSelf() {
  if (dead) return;
  // Taken before the erase, since the parent's list may hold the last owner.
  NodePtr self = shared_from_this();
  if (parent) {
    auto& sib = parent->children;
    sib.erase(std::remove(sib.begin(), sib.end(), self), sib.end());
    parent = nullptr;
  }
  markDead(*this);
  graveyard().push_back(std::move(self));
}

void Node::toFront() {
  if (parent) parent->insert(shared_from_this());
}

void Node::toBack() {
  if (parent) parent->insert(0, shared_from_this());
}

Affine Node::localTransform() const {
  return Affine::compose(x, y, rotation, xScale, yScale);
}

Affine Node::worldTransform() const {
  Affine m = localTransform();
  // Each ancestor goes on the left, so a point passes through the node's own transform first.
  for (const Node* p = parent; p; p = p->parent) m = p->localTransform() * m;
  return m;
}

Rect Node::contentRect() const {
  // Groups other than containers have no area of their own.
  if (isGroup() && kind != NodeKind::Container) return {0, 0, 0, 0};
  return {-anchorX * width, -anchorY * height, width, height};
}

bool Node::effectivelyVisible() const {
  for (const Node* n = this; n; n = n->parent)
    if (!n->isVisible || n->dead) return false;
  return true;
}

double Node::effectiveAlpha() const {
  double a = 1;
  for (const Node* n = this; n; n = n->parent) a *= n->alpha;
  return a;
}

Point Node::localToContent(Point world) const {
  return worldTransform().inverse().apply(world);
}
Point Node::contentToWorld(Point local) const {
  return worldTransform().apply(local);
}

}  // namespace engine
