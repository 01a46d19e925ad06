/*
 * Builds scene files as JSON text by joining strings, with the same System object placed first in
 * each scene.
 */
#pragma once

#include <string>

namespace services_test {

// The services every scene's system object carries.
inline std::string SystemObject(const std::string& extraComponents = "") {
  // Extra components land right behind the last one, so a non-empty text must begin with a comma;
  // the same holds for `more` in LevelText.
  return R"({"name": "System", "components": [{"type": "MonoDI"}, {"type": "WaitSystem"},
    {"type": "SceneProgression"}, {"type": "AnalyticsHandler"}, {"type": "MoneySystem"})" +
         extraComponents + "]}";
}

inline std::string FirstSceneText() {
  return R"({"name": "First", "objects": [)" + SystemObject() +
         R"(, {"name": "Start", "components": [{"type": "FirstScene"}]}]})";
}

inline std::string LevelText(int index, const std::string& more = "") {
  return R"({"name": "Level )" + std::to_string(index) + R"(", "objects": [)" + SystemObject() +
         more + "]}";
}

}  // namespace services_test
