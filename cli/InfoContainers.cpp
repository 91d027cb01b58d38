// The container part of `info`: each container the disk was found in, outermost
// first, with its facts and problems.
#include "cli/FileSystemInfo.h"
#include "cli/Output.h"

namespace vel::cli {

namespace {
std::string Escaped(const std::string& text) {
  std::string out;
  AppendEscaped(text, out);
  return out;
}
}  // namespace

void AddContainerInfo(velDiskImage& image, JsonWriter* json, InfoLines* lines) {
  if (image.ContainerLayers.empty()) return;
  if (json) json->BeginArray("containers");
  int n = 0;
  for (const auto& layer : image.ContainerLayers) {
    ++n;
    const std::string prefix = image.ContainerLayers.size() > 1 ? "Container " + std::to_string(n) + " " : "";
    TFacts facts = layer->Facts();
    if (json) {
      json->BeginObject().String("format", layer->Format());
      std::erase_if(facts, [](const TFact& f) { return f.Key == "container_format"; });
      AddFacts(facts, json, nullptr);
      json->BeginArray("problems");
      for (const std::string& p : layer->Problems()) json->String({}, p);
      json->EndArray().EndObject();
    }
    if (lines) {
      // Names and values come from the file (a backing file's name): escaped for the terminal.
      lines->push_back({prefix.empty() ? "Container" : prefix.substr(0, prefix.size() - 1), Escaped(layer->Format())});
      for (const TFact& f : facts)
        if (f.Key != "container_format" && !f.Label.empty()) lines->push_back({prefix + f.Label, Escaped(f.Value)});
      for (const std::string& p : layer->Problems()) lines->push_back({prefix + "Problem", Escaped(p)});
    }
  }
  if (json) json->EndArray();
}

bool HasContainerProblems(const velDiskImage& image) {
  for (const auto& layer : image.ContainerLayers)
    if (!layer->Problems().empty()) return true;
  return false;
}

}  // namespace vel::cli
