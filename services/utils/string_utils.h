#pragma once

#include <string>

namespace Template::Scripts::Utils {

// Short money texts and clock-like duration texts for the screen. Money texts follow en-US
// conventions ("$", "," between thousands, "." before decimals) whatever the device's locale;
// the plain texts ("$" + digits, "{0} minutes") use the same conventions, so every text is fixed
// character for character.
class StringUtils {
 public:
  StringUtils() = delete;

  // "$999", "$1,2K", "$123,4M", "$1.0B". Negative amounts in the K and M rows read like the B
  // row, "-$1,2K"; nothing in the game passes them.
  static std::string ToKMB(int num);
  // As above for floats, with letters up to W; the float is first rounded to 7 significant
  // digits. Amounts that round below their row's first value read as the row below ("$999",
  // "$999,9K"); infinities read "$inf" / "-$inf" and not-a-number "$NaN".
  static std::string ToKMB(float num);

  // Durations in seconds. Throw std::invalid_argument for a NaN and std::out_of_range for a
  // duration whose milliseconds do not fit a 64-bit count of 100 ns ticks.
  static std::string ToDateFromSecondsOneLine(float num);             // "01:02"
  static std::string ToDateHourMinutes_Format1(float num);            // "01H:02m"
  static std::string ToDateMinutes_Format1(float num);                // "1.5 minutes"
  static std::string ToDateFromSecondsOneLineWithSeconds(float num);  // "01:02:05"
  static std::string ToDateFromSecondsTwoLines(float num);            // "01 Hours \n 02 Minutes"
};

}  // namespace Template::Scripts::Utils
