#include "app/bot/report.h"

#include <cstdint>
#include <iomanip>
#include <sstream>

namespace app::bot {

namespace {

// Amounts are signed 32-bit preferences; their size and their differences are taken in 64 bits,
// where the smallest int still has a positive counterpart.
std::string Amount(std::int64_t amount, const char* negative, const char* positive) {
  return (amount < 0 ? negative : positive) + std::to_string(amount < 0 ? -amount : amount);
}

}  // namespace

std::string Money(int amount) {
  return Amount(amount, "-$", "$");
}

void ReportLevel(std::ostream& out, int levelNumber, bool won, int moneyBefore, int moneyAfter,
                 int next) {
  out << "Level " << levelNumber;
  if (won) {
    const std::int64_t paid = std::int64_t{moneyAfter} - moneyBefore;
    out << " won  " << Amount(paid, "-$", "+$") << " (money " << Money(moneyAfter)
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
