#pragma once

#include <string>

#include "engine/core/object.h"
#include "engine/ui/graphic.h"

namespace Template::Scripts::Utils::Animation {

// Holder for a counting animation of a UI number. No screen uses it yet, so its step does
// nothing; it keeps what a counting step would need.
class CounterAnimationWithStep {
 public:
  CounterAnimationWithStep(int start, int end, int step, engine::Text* text)
      : _start(start), _end(end), _time(step), _text(text) {}

  void UpdateStep() {}

  int start() const { return _start; }
  int end() const { return _end; }
  int step() const { return _time; }

 private:
  int _start;
  int _end;
  int _time;
  std::string _builder;
  engine::Ref<engine::Text> _text;
};

}  // namespace Template::Scripts::Utils::Animation
