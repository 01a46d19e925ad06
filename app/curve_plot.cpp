/*
 * Draws win-rate curves into an RGBA image with a small software canvas and a built-in bitmap
 * font. PlotCurves fixes the margins, maps levels and rates to pixels, then paints grid, target
 * marks, axes, curves and legend in that order, later strokes covering earlier ones. Lines and
 * text are built from Fill, and Fill from Dot, the one place where pixels are written and clipped.
 */
#include "app/curve_plot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace app {

namespace {

// Glyphs 3 wide and 5 high, a row a number (bit 2 the left column): enough for the axes and the
// legend.
struct Glyph {
  char c;
  // Top row first. In '1' the second row is 6, binary 110: left and middle pixels set, right one
  // clear.
  std::array<std::uint8_t, 5> rows;
};
// Text leaves a blank cell for a character without an entry here, so a label that uses a new one
// needs its glyph added. Letters are stored as capitals only.
constexpr Glyph kGlyphs[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 3, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 2, 2}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'%', {5, 1, 2, 4, 5}}, {' ', {0, 0, 0, 0, 0}},
    {'A', {2, 5, 7, 5, 5}}, {'E', {7, 4, 6, 4, 7}}, {'I', {7, 2, 2, 2, 7}}, {'L', {4, 4, 4, 4, 7}},
    {'N', {5, 7, 7, 7, 5}}, {'P', {6, 5, 6, 4, 4}}, {'R', {6, 5, 6, 5, 5}}, {'T', {7, 2, 2, 2, 2}},
    {'V', {5, 5, 5, 5, 2}}, {'W', {5, 5, 7, 7, 5}}, {'X', {5, 5, 2, 5, 5}}, {'O', {7, 5, 5, 5, 7}},
    {'.', {0, 0, 0, 0, 2}}, {'-', {0, 0, 7, 0, 0}},
};

class Canvas {
 public:
  Canvas(int w, int h) {
    image_.width = w;
    image_.height = h;
    // Every byte 255 makes the canvas opaque white. The size is multiplied as size_t so that it
    // cannot overflow an int.
    image_.rgba.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 255);
  }
  void Dot(int x, int y, unsigned rgb) {
    // Clipping here lets the other drawing methods run past the edges without checks of their own.
    if (x < 0 || y < 0 || x >= image_.width || y >= image_.height) return;
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image_.width) +
                            static_cast<std::size_t>(x)) *
                           4;
    image_.rgba[at] = static_cast<std::uint8_t>(rgb >> 16);
    image_.rgba[at + 1] = static_cast<std::uint8_t>(rgb >> 8);
    image_.rgba[at + 2] = static_cast<std::uint8_t>(rgb);
    image_.rgba[at + 3] = 255;
  }
  void Fill(int x0, int y0, int x1, int y1, unsigned rgb) {
    // Both corners are included and may come in either order, so Fill(2, 2, 4, 4) paints 9 pixels.
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y) {
      for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) Dot(x, y, rgb);
    }
  }
  // A line `thick` pixels wide; `dash` > 0 leaves gaps of that length.
  void Line(float x0, float y0, float x1, float y1, unsigned rgb, int thick = 1, int dash = 0) {
    // One step per pixel of the longer axis leaves no gaps in the line. The minimum of 1 keeps t
    // from dividing by zero when both ends coincide.
    const int steps =
        std::max(1, static_cast<int>(std::ceil(std::max(std::abs(x1 - x0), std::abs(y1 - y0)))));
    for (int i = 0; i <= steps; ++i) {
      // With a dash of 8, steps 0 to 7 are drawn, 8 to 15 skipped, and so on.
      if (dash > 0 && (i / dash) % 2 == 1) continue;
      const float t = static_cast<float>(i) / static_cast<float>(steps);
      const int x = static_cast<int>(std::lround(x0 + (x1 - x0) * t));
      const int y = static_cast<int>(std::lround(y0 + (y1 - y0) * t));
      // An even thickness puts its extra pixel to the right and below: for 4, lo is -1 and the
      // square covers -1 to 2.
      const int lo = -(thick - 1) / 2;
      Fill(x + lo, y + lo, x + lo + thick - 1, y + lo + thick - 1, rgb);
    }
  }
  // Text with its top-left corner at (x, y), each glyph pixel `scale` pixels square.
  void Text(int x, int y, const std::string& text, unsigned rgb, int scale = 3) {
    for (const char raw : text) {
      const char c = static_cast<char>(raw >= 'a' && raw <= 'z' ? raw - 'a' + 'A' : raw);
      const Glyph* glyph = nullptr;
      for (const Glyph& g : kGlyphs) glyph = g.c == c ? &g : glyph;
      if (glyph) {
        for (int row = 0; row < 5; ++row) {
          for (int col = 0; col < 3; ++col) {
            // 4 >> col tests bit 2, then 1, then 0, which is left to right.
            if (glyph->rows[static_cast<std::size_t>(row)] & (4 >> col)) {
              Fill(x + col * scale, y + row * scale, x + col * scale + scale - 1,
                   y + row * scale + scale - 1, rgb);
            }
          }
        }
      }
      // Three columns and one of space, taken for unknown characters as well.
      x += 4 * scale;
    }
  }
  static int TextWidth(const std::string& text, int scale = 3) {
    // The space after the last glyph is not counted: "95%" at scale 3 is 36 - 3 = 33 pixels wide.
    return static_cast<int>(text.size()) * 4 * scale - scale;
  }
  // Moves the pixels out, so it must be the last call on a canvas.
  engine::Image8 Take() { return std::move(image_); }

 private:
  engine::Image8 image_;
};

}  // namespace

engine::Image8 PlotCurves(const std::vector<CurveSeries>& series, int width, int height) {
  Canvas canvas(width, height);
  constexpr unsigned kInk = 0x303030, kGrid = 0xdddddd;
  // The margins hold the percent labels on the left, the legend on the right and the level numbers
  // below. At 960 by 540 the plot spans x 90 to 760 and y 50 to 470.
  const int left = 90, right = width - 200, top = 50, bottom = height - 70;
  std::size_t levels = 0;
  // The longest series sets the level axis; a shorter one simply ends earlier.
  for (const auto& s : series) levels = std::max(levels, s.rates.size());
  const auto X = [&](std::size_t level) {  // level from 0
    // A single level stands in the middle, since levels - 1 would be a zero divisor.
    if (levels < 2) return static_cast<float>(left + right) * 0.5f;
    return static_cast<float>(left) + static_cast<float>(right - left) * static_cast<float>(level) /
                                          static_cast<float>(levels - 1);
  };
  const auto Y = [&](float rate) {
    // Image rows grow downwards, so a higher rate gives a smaller y: at the default height 0.5
    // lands on 260.
    return static_cast<float>(bottom) - static_cast<float>(bottom - top) * rate;
  };
  for (int pct = 0; pct <= 100; pct += 25) {
    const float y = Y(static_cast<float>(pct) / 100.0f);
    canvas.Line(static_cast<float>(left), y, static_cast<float>(right), y, kGrid);
    const std::string label = std::to_string(pct) + "%";
    // Glyphs are 5 rows of 3 pixels, 15 high, so moving up by 7 centres the label on its grid
    // line.
    canvas.Text(left - 12 - Canvas::TextWidth(label), static_cast<int>(y) - 7, label, kInk);
  }
  // What a fair curve keeps to: level 1 at or above 95 %, the last levels at or above 30 %.
  canvas.Line(static_cast<float>(left), Y(0.95f), static_cast<float>(right), Y(0.95f), 0x40a040, 2,
              8);
  canvas.Line(static_cast<float>(left), Y(0.30f), static_cast<float>(right), Y(0.30f), 0xe08020, 2,
              8);
  canvas.Text(right + 10, static_cast<int>(Y(0.95f)) - 7, "95%", 0x40a040);
  canvas.Text(right + 10, static_cast<int>(Y(0.30f)) - 7, "30%", 0xe08020);
  for (std::size_t i = 0; i < levels; ++i) {
    const std::string label = std::to_string(i + 1);
    canvas.Line(X(i), static_cast<float>(bottom), X(i), static_cast<float>(bottom + 6), kInk);
    canvas.Text(static_cast<int>(X(i)) - Canvas::TextWidth(label) / 2, bottom + 14, label, kInk);
  }
  canvas.Line(static_cast<float>(left), static_cast<float>(top), static_cast<float>(left),
              static_cast<float>(bottom), kInk, 2);
  canvas.Line(static_cast<float>(left), static_cast<float>(bottom), static_cast<float>(right),
              static_cast<float>(bottom), kInk, 2);
  canvas.Text((left + right) / 2 - Canvas::TextWidth("LEVEL") / 2, bottom + 40, "LEVEL", kInk);
  canvas.Text(8, 8, "WIN RATE", kInk);

  // Rows are 30 pixels apart. At the default height six of them fit before the legend reaches the
  // 30 % label.
  int legend = top + 110;  // below the 95 % mark
  for (const auto& s : series) {
    const int thick = s.bold ? 4 : 2;
    // A series with one rate has no segment, and only the square below shows it.
    for (std::size_t i = 0; i + 1 < s.rates.size(); ++i) {
      canvas.Line(X(i), Y(s.rates[i]), X(i + 1), Y(s.rates[i + 1]), s.rgb, thick);
    }
    for (std::size_t i = 0; i < s.rates.size(); ++i) {
      const int x = static_cast<int>(X(i)), y = static_cast<int>(Y(s.rates[i]));
      // The square is 2r + 1 pixels wide: 11 for a bold series, 7 for the others.
      const int r = s.bold ? 5 : 3;
      canvas.Fill(x - r, y - r, x + r, y + r, s.rgb);
    }
    canvas.Line(static_cast<float>(right + 10), static_cast<float>(legend + 7),
                static_cast<float>(right + 40), static_cast<float>(legend + 7), s.rgb, thick);
    canvas.Text(right + 50, legend, s.label, kInk);
    legend += 30;
  }
  return canvas.Take();
}

}  // namespace app
