/*
 * Composes the text of an error report and the mailto: URL that carries it. The drive lines are
 * built separately, with a callback that asks CD-ROM drives for their identity, and enter the body
 * ready-made through the report structure. Body lines end in CR LF, which the URL encoder later
 * turns into escapes. No state is kept between calls.
 */
#include "app/ErrorReport.h"

#include <sys/utsname.h>

#include <cctype>
#include <cstdio>

#include "drives/Scsi.h"
#include "drives/linux/SgTransport.h"

namespace vel {
namespace {

const char* TypeText(TDriveType type) {
  switch (type) {
    case TDriveType::Removable: return "Removable";
    case TDriveType::Fixed: return "Fixed";
    case TDriveType::CdRom: return "CD-ROM";
    default: return "Unknown drive type";
  }
}

std::string Trim(std::string text) {
  // Text of spaces only is emptied here, since erase(0, npos) removes everything; below, npos + 1
  // then wraps to 0, which is still a valid position.
  text.erase(0, text.find_first_not_of(' '));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace

std::string WindowsVersionText() {
  utsname name{};
  if (uname(&name) != 0) return "Linux";
  return std::string("Linux ") + name.release + " build " + name.version;
}

std::string DriveReportLine(const tqDriveInfo& drive, const std::string& cdDescription) {
  std::string line = "Drive " + drive.Device + ", " + TypeText(drive.Type);
  if (drive.Type == TDriveType::CdRom && !cdDescription.empty()) line += ", Description: " + cdDescription;
  return line + "\r\n";
}

std::string DriveReportLines(const std::vector<tqDriveInfo>& drives,
                             const std::function<std::string(const std::string& device)>& inquire) {
  std::string lines;
  // An empty inquire function is allowed: CD-ROM lines then simply carry no description.
  for (const tqDriveInfo& drive : drives)
    lines += DriveReportLine(drive, drive.Type == TDriveType::CdRom && inquire ? inquire(drive.Device) : "");
  return lines;
}

std::string InquireCdRomDescription(const std::string& device) {
  tqSgTransport transport(device);
  if (transport.AdapterCount() == 0) return {};
  TScsiInquiry record;
  if (!ScsiInquiry(transport, TScsiAddress{}, record)) return {};
  // The outer Trim removes the joining spaces that an empty vendor or revision leaves at the ends.
  return Trim(Trim(record.Vendor) + " " + Trim(record.Product) + " " + Trim(record.Revision));
}

std::string ErrorReportBody(const TErrorReport& r) {
  const char* kRule = "-------------------[ do not delete ]-------------------";
  std::string body;
  const auto line = [&](const std::string& text) { body += text + "\r\n"; };
  line("This message will be sent to the Vellicor support team.");
  line("It does not contain any private information other than what is displayed here:");
  line("");
  line(kRule);
  line("Vellicor Build: " + r.Build);
  line("Error Number: " + r.ErrorNumber);
  line("Error Description: " + r.Description);
  line("Windows Version: " + r.SystemVersion);
  // DriveLines brings its own CR LF endings, so going through line() would add a blank line.
  body += r.DriveLines;
  line(kRule);
  line("");
  line("The support team will contact you shortly. If you want to");
  line("add comments to this message, please append them here:");
  return body;
}

std::string ErrorReportSubject(const std::string& productVersion) {
  return "High Priority! Vellicor " + productVersion + " bug report";
}

std::string MailtoUrl(const std::string& address, const std::string& subject, const std::string& body) {
  const auto encode = [](const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
      // In the C locale these are the unreserved URL characters; c is unsigned because isalnum()
      // does not accept negative chars.
      if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
        out += char(c);
      } else {
        // Room for '%', two hex digits and the terminator: a carriage return becomes "%0D".
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%.2X", unsigned(c));
        out += hex;
      }
    }
    return out;
  };
  // A literal '%' in the address has become "%25" by now, so each "%40" found below stems from an
  // '@'.
  std::string to = encode(address);
  // The address keeps its "@" readable; everything else reserved is encoded.
  for (std::size_t at; (at = to.find("%40")) != std::string::npos;) to.replace(at, 3, "@");
  return "mailto:" + to + "?subject=" + encode(subject) + "&body=" + encode(body);
}

}  // namespace vel
