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
  const char* MimeType;
  const char* Comment;  // for a type the system's database may not know
};
// ".img" and ".iso" have types in the shared MIME database; floppy images
// (".ima") get one of Vellicor's own.
constexpr ExtensionType kTypes[] = {
    {".ima", "application/x-vellicor-floppy-image", "Floppy disk image"},
    {".img", "application/x-raw-disk-image", "Raw disk image"},
    {".iso", "application/x-cd-image", "CD image"},
};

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
  const std::string e = NormalizeExtension(extension);
  for (const ExtensionType& t : kTypes)
    if (e == t.Extension) return t.MimeType;
  return "application/x-vellicor-" + e.substr(1);
}

tqFileAssociations::tqFileAssociations(tqXdgPlaces places, std::string programPath)
    : Notify(UpdateDesktopDatabases), m_places(std::move(places)), m_program(std::move(programPath)) {}

std::string tqFileAssociations::MimeAppsList() const { return m_places.ConfigHome + "/mimeapps.list"; }
std::string tqFileAssociations::BackupList() const { return m_places.ConfigHome + "/Vellicor/mimeapps-backup.list"; }
std::string tqFileAssociations::DesktopEntryPath() const {
  return m_places.DataHome + "/applications/" + std::string(kDesktopId);
}
std::string tqFileAssociations::MimePackagePath() const { return m_places.DataHome + "/mime/packages/vellicor.xml"; }

std::optional<std::string> tqFileAssociations::DefaultApplication(std::string_view extension) const {
  auto value = ReadKeyFileValue(MimeAppsList(), kDefaults, MimeTypeOfExtension(extension));
  if (value && value->empty()) return std::nullopt;
  return value;
}

std::optional<std::string> tqFileAssociations::Backup(std::string_view extension) const {
  return ReadKeyFileValue(BackupList(), kDefaults, MimeTypeOfExtension(extension));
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

void tqFileAssociations::Register(const std::vector<std::string>& extensions) {
  for (const std::string& x : extensions) {
    const std::string mime = MimeTypeOfExtension(x);
    const auto current = DefaultApplication(x);
    // The earlier default is kept once. Vellicor's own entry is never taken for
    // an earlier default: registering twice would otherwise give Vellicor back
    // on unregister.
    if (current && !HoldsOurEntry(*current) && !Backup(x)) WriteKeyFileValue(BackupList(), kDefaults, mime, current);
    WriteKeyFileValue(MimeAppsList(), kDefaults, mime, std::string(kDesktopId) + ";");
  }
  WriteOwnFiles();
  if (Notify) Notify(m_places);
}

void tqFileAssociations::Unregister(const std::vector<std::string>& extensions) {
  for (const std::string& x : extensions) {
    const auto current = DefaultApplication(x);
    if (!current || !HoldsOurEntry(*current)) continue;  // another program's, or nobody's
    const std::string mime = MimeTypeOfExtension(x);
    const auto backup = Backup(x);
    WriteKeyFileValue(MimeAppsList(), kDefaults, mime, backup);
    if (backup) WriteKeyFileValue(BackupList(), kDefaults, mime, std::nullopt);
  }
  WriteOwnFiles();
  if (Notify) Notify(m_places);
}

std::vector<std::string> tqFileAssociations::OwnedMimeTypes() const {
  std::vector<std::string> owned;
  for (const ExtensionType& t : kTypes) {
    const auto current = DefaultApplication(t.Extension);
    if (current && HoldsOurEntry(*current)) owned.push_back(t.MimeType);
  }
  return owned;
}

void tqFileAssociations::WriteOwnFiles() const {
  const std::vector<std::string> owned = OwnedMimeTypes();
  if (owned.empty()) {
    std::remove(DesktopEntryPath().c_str());
    std::remove(MimePackagePath().c_str());
    return;
  }
  std::string types, package =
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
  for (const ExtensionType& t : kTypes) {
    if (std::find(owned.begin(), owned.end(), t.MimeType) == owned.end()) continue;
    types += std::string(t.MimeType) + ";";
    package += std::string("  <mime-type type=\"") + t.MimeType + "\">\n    <comment>" + XmlEscaped(t.Comment) +
               "</comment>\n    <glob pattern=\"*" + t.Extension + "\"/>\n  </mime-type>\n";
  }
  package += "</mime-info>\n";
  ReplaceFile(DesktopEntryPath(),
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
                  "MimeType=" +
                  types + "\n");
  ReplaceFile(MimePackagePath(), package);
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
