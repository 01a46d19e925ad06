#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/font.h"
#include "engine/render/render_module.h"
#include "engine/ui/event_system.h"

namespace engine {

// Draws frames with OpenGL 3.3 core (or GLES 3.0, the same shaders with another version line):
// a sky gradient, shadow-mapped meshes under one sun, then every canvas on top. Needs a current
// context; reads its shaders from `<assets>/shaders` and DejaVu Sans from the system fonts.
// Throws std::runtime_error when a shader or font cannot be loaded.
class GlRenderer final : public IRenderBackend {
 public:
  GlRenderer(const std::filesystem::path& assetsDir, bool gles);
  ~GlRenderer() override;
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  // The framebuffer size in pixels; call when the window changes.
  void SetViewport(int width, int height);
  void RenderFrame(const FrameData& frame) override;

  static constexpr int kShadowMapSize = 1024;

  // What the last frame asked of GL: draw calls, state changes (programs, vertex arrays,
  // textures, framebuffers and fixed-function switches bound or set) and bytes uploaded
  // (buffers and uniforms).
  struct FrameCounters {
    std::uint64_t drawCalls = 0;
    std::uint64_t stateChanges = 0;
    std::uint64_t uploadedBytes = 0;
    std::uint64_t culled = 0;         // meshes off screen, not drawn
    std::uint64_t shadowReuses = 0;   // 1 when the shadow map of the frame before still held
    std::uint64_t shadowCasters = 0;  // meshes drawn into a shadow map
  };
  const FrameCounters& lastFrame() const { return last_; }

 private:
  struct GpuMesh {
    unsigned vao = 0, vbo = 0, ebo = 0;
    int count = 0;
  };
  struct MeshProgram {
    unsigned id = 0;
    int model = -1, normalMat = -1, viewProj = -1, lightViewProj = -1, color = -1, lightDir = -1,
        lightColor = -1, lightIntensity = -1, sky = -1, horizon = -1, ground = -1, cameraPos = -1,
        shadowStrength = -1, receiveShadow = -1, shadowMap = -1, fog = -1, center = -1,
        direction = -1, power = -1, offset = -1, veil = -1;
  };
  struct UiVertex {
    float x, y, u, v;
    float r, g, b, a;
    float p0, p1, p2, p3;
    float r2, g2, b2, a2;
  };
  struct Line {
    std::size_t begin, end;
    float width;
  };
  // The flat variants light a plane, whose normal is one over the whole mesh, at its corners.
  enum Variant { kLit, kRound, kUnlit, kLitFlat, kRoundFlat, kVariantCount };
  static bool Rounds(std::size_t variant) { return variant == kRound || variant == kRoundFlat; }
  // Attribute slots of the per-instance mesh data.
  static constexpr int kInstanceModel = 5;   // four slots
  static constexpr int kInstanceNormal = 9;  // three slots
  static constexpr int kInstanceColor = 12;
  static constexpr int kInstanceReceive = 13;
  // One mesh of a pass as its draw order sees it: meshes of one shader, primitive and (for the
  // rounding shader, which reads its material) material are drawn together, instanced.
  struct Keyed {
    std::size_t variant = 0;
    std::size_t mesh = 0;  // slot in meshes_: shape and level of detail
    const Material* material = nullptr;
    float depth = 0.0f;     // distance along the view: nearer meshes of a group go first
    std::size_t index = 0;  // into the frame's items
    bool operator==(const Keyed& o) const = default;
    bool operator<(const Keyed& o) const {
      if (variant != o.variant) return variant < o.variant;
      if (mesh != o.mesh) return mesh < o.mesh;
      if (material != o.material) return std::less<const Material*>()(material, o.material);
      if (depth != o.depth) return depth < o.depth;
      return index < o.index;
    }
  };
  // A run of order_ drawn in one instanced call, and where it falls in the drawing order.
  struct Group {
    std::size_t begin = 0, end = 0;
    bool floor = false;  // a flat plane: whatever stands on it hides it, so it goes last
    float depth = 0.0f;  // of its nearest mesh
  };
  struct Instance {
    float model[16];
    float normal[9];
    float color[4];
    float receive;
  };

  unsigned Compile(const std::string& vertexFile, const std::string& fragmentFile,
                   const std::string& defines, bool withBend);
  void LoadMeshProgram(MeshProgram& p, const std::string& vs, const std::string& fs,
                       const std::string& defines, bool withBend);
  void UploadMeshes();
  // A shadow caster as the map drew it: drawn again when any of this changes.
  struct Caster {
    std::size_t item = 0;  // into the frame's items
    const Mesh* mesh = nullptr;
    const Material* material = nullptr;
    bool drawn = false;  // opaque enough to cast
    bool round = false;  // bent by the rounding shader, by `bend`
    float model[16] = {};
    float bend[10] = {};
    bool SameKind(const Caster& o) const;
    bool SameAs(const Caster& o) const;
  };
  static bool CastsVisibleShadow(const DrawItem& item, const FrameData& frame);
  // The sun's view and box around casters_; with `split`, a box that moving_'s movers widen
  // only in steps.
  Mat4 FitShadow(const FrameData& frame, bool split) const;
  void GatherCasters(const FrameData& frame);
  // The same casters, each of the same kind, in the same order (wherever they stand).
  static bool SameCasters(const std::vector<Caster>& a, const std::vector<Caster>& b);
  // Brings the shadow map up to date and returns the sun's view, or zero when nothing casts.
  Mat4 DrawShadows(const FrameData& frame);
  // Texels of a shadow map, [x0, x1) x [y0, y1).
  struct TexelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
    TexelRect Union(const TexelRect& o) const;
  };
  // Where the moving casters fall in the map of the sun's view.
  TexelRect MoverTexels(const Mat4& lightViewProj) const;
  // The still casters into `map` (cleared first), or the moving ones over what it holds.
  void DrawCasters(const FrameData& frame, const Mat4& lightViewProj, unsigned map, bool moving);
  void DrawSky(const FrameData& frame);
  void DrawMeshes(const FrameData& frame, const Mat4& lightViewProj, bool transparent);
  // `pixelsPerUnit` is how many pixels one world unit spans at distance 1 along the view (or
  // anywhere, for the sun's parallel view when `parallel`); it picks the level of detail.
  static Keyed KeyOf(const DrawItem& item, std::size_t variant, std::size_t index,
                     const Mat4& viewProj, float pixelsPerUnit, bool parallel);
  // Where the group starting at `begin` of order_ ends.
  std::size_t GroupEnd(std::size_t begin) const;
  // The instance data of order_'s meshes, uploaded; `shading` adds what the lit pass reads.
  void FillInstances(const FrameData& frame, bool shading, bool upload = true);
  void UploadInstances();
  void DrawGroup(std::size_t mesh, std::size_t begin, std::size_t end);
  // Wholly outside the view; `bent` by the rounding shader, with its material's bend.
  static bool OffScreen(const DrawItem& item, const Mat4& viewProj, bool bent);
  // Lays out every canvas's quads into uiVertices_ and uiRuns_, and finds the veil.
  void CollectUi(const FrameData& frame);
  // Draws what uiVertices_ and uiRuns_ hold.
  void SubmitUi();
  // A plain fill over the whole screen: whatever stands under it is shaded already mixed with
  // it (uVeil) instead of blended with it at every pixel afterwards.
  bool IsVeil(const UiDrawItem& item) const;
  // Draws every program once in each state the passes draw it in, and leaves no trace.
  void WarmUp();
  void PushQuad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                const Color& c, const Vec4& params, const Color& c2);
  // The program a rectangle needs: a plain fill when it has square corners on whole pixels, whose
  // edges then need no softening.
  static std::size_t RectProgram(const UiDrawItem& item);
  void PushRect(const UiDrawItem& item);
  void PushText(const UiDrawItem& item);
  void SetMaterialParams(const MeshProgram& p, const Material* m);
  void SetColor3(int location, const Color& c);
  // GL calls of a frame, counted on their way.
  template <class F, class... A>
  void State(F f, A... args) {
    ++counting_.stateChanges;
    f(args...);
  }
  template <class F, class... A>
  void Draw(F f, A... args) {
    ++counting_.drawCalls;
    f(args...);
  }
  template <class F, class... A>
  void Upload(std::uint64_t bytes, F f, A... args) {
    counting_.uploadedBytes += bytes;
    f(args...);
  }

  std::filesystem::path shaderDir_;
  std::string header_;
  int width_ = 1, height_ = 1;
  static constexpr std::size_t kShapes = 6;
  std::array<GpuMesh, kShapes * kMeshDetails> meshes_{};
  std::array<MeshProgram, kVariantCount> programs_{};
  std::array<MeshProgram, 2> shadowPrograms_{};  // plain, rounded
  unsigned skyProgram_ = 0, skyVao_ = 0;
  int skyInvViewProj_ = -1, skyCameraPos_ = -1, skyTop_ = -1, skyHorizon_ = -1, skyGround_ = -1,
      skyVeil_ = -1;
  struct UiProgram {
    unsigned id = 0;
    int screen = -1, font = -1, veil = -1;
  };
  enum UiProgramKind { kUiShape, kUiGlyph, kUiFill };
  std::array<UiProgram, 3> uiPrograms_{};  // by UiProgramKind
  // Vertices of uiVertices_ drawn by one of them, in the order the canvases draw.
  struct UiRun {
    std::size_t program = 0, first = 0, count = 0;
  };
  std::vector<UiRun> uiRuns_;
  // The veil of this frame, if any: its colour and how much of it shows (rgb, a; a 0 for none),
  // and how many of uiVertices_ were laid out under it.
  Vec4 veil_{0.0f};
  std::size_t veiledVertices_ = 0;
  unsigned uiVao_ = 0, uiVbo_ = 0;
  std::size_t uiCapacity_ = 0;
  // The still casters' map and two more for the movers over a copy of it, so no map is written
  // while the frame before may still read it.
  static constexpr unsigned kShadowMaps = 3;
  std::array<unsigned, kShadowMaps> shadowFbo_{}, shadowTex_{};
  unsigned staticMap_ = 0;  // the still casters alone
  // Each map's copy of the still casters (which drawing of them, counted), and where movers
  // were drawn over it since.
  std::uint64_t stillVersion_ = 0;
  std::array<std::uint64_t, kShadowMaps> heldStill_{};
  std::array<TexelRect, kShadowMaps> moverTexels_{};
  unsigned sampledMap_ = 0;  // what the meshes read this frame
  unsigned fontTex_ = 0;
  std::unique_ptr<SdfFont> regular_, bold_;

  unsigned instanceVbo_ = 0;
  std::size_t instanceCapacity_ = 0;
  bool receiveShadows_ = false;
  std::vector<Keyed> order_;
  std::vector<Group> groups_;
  std::vector<Instance> instances_;
  // What the still casters' map holds: drawn again only when any of it changes.
  bool shadowValid_ = false;
  Mat4 shadowLight_{0.0f};
  std::vector<Caster> casters_;       // this frame's
  std::vector<Caster> previous_;      // the frame before's
  std::vector<Caster> baked_;         // when the still casters' map was drawn
  std::vector<std::uint8_t> moving_;  // per caster of baked_: drawn each frame, not kept
  FrameCounters counting_;
  FrameCounters last_;

  // Reused every frame so drawing allocates nothing once warm.
  UiDrawList uiList_;
  std::vector<UiVertex> uiVertices_;
  std::vector<Line> lines_;
};

}  // namespace engine
