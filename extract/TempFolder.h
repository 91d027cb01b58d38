#pragma once
// The private temporary folder of one program run: "$Vellicor$/" in the system's
// temporary folder, then 8 hexadecimal digits chosen at random for the run. Files
// opened in place or dragged out are extracted there; the run removes only its own
// folder at exit.
#include <string>

namespace vel {

// $TMPDIR, else /tmp, with a trailing "/".
std::string SystemTempFolder();

// The run's folder with a trailing "/", created on demand (also again after it
// vanished). Only this user can enter it.
std::string TempFolder();

// Removes the run's folder with everything in it, when the run used one, and lets
// the next TempFolder() choose a new one. Other runs' folders stay.
void RemoveTempFolder();

// Removes a folder with its contents. A symbolic link inside is removed as a link,
// never followed; read-only folders of this user are opened up first. Every failure
// is passed over, leaving what could not be removed.
void DeleteFolderTree(const std::string& path);

}  // namespace vel
