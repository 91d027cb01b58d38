// The error report: its body line by line, the drive lines and the mailto: URL.
#include <gtest/gtest.h>

#include "app/ErrorReport.h"
#include "common/ErrorDesc.h"

namespace vel {
namespace {

// The expected number 0110 is the 1 and the 16 given to SetError, each as two hex digits: 01, then
// 10.
TEST(ErrorReportTest, BodyOfAnInternalDriveError) {
  TErrorDesc d;
  d.SetError("The drive answered nothing.", 1, 16, true);
  tqDriveInfo disk, cd;
  disk.Device = "/dev/sda";
  disk.Type = TDriveType::Fixed;
  cd.Device = "/dev/sr0";
  cd.Type = TDriveType::CdRom;
  // The lookup answers "wrong" for every device but the CD drive, so a description printed for the
  // fixed disk would break the comparison below.
  const std::string drives = DriveReportLines({disk, cd}, [](const std::string& device) {
    return device == "/dev/sr0" ? std::string("HL-DT-ST DVDRAM GH24NSD1 LG00") : std::string("wrong");
  });
  EXPECT_EQ(drives, "Drive /dev/sda, Fixed\r\nDrive /dev/sr0, CD-ROM, Description: HL-DT-ST DVDRAM GH24NSD1 LG00\r\n");
  // The drive text already ends in CRLF, so the closing marker line follows it directly in the
  // expected body.
  const std::string body = ErrorReportBody({"0.1.0", FormatErrorNumber(d), d.Text, "Linux 6.1.0 build #1 SMP", drives});
  EXPECT_EQ(body,
            "This message will be sent to the Vellicor support team.\r\n"
            "It does not contain any private information other than what is displayed here:\r\n"
            "\r\n"
            "-------------------[ do not delete ]-------------------\r\n"
            "Vellicor Build: 0.1.0\r\n"
            "Error Number: 0110\r\n"
            "Error Description: The drive answered nothing.\r\n"
            "Windows Version: Linux 6.1.0 build #1 SMP\r\n"
            "Drive /dev/sda, Fixed\r\n"
            "Drive /dev/sr0, CD-ROM, Description: HL-DT-ST DVDRAM GH24NSD1 LG00\r\n"
            "-------------------[ do not delete ]-------------------\r\n"
            "\r\n"
            "The support team will contact you shortly. If you want to\r\n"
            "add comments to this message, please append them here:\r\n");
  EXPECT_EQ(ErrorReportSubject("0.1.0"), "High Priority! Vellicor 0.1.0 bug report");
}

// With an empty description the line ends after the drive type, without a dangling "Description:"
// label.
TEST(ErrorReportTest, DriveLinesByType) {
  struct Case {
    TDriveType type;
    std::string description;
    std::string line;
  } cases[] = {
      {TDriveType::Removable, "", "Drive /dev/x, Removable\r\n"},
      {TDriveType::Unknown, "", "Drive /dev/x, Unknown drive type\r\n"},
      {TDriveType::CdRom, "", "Drive /dev/x, CD-ROM\r\n"},  // a drive that did not answer
  };
  for (const Case& c : cases) {
    tqDriveInfo drive;
    drive.Device = "/dev/x";
    drive.Type = c.type;
    EXPECT_EQ(DriveReportLine(drive, c.description), c.line);
  }
}

// A raw "&" in the subject would start a new URL field, so it must arrive as %26. The percent sign
// itself becomes %25, a space %20 rather than "+", and the line break %0D%0A, while the address
// keeps its "@".
TEST(ErrorReportTest, MailtoEncodesEverythingReserved) {
  EXPECT_EQ(MailtoUrl("help@example.org", "A&B", "x=1\r\n100% #"),
            "mailto:help@example.org?subject=A%26B&body=x%3D1%0D%0A100%25%20%23");
  // Searching backwards from position 0 can match only at the start, so 0 means the text begins
  // with "Linux ".
  EXPECT_EQ(WindowsVersionText().rfind("Linux ", 0), 0u);
}

}  // namespace
}  // namespace vel
