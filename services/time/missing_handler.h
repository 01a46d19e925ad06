#pragma once

namespace Template::Scripts::TimeServices {

// Told how long the app was away, in seconds.
class IMissingHandler {
 public:
  virtual ~IMissingHandler() = default;
  virtual void OnMissing(double secondMissing) = 0;
};

}  // namespace Template::Scripts::TimeServices
