#pragma once

// What the bot tells of its run: a line a level, as the game reads, and a summary at the end.

#include <ostream>
#include <string>

namespace app::bot {

// "$60", "-$5": money as the game shows it.
std::string Money(int amount);

// "Level 3 won  +$20 (money $60) — next: level 4", or "Level 4 lost — replay level 4".
void ReportLevel(std::ostream& out, int levelNumber, bool won, int moneyBefore, int moneyAfter,
                 int next);

// Levels played, won and lost, the money, the wall time and game seconds per wall second.
void ReportRun(std::ostream& out, int won, int lost, int levels, int money, double wall,
               double game);

}  // namespace app::bot
