#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct stbtt_fontinfo;

namespace engine {

// A TrueType font baked into a signed-distance atlas, so one small texture draws crisp text at
// every size (and gives outlines for free).
class SdfFont {
 public:
  struct Glyph {
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // atlas texture coordinates
    float xOffset = 0, yOffset = 0;        // bitmap corner from the pen, y down, at bake size
    float width = 0, height = 0;           // bitmap size at bake size
    float advance = 0;
    bool present = false;
  };

  // Reads the font file and bakes printable ASCII plus a few common symbols into `atlas`
  // (one byte a texel, `atlasSize` square), starting at row `*cursorY` so several fonts share
  // one atlas. Throws std::runtime_error.
  SdfFont(const std::string& path, std::vector<std::uint8_t>& atlas, int atlasSize, int& cursorY);
  ~SdfFont();
  SdfFont(const SdfFont&) = delete;
  SdfFont& operator=(const SdfFont&) = delete;

  static constexpr float kBakeSize = 40.0f;  // pixel height the glyphs are baked at
  static constexpr int kPadding = 6;         // distance field spread, texels
  // Distance units (0..1 texel value) per baked pixel.
  static constexpr float kDistancePerPixel = 20.0f / 255.0f;

  // The glyph for a code point; unknown ones fall back to '?'.
  const Glyph& Find(std::uint32_t codepoint) const;
  float Kerning(std::uint32_t a, std::uint32_t b) const;  // at bake size
  float ascent() const { return ascent_; }                // at bake size
  float lineHeight() const { return lineHeight_; }        // at bake size

 private:
  std::vector<unsigned char> data_;
  stbtt_fontinfo* info_;
  float scale_ = 1.0f;
  float ascent_ = 0.0f;
  float lineHeight_ = 0.0f;
  Glyph ascii_[128];
  std::vector<std::pair<std::uint32_t, Glyph>> extra_;
};

// Decodes one UTF-8 code point at `i` and advances it; invalid bytes read as U+FFFD.
std::uint32_t NextCodepoint(std::string_view text, std::size_t& i);

}  // namespace engine
