// The UI pass of the GL renderer: every canvas's rectangles and texts as quads in one buffer,
// drawn on top of the scene: runs of shapes and runs of glyphs, each with its own program.
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "engine/render/gl_renderer.h"

namespace engine {

// Appends the two triangles a-b-d and a-d-e as six plain vertices, with no index buffer. Corner
// (x0, y0) takes (u0, v0) and the opposite corner takes (u1, v1); colours and params are the same
// in all six, so they stay constant across the quad.
void GlRenderer::PushQuad(float x0, float y0, float x1, float y1, float u0, float v0, float u1,
                          float v1, const Color& c, const Vec4& p, const Color& c2) {
  const UiVertex a{x0, y0, u0, v0, c.x, c.y, c.z, c.w, p.x, p.y, p.z, p.w, c2.x, c2.y, c2.z, c2.w};
  UiVertex b = a, d = a, e = a;
  b.x = x1;
  b.u = u1;
  d.x = x1;
  d.y = y1;
  d.u = u1;
  d.v = v1;
  e.y = y1;
  e.v = v1;
  uiVertices_.push_back(a);
  uiVertices_.push_back(b);
  uiVertices_.push_back(d);
  uiVertices_.push_back(a);
  uiVertices_.push_back(d);
  uiVertices_.push_back(e);
}

std::size_t GlRenderer::RectProgram(const UiDrawItem& item) {
  const Rect& r = item.rect;
  const auto whole = [](float v) { return std::floor(v) == v; };
  const bool square =
      !item.image || (item.image->cornerRadius <= 0.0f && item.image->ringWidth <= 0.0f);
  return square && whole(r.x) && whole(r.y) && whole(r.xMax()) && whole(r.yMax()) ? kUiFill
                                                                                  : kUiShape;
}

// Here u and v carry the offset from the rect's centre in pixels, to be compared with the half
// size and radius in the params. A 100 by 40 rect runs from -50 to 50 and from -20 to 20. An empty
// or fully transparent rect adds no vertices.
void GlRenderer::PushRect(const UiDrawItem& item) {
  const Rect& r = item.rect;
  if (r.width <= 0.0f || r.height <= 0.0f || item.color.w <= 0.0f) return;
  const float hw = r.width / 2, hh = r.height / 2;
  const float radius = item.image ? item.image->cornerRadius * item.scale : 0.0f;
  // The shader's mode: 0 fills the shape, 2 + w draws a band w pixels wide inside its edge.
  const float ring = item.image ? item.image->ringWidth * item.scale : 0.0f;
  // A ring of 3 at scale 2 gives 8. The added 2 keeps bands clear of 0 and of the 1 that PushText
  // puts in the same slot.
  const float mode = ring > 0.0f ? 2.0f + ring : 0.0f;
  PushQuad(r.x, r.y, r.xMax(), r.yMax(), -hw, -hh, hw, hh, item.color, Vec4(mode, hw, hh, radius),
           item.color);
}

// Works in two passes: the text is cut into lines_ as byte ranges with their widths in pixels,
// then each line is aligned and its glyphs are pushed.
void GlRenderer::PushText(const UiDrawItem& item) {
  const Text& t = *item.text;
  if (t.text.empty() || item.color.w <= 0.0f || t.fontSize <= 0) return;
  const SdfFont& font = t.fontStyle == FontStyle::Bold ? *bold_ : *regular_;
  const float s = item.scale * static_cast<float>(t.fontSize) / SdfFont::kBakeSize;
  const std::string_view text = t.text;
  const float maxWidth = item.rect.width;

  // Kerning is charged to the second glyph of a pair, and prev 0 means a line's start. The placing
  // loop below must advance the same way, or centred and right-aligned lines would be off.
  auto advance = [&](std::uint32_t prev, std::uint32_t cp) {
    return (font.Find(cp).advance + (prev ? font.Kerning(prev, cp) : 0.0f)) * s;
  };
  auto measure = [&](std::size_t begin, std::size_t end) {
    float w = 0.0f;
    std::uint32_t prev = 0;
    for (std::size_t i = begin; i < end;) {
      const std::uint32_t cp = NextCodepoint(text, i);
      w += advance(prev, cp);
      prev = cp;
    }
    return w;
  };

  // Greedy word wrap at spaces; a single word wider than the box stays on its own line.
  lines_.clear();
  // A breakAt of npos means the current line has no space to break at yet.
  std::size_t lineStart = 0, breakAt = std::string_view::npos;
  float lineWidth = 0.0f, widthAtBreak = 0.0f;
  std::uint32_t prev = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    const std::uint32_t cp = NextCodepoint(text, i);
    if (cp == '\n') {
      // The newline belongs to neither line. Two in a row still record an empty line of width 0,
      // which keeps its height.
      lines_.push_back({lineStart, at, lineWidth});
      lineStart = i;
      lineWidth = 0.0f;
      breakAt = std::string_view::npos;
      prev = 0;
      continue;
    }
    const float adv = advance(prev, cp);
    if (cp == ' ') {
      // The width is taken before the space is added, so the space broken at does not shift the
      // alignment.
      breakAt = at;
      widthAtBreak = lineWidth;
    } else if (lineWidth + adv > maxWidth + 0.5f && breakAt != std::string_view::npos) {
      // With glyphs 12 wide and a box of 100, "aaaa bbbb" reaches 108 at the last b. The line ends
      // at byte 4 with width 48, the next starts at byte 5, "bbb" measures 36, and the pending b
      // makes it 48. The half pixel of slack keeps rounding from wrapping text that just fits.
      lines_.push_back({lineStart, breakAt, widthAtBreak});
      lineStart = breakAt + 1;
      breakAt = std::string_view::npos;
      lineWidth = measure(lineStart, at);
    }
    lineWidth += adv;
    prev = cp;
  }
  // Pushed even when empty, so lines_ has at least one entry and the size() - 1 below cannot wrap
  // round.
  lines_.push_back({lineStart, text.size(), lineWidth});

  const int anchor = static_cast<int>(t.alignment);
  // The alignment is read as a three by three grid, rows from the top: 5 gives column 2 and row 1,
  // right-aligned and vertically centred.
  const int column = anchor % 3, row = anchor / 3;
  const float lineHeight = font.lineHeight() * s * t.lineSpacing;
  // Line spacing counts between lines only: three lines of height 20 at spacing 1.5 take 30 + 30 +
  // 20 = 80.
  const float total = lineHeight * static_cast<float>(lines_.size() - 1) + font.lineHeight() * s;
  const Rect& r = item.rect;
  const float top = row == 0 ? r.yMax() : row == 1 ? r.center().y + total / 2 : r.y + total;
  // Outline width in distance units of the atlas, kept inside the field's spread.
  const float outline =
      std::min(t.outlineWidth * item.scale / s * SdfFont::kDistancePerPixel, 0.45f);
  Color outlineColor = t.outlineColor;
  // The outline fades along with the text.
  outlineColor.w *= item.color.w;
  const Vec4 params(1.0f, 0.0f, std::max(outline, 0.0f), 0.0f);

  for (std::size_t k = 0; k < lines_.size(); ++k) {
    const Line& line = lines_[k];
    const float baseline = top - font.ascent() * s - static_cast<float>(k) * lineHeight;
    float pen = column == 0   ? r.x
                : column == 1 ? r.center().x - line.width / 2
                              : r.xMax() - line.width;
    std::uint32_t last = 0;
    for (std::size_t i = line.begin; i < line.end;) {
      const std::uint32_t cp = NextCodepoint(text, i);
      if (last) pen += font.Kerning(last, cp) * s;
      const SdfFont::Glyph& g = font.Find(cp);
      if (g.width > 0.0f) {
        const float x0 = pen + g.xOffset * s;
        // Screen y grows upwards but yOffset counts downwards: -30 at s 0.5 puts the glyph's top
        // 15 pixels above the baseline. For the same reason v1 goes to the quad's bottom and v0 to
        // its top.
        const float yTop = baseline - g.yOffset * s;
        PushQuad(x0, yTop - g.height * s, x0 + g.width * s, yTop, g.u0, g.v1, g.u1, g.v0,
                 item.color, params, outlineColor);
      }
      pen += g.advance * s;
      last = cp;
    }
  }
}

bool GlRenderer::IsVeil(const UiDrawItem& item) const {
  const Rect& r = item.rect;
  return item.kind != UiDrawItem::Kind::Text && RectProgram(item) == kUiFill &&
         item.color.w > 0.0f && r.x <= 0.0f && r.y <= 0.0f &&
         r.xMax() >= static_cast<float>(width_) && r.yMax() >= static_cast<float>(height_);
}

// The first veil is not pushed as a quad: its colour goes to veil_, and SubmitUi hands it to the
// runs beneath.
void GlRenderer::CollectUi(const FrameData& frame) {
  uiVertices_.clear();
  uiRuns_.clear();
  veil_ = Vec4(0.0f);
  veiledVertices_ = 0;
  if (!frame.scene) return;
  CollectUiDrawList(*frame.scene, uiList_);
  bool veiled = false;
  for (const UiDrawItem& item : uiList_.items) {
    if (!veiled && IsVeil(item)) {
      // The first veil only; one over it is drawn as any fill.
      veiled = true;
      veil_ = Vec4(item.color.x, item.color.y, item.color.z, std::min(item.color.w, 1.0f));
      // Vertices before this index lie under the veil, those from it on lie above.
      veiledVertices_ = uiVertices_.size();
      continue;
    }
    const std::size_t first = uiVertices_.size();
    const std::size_t program =
        item.kind == UiDrawItem::Kind::Text ? std::size_t{kUiGlyph} : RectProgram(item);
    if (program == kUiGlyph) {
      PushText(item);
    } else {
      PushRect(item);
    }
    const std::size_t count = uiVertices_.size() - first;
    if (count == 0) continue;
    // Neighbours of one kind share a draw, unless the veil lies between them; the order across
    // kinds stays as drawn.
    if (!uiRuns_.empty() && uiRuns_.back().program == program &&
        (first != veiledVertices_ || !veiled)) {
      // The new vertices directly follow the run's own, so growing the count covers them: {first
      // 0, count 6} becomes {0, 12}. With a veil at 12, the next quad opens a run at 12 instead.
      uiRuns_.back().count += count;
    } else {
      uiRuns_.push_back({program, first, count});
    }
  }
}

void GlRenderer::SubmitUi() {
  if (uiVertices_.empty()) return;
  State(glDisable, GL_DEPTH_TEST);
  State(glDisable, GL_CULL_FACE);
  State(glEnable, GL_BLEND);
  // Alpha has its own source factor so that an opaque target stays opaque: 0.5 over 1 gives 0.5 +
  // 0.5 = 1, where GL_SRC_ALPHA would leave 0.75.
  State(glBlendFuncSeparate, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  for (const UiProgram& ui : uiPrograms_) {
    State(glUseProgram, ui.id);
    Upload(8, glUniform2f, ui.screen, static_cast<float>(width_), static_cast<float>(height_));
    Upload(4, glUniform1i, ui.font, 0);
  }
  State(glActiveTexture, GL_TEXTURE0);
  State(glBindTexture, GL_TEXTURE_2D, fontTex_);
  State(glBindVertexArray, uiVao_);
  State(glBindBuffer, GL_ARRAY_BUFFER, uiVbo_);
  const std::size_t bytes = uiVertices_.size() * sizeof(UiVertex);
  // A fresh store every frame: writing into the one the frame before still draws from would
  // wait for that frame to finish.
  uiCapacity_ = std::max(bytes, uiCapacity_);
  // The capacity never shrinks, so the store's size settles at the largest frame so far.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiCapacity_), nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), uiVertices_.data());
  counting_.uploadedBytes += bytes;
  // An index no program has, so the first run binds its own.
  std::size_t bound = uiPrograms_.size();
  for (const UiRun& run : uiRuns_) {
    if (run.program != bound) {
      bound = run.program;
      State(glUseProgram, uiPrograms_[run.program].id);
    }
    // No run straddles the veil, so its first vertex decides for all of it.
    const Vec4 veil = run.first < veiledVertices_ ? veil_ : Vec4(0.0f);
    Upload(16, glUniform4f, uiPrograms_[run.program].veil, veil.x, veil.y, veil.z, veil.w);
    Draw(glDrawArrays, GL_TRIANGLES, static_cast<GLint>(run.first),
         static_cast<GLsizei>(run.count));
  }
  State(glBindVertexArray, 0);
  State(glDisable, GL_BLEND);
}

}  // namespace engine
