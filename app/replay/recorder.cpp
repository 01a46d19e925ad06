#include "app/replay/recorder.h"

#include <fcntl.h>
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
  fd_ = ::open(part_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    throw std::runtime_error("cannot write the recording " + file_.string() + ": " +
                             std::strerror(errno));
  }
  stream_ = ::fopencookie(this, "w", {nullptr, &RecordHook::Written, nullptr, nullptr});
  if (!stream_) {
    const int error = errno;
    ::close(fd_);
    throw std::runtime_error("cannot write the recording " + file_.string() + ": " +
                             std::strerror(error));
  }
  // Room made now, not by the first frames: the stream's buffer, and what a few levels record
  // while the header is made.
  streamBuffer_.resize(16 * 1024);
  std::setvbuf(stream_, streamBuffer_.data(), _IOFBF, streamBuffer_.size());
  pending_.reserve(512 * 1024);
}

RecordHook::~RecordHook() {
  if (stream_) {
    // The run did not end: what was recorded is left for a person to look at, under its own name.
    try {
      PutHeader(/*wait=*/true);
    } catch (...) {
      // The build's files could not be listed: the run failed saying why, and there is no
      // header to put.
    }
    std::fclose(stream_);
  }
  JoinFiles();
  if (fd_ >= 0) ::close(fd_);
}

ssize_t RecordHook::Written(void* self, const char* data, std::size_t size) {
  auto& hook = *static_cast<RecordHook*>(self);
  if (!hook.headerPut_) {
    // Called from inside the C library: nothing may be thrown through it.
    try {
      hook.pending_.append(data, size);
    } catch (...) {
      return 0;
    }
    return static_cast<ssize_t>(size);
  }
  // Fewer bytes than given marks the stream as failed, which Finished reads.
  return hook.WriteOut(data, size) ? static_cast<ssize_t>(size) : 0;
}

bool RecordHook::WriteOut(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void RecordHook::WriteLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stream_);
  std::fputc('\n', stream_);
}

void RecordHook::JoinFiles() {
  if (lister_.joinable()) lister_.join();
}

void RecordHook::LoaderClosing() {
  JoinFiles();
}

void RecordHook::PutHeader(bool wait) {
  if (headerPut_ || !header_.is_object()) return;
  if (!wait && !listed_.load(std::memory_order_acquire)) return;
  JoinFiles();
  headerPut_ = true;
  if (listError_) {
    gap_ = true;
    std::rethrow_exception(listError_);
  }
  json files = json::object();
  for (const auto& f : files_) files[f.name] = f.hash;
  header_["files"] = std::move(files);
  std::string line = header_.dump();
  line += '\n';
  gap_ = !WriteOut(line.data(), line.size()) || !WriteOut(pending_.data(), pending_.size());
  pending_.clear();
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
  header_ = json{{"recording", "freezecatch"},
                 {"version", Recording::kVersion},
                 {"build", std::move(build)},
                 {"seed", options.seed},
                 {"step", options.fixedFrameSeconds},
                 {"prefs", json::parse(engine::FormatPreferences(prefs.All()))}};
  if (!loader_) {
    // Nothing loads beside it: the header is made and written now.
    files_ = BuildFiles(options.buildList, nullptr);
    listed_.store(true, std::memory_order_release);
    PutHeader(/*wait=*/true);
    return;
  }
  lister_ = std::thread([this, build = options.buildList] {
    try {
      files_ = BuildFiles(build, loader_);
    } catch (...) {
      listError_ = std::current_exception();
    }
    listed_.store(true, std::memory_order_release);
  });
}

void RecordHook::Started(engine::Engine& engine, engine::SceneLoader&) {
  recorder_ = std::make_unique<engine::InputRecorder>(engine, stream_);
  auto& tap = engine.Module<engine::FrameTap>();
  tap.sceneStarted = [this, &engine](std::uint64_t) {
    PutHeader(/*wait=*/false);
    WriteLine(DigestLine(TakeStateDigest(engine, GameDigesters())));
    ++digests_;
  };
  tap.frameDone = [this](const engine::InputState& input, std::uint64_t frame) {
    recorder_->Record(input, frame);
  };
}

int RecordHook::Finished(int code) {
  PutHeader(/*wait=*/true);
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
  const bool gap = gap_ || std::ferror(stream_) != 0;
  const bool written =
      !gap && std::fflush(stream_) == 0 && !std::ferror(stream_) && ::fsync(fd_) == 0;
  int error = errno;
  std::fclose(stream_);
  stream_ = nullptr;
  const bool closed = ::close(fd_) == 0;
  if (!closed && written) error = errno;
  fd_ = -1;
  if (gap) {
    std::cerr << "freezecatch: the recording was not written to " << file_.string()
              << ": a write to " << part_.string()
              << " failed during the run, so it misses lines; it is left as it is\n";
    return code == 0 ? 1 : code;
  }
  std::error_code ec;
  if (!written || !closed || (std::filesystem::rename(part_, file_, ec), ec)) {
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
