#pragma once
// File associations the freedesktop way, in the user's own configuration only:
// a desktop entry for Vellicor, MIME types for its image extensions and the
// default application per MIME type in mimeapps.list. Registering keeps the
// earlier default as a backup (an existing backup is never overwritten) and
// unregistering gives it back; an extension whose default is another program's
// is left alone.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/XdgPlaces.h"

namespace vel {

// The desktop entry's file name (its desktop file id).
constexpr std::string_view kDesktopId = "vellicor.desktop";
// The extensions the installer associates, in this order.
std::vector<std::string> ImageExtensions();
// The MIME type files with the extension have: ".iso" application/x-cd-image.
std::string MimeTypeOfExtension(std::string_view extension);
// Every name of that type a desktop may use: the shared database's name, its
// aliases and the newer names (".iso" also application/vnd.efi.iso).
std::vector<std::string> MimeNamesOfExtension(std::string_view extension);
// ".iso" for "iso", " .ISO " and ".iso".
std::string NormalizeExtension(std::string_view extension);

class tqFileAssociations {
public:
  tqFileAssociations(tqXdgPlaces places, std::string programPath);

  // The default application (a list of desktop file ids, as stored) of the
  // extension's type, or none.
  std::optional<std::string> DefaultApplication(std::string_view extension) const;
  // The earlier default kept when Vellicor took the extension over.
  std::optional<std::string> Backup(std::string_view extension) const;
  // Vellicor is the default and its desktop entry starts this program.
  bool IsRegistered(std::string_view extension) const;
  // The name of the extension's default application ("" for none).
  std::string Description(std::string_view extension) const;

  // Both check every write and return false when one failed. A default is never
  // replaced unless its backup was saved.
  bool Register(const std::vector<std::string>& extensions);
  bool Unregister(const std::vector<std::string>& extensions);

  std::string MimeAppsList() const;
  std::string BackupList() const;
  std::string DesktopEntryPath() const;
  std::string MimePackagePath() const;

  // Told once after every Register and Unregister; by default it rebuilds the
  // user's MIME and desktop databases where their tools are installed.
  std::function<void(const tqXdgPlaces&)> Notify;

private:
  // Rewrites the desktop entry and the MIME package for the types Vellicor is
  // the default of, removing both when there are none.
  bool WriteOwnFiles() const;
  std::string MimePackage(const std::vector<std::string>& owned) const;
  std::vector<std::string> OwnedMimeTypes() const;
  std::optional<std::string> DefaultOf(const std::string& mime) const;

  tqXdgPlaces m_places;
  std::string m_program;
};

// Runs the freedesktop database tools (no shell) for the user's data folder.
void UpdateDesktopDatabases(const tqXdgPlaces& places);

}  // namespace vel
