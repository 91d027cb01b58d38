#include "shell/Associations.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "shell/KeyFile.h"

extern char** environ;

namespace vel {
namespace {

const std::string kDefaults = "Default Applications";
const std::string kEntryGroup = "Desktop Entry";

struct ExtensionType {
  const char* Extension;
  // Every name the type goes by: the shared database's name first, then its
  // aliases and the names newer databases give it (shared-mime-info 2.3 and
  // later call CD and disk images application/vnd.efi.iso and .img). A default
  // is set and given back under each, so it holds whichever name a desktop uses.
  std::vector<const char*> Names;
  const char* Comment;  // only for a type the shared database does not know
};
const ExtensionType kTypes[] = {
    {".ima",
     {"application/x-raw-floppy-disk-image", "application/x-fd-file", "application/x-vellicor-floppy-image"},
     "Floppy disk image"},
    {".img", {"application/x-raw-disk-image", "application/vnd.efi.img"}, "Raw disk image"},
    {".iso", {"application/x-cd-image", "application/vnd.efi.iso", "application/x-iso9660-image"}, "CD image"},
};

const ExtensionType* TypeOf(std::string_view extension) {
  const std::string e = NormalizeExtension(extension);
  for (const ExtensionType& t : kTypes)
    if (e == t.Extension) return &t;
  return nullptr;
}

// Whether any shared database (DataDirs/mime) lists the line: a glob ("*.iso")
// in its globs2 file, or a type name in its types file.
bool SharedDatabaseHas(const std::vector<std::string>& dataDirs, const std::string& file, const std::string& what) {
  for (const std::string& dir : dataDirs) {
    std::ifstream in(dir + "/mime/" + file);
    for (std::string line; std::getline(in, line);) {
      std::string field = line;
      if (file == "globs2") {  // weight:type:glob[:flags]
        std::stringstream parts(line);
        for (int i = 0; i < 3 && std::getline(parts, field, ':'); ++i) {
        }
      }
      if (field == what) return true;
    }
  }
  return false;
}

// Desktop entry Exec quoting: the path in double quotes, with the characters
// the format reserves escaped.
std::string ExecQuoted(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += "\\\\";
    out += c;
  }
  return out + "\"";
}

std::string XmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

bool HoldsOurEntry(const std::string& value) { return value.find(kDesktopId) != std::string::npos; }

}  // namespace

std::vector<std::string> ImageExtensions() { return {".ima", ".img", ".iso"}; }

std::string NormalizeExtension(std::string_view extension) {
  std::string e(extension);
  e.erase(0, e.find_first_not_of(" \t"));
  e.erase(e.find_last_not_of(" \t") + 1);
  if (e.empty() || e[0] != '.') e.insert(0, ".");
  for (char& c : e) c = char(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

std::string MimeTypeOfExtension(std::string_view extension) {
  if (const ExtensionType* t = TypeOf(extension)) return t->Names.front();
  return "application/x-vellicor-" + NormalizeExtension(extension).substr(1);
}

std::vector<std::string> MimeNamesOfExtension(std::string_view extension) {
  if (const ExtensionType* t = TypeOf(extension)) return {t->Names.begin(), t->Names.end()};
  return {MimeTypeOfExtension(extension)};
}

tqFileAssociations::tqFileAssociations(tqXdgPlaces places, std::string programPath)
    : Notify(UpdateDesktopDatabases), m_places(std::move(places)), m_program(std::move(programPath)) {}

std::string tqFileAssociations::MimeAppsList() const { return m_places.ConfigHome + "/mimeapps.list"; }
std::string tqFileAssociations::BackupList() const { return m_places.ConfigHome + "/Vellicor/mimeapps-backup.list"; }
std::string tqFileAssociations::DesktopEntryPath() const {
  return m_places.DataHome + "/applications/" + std::string(kDesktopId);
}
std::string tqFileAssociations::MimePackagePath() const { return m_places.DataHome + "/mime/packages/vellicor.xml"; }

std::optional<std::string> tqFileAssociations::DefaultOf(const std::string& mime) const {
  auto value = ReadKeyFileValue(MimeAppsList(), kDefaults, mime);
  if (value && value->empty()) return std::nullopt;
  return value;
}

std::optional<std::string> tqFileAssociations::DefaultApplication(std::string_view extension) const {
  for (const std::string& mime : MimeNamesOfExtension(extension))
    if (auto value = DefaultOf(mime)) return value;
  return std::nullopt;
}

std::optional<std::string> tqFileAssociations::Backup(std::string_view extension) const {
  for (const std::string& mime : MimeNamesOfExtension(extension))
    if (auto value = ReadKeyFileValue(BackupList(), kDefaults, mime)) return value;
  return std::nullopt;
}

bool tqFileAssociations::IsRegistered(std::string_view extension) const {
  const auto current = DefaultApplication(extension);
  if (!current || !HoldsOurEntry(*current)) return false;
  const auto exec = ReadKeyFileValue(DesktopEntryPath(), kEntryGroup, "Exec");
  return exec && exec->find(ExecQuoted(m_program)) != std::string::npos;
}

std::string tqFileAssociations::Description(std::string_view extension) const {
  const auto current = DefaultApplication(extension);
  if (!current) return {};
  const std::string id = current->substr(0, current->find(';'));
  for (const std::string& dir : m_places.DataFolders()) {
    const std::string path = dir + "/applications/" + id;
    if (std::filesystem::exists(path)) return ReadKeyFileValue(path, kEntryGroup, "Name").value_or(id);
  }
  return id;
}

bool tqFileAssociations::Register(const std::vector<std::string>& extensions) {
  bool ok = true;
  for (const std::string& x : extensions) {
    const std::vector<std::string> names = MimeNamesOfExtension(x);
    // The earlier defaults are kept first, once per name. Vellicor's own entry is
    // never taken for an earlier default: registering twice would otherwise give
    // Vellicor back on unregister. A default whose backup could not be saved is
    // not replaced, or it would be lost.
    bool saved = true;
    for (const std::string& mime : names) {
      const auto current = DefaultOf(mime);
      if (current && !HoldsOurEntry(*current) && !ReadKeyFileValue(BackupList(), kDefaults, mime))
        saved = WriteKeyFileValue(BackupList(), kDefaults, mime, current) && saved;
    }
    if (!saved) {
      ok = false;
      continue;
    }
    for (const std::string& mime : names)
      ok = WriteKeyFileValue(MimeAppsList(), kDefaults, mime, std::string(kDesktopId) + ";") && ok;
  }
  ok = WriteOwnFiles() && ok;
  if (Notify) Notify(m_places);
  return ok;
}

bool tqFileAssociations::Unregister(const std::vector<std::string>& extensions) {
  bool ok = true;
  for (const std::string& x : extensions) {
    for (const std::string& mime : MimeNamesOfExtension(x)) {
      const auto current = DefaultOf(mime);
      if (!current || !HoldsOurEntry(*current)) continue;  // another program's, or nobody's
      const auto backup = ReadKeyFileValue(BackupList(), kDefaults, mime);
      // The backup goes only once the earlier default is back in place.
      if (WriteKeyFileValue(MimeAppsList(), kDefaults, mime, backup))
        ok = (!backup || WriteKeyFileValue(BackupList(), kDefaults, mime, std::nullopt)) && ok;
      else
        ok = false;
    }
  }
  ok = WriteOwnFiles() && ok;
  if (Notify) Notify(m_places);
  return ok;
}

std::vector<std::string> tqFileAssociations::OwnedMimeTypes() const {
  std::vector<std::string> owned;
  for (const ExtensionType& t : kTypes)
    for (const char* mime : t.Names)
      if (const auto current = DefaultOf(mime); current && HoldsOurEntry(*current)) owned.push_back(mime);
  return owned;
}

// The MIME package holds only what the shared database lacks: a glob for a type
// it knows (its own comment, translated, stays), or a whole type it does not know.
std::string tqFileAssociations::MimePackage(const std::vector<std::string>& owned) const {
  std::string entries;
  for (const ExtensionType& t : kTypes) {
    const std::string primary = t.Names.front();
    if (std::find(owned.begin(), owned.end(), primary) == owned.end()) continue;
    const std::string glob = std::string("*") + t.Extension;
    if (SharedDatabaseHas(m_places.DataDirs, "globs2", glob)) continue;
    entries += "  <mime-type type=\"" + primary + "\">\n";
    if (!SharedDatabaseHas(m_places.DataDirs, "types", primary))
      entries += std::string("    <comment>") + XmlEscaped(t.Comment) + "</comment>\n";
    entries += "    <glob pattern=\"" + glob + "\"/>\n  </mime-type>\n";
  }
  if (entries.empty()) return {};
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n" +
         entries + "</mime-info>\n";
}

bool tqFileAssociations::WriteOwnFiles() const {
  const std::vector<std::string> owned = OwnedMimeTypes();
  const std::string package = owned.empty() ? std::string() : MimePackage(owned);
  if (package.empty()) std::remove(MimePackagePath().c_str());
  if (owned.empty()) {
    std::remove(DesktopEntryPath().c_str());
    return true;
  }
  std::string types;
  for (const std::string& mime : owned) types += mime + ";";
  const bool entryWritten = ReplaceFile(DesktopEntryPath(),
                                        "[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Vellicor\n"
                                        "Comment=Browse and extract disk images\n"
                                        "Icon=media-optical\n"
                                        "Exec=" +
                                            ExecQuoted(m_program) +
                                            " %f\n"
                                            "Terminal=false\n"
                                            "Categories=Utility;\n"
                                            // Only opens the associated files: the menu
                                            // entry is the installed one.
                                            "NoDisplay=true\n"
                                            "MimeType=" +
                                            types + "\n");
  return entryWritten && (package.empty() || ReplaceFile(MimePackagePath(), package));
}

void UpdateDesktopDatabases(const tqXdgPlaces& places) {
  const auto run = [](std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return;  // tool not installed
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  };
  if (std::filesystem::exists(places.DataHome + "/mime/packages"))
    run({"update-mime-database", places.DataHome + "/mime"});
  if (std::filesystem::exists(places.DataHome + "/applications"))
    run({"update-desktop-database", places.DataHome + "/applications"});
}

}  // namespace vel
