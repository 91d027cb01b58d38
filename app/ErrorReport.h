#pragma once
// The error report an internal failure offers to mail to the support team: the
// system's version text, one line per drive of the machine, the body and the
// subject, and the mailto: URL that hands them to the user's mail program.
#include <functional>
#include <string>
#include <vector>

#include "drives/linux/LinuxDrives.h"

namespace vel {

// "Linux " + kernel release + " build " + kernel version (uname).
std::string WindowsVersionText();

// One drive line, CR LF ended: "Drive /dev/sda, Fixed"; a CD-ROM whose drive
// answered an INQUIRY adds ", Description: " and its vendor, product and revision.
std::string DriveReportLine(const tqDriveInfo& drive, const std::string& cdDescription);
// The lines of every drive; inquire asks a CD-ROM drive for its description
// ("" when it does not answer).
std::string DriveReportLines(const std::vector<tqDriveInfo>& drives,
                             const std::function<std::string(const std::string& device)>& inquire);
// INQUIRY through SG_IO: vendor, product, revision and vendor-specific text,
// trimmed; "" when the drive cannot be opened or does not answer.
std::string InquireCdRomDescription(const std::string& device);

struct TErrorReport {
  std::string Build;          // the program's version
  std::string ErrorNumber;    // "0110"
  std::string Description;    // the message shown
  std::string SystemVersion;  // WindowsVersionText()
  std::string DriveLines;     // DriveReportLines()
};
std::string ErrorReportBody(const TErrorReport& report);
// "High Priority! Vellicor 0.1.0 bug report".
std::string ErrorReportSubject(const std::string& productVersion);
// mailto:address?subject=...&body=... with every reserved byte percent-encoded.
std::string MailtoUrl(const std::string& address, const std::string& subject, const std::string& body);

}  // namespace vel
