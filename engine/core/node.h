#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {

class SceneObject;
class Node;

// Something that keeps a copy of a node's world pose (a static collider in the physics world,
// say) and would rather hear when it may have moved than ask every frame. It is told at the first
// change after the world pose was last worked out, so it hears once however often the node moves
// before it looks again; looking (any world pose read) arms it for the next change.
class NodeWatcher {
 public:
  virtual void WorldMayHaveMoved() = 0;

 protected:
  NodeWatcher() = default;
  ~NodeWatcher() = default;
  NodeWatcher(const NodeWatcher&) = delete;
  NodeWatcher& operator=(const NodeWatcher&) = delete;

 private:
  friend class Node;
  NodeWatcher* nextWatcher_ = nullptr;
};

// A scene object's transform: local pose, parent and ordered children, world pose on demand.
class Node final : public Object {
 public:
  explicit Node(SceneObject& owner) : owner_(&owner) {}

  SceneObject& sceneObject() const { return *owner_; }

  const Vec3& localPosition() const { return localPosition_; }
  const Quat& localRotation() const { return localRotation_; }
  const Vec3& localScale() const { return localScale_; }
  void SetLocalPosition(const Vec3& p);
  void SetLocalRotation(const Quat& q);
  void SetLocalScale(const Vec3& s);
  Vec3 localEulerAngles() const { return EulerAngles(localRotation_); }
  void SetLocalEulerAngles(const Vec3& degrees) { SetLocalRotation(Euler(degrees)); }

  Vec3 position() const;
  Quat rotation() const;
  void SetPosition(const Vec3& world);
  void SetRotation(const Quat& world);
  Vec3 eulerAngles() const { return EulerAngles(rotation()); }
  void SetEulerAngles(const Vec3& degrees) { SetRotation(Euler(degrees)); }
  // World scale without shear: the product of the local scales up the chain.
  Vec3 lossyScale() const;

  Vec3 forward() const { return rotation() * Vec3(0, 0, 1); }
  Vec3 right() const { return rotation() * Vec3(1, 0, 0); }
  Vec3 up() const { return rotation() * Vec3(0, 1, 0); }

  Mat4 localToWorldMatrix() const;
  Mat4 worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }
  Vec3 TransformPoint(const Vec3& local) const;
  Vec3 InverseTransformPoint(const Vec3& world) const;
  Vec3 TransformDirection(const Vec3& local) const { return rotation() * local; }
  Vec3 InverseTransformDirection(const Vec3& world) const {
    return glm::inverse(rotation()) * world;
  }

  void Translate(const Vec3& worldDelta) { SetPosition(position() + worldDelta); }
  // Adds euler angles about the world axes.
  void RotateWorld(const Vec3& degrees) { SetRotation(Euler(degrees) * rotation()); }
  void LookAt(const Vec3& worldTarget, const Vec3& worldUp = Vec3(0, 1, 0));
  void LookAt(const Node& target, const Vec3& worldUp = Vec3(0, 1, 0)) {
    LookAt(target.position(), worldUp);
  }

  Node* parent() const { return parent_; }
  // Keeping the world pose recomputes the local pose under the new parent.
  void SetParent(Node* newParent, bool worldPositionStays = true);
  const std::vector<Node*>& children() const { return children_; }
  std::size_t childCount() const { return children_.size(); }
  Node* GetChild(std::size_t index) const {
    return index < children_.size() ? children_[index] : nullptr;
  }
  // Room for `count` more children, made before play, so that parenting them then (a caught ball
  // hung on a hand) does not grow the list.
  void ReserveChildren(std::size_t count) { children_.reserve(children_.size() + count); }
  std::size_t GetSiblingIndex() const;
  void SetSiblingIndex(std::size_t index);
  // Finds a descendant by a slash-separated path of names ("Arm/Hand").
  Node* Find(std::string_view path) const;
  bool IsChildOf(const Node& ancestor) const;

  // Bumped on every change of this node's local pose; with the parents' versions it tells a
  // follower (a collider, say) whether the world pose may have moved.
  std::uint64_t version() const { return version_; }
  // Bumped whenever the world pose is worked out again after this node or an ancestor changed:
  // a follower that saw the same number knows the world pose has not moved since.
  std::uint64_t worldVersion() const {
    UpdateWorld();
    return worldVersion_;
  }

  // Adds a watcher (the world pose is worked out now, so the next change tells it) or takes one
  // away; a watcher must be taken away before it or the node goes.
  void Watch(NodeWatcher& watcher);
  void Unwatch(NodeWatcher& watcher);

 private:
  friend class SceneObject;
  friend class Scene;
  void Touch();
  // The world pose is kept until this node or an ancestor changes. A dirty node's descendants
  // are all dirty too, so marking stops at the first one already marked.
  void MarkWorldDirty();
  void UpdateWorld() const;

  SceneObject* owner_;
  Node* parent_ = nullptr;
  std::vector<Node*> children_;
  Vec3 localPosition_{0.0f};
  Quat localRotation_ = IdentityQuat();
  Vec3 localScale_{1.0f};
  std::uint64_t version_ = 0;
  mutable Mat4 world_{1.0f};
  mutable Quat worldRotation_ = IdentityQuat();
  mutable Vec3 worldScale_{1.0f};
  mutable bool worldDirty_ = true;
  mutable std::uint64_t worldVersion_ = 0;
  NodeWatcher* watchers_ = nullptr;
};

// How many ancestors `n` has: 0 for a root.
std::size_t Depth(const Node& n);

// Whether `a` comes before `b` in a depth-first walk of their scene from its roots (an object
// before its children, children in order): the order in which searches find components. Both
// must belong to one scene; a node does not come before itself.
bool ComesBefore(const Node& a, const Node& b);

}  // namespace engine
