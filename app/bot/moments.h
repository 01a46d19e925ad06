#pragma once

// The moments of a level the bot's watcher is told of that no tap of the bot marks: the ball
// out of the thrower's hand, the first ball meeting the character, the character well into its
// fall.

#include <functional>
#include <string_view>

namespace app::bot {

class LevelMoments {
 public:
  // A new level: nothing seen yet.
  void Begin();
  // CONTINUE is pressed with this many balls in flight: the next one to go is the catch.
  void Continued(int ballsInFlight);
  // Looks at this frame and tells `remember` of each moment it marks.
  void Notice(const std::function<void(std::string_view)>& remember);

 private:
  int sinceThrow_ = -1;
  int sinceRagdoll_ = -1;
  int ballsInFlight_ = 0;
  bool afterContinue_ = false;
  bool caughtSeen_ = false;
};

// Balls still to be seen (a ball the character met loses its controller).
int CountBalls();

}  // namespace app::bot
