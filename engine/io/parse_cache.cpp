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
  return ParseKeyed(key.lexically_normal().string(), std::move(text), file);
}

std::shared_ptr<const json> SceneLoader::ParseKeyed(const std::string& key, std::string text,
                                                    const std::string& file) const {
  ParsedText& entry = parsed_[key];
  entry.stamp.reset();  // the text given need not be the file's
  if (!entry.doc || *entry.text != text) {
    entry.doc = nullptr;  // a text that does not parse leaves nothing behind
    entry.doc = std::make_shared<const json>(ParseJsonText(text, file));
    entry.text = std::make_shared<const std::string>(std::move(text));
  }
  return entry.doc;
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
    if (auto known = parsed_.find(key); known != parsed_.end() && known->second.doc &&
                                        known->second.stamp &&
                                        stamp->Vouches(*known->second.stamp)) {
      return {known->second.text, known->second.doc};
    }
  }
  std::shared_ptr<const json> doc = ParseKeyed(key, ReadTextFile(resolved), file);
  ParsedText& entry = parsed_[key];
  entry.stamp = stamp;
  return {entry.text, std::move(doc)};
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
