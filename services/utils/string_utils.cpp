#include "services/utils/string_utils.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string_view>

namespace Template::Scripts::Utils {

namespace {

// Joins pieces with one allocation. (It also keeps GCC 12's -O2 from flagging "x" + string with
// a false -Wrestrict.)
std::string Join(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (std::string_view p : parts) size += p.size();
  std::string out;
  out.reserve(size);
  for (std::string_view p : parts) out.append(p);
  return out;
}

// An amount as sign, digits and a power of ten: value = mantissa × 10^exponent. Integers are
// held exactly; floats as their 7 significant digits.
struct Amount {
  bool negative = false;
  std::int64_t mantissa = 0;
  int exponent = 0;
};

constexpr std::int64_t Pow10(int n) {
  std::int64_t p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

Amount FromInt(int num) {
  const std::int64_t wide = num;
  return {wide < 0, wide < 0 ? -wide : wide, 0};
}

// Rounds the float's exact value to 7 significant digits, half up. Reading the digits from the
// exact decimal expansion (printf prints a double exactly with enough digits) keeps ties exact:
// the rounding digit alone decides.
Amount FromFloat(float num) {
  Amount a;
  a.negative = std::signbit(num);
  const double magnitude = std::fabs(static_cast<double>(num));
  if (magnitude == 0.0) return a;
  char text[160];
  std::snprintf(text, sizeof text, "%.120e", magnitude);
  // "d.ddd…e±XX": the first digit, then the fraction digits.
  std::int64_t digits = text[0] - '0';
  for (int i = 2; i < 8; ++i) digits = digits * 10 + (text[i] - '0');
  if (text[8] >= '5') ++digits;
  const char* e = std::strchr(text, 'e');
  int exponent = std::atoi(e + 1) - 6;
  if (digits == Pow10(7)) {
    digits /= 10;
    ++exponent;
  }
  a.mantissa = digits;
  a.exponent = exponent;
  return a;
}

// The magnitude × 10^shift rounded half away from zero to a whole number.
std::int64_t RoundScaled(const Amount& a, int shift) {
  const int p = a.exponent + shift;
  if (p >= 0) return a.mantissa * Pow10(p);
  if (p < -18) return 0;
  const std::int64_t divisor = Pow10(-p);
  return (a.mantissa + divisor / 2) / divisor;
}

std::string Grouped(std::int64_t value) {
  const std::string digits = std::to_string(value);
  std::string out;
  const std::size_t n = digits.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i != 0 && (n - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

// One decimal after dividing by 10^(3 × commas), between "$" and the letter; "-" in front of a
// negative amount that does not round to zero.
std::string Scaled(const Amount& a, int commas, char letter) {
  const std::int64_t tenths = RoundScaled(a, 1 - 3 * commas);
  std::string out = (a.negative && tenths != 0) ? "-$" : "$";
  out += std::to_string(tenths / 10);
  out.push_back('.');
  out += std::to_string(tenths % 10);
  out.push_back(letter);
  return out;
}

// The currency text of the rounded amount, cut by character count: "$1,234" less two
// characters is "$1,2", then the letter.
std::string CutCurrency(bool negative, std::int64_t rounded, std::size_t drop, char letter) {
  // Callers pass amounts of at least 1,000 (K) or 1,000,000 (M), whose digits outnumber `drop`.
  const std::string digits = Grouped(rounded);
  const std::string_view kept = std::string_view(digits).substr(0, digits.size() - drop);
  const char suffix[2] = {letter, '\0'};
  return Join({negative && rounded != 0 ? "-$" : "$", kept, suffix});
}

std::string Thousands(const Amount& a) {
  const std::int64_t rounded = RoundScaled(a, 0);
  // A float just above 999 that rounds to 999 has no thousands to show.
  if (rounded < 1000)
    return Join({a.negative && rounded != 0 ? "$-" : "$", std::to_string(rounded)});
  return CutCurrency(a.negative, rounded, 2, 'K');
}

std::string Millions(const Amount& a) {
  const std::int64_t rounded = RoundScaled(a, 0);
  if (rounded < 1000000) return CutCurrency(a.negative, rounded, 2, 'K');
  return CutCurrency(a.negative, rounded, 6, 'M');
}

struct Row {
  float threshold;
  int commas;
  char letter;
};

// Each letter starts at a tenth of its divisor; the thresholds are the floats nearest to their
// powers of ten.
constexpr std::array<Row, 10> kFloatRows{{{1e35f, 12, 'W'},
                                          {1e32f, 11, 'E'},
                                          {1e29f, 10, 'Y'},
                                          {1e26f, 9, 'Z'},
                                          {1e23f, 8, 'L'},
                                          {1e20f, 7, 'A'},
                                          {1e17f, 6, 'P'},
                                          {1e14f, 5, 'Q'},
                                          {1e11f, 4, 'T'},
                                          {1e9f, 3, 'B'}}};

bool Beyond(float num, float threshold) {
  return num > threshold || num < -threshold;
}

constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kTicksPerMinute = 60 * kTicksPerSecond;
constexpr std::int64_t kTicksPerHour = 60 * kTicksPerMinute;
// The largest whole number of milliseconds whose ticks fit a signed 64-bit count.
constexpr double kMaxMilliseconds = 922337203685477.0;

std::int64_t ToTicks(float num) {
  const double seconds = num;
  if (std::isnan(seconds)) throw std::invalid_argument("duration is not a number");
  const double milliseconds = std::round(seconds * 1000.0);
  if (!(milliseconds >= -kMaxMilliseconds && milliseconds <= kMaxMilliseconds)) {
    throw std::out_of_range("duration of " + std::to_string(seconds) +
                            " seconds is too long for a time span");
  }
  return static_cast<std::int64_t>(milliseconds) * 10'000;
}

struct Clock {
  std::int64_t hours;
  std::int64_t minutes;
  std::int64_t seconds;
};

// Whole components, truncated toward zero and carrying the span's sign; days are dropped.
Clock Components(float num) {
  const std::int64_t ticks = ToTicks(num);
  return {ticks / kTicksPerHour % 24, ticks / kTicksPerMinute % 60, ticks / kTicksPerSecond % 60};
}

// "{0:00}": at least two digits, a minus sign before them.
std::string TwoDigits(std::int64_t value) {
  const std::int64_t magnitude = value < 0 ? -value : value;
  std::string digits = std::to_string(magnitude);
  if (digits.size() < 2) digits.insert(0, 1, '0');
  return value < 0 ? Join({"-", digits}) : digits;
}

// The general number format: at most 15 significant digits, trailing zeros dropped, no group
// separators, an exponent written "E+XX" when one is needed.
std::string General15(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.15G", value);
  return text;
}

}  // namespace

std::string StringUtils::ToKMB(int num) {
  if (num < -999'999'999 || num > 999'999'999) return Scaled(FromInt(num), 3, 'B');
  if (num < -999'999 || num > 999'999) return Millions(FromInt(num));
  if (num < -999 || num > 999) return Thousands(FromInt(num));
  return Join({"$", std::to_string(num)});
}

std::string StringUtils::ToKMB(float num) {
  if (std::isnan(num)) return "$NaN";
  if (std::isinf(num)) return num > 0 ? "$inf" : "-$inf";
  for (const Row& row : kFloatRows) {
    if (Beyond(num, row.threshold)) return Scaled(FromFloat(num), row.commas, row.letter);
  }
  if (Beyond(num, 999999.0f)) return Millions(FromFloat(num));
  if (Beyond(num, 999.0f)) return Thousands(FromFloat(num));
  return Join({"$", std::to_string(static_cast<long long>(std::floor(num)))});
}

std::string StringUtils::ToDateFromSecondsOneLine(float num) {
  const Clock c = Components(num);
  return Join({TwoDigits(c.hours), ":", TwoDigits(c.minutes)});
}

std::string StringUtils::ToDateHourMinutes_Format1(float num) {
  const Clock c = Components(num);
  return Join({TwoDigits(c.hours), "H:", TwoDigits(c.minutes), "m"});
}

std::string StringUtils::ToDateMinutes_Format1(float num) {
  const double totalMinutes = static_cast<double>(ToTicks(num)) / kTicksPerMinute;
  if (totalMinutes > 0.0 && totalMinutes < 1.0) return "1 minute";
  return Join({General15(totalMinutes), " minutes"});
}

std::string StringUtils::ToDateFromSecondsOneLineWithSeconds(float num) {
  const Clock c = Components(num);
  return Join({TwoDigits(c.hours), ":", TwoDigits(c.minutes), ":", TwoDigits(c.seconds)});
}

std::string StringUtils::ToDateFromSecondsTwoLines(float num) {
  const Clock c = Components(num);
  return Join({TwoDigits(c.hours), " Hours \n ", TwoDigits(c.minutes), " Minutes"});
}

}  // namespace Template::Scripts::Utils
