#include "app/bot/report.h"

#include <cstdlib>
#include <iomanip>
#include <sstream>

namespace app::bot {

std::string Money(int amount) {
  return (amount < 0 ? "-$" : "$") + std::to_string(std::abs(amount));
}

void ReportLevel(std::ostream& out, int levelNumber, bool won, int moneyBefore, int moneyAfter,
                 int next) {
  out << "Level " << levelNumber;
  if (won) {
    const int paid = moneyAfter - moneyBefore;
    out << " won  " << (paid < 0 ? "-$" : "+$") << std::abs(paid) << " (money " << Money(moneyAfter)
        << ") \u2014 next: level " << next << "\n";
  } else {
    out << " lost \u2014 replay level " << next << "\n";
  }
}

void ReportRun(std::ostream& out, int won, int lost, int levels, int money, double wall,
               double game) {
  std::ostringstream summary;
  summary << std::fixed << std::setprecision(2) << "Played " << (won + lost) << " of " << levels
          << " levels: " << won << " won, " << lost << " lost; money " << Money(money)
          << "; wall time " << wall << " s; " << std::setprecision(0) << game
          << " game seconds, "
          // To two places: a browser's page plays well under one game second a wall second.
          << std::setprecision(2) << (wall > 0.0 ? game / wall : 0.0)
          << " game seconds per wall second\n";
  out << summary.str();
}

}  // namespace app::bot
