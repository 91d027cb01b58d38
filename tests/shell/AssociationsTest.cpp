// File associations in a temporary XDG home: the earlier default kept once and
// given back, another program's extension left alone, other lines untouched.
#include <gtest/gtest.h>

#include <filesystem>

#include "shell/Associations.h"
#include "shell/KeyFile.h"
#include "tests/support/Fixtures.h"

namespace vel {
namespace {

using vel::test::TempDir;

// Runs the association code against config, data and system folders inside a temporary home, then
// reads back the files it wrote. Most tests set up a default application, call Register and
// Unregister, and check the default, the backup and the bytes of mimeapps.list. The fixture counts
// notifications, so a test can also check how often a change was announced. The last two tests
// need no fixture: they cover the key file writer underneath and the tables from extensions to
// MIME names.
class AssociationsTest : public ::testing::Test {
protected:
  AssociationsTest() : assoc(Places(), "/opt/vellicor/bin/vellicor") {
    assoc.Notify = [this](auto&) { ++notified; };
    // Only the config and system folders are made in advance. The user's data folder is left
    // missing, as in a fresh home.
    std::filesystem::create_directories(home / "config");
    std::filesystem::create_directories(home / "system/applications");
  }
  // The system places are a list, here with one folder, so a test decides what counts as installed
  // by writing below home / "system".
  tqXdgPlaces Places() const { return {home / "config", home / "data", {home / "system"}}; }
  void SetDefault(const std::string& mime, const std::string& app) {
    // A failed ASSERT in a helper returns from the helper only; the calling test records the
    // failure and carries on.
    ASSERT_TRUE(WriteKeyFileValue(assoc.MimeAppsList(), "Default Applications", mime, app));
  }
  // Has to stay declared before assoc: members are constructed in declaration order, and assoc's
  // initialiser calls Places(), which reads home.
  TempDir home;
  tqFileAssociations assoc;
  int notified = 0;
};

TEST_F(AssociationsTest, RegisterKeepsTheEarlierDefaultAndUnregisterGivesItBack) {
  // The comment, the other group, the blank line and the image/png entry have nothing to do with
  // .iso; they are there to show up any rewriting of the file.
  const std::string before =
      "# mine\n[Added Associations]\ntext/plain=gedit.desktop;\n\n"
      "[Default Applications]\napplication/x-cd-image=burner.desktop;\nimage/png=viewer.desktop;\n";
  vel::test::WriteText(assoc.MimeAppsList(), before);
  assoc.Register({".iso"});
  // The value comes back as it stands in the list, with its closing semicolon.
  EXPECT_EQ(assoc.DefaultApplication(".iso"), "vellicor.desktop;");
  EXPECT_EQ(assoc.Backup(".iso"), "burner.desktop;");
  EXPECT_TRUE(assoc.IsRegistered(".iso"));
  EXPECT_FALSE(assoc.IsRegistered(".img"));
  EXPECT_TRUE(std::filesystem::exists(assoc.DesktopEntryPath()));
  EXPECT_EQ(ReadKeyFileValue(assoc.DesktopEntryPath(), "Desktop Entry", "MimeType"),
            "application/x-cd-image;application/vnd.efi.iso;application/x-iso9660-image;");
  // The program's path is quoted against spaces, but %f stays outside the quotes, because the
  // desktop entry format does not allow field codes inside a quoted argument.
  EXPECT_EQ(ReadKeyFileValue(assoc.DesktopEntryPath(), "Desktop Entry", "Exec"), "\"/opt/vellicor/bin/vellicor\" %f");
  // The installed entry is the one in the menus: this one only opens the files.
  EXPECT_EQ(ReadKeyFileValue(assoc.DesktopEntryPath(), "Desktop Entry", "NoDisplay"), "true");
  // One call gives one notification, although .iso stands for three MIME names.
  EXPECT_EQ(notified, 1);

  // Given without its dot, this still means .iso. The current default is now vellicor.desktop,
  // which must not replace burner.desktop in the backup.
  assoc.Register({"iso"});  // a second time: the first backup stays
  EXPECT_EQ(assoc.Backup(".iso"), "burner.desktop;");

  assoc.Unregister({".iso"});
  EXPECT_EQ(assoc.DefaultApplication(".iso"), "burner.desktop;");
  // Giving the default back also uses up the backup, so a later registration starts afresh.
  EXPECT_EQ(assoc.Backup(".iso"), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(assoc.DesktopEntryPath()));
  EXPECT_FALSE(std::filesystem::exists(assoc.MimePackagePath()));
  // Everything else in the file is as it was.
  const auto after = vel::test::ReadBytes(assoc.MimeAppsList());
  // A byte comparison also proves that the MIME names which had no default before are gone again,
  // and that the order of lines has not changed.
  EXPECT_EQ(std::string(after.begin(), after.end()), before);
  // Two Register calls and one Unregister: the repeated registration notifies as well.
  EXPECT_EQ(notified, 3);
}

TEST_F(AssociationsTest, AnExistingBackupIsNeverOverwritten) {
  SetDefault("application/x-raw-disk-image", "first.desktop;");
  assoc.Register({".img"});
  SetDefault("application/x-raw-disk-image", "second.desktop;");  // another program took it meanwhile
  // This call finds second.desktop as the default while first.desktop is already kept. The older
  // backup wins, so unregistering goes back to first.desktop.
  assoc.Register({".img"});
  EXPECT_EQ(assoc.Backup(".img"), "first.desktop;");
  assoc.Unregister({".img"});
  EXPECT_EQ(assoc.DefaultApplication(".img"), "first.desktop;");
}

// Registering twice with no earlier default must not keep Vellicor as its own
// backup, which unregistering would then restore.
TEST_F(AssociationsTest, RegisteringTwiceWithoutAnEarlierDefaultLeavesNoneBehind) {
  assoc.Register({".ima"});
  assoc.Register({".ima"});
  EXPECT_EQ(assoc.Backup(".ima"), std::nullopt);
  assoc.Unregister({".ima"});
  EXPECT_EQ(assoc.DefaultApplication(".ima"), std::nullopt);
}

TEST_F(AssociationsTest, AnotherProgramsExtensionIsLeftAlone) {
  SetDefault("application/x-raw-disk-image", "other.desktop;");
  // A backup left for a type whose default is now another program's: its mere presence must not
  // make Unregister restore it.
  WriteKeyFileValue(assoc.BackupList(), "Default Applications", "application/x-raw-disk-image", "stale.desktop;");
  assoc.Register({".iso"});
  // Only .iso is Vellicor's at this point; .ima has no default and .img belongs to other.desktop.
  assoc.Unregister({".ima", ".img", ".iso"});
  EXPECT_EQ(assoc.DefaultApplication(".img"), "other.desktop;");
  EXPECT_EQ(assoc.Backup(".img"), "stale.desktop;");
  EXPECT_EQ(assoc.DefaultApplication(".iso"), std::nullopt);
}

TEST_F(AssociationsTest, DescriptionIsTheDefaultApplicationsName) {
  vel::test::WriteText(home / "system/applications/burner.desktop", "[Desktop Entry]\nName=Disc Burner\n");
  SetDefault("application/x-cd-image", "burner.desktop;");
  // The default's id, burner.desktop, leads to the entry in the system folder and its Name. An
  // extension without a default gives an empty string.
  EXPECT_EQ(assoc.Description(".iso"), "Disc Burner");
  EXPECT_EQ(assoc.Description(".img"), "");
  assoc.Register({".iso"});
  EXPECT_EQ(assoc.Description(".iso"), "Vellicor");
}

// A dotfile manager's symlinked mimeapps.list, holding defaults under both MIME
// generations (x-cd-image and the newer vnd.efi.iso): every name is taken over
// and given back, through the link, which stays a link.
TEST_F(AssociationsTest, RoundTripThroughASymlinkedListAndBothMimeGenerations) {
  const std::string real = home / "dotfiles/mimeapps.list";
  // Two of the three .iso names have defaults, and different ones, so each name needs its own
  // backup; the third has none and has to vanish again afterwards.
  const std::string before =
      "[Default Applications]\napplication/x-cd-image=burner.desktop;\napplication/vnd.efi.iso=discs.desktop;\n";
  std::filesystem::create_directories(home / "dotfiles");
  vel::test::WriteText(real, before);
  std::filesystem::create_symlink(real, assoc.MimeAppsList());
  ASSERT_TRUE(assoc.Register({".iso"}));
  // Renaming a new file over the link's path would turn the link into a plain file and leave the
  // real list unchanged.
  EXPECT_TRUE(std::filesystem::is_symlink(assoc.MimeAppsList()));
  for (const char* mime : {"application/x-cd-image", "application/vnd.efi.iso", "application/x-iso9660-image"})
    EXPECT_EQ(ReadKeyFileValue(real, "Default Applications", mime), "vellicor.desktop;") << mime;
  EXPECT_EQ(ReadKeyFileValue(assoc.BackupList(), "Default Applications", "application/vnd.efi.iso"), "discs.desktop;");
  ASSERT_TRUE(assoc.Unregister({".iso"}));
  EXPECT_TRUE(std::filesystem::is_symlink(assoc.MimeAppsList()));
  const auto after = vel::test::ReadBytes(real);
  EXPECT_EQ(std::string(after.begin(), after.end()), before);
}

// When the earlier default cannot be kept, it is not replaced (it would be lost).
TEST_F(AssociationsTest, NoDefaultReplacedWithoutItsBackup) {
  SetDefault("application/x-cd-image", "burner.desktop;");
  // A plain file in the folder's place makes creating the folder fail even for root, which
  // permission bits would not.
  vel::test::WriteText(home / "config/Vellicor", "a file where the backup's folder belongs");
  EXPECT_FALSE(assoc.Register({".iso"}));
  EXPECT_EQ(assoc.DefaultApplication(".iso"), "burner.desktop;");
  EXPECT_FALSE(assoc.IsRegistered(".iso"));
}

// The user's MIME package adds only the globs the shared database lacks; it never
// redefines a shared type (whose translated description would be shadowed).
TEST_F(AssociationsTest, MimePackageAddsOnlyMissingGlobs) {
  std::filesystem::create_directories(home / "system/mime");
  // Each line is weight:type:glob. The floppy type is known here with *.fd only, so *.ima is the
  // one glob of the three extensions that is missing.
  vel::test::WriteText(home / "system/mime/globs2",
                       "80:application/x-cd-image:*.iso\n50:application/x-raw-disk-image:*.img\n"
                       "50:application/x-raw-floppy-disk-image:*.fd\n");
  vel::test::WriteText(home / "system/mime/types",
                       "application/x-cd-image\napplication/x-raw-disk-image\napplication/x-raw-floppy-disk-image\n");
  ASSERT_TRUE(assoc.Register({".iso", ".img"}));
  EXPECT_FALSE(std::filesystem::exists(assoc.MimePackagePath()));
  ASSERT_TRUE(assoc.Register({".ima"}));
  const auto bytes = vel::test::ReadBytes(assoc.MimePackagePath());
  const std::string package(bytes.begin(), bytes.end());
  // The match spans the line break and the indentation, so it depends on the exact layout the
  // package is written in.
  EXPECT_NE(package.find("<mime-type type=\"application/x-raw-floppy-disk-image\">\n    <glob pattern=\"*.ima\"/>"),
            std::string::npos)
      << package;
  EXPECT_EQ(package.find("<comment>"), std::string::npos) << package;
  EXPECT_EQ(package.find("x-cd-image"), std::string::npos) << package;
}

TEST(KeyFileTest, AddsAGroupAndRemovesOnlyTheKeyAsked) {
  TempDir dir;
  // The folder sub does not exist yet, so the first write has to create it along with the file.
  const std::string path = dir / "sub/list";
  ASSERT_TRUE(WriteKeyFileValue(path, "G", "a", "1"));
  ASSERT_TRUE(WriteKeyFileValue(path, "G", "b", "2"));
  ASSERT_TRUE(WriteKeyFileValue(path, "H", "a", "3"));
  // No value means remove the key. Group H has a key of the same name, which has to stay.
  ASSERT_TRUE(WriteKeyFileValue(path, "G", "a", std::nullopt));
  const auto bytes = vel::test::ReadBytes(path);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "[G]\nb=2\n\n[H]\na=3\n");
}

TEST(AssociationNames, ExtensionsAndTypes) {
  EXPECT_EQ(NormalizeExtension(" ISO "), ".iso");
  EXPECT_EQ(MimeTypeOfExtension(".iso"), "application/x-cd-image");
  EXPECT_EQ(MimeTypeOfExtension("IMG"), "application/x-raw-disk-image");
  EXPECT_EQ(MimeTypeOfExtension(".ima"), "application/x-raw-floppy-disk-image");
  EXPECT_EQ(MimeNamesOfExtension(".img"),
            (std::vector<std::string>{"application/x-raw-disk-image", "application/vnd.efi.img"}));
  EXPECT_EQ(ImageExtensions(), (std::vector<std::string>{".ima", ".img", ".iso"}));
}

}  // namespace
}  // namespace vel
