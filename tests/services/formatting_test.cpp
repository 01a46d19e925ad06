// Money, duration and angle texts, character for character.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "services/utils/math_utils.h"
#include "services/utils/string_utils.h"

namespace {

using Template::Scripts::Utils::MathUtils;
using Template::Scripts::Utils::StringUtils;

// Below a thousand the number is printed whole with the minus after the dollar sign; from a
// thousand up the minus goes in front of it. Thousands and millions use a comma and cut the rest,
// so 999999 stays "$999,9K". Billions use a point and round: 1249999999 gives 1.2 and 1250000000
// gives 1.3. The smallest int has no positive counterpart in int, so its row fails if the amount
// is simply negated.
TEST(StringUtilsTest, MoneyFromIntegers) {
  const struct {
    int in;
    const char* out;
  } cases[] = {
      {0, "$0"},
      {999, "$999"},
      {-999, "$-999"},
      {1000, "$1,0K"},
      {1234, "$1,2K"},
      {1299, "$1,2K"},  // the cut truncates the kept digit
      {12345, "$12,3K"},
      {999999, "$999,9K"},
      {1000000, "$1,0M"},
      {1234567, "$1,2M"},
      {123456789, "$123,4M"},
      {999999999, "$999,9M"},
      {1000000000, "$1.0B"},
      {1249999999, "$1.2B"},
      {1250000000, "$1.3B"},
      {2147483647, "$2.1B"},
      {-1234567890, "-$1.2B"},
      {-1500000000, "-$1.5B"},
      {std::numeric_limits<int>::min(), "-$2.1B"},
      {20, "$20"},
      // Negative thousands and millions read like the B row.
      {-1234, "-$1,2K"},
      {-1234567, "-$1,2M"},
  };
  for (const auto& c : cases) EXPECT_EQ(StringUtils::ToKMB(c.in), c.out) << c.in;
}

// The float overload picks its row by a strict comparison, so 1e9f still reads "$1,000,0M" where
// the int 1000000000 reads "$1.0B". From the T row on, a row starts at a tenth of its divisor:
// 2e11 over 1e12 gives "$0.2T". Below a thousand 7.9 prints 7 but -7.9 prints -8, so a plain cut
// toward zero would fail here.
TEST(StringUtilsTest, MoneyFromFloats) {
  const struct {
    float in;
    const char* out;
  } cases[] = {
      {7.9f, "$7"},
      {-7.9f, "$-8"},
      {0.0f, "$0"},
      {999.0f, "$999"},
      {999.5f, "$1,0K"},
      {1234.5f, "$1,2K"},
      {999999.0f, "$999,9K"},
      {1000000.0f, "$1,0M"},
      {123456789.0f, "$123,4M"},  // 123456792 pre-rounded to 123456800
      {1e9f, "$1,000,0M"},        // equal to its threshold: the M row
      {1500000000.0f, "$1.5B"},
      {1250000000.0f, "$1.3B"},
      {50000000000.0f, "$50.0B"},
      {200000000000.0f, "$0.2T"},
      {1234000000000.0f, "$1.2T"},
      {5e15f, "$5.0Q"},
      {2e18f, "$2.0P"},
      {3e21f, "$3.0A"},
      {4e24f, "$4.0L"},
      {5e27f, "$5.0Z"},
      {6e30f, "$6.0Y"},
      {7e33f, "$7.0E"},
      {3.4e38f, "$340.0W"},
      {std::numeric_limits<float>::max(), "$340.3W"},
      {-1.5e9f, "-$1.5B"},
      // The thresholds are the floats nearest their powers of ten: 1e11f (99,999,997,952) still
      // reads in the B row, the next float up starts the T row at a tenth of its divisor.
      {1e11f, "$100.0B"},
      {std::nextafter(1e11f, 1e12f), "$0.1T"},
      {std::nextafter(1e9f, 1e10f), "$1.0B"},
      {1e35f, "$100.0E"},
      {std::nextafter(1e35f, 1e36f), "$0.1W"},
      // Ties of the 7-digit pre-rounding go up, then the amount rounds half away from zero.
      {1234568.5f, "$1,2M"},
      // Floats that round below their row's first value read as the row below.
      {999.25f, "$999"},
      {-999.25f, "$-999"},
      {999999.25f, "$999,9K"},
      {std::numeric_limits<float>::infinity(), "$inf"},
      {-std::numeric_limits<float>::infinity(), "-$inf"},
      {std::numeric_limits<float>::quiet_NaN(), "$NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(StringUtils::ToKMB(c.in), c.out) << c.in;
}

// Each part of a negative duration carries its own sign: -90 seconds is 0 hours, -1 minute and -30
// seconds, hence "00:-01:-30". Rounding comes before the split, so 59.9996 becomes a full minute
// and not 59 seconds. 90000 seconds are 25 hours, of which one is left once the day is dropped.
TEST(StringUtilsTest, Durations) {
  const struct {
    float seconds;
    const char* oneLine;
    const char* hourMinutes;
    const char* withSeconds;
    const char* twoLines;
  } cases[] = {
      {3725.0f, "01:02", "01H:02m", "01:02:05", "01 Hours \n 02 Minutes"},
      {0.0f, "00:00", "00H:00m", "00:00:00", "00 Hours \n 00 Minutes"},
      {90000.0f, "01:00", "01H:00m", "01:00:00", "01 Hours \n 00 Minutes"},  // days dropped
      {59.9996f, "00:01", "00H:01m", "00:01:00", "00 Hours \n 01 Minutes"},
      {-90.0f, "00:-01", "00H:-01m", "00:-01:-30", "00 Hours \n -01 Minutes"},
      {-3725.0f, "-01:-02", "-01H:-02m", "-01:-02:-05", "-01 Hours \n -02 Minutes"},
  };
  // All four formatters run on the same input, so a change to the split they have in common shows
  // up in every column.
  for (const auto& c : cases) {
    EXPECT_EQ(StringUtils::ToDateFromSecondsOneLine(c.seconds), c.oneLine) << c.seconds;
    EXPECT_EQ(StringUtils::ToDateHourMinutes_Format1(c.seconds), c.hourMinutes) << c.seconds;
    EXPECT_EQ(StringUtils::ToDateFromSecondsOneLineWithSeconds(c.seconds), c.withSeconds)
        << c.seconds;
    EXPECT_EQ(StringUtils::ToDateFromSecondsTwoLines(c.seconds), c.twoLines) << c.seconds;
  }
}

// A positive time under one minute is lifted to the singular "1 minute", while exactly 60 seconds
// takes the general path and reads "1 minutes". Negative times are not lifted: -30 gives -0.5.
// Quotients keep 15 significant digits, as 100 / 60 shows, and very small ones switch to an
// exponent of two digits.
TEST(StringUtilsTest, MinutesInWords) {
  const struct {
    float seconds;
    const char* out;
  } cases[] = {
      {0.0f, "0 minutes"},
      {30.0f, "1 minute"},
      {0.001f, "1 minute"},
      {60.0f, "1 minutes"},
      {90.0f, "1.5 minutes"},
      {120.0f, "2 minutes"},
      {100.0f, "1.66666666666667 minutes"},
      {-30.0f, "-0.5 minutes"},
      {-0.001f, "-1.66666666666667E-05 minutes"},
  };
  for (const auto& c : cases) EXPECT_EQ(StringUtils::ToDateMinutes_Format1(c.seconds), c.out);
}

// NaN has its own exception type, apart from values that are merely too large. The limit lies
// between 9e11 and 1e12 seconds.
TEST(StringUtilsTest, DurationsOutsideTheTickRangeAreRejected) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_THROW(StringUtils::ToDateFromSecondsOneLine(nan), std::invalid_argument);
  EXPECT_THROW(StringUtils::ToDateMinutes_Format1(inf), std::out_of_range);
  EXPECT_THROW(StringUtils::ToDateFromSecondsTwoLines(-inf), std::out_of_range);
  EXPECT_THROW(StringUtils::ToDateFromSecondsOneLine(1e12f), std::out_of_range);
  // About 29,000 years still fits.
  EXPECT_NO_THROW(StringUtils::ToDateFromSecondsOneLine(9e11f));
}

// Wrapping takes the remainder of 360 and then subtracts 360 from results above 180: 540 leaves
// 180, which stays, and 190 becomes -170. Negative remainders are not lifted, so -190 is unchanged
// and -370 gives -10.
TEST(MathUtilsTest, Angles) {
  const struct {
    float in;
    float wrapped;
  } wraps[] = {{190, -170}, {370, 10},   {540, 180}, {-190, -190}, {-370, -10},
               {180, 180},  {181, -179}, {0, 0},     {360, 0}};
  // Exact comparison works because whole degrees of this size have exact float values.
  for (const auto& c : wraps) EXPECT_EQ(MathUtils::WrapAngle(c.in), c.wrapped) << c.in;

  // Angles from zero up pass through unchanged, even 400. A negative one gets 360 added to its
  // remainder: -450 leaves -90 and gives 270, and -360 leaves 0 and gives 360, not 0.
  const struct {
    float in;
    float unwrapped;
  } unwraps[] = {{400, 400}, {0, 0}, {-90, 270}, {-360, 360}, {-450, 270}};
  for (const auto& c : unwraps) EXPECT_EQ(MathUtils::UnwrapAngle(c.in), c.unwrapped) << c.in;
}

}  // namespace
