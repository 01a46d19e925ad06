/*
 * Turns a TrueType file into glyph bitmaps that hold distances to the outline, and packs them in
 * rows into an atlas the caller owns. The constructor does the baking; afterwards Find and Kerning
 * only read, and their results are at bake size for the caller to scale. NextCodepoint supplies
 * the code points they take. Fonts sharing an atlas must be passed the same cursorY, which each
 * leaves at the next free row.
 */
#include "engine/render/font.h"

#include <stb/stb_truetype.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace engine {

namespace {

// Symbols a game's texts use beyond ASCII: degrees, ellipsis, currency, dashes, quotes, times.
constexpr std::uint32_t kExtra[] = {0x00B0, 0x2026, 0x20AC, 0x00A3, 0x2013, 0x2014, 0x2018,
                                    0x2019, 0x201C, 0x201D, 0x00D7, 0x00B7, 0x2022, 0x2605};

}  // namespace

// Needs i < s.size(). It moves i forward by at least one byte, so a decoding loop ends even on
// broken text. For the euro sign, E2 82 AC, cp starts as 0x2 and becomes 0x82, then 0x20AC, as
// each continuation byte adds six bits.
std::uint32_t NextCodepoint(std::string_view s, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  int extra = 0;
  std::uint32_t cp = 0;
  if (c < 0x80) {
    ++i;
    return c;
  } else if ((c & 0xE0) == 0xC0) {
    extra = 1;
    cp = c & 0x1Fu;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2;
    cp = c & 0x0Fu;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3;
    cp = c & 0x07u;
  } else {
    ++i;
    return 0xFFFD;
  }
  if (i + static_cast<std::size_t>(extra) >= s.size()) {  // cut off at the end
    i = s.size();
    return 0xFFFD;
  }
  for (int k = 1; k <= extra; ++k) {
    const unsigned char b = byte(i + static_cast<std::size_t>(k));
    if ((b & 0xC0) != 0x80) {
      // Stops at the offending byte without consuming it, so the next call tries it as the start
      // of a character.
      i += static_cast<std::size_t>(k);
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3Fu);
  }
  i += static_cast<std::size_t>(extra) + 1;
  return cp;
}

SdfFont::SdfFont(const std::string& path, std::vector<std::uint8_t>& atlas, int atlasSize,
                 int& cursorY)
    : info_(new stbtt_fontinfo) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    delete info_;
    throw std::runtime_error(path + ": cannot read the font");
  }
  data_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // info_ keeps pointing into data_, so those bytes must stay unchanged for the font's lifetime.
  if (!stbtt_InitFont(info_, data_.data(), stbtt_GetFontOffsetForIndex(data_.data(), 0))) {
    delete info_;
    throw std::runtime_error(path + ": not a TrueType font");
  }
  scale_ = stbtt_ScaleForPixelHeight(info_, kBakeSize);
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(info_, &ascent, &descent, &gap);
  ascent_ = static_cast<float>(ascent) * scale_;
  // descent is normally negative, so subtracting it adds height: 800, -200 and 90 give 1090 font
  // units.
  lineHeight_ = static_cast<float>(ascent - descent + gap) * scale_;

  int x = 0;
  int rowHeight = 0;
  auto bake = [&](std::uint32_t cp, Glyph& g) {
    int advance = 0, lsb = 0;
    stbtt_GetCodepointHMetrics(info_, static_cast<int>(cp), &advance, &lsb);
    g.advance = static_cast<float>(advance) * scale_;
    g.present = stbtt_FindGlyphIndex(info_, static_cast<int>(cp)) != 0 || cp == ' ';
    int w = 0, h = 0, xoff = 0, yoff = 0;
    // The outline sits at 128 and each pixel outward takes off 20, so at the 6-pixel padding the
    // value is about 8, still above zero.
    unsigned char* sdf = stbtt_GetCodepointSDF(info_, scale_, static_cast<int>(cp), kPadding, 128,
                                               kDistancePerPixel * 255.0f, &w, &h, &xoff, &yoff);
    if (!sdf) return;  // blank glyph (space): advance only
    // The spare texel right of and below each glyph keeps linear filtering from mixing neighbours.
    if (x + w + 1 > atlasSize) {
      x = 0;
      cursorY += rowHeight + 1;
      rowHeight = 0;
    }
    if (cursorY + h + 1 > atlasSize) {
      stbtt_FreeSDF(sdf, nullptr);
      throw std::runtime_error(path + ": the font atlas is full");
    }
    for (int row = 0; row < h; ++row) {
      for (int col = 0; col < w; ++col) {
        atlas[static_cast<std::size_t>((cursorY + row) * atlasSize + x + col)] = sdf[row * w + col];
      }
    }
    stbtt_FreeSDF(sdf, nullptr);
    const float inv = 1.0f / static_cast<float>(atlasSize);
    g.u0 = static_cast<float>(x) * inv;
    g.v0 = static_cast<float>(cursorY) * inv;
    g.u1 = static_cast<float>(x + w) * inv;
    g.v1 = static_cast<float>(cursorY + h) * inv;
    g.xOffset = static_cast<float>(xoff);
    g.yOffset = static_cast<float>(yoff);
    g.width = static_cast<float>(w);
    g.height = static_cast<float>(h);
    x += w + 1;
    rowHeight = std::max(rowHeight, h);
  };
  for (std::uint32_t cp = 32; cp < 127; ++cp) bake(cp, ascii_[cp]);
  for (std::uint32_t cp : kExtra) {
    Glyph g;
    bake(cp, g);
    if (g.present) extra_.emplace_back(cp, g);
  }
  cursorY += rowHeight + 1;
}

SdfFont::~SdfFont() {
  delete info_;
}

// Codes below 32 and code 127 are not baked, so a tab also comes out as '?'.
const SdfFont::Glyph& SdfFont::Find(std::uint32_t cp) const {
  if (cp < 128) {
    if (ascii_[cp].present) return ascii_[cp];
  } else {
    for (const auto& [code, g] : extra_) {
      if (code == cp) return g;
    }
  }
  return ascii_[static_cast<unsigned>('?')];
}

float SdfFont::Kerning(std::uint32_t a, std::uint32_t b) const {
  return static_cast<float>(
             stbtt_GetCodepointKernAdvance(info_, static_cast<int>(a), static_cast<int>(b))) *
         scale_;
}

}  // namespace engine
