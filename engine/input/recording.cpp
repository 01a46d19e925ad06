/*
 * Turns per-frame input into compact JSON lines and feeds recorded frames back into the engine.
 * Recorder and replayer rely on one shared rule, Quiet: a frame equal to the previous one without
 * its presses and releases is not written, and a frame absent from the list is rebuilt in the same
 * way. Changing what Quiet keeps therefore changes both sides and the meaning of existing
 * recordings.
 */
#include "engine/input/recording.h"

#include <charconv>
#include <cstring>

namespace engine {

namespace {

constexpr std::size_t kKeyCount = static_cast<std::size_t>(KeyCode::Count);

template <std::size_t N>
std::uint32_t Bits(const std::bitset<N>& bits) {
  return static_cast<std::uint32_t>(bits.to_ulong());
}

template <std::size_t N>
void SetBits(std::bitset<N>& bits, std::uint32_t value) {
  bits = std::bitset<N>(value);
}

// Appends to a fixed buffer; numbers in their shortest form that reads back to the same value.
class LineWriter {
 public:
  LineWriter(char* out, std::size_t capacity) : at_(out), begin_(out), end_(out + capacity) {}
  void Text(const char* text) {
    const std::size_t n = std::strlen(text);
    // Text that does not fit is left out whole, never cut in the middle.
    if (n > static_cast<std::size_t>(end_ - at_)) return Overflow();
    std::memcpy(at_, text, n);
    at_ += n;
  }
  template <class T>
  void Number(T value) {
    const auto [ptr, ec] = std::to_chars(at_, end_, value);
    if (ec != std::errc()) return Overflow();
    at_ = ptr;
  }
  std::size_t length() const { return static_cast<std::size_t>(at_ - begin_); }

 private:
  // Marking the buffer as full makes every later non-empty write fail too, so nothing shorter can
  // slip in after a gap. The length then equals the capacity.
  void Overflow() { at_ = end_; }
  char* at_;
  char* begin_;
  char* end_;
};

}  // namespace

RecordedInput RecordedInput::From(const InputState& state, int width, int height,
                                  std::uint64_t frame) {
  RecordedInput r;
  r.frame = frame;
  r.pointer = state.pointerPosition;
  // A press made in this frame and still held gives 1 + 2 = 3; the same press one frame later
  // gives 1.
  r.buttons = static_cast<std::uint8_t>(
      (state.pointerHeld ? Held : 0) | (state.pointerDown ? Down : 0) | (state.pointerUp ? Up : 0));
  r.keysHeld = Bits(state.keysHeld);
  r.keysDown = Bits(state.keysDown);
  r.keysUp = Bits(state.keysUp);
  r.width = width;
  r.height = height;
  return r;
}

void RecordedInput::ApplyTo(InputState& state) const {
  state.pointerPosition = pointer;
  state.pointerHeld = (buttons & Held) != 0;
  state.pointerDown = (buttons & Down) != 0;
  state.pointerUp = (buttons & Up) != 0;
  SetBits(state.keysHeld, keysHeld);
  SetBits(state.keysDown, keysDown);
  SetBits(state.keysUp, keysUp);
}

RecordedInput RecordedInput::Quiet() const {
  RecordedInput q = *this;
  q.buttons &= Held;
  q.keysDown = 0;
  q.keysUp = 0;
  return q;
}

// The frame number is left out on purpose, since the recorder compares input from different
// frames.
bool RecordedInput::SameInputAs(const RecordedInput& o) const {
  // Positions compare as bits: a replay must see the very same floats.
  return std::memcmp(&pointer, &o.pointer, sizeof pointer) == 0 && buttons == o.buttons &&
         keysHeld == o.keysHeld && keysDown == o.keysDown && keysUp == o.keysUp &&
         width == o.width && height == o.height;
}

std::size_t FormatRecordedInput(const RecordedInput& in, const RecordedInput* previous, char* out,
                                std::size_t capacity) {
  LineWriter w(out, capacity);
  w.Text("{\"f\":");
  w.Number(in.frame);
  w.Text(",\"x\":");
  w.Number(in.pointer.x);
  w.Text(",\"y\":");
  w.Number(in.pointer.y);
  const std::pair<const char*, std::uint32_t> optional[] = {{",\"b\":", in.buttons},
                                                            {",\"k\":", in.keysHeld},
                                                            {",\"kd\":", in.keysDown},
                                                            {",\"ku\":", in.keysUp}};
  // Zero masks are omitted to keep lines short, so a missing key has to be read as 0.
  for (const auto& [key, value] : optional) {
    if (value == 0) continue;
    w.Text(key);
    w.Number(value);
  }
  if (!previous || previous->width != in.width || previous->height != in.height) {
    w.Text(",\"w\":");
    w.Number(in.width);
    w.Text(",\"h\":");
    w.Number(in.height);
  }
  w.Text("}");
  return w.length();
}

// Bits and SetBits pass key sets through 32-bit masks; a larger key set would lose its upper keys.
static_assert(kKeyCount <= 32, "key masks are 32 bits wide");

void FrameTap::Animate(float, float) {
  const std::uint64_t frame = engine_.time().frameCount;
  // seen_ starts at the largest value while replaced_ starts at 0, so the very first frame also
  // counts as a scene start. Several replacements between two frames give a single call.
  if (replaced_ != seen_) {
    seen_ = replaced_;
    if (sceneStarted) sceneStarted(frame);
  }
  if (frameDone) frameDone(engine_.input(), frame);
}

InputRecorder::InputRecorder(Engine& engine, std::FILE* out) : engine_(engine), out_(out) {}

void InputRecorder::Record(const InputState& state, std::uint64_t frame) {
  lastFrame_ = frame;
  const RecordedInput now =
      RecordedInput::From(state, engine_.screenWidth(), engine_.screenHeight(), frame);
  // With a press at frame 5 the line holds buttons 3. Frame 6, only holding, has 1, which equals
  // the quiet form, so nothing is written until the pointer moves or lifts.
  if (anyWritten_ && now.SameInputAs(written_.Quiet())) {
    // The stored state has to lose its presses even when no line is written, just as the
    // replayer's does.
    written_ = written_.Quiet();
    return;
  }
  // One byte is held back for the newline added below.
  std::size_t n =
      FormatRecordedInput(now, anyWritten_ ? &written_ : nullptr, line_, sizeof line_ - 1);
  line_[n++] = '\n';
  std::fwrite(line_, 1, n, out_);
  bytes_ += n;
  ++lines_;
  written_ = now;
  anyWritten_ = true;
}

InputReplayer::InputReplayer(Engine& engine, std::vector<RecordedInput> frames, IInputSource* inner)
    : engine_(engine), frames_(std::move(frames)), inner_(inner) {}

void InputReplayer::Poll(InputState& state, std::uint64_t frame) {
  lastFrame_ = frame;
  // The inner source writes into a scratch state of its own, which persists between polls, so it
  // can track a held pointer without touching the replayed input.
  if (inner_) {
    scratch_.BeginFrame();
    inner_->Poll(scratch_, frame);
  }
  bool fresh = false;
  // The list must be in ascending frame order. If the engine skips frames, the latest entry due
  // wins, but its presses count only when its number matches this frame exactly.
  while (next_ < frames_.size() && frames_[next_].frame <= frame) {
    current_ = frames_[next_++];
    fresh = current_.frame == frame;
  }
  if (!fresh) current_ = current_.Quiet();
  current_.ApplyTo(state);
  // This comes after the inner poll, so a size set there gives way to the recorded one. A size of
  // zero means none is known yet.
  if (current_.width > 0 && current_.height > 0 &&
      (current_.width != engine_.screenWidth() || current_.height != engine_.screenHeight())) {
    engine_.SetScreenSize(current_.width, current_.height);
  }
}

}  // namespace engine
