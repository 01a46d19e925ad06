/*
 * Places nodes in a parent-child tree and answers where they stand in the world. The local
 * position, rotation and scale are the source; the world matrix, rotation and scale are a cache
 * built from them on demand. A change marks the node and everything below it dirty and tells the
 * watchers, and a later query rebuilds the chain from the topmost dirty ancestor down. The rest
 * moves nodes between parents, orders siblings and finds nodes by path.
 */
#include "engine/core/node.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>
#include <stdexcept>

#include "engine/core/scene.h"
#include "engine/core/scene_object.h"

namespace engine {

void Node::Touch() {
  ++version_;
  MarkWorldDirty();
}

void Node::MarkWorldDirty() {
  // A dirty node has only dirty descendants, because UpdateWorld cleans the parent before the
  // child. So the walk can stop here, and many changes between two queries cost one walk and one
  // notice to each watcher.
  if (worldDirty_) return;
  worldDirty_ = true;
  // The next link is read after the call, so WorldMayHaveMoved must not unwatch its own watcher.
  for (NodeWatcher* w = watchers_; w; w = w->nextWatcher_) w->WorldMayHaveMoved();
  for (Node* child : children_) child->MarkWorldDirty();
}

void Node::Watch(NodeWatcher& watcher) {
  // The node must be clean when a watcher joins: on a dirty one MarkWorldDirty returns early and
  // the next change would go unannounced.
  UpdateWorld();
  watcher.nextWatcher_ = watchers_;
  watchers_ = &watcher;
}

void Node::Unwatch(NodeWatcher& watcher) {
  // Walks the links rather than the watchers, so the head is unlinked like any other; a watcher
  // not in the list is left alone.
  for (NodeWatcher** w = &watchers_; *w; w = &(*w)->nextWatcher_) {
    if (*w == &watcher) {
      *w = watcher.nextWatcher_;
      watcher.nextWatcher_ = nullptr;
      return;
    }
  }
}

// The same products, in the same order, as walking up the chain on every query. The local
// matrix is translate * rotate * scale written out: the rotation's columns times the scale, the
// position last, which is exactly what the three matrix products give.
void Node::UpdateWorld() const {
  if (!worldDirty_) return;
  const glm::mat3 turn = glm::mat3_cast(localRotation_);
  const Mat4 local(Vec4(turn[0] * localScale_.x, 0.0f), Vec4(turn[1] * localScale_.y, 0.0f),
                   Vec4(turn[2] * localScale_.z, 0.0f), Vec4(localPosition_, 1.0f));
  if (parent_) {
    parent_->UpdateWorld();
    world_ = parent_->world_ * local;
    worldRotation_ = parent_->worldRotation_ * localRotation_;
    // Scales multiply axis by axis, so skew from a turned child under an uneven parent scale shows
    // in world_ but not here.
    worldScale_ = parent_->worldScale_ * localScale_;
  } else {
    world_ = local;
    worldRotation_ = localRotation_;
    worldScale_ = localScale_;
  }
  worldDirty_ = false;
  ++worldVersion_;
}

void Node::SetLocalPosition(const Vec3& p) {
  localPosition_ = p;
  Touch();
}
void Node::SetLocalRotation(const Quat& q) {
  // Kept at unit length so that the matrix built from it turns without scaling.
  localRotation_ = glm::normalize(q);
  Touch();
}
void Node::SetLocalScale(const Vec3& s) {
  localScale_ = s;
  Touch();
}

Mat4 Node::localToWorldMatrix() const {
  UpdateWorld();
  return world_;
}

Vec3 Node::position() const {
  // Needs only the parent's matrix, so this node may stay dirty. Under an unturned parent at x = 1
  // with scale 2, a local x of 3 gives 1 + 2 * 3 = 7.
  return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_;
}

Quat Node::rotation() const {
  UpdateWorld();
  return worldRotation_;
}

Vec3 Node::lossyScale() const {
  UpdateWorld();
  return worldScale_;
}

Vec3 Node::TransformPoint(const Vec3& local) const {
  UpdateWorld();
  return Vec3(world_ * Vec4(local, 1.0f));
}

Vec3 Node::InverseTransformPoint(const Vec3& world) const {
  return Vec3(worldToLocalMatrix() * Vec4(world, 1.0f));
}

void Node::SetPosition(const Vec3& world) {
  SetLocalPosition(parent_ ? parent_->InverseTransformPoint(world) : world);
}

void Node::SetRotation(const Quat& world) {
  // World rotation is parent * local, so the parent's inverse goes on the left: under a parent
  // yawed 30 degrees, a world yaw of 90 becomes a local yaw of 60.
  SetLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * world : world);
}

void Node::LookAt(const Vec3& worldTarget, const Vec3& worldUp) {
  const Vec3 dir = worldTarget - position();
  // A target at the node's own position gives no direction, so the rotation stays as it is.
  if (glm::length(dir) < 1e-7f) return;
  SetRotation(LookRotation(dir, worldUp));
}

bool Node::IsChildOf(const Node& ancestor) const {
  // Starts at the node itself, so a node counts as its own child and SetParent also refuses to put
  // a node under itself.
  for (const Node* n = this; n; n = n->parent_) {
    if (n == &ancestor) return true;
  }
  return false;
}

void Node::SetParent(Node* newParent, bool worldPositionStays) {
  if (newParent == parent_) return;
  if (newParent && newParent->IsChildOf(*this)) {
    throw std::invalid_argument("SetParent: '" + owner_->name() +
                                "' cannot become a child of its own descendant");
  }
  // Taken before the move, while the old parent still defines them.
  const Vec3 worldPos = position();
  const Quat worldRot = rotation();
  const Vec3 worldScale = lossyScale();
  owner_->DetachFromParentList();
  parent_ = newParent;
  owner_->AttachToParentList();
  if (worldPositionStays) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(worldPos) : worldPos;
    localRotation_ =
        glm::normalize(parent_ ? glm::inverse(parent_->rotation()) * worldRot : worldRot);
    const Vec3 ps = parent_ ? parent_->lossyScale() : Vec3(1.0f);
    // A world scale of 6 under a parent scale of 2 becomes 3 locally; where the parent's scale is
    // 0, the world value is kept instead of dividing.
    auto safeDiv = [](float a, float b) { return b != 0.0f ? a / b : a; };
    localScale_ =
        Vec3(safeDiv(worldScale.x, ps.x), safeDiv(worldScale.y, ps.y), safeDiv(worldScale.z, ps.z));
  }
  // Needed even when the local values are kept, since the new parent changes the world placement.
  Touch();
  owner_->OnHierarchyChanged();
}

std::size_t Node::GetSiblingIndex() const {
  const auto& list = owner_->SiblingList();
  return static_cast<std::size_t>(std::find(list.begin(), list.end(), this) - list.begin());
}

void Node::SetSiblingIndex(std::size_t index) {
  auto& list = owner_->SiblingList();
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  owner_->scene().ObjectChanged(*owner_, true);
  list.erase(it);
  // Clamped after the erase, so the index counts places in the list without this node: in A, B, C,
  // moving A to 1 gives B, A, C, and any larger index puts it last.
  index = std::min(index, list.size());
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), this);
}

std::size_t Depth(const Node& n) {
  std::size_t d = 0;
  for (const Node* p = n.parent(); p; p = p->parent()) ++d;
  return d;
}

// Order of a depth-first walk, parents before their children. Both sides climb to equal depth,
// then together until they share a parent; two roots share the null parent.
bool ComesBefore(const Node& a, const Node& b) {
  if (&a == &b) return false;
  const Node* x = &a;
  const Node* y = &b;
  std::size_t dx = Depth(a);
  std::size_t dy = Depth(b);
  for (; dx > dy; --dx) x = x->parent();
  if (x == &b) return false;  // b is above a
  for (; dy > dx; --dy) y = y->parent();
  if (y == &a) return true;  // a is above b
  while (x->parent() != y->parent()) {
    x = x->parent();
    y = y->parent();
  }
  // Siblings now: whichever stands first in their list comes first, with all below it.
  const std::vector<Node*>& list =
      x->parent() ? x->parent()->children() : x->sceneObject().scene().roots();
  for (const Node* n : list) {
    if (n == x) return true;
    if (n == y) return false;
  }
  return false;
}

Node* Node::Find(std::string_view path) const {
  const Node* current = this;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    // Skips empty parts, so "a//b" and "/a/b" mean "a/b", and an empty path gives this node.
    if (part.empty()) continue;
    const Node* next = nullptr;
    for (const Node* child : current->children_) {
      if (child->owner_->name() == part) {
        // The first child of that name is taken for good: if a later namesake holds the rest of
        // the path, the result is still null.
        next = child;
        break;
      }
    }
    if (!next) return nullptr;
    current = next;
  }
  return const_cast<Node*>(current);
}

}  // namespace engine
