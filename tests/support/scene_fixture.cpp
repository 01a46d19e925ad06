/*
 * Gives tests a temporary folder and an engine that runs scenes from it. Scene text is first
 * written to the folder and then loaded from that path. Restart replaces the engine, while the
 * folder, the loader and the scripted input stay the same for the fixture's whole life.
 */
#include "tests/support/scene_fixture.h"

#include <fstream>
#include <random>
#include <sstream>

namespace test {

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TempDir::TempDir() {
  std::random_device rd;
  path_ = std::filesystem::temp_directory_path() /
          ("fc-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // With an error code a failed removal is ignored; the throwing form would end the program from a
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::Write(const std::string& name, const std::string& text) const {
  const auto file = path_ / name;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << text;
  return file;
}

SceneFixture::SceneFixture() : loader_(std::make_shared<engine::SceneLoader>(dir_.path())) {
  engine::EngineOptions options;
  options.fixedStep = true;
  options.seeded = true;
  options.seed = 1234;
  Restart(options);
}

SceneFixture::~SceneFixture() {
  engine_.reset();
}

void SceneFixture::Restart(engine::EngineOptions options) {
  // The old engine is destroyed before the new one is built, so the two never exist together.
  engine_.reset();
  engine_ = std::make_unique<engine::Engine>(std::move(options), loader_);
  engine_->SetInputSource(&input_);
}

engine::Scene& SceneFixture::LoadScene(const std::string& text, const std::string& name) {
  const auto file = dir_.Write(name, text);
  return engine_->AdoptScene(loader_->Load(file.string(), 0));
}

engine::Scene& SceneFixture::LoadBuild(const std::vector<std::string>& texts, int first) {
  // A copy, because Restart destroys the engine that holds the options. It carries the seed and
  // fixed step over to the new engine.
  engine::EngineOptions options = engine_->options();
  options.buildList.clear();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    options.buildList.push_back(
        dir_.Write("scene_" + std::to_string(i) + ".json", texts[i]).string());
  }
  Restart(options);
  engine_->LoadFirstScene(first);
  return scene();
}

engine::SceneObject& SceneFixture::Object(const std::string& path) {
  engine::SceneObject* found = scene().Find(path);
  if (!found) throw std::runtime_error("test scene has no object at " + path);
  return *found;
}

}  // namespace test
