#pragma once

namespace engine {
class Node;
}

namespace samples {

// Which of the four sample directions are asked for this frame.
struct MoveFlags {
  bool up = false;
  bool down = false;
  bool left = false;
  bool right = false;
};

// The W/S/A/D keys held this frame.
MoveFlags HeldMoveKeys();

// Moves the node one world unit per second of scaled time along each asked direction (up +y,
// down -y, left -x, right +x), so a held key stops with the game's clock.
void MoveUp(engine::Node& node);
void MoveDown(engine::Node& node);
void MoveLeft(engine::Node& node);
void MoveRight(engine::Node& node);
void Move(engine::Node& node, const MoveFlags& flags);

}  // namespace samples
