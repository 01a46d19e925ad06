// The parsed documents of scene and prefab files, kept while the file's stamp vouches that it
// is unchanged; and the builder's reading of them, where a failure becomes an error of the load.
#include <nlohmann/json.hpp>

#include "engine/io/json_text.h"
#include "engine/io/scene_builder.h"
#include "engine/io/scene_loader.h"

namespace engine {

using nlohmann::json;

std::shared_ptr<const json> SceneLoader::Parse(const std::filesystem::path& key, std::string text,
                                               const std::string& file) const {
  return ParseKeyed(key.lexically_normal().string(), std::move(text), file, std::nullopt).doc;
}

SceneLoader::ParsedFile SceneLoader::ParseKeyed(const std::string& key, std::string text,
                                                const std::string& file,
                                                const std::optional<FileStamp>& stamp) const {
  {
    const std::lock_guard lock(parsedMutex_);
    ParsedText& entry = parsed_[key];
    // A stamp stands only beside the text read just after it was taken: until this text is
    // parsed and kept, none vouches for the entry.
    entry.stamp.reset();
    if (entry.doc && *entry.text == text) {
      entry.stamp = stamp;
      return {entry.text, entry.doc};
    }
  }
  std::shared_ptr<const json> doc;
  try {
    doc = std::make_shared<const json>(ParseJsonText(text, file));
  } catch (...) {
    // A text that does not parse leaves nothing behind.
    const std::lock_guard lock(parsedMutex_);
    parsed_[key].doc = nullptr;
    throw;
  }
  auto kept = std::make_shared<const std::string>(std::move(text));
  const std::lock_guard lock(parsedMutex_);
  ParsedText& entry = parsed_[key];
  entry.doc = doc;
  entry.text = kept;
  entry.stamp = stamp;
  return {std::move(kept), std::move(doc)};
}

std::shared_ptr<const json> SceneLoader::ParseFile(const std::filesystem::path& resolved,
                                                   const std::string& key,
                                                   const std::string& file) const {
  return ReadFile(resolved, key, file).doc;
}

SceneLoader::ParsedFile SceneLoader::ReadFile(const std::filesystem::path& resolved,
                                              const std::string& key,
                                              const std::string& file) const {
  const std::optional<FileStamp> stamp = StampFile(resolved);
  if (stamp) {
    const std::lock_guard lock(parsedMutex_);
    if (auto known = parsed_.find(key); known != parsed_.end() && known->second.doc &&
                                        known->second.stamp &&
                                        stamp->Vouches(*known->second.stamp)) {
      return {known->second.text, known->second.doc};
    }
  }
  return ParseKeyed(key, ReadTextFile(resolved), file, stamp);
}

namespace loader_detail {

std::shared_ptr<const json> SceneBuilder::ReadJson(const std::string& file,
                                                   const std::string& place) {
  return ReadJson(file, place, levelFile_, levelFile_.lexically_normal().string());
}

std::shared_ptr<const json> SceneBuilder::ReadJson(const std::string& file,
                                                   const std::string& place,
                                                   const std::filesystem::path& resolved,
                                                   const std::string& key) {
  try {
    return loader_.ParseFile(resolved, key, file);
  } catch (const FileReadError& e) {
    errors.push_back(place + ": " + e.reason);
  } catch (const JsonTextError& e) {
    errors.push_back(e.what());
  }
  return nullptr;
}

json SceneBuilder::ParseJson(const std::string& file, const std::string& text) {
  try {
    return ParseJsonText(text, file);
  } catch (const JsonTextError& e) {
    errors.push_back(e.what());
    return json();
  }
}

}  // namespace loader_detail

}  // namespace engine
