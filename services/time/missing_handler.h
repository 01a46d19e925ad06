#pragma once

#include <vector>

namespace Template::Scripts::TimeServices {

class MissingDetector;

// Told how long the app was away, in seconds. A handler leaves every detector it is registered
// with when it is destroyed, so a detector never calls a dead handler.
class IMissingHandler {
 public:
  virtual void OnMissing(double secondMissing) = 0;

 protected:
  IMissingHandler() = default;
  // A copy is a new handler: registered nowhere.
  IMissingHandler(const IMissingHandler&) {}
  IMissingHandler& operator=(const IMissingHandler&) { return *this; }
  virtual ~IMissingHandler();

 private:
  friend class MissingDetector;
  std::vector<MissingDetector*> detectors_;  // one entry per registration
};

}  // namespace Template::Scripts::TimeServices
