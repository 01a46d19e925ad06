#include "app/replay/recorder.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "app/replay/recording_format.h"
#include "app/replay/run_outcome.h"
#include "engine/platform/preferences.h"

namespace app {

namespace {
using nlohmann::json;
using replay::BuildFiles;
using replay::BuildName;
using replay::FilePrefs;
using replay::RunEvents;
}  // namespace

RecordHook::RecordHook(std::filesystem::path file, std::ostream& out)
    : file_(std::move(file)), out_(out) {
  part_ = file_;
  part_ += ".part";
  stream_ = std::fopen(part_.c_str(), "wb");
  if (!stream_) {
    throw std::runtime_error("cannot write the recording " + file_.string() + ": " +
                             std::strerror(errno));
  }
}

RecordHook::~RecordHook() {
  if (stream_) {
    // The run did not end: what was recorded is left for a person to look at, under its own name.
    std::fclose(stream_);
  }
}

void RecordHook::WriteLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stream_);
  std::fputc('\n', stream_);
}

void RecordHook::DataFolder(const std::filesystem::path& folder) {
  dataFolder_ = folder;
  events_.emplace("events.jsonl");
}

void RecordHook::Configure(engine::EngineOptions& options, const engine::IPreferenceStore& prefs) {
  // A replay has no wall clock to follow, so neither has the run it repeats.
  options.fixedStep = true;
  if (!options.seeded) {
    options.seeded = true;
    options.seed = std::random_device{}();
  }
  const std::filesystem::path assets = AssetsFolder();
  json build = json::array();
  for (const auto& scene : options.buildList) {
    build.push_back(BuildName(scene, assets));
    if (std::filesystem::path(build.back().get<std::string>()).is_absolute()) {
      out_ << "warning: " << scene << " lies outside the assets folder; a replay plays only "
           << "scenes of the assets folder\n";
    }
  }
  json files = json::object();
  for (const auto& f : BuildFiles(options.buildList, loader_)) files[f.name] = f.hash;
  json prefsJson = json::parse(engine::FormatPreferences(prefs.All()));
  WriteLine(json{{"recording", "freezecatch"},
                 {"version", Recording::kVersion},
                 {"build", std::move(build)},
                 {"files", std::move(files)},
                 {"seed", options.seed},
                 {"step", options.fixedFrameSeconds},
                 {"prefs", std::move(prefsJson)}}
                .dump());
}

void RecordHook::Started(engine::Engine& engine, engine::SceneLoader&) {
  recorder_ = std::make_unique<engine::InputRecorder>(engine, stream_);
  auto& tap = engine.Module<engine::FrameTap>();
  tap.sceneStarted = [this, &engine](std::uint64_t) {
    WriteLine(DigestLine(TakeStateDigest(engine, GameDigesters())));
    ++digests_;
  };
  tap.frameDone = [this](const engine::InputState& input, std::uint64_t frame) {
    recorder_->Record(input, frame);
  };
}

int RecordHook::Finished(int code) {
  const std::uint64_t frames = recorder_ ? recorder_->lastFrame() : 0;
  json end{{"f", frames}, {"events", RunEvents(*events_)}};
  try {
    end["prefs"] = json::parse(engine::FormatPreferences(FilePrefs(dataFolder_)));
  } catch (const std::exception& e) {
    std::cerr << "freezecatch: the recording cannot keep the preferences: " << e.what() << "\n";
    end["prefs"] = json::object();
    code = code == 0 ? 1 : code;
  }
  WriteLine(json{{"end", std::move(end)}}.dump());
  // A write that failed during the run (a full disk, a file size limit) left a gap that later
  // writes do not fill: the stream's error flag remembers it after the disk has room again.
  const bool gap = std::ferror(stream_) != 0;
  const bool written = !gap && std::fflush(stream_) == 0 && ::fsync(::fileno(stream_)) == 0;
  const int error = errno;
  std::fclose(stream_);
  stream_ = nullptr;
  if (gap) {
    std::cerr << "freezecatch: the recording was not written to " << file_.string()
              << ": a write to " << part_.string()
              << " failed during the run, so it misses lines; it is left as it is\n";
    return code == 0 ? 1 : code;
  }
  std::error_code ec;
  if (!written || (std::filesystem::rename(part_, file_, ec), ec)) {
    std::cerr << "freezecatch: the recording was not written to " << file_.string() << ": "
              << (ec ? ec.message() : std::strerror(error)) << "\n";
    return code == 0 ? 1 : code;
  }
  const double perFrame =
      frames ? static_cast<double>(recorder_->bytesWritten()) / static_cast<double>(frames) : 0.0;
  out_ << "recorded " << frames << " frames (" << (recorder_ ? recorder_->linesWritten() : 0)
       << " input lines, " << perFrame << " bytes a frame) and " << digests_ << " level starts to "
       << file_.string() << "\n";
  return code;
}

}  // namespace app
