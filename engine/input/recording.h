#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/input_state.h"

namespace engine {

// One frame's input as a recording keeps it: the pointer, the keys and the window size after
// the frame's poll.
struct RecordedInput {
  enum Button : std::uint8_t { Held = 1, Down = 2, Up = 4 };
  std::uint64_t frame = 0;
  Vec2 pointer{0.0f};
  std::uint8_t buttons = 0;
  std::uint32_t keysHeld = 0;
  std::uint32_t keysDown = 0;
  std::uint32_t keysUp = 0;
  int width = 0;
  int height = 0;

  static RecordedInput From(const InputState& state, int width, int height, std::uint64_t frame);
  void ApplyTo(InputState& state) const;
  // The same input one frame later when nothing happens: presses and releases are gone.
  RecordedInput Quiet() const;
  bool SameInputAs(const RecordedInput& other) const;
};

// Watches every frame from inside the loop, whoever feeds the input: after the updates (before
// tweens and animators) it calls `sceneStarted` in the first frame of every scene and then
// `frameDone` with the frame's input. Recording here, not in an input source, keeps a recording
// whole however a run's input is wired.
class FrameTap final : public EngineModule {
 public:
  explicit FrameTap(Engine& engine) : engine_(engine) {}
  int order() const override { return -1000; }
  void SceneUnloading(Scene&) override { ++replaced_; }
  void Animate(float, float) override;

  // Scenes replaced so far: a new value means a new scene.
  std::uint64_t replaced() const { return replaced_; }
  std::function<void(std::uint64_t frame)> sceneStarted;
  std::function<void(const InputState& input, std::uint64_t frame)> frameDone;

 private:
  Engine& engine_;
  std::uint64_t replaced_ = 0;
  std::uint64_t seen_ = ~0ull;
};

// Writes each frame as a JSON line when it differs from the last one written with its presses and
// releases dropped: a finger resting costs nothing.
class InputRecorder {
 public:
  InputRecorder(Engine& engine, std::FILE* out);
  InputRecorder(const InputRecorder&) = delete;
  InputRecorder& operator=(const InputRecorder&) = delete;

  void Record(const InputState& state, std::uint64_t frame);

  std::uint64_t lastFrame() const { return lastFrame_; }
  std::uint64_t linesWritten() const { return lines_; }
  std::uint64_t bytesWritten() const { return bytes_; }

 private:
  Engine& engine_;
  std::FILE* out_;
  RecordedInput written_;
  bool anyWritten_ = false;
  std::uint64_t lastFrame_ = 0;
  std::uint64_t lines_ = 0;
  std::uint64_t bytes_ = 0;
  char line_[256];
};

// Formats one frame line (without the newline) into `out`; returns its length. The window size is
// written when it differs from `previous` (or with no previous line).
std::size_t FormatRecordedInput(const RecordedInput& input, const RecordedInput* previous,
                                char* out, std::size_t capacity);

// Plays recorded frames back in place of a person: a frame missing from the list repeats the one
// before it, quietly. An inner source (the window) still gets polled so the window stays alive,
// but what it read is dropped.
class InputReplayer final : public IInputSource {
 public:
  InputReplayer(Engine& engine, std::vector<RecordedInput> frames, IInputSource* inner = nullptr);

  void Poll(InputState& state, std::uint64_t frame) override;
  std::uint64_t lastFrame() const { return lastFrame_; }

 private:
  Engine& engine_;
  std::vector<RecordedInput> frames_;
  std::uint64_t lastFrame_ = 0;
  IInputSource* inner_;
  std::size_t next_ = 0;
  RecordedInput current_;
  InputState scratch_;
};

}  // namespace engine
