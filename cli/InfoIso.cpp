/*
 * Reports what an image's ISO 9660 side holds to two optional outputs, a JSON writer and a list of
 * label and value lines; either pointer may be null. AddIsoInfo settles the zisofs count first,
 * because that can switch the image's view for a moment, and then writes the general facts. It
 * passes the primary and Joliet descriptors to AddVolume, which walks the two field tables so that
 * both outputs get the same values in the same order. The "iso" object stays open throughout, so
 * the volume and boot objects nest inside it.
 */
#include <string>
#include <string_view>

#include "cli/FileSystemInfo.h"
#include "common/ByteReader.h"
#include "common/Formatting.h"
#include "common/Text.h"
#include "iso/IsoProperties.h"
#include "iso/vel_DiskImageIso.h"

namespace vel::cli {
namespace {

// The field has no terminator, so its fixed width bounds the view; offset plus that width must lie
// within the descriptor.
std::string Date(const IsoDescriptor& d, std::size_t offset) {
  return FormatIsoDateTime(std::string_view(reinterpret_cast<const char*>(d.data() + offset), vd::DateWidth));
}

// One row of a descriptor table: the key goes to JSON, while the label follows the volume's title
// in text, as in "Primary volume identifier". Offsets count bytes from the descriptor's start.
struct Field {
  const char* key;
  const char* label;
  std::size_t offset;
  std::size_t bytes;
};
constexpr Field kTextFields[] = {
    {"system_id", "system identifier", vd::SystemId, vd::SystemIdWidth},
    {"volume_id", "volume identifier", vd::VolumeId, vd::VolumeIdWidth},
    {"volume_set_id", "volume set identifier", vd::VolumeSetId, vd::LongIdWidth},
    {"publisher_id", "publisher identifier", vd::PublisherId, vd::LongIdWidth},
    {"data_preparer_id", "data preparer identifier", vd::DataPreparerId, vd::LongIdWidth},
    {"application_id", "application identifier", vd::ApplicationId, vd::LongIdWidth},
    {"copyright_file_id", "copyright file identifier", vd::CopyrightFileId, vd::FileIdWidth},
};
constexpr Field kDateFields[] = {
    {"creation_date", "creation date", vd::CreationDate, vd::DateWidth},
    {"modification_date", "modification date", vd::ModificationDate, vd::DateWidth},
    {"expiration_date", "expiration date", vd::ExpirationDate, vd::DateWidth},
    {"effective_date", "effective date", vd::EffectiveDate, vd::DateWidth},
};

void AddVolume(const IsoDescriptor& d, bool joliet, const char* key, const char* title, JsonWriter* json,
               InfoLines* lines) {
  if (json) json->BeginObject(key);
  for (const Field& f : kTextFields) {
    // Joliet text takes two bytes a character, so its length is passed in characters: a 32-byte
    // field is read as 16.
    const std::string value =
        joliet ? JolietDescriptorText(d, f.offset, f.bytes / 2, true) : DescriptorText(d, f.offset, f.bytes, true);
    if (json) json->String(f.key, value);
    if (lines) lines->push_back({std::string(title) + " " + f.label, value});
  }
  for (const Field& f : kDateFields) {
    const std::string value = Date(d, f.offset);
    if (json) json->String(f.key, value);
    if (lines) lines->push_back({std::string(title) + " " + f.label, value});
  }
  if (json) {
    // ISO 9660 stores these numbers in both byte orders, little-endian half first, so a
    // little-endian read at the field's start is enough.
    json->Int("volume_space_size", LE32(d.data() + vd::VolumeSpaceSize))
        .Int("logical_block_size", LE16(d.data() + vd::LogicalBlockSize))
        .EndObject();
  }
}

}  // namespace

void AddIsoInfo(velDiskImage& image, JsonWriter* json, InfoLines* lines) {
  auto* iso = dynamic_cast<velDiskImageIso*>(&image);
  if (!iso || !iso->HasPrimary) return;  // a UDF image without an ISO 9660 side
  // zisofs files are known from the Rock Ridge tree: it is loaded for the count
  // and the shown view made current again.
  // The view shown may be another file system's (UDF): it is made current by name.
  std::size_t zisofs = iso->ZisofsFileCount();
  if (iso->HasRockRidge && iso->View != velDiskImageIso::ViewRockRidge) {
    // The name has to be taken before SelectView changes what is current.
    const std::string shown = iso->CurrentNameView();
    iso->SelectView(velDiskImageIso::ViewRockRidge);
    const std::size_t inRockRidge = iso->ZisofsFileCount();
    iso->SelectNameView(shown);
    // With UDF shown, the count made in the Rock Ridge view is kept; for any other view it is
    // taken again after the switch back, so it describes the view shown.
    zisofs = shown == "udf" ? inRockRidge : iso->ZisofsFileCount();
  }
  std::string views;
  // The empty key makes each name a bare array element, so JSON calls must fall between BeginArray
  // and EndArray. Text gets a separator only after the first name: "iso9660", then "iso9660,
  // joliet".
  const auto addView = [&](bool has, const char* name) {
    if (!has) return;
    if (json) json->String("", name);
    views += views.empty() ? name : std::string(", ") + name;
  };
  if (json) {
    json->BeginObject("iso")
        .Bool("has_primary", iso->HasPrimary)
        .Bool("has_joliet", iso->HasJoliet)
        .Bool("has_rockridge", iso->HasRockRidge)
        .Bool("has_boot_record", iso->HasBootRecord)
        .Bool("boot_catalog_valid", iso->BootCatalogValid)
        .Int("descriptor_count", iso->DescriptorCount)
        .Int("zisofs_files", std::int64_t(zisofs))
        .BeginArray("views");
  }
  addView(iso->HasPrimary, "iso9660");
  addView(iso->HasJoliet, "joliet");
  addView(iso->HasRockRidge, "rockridge");
  addView(iso->HasNameView("udf"), "udf");  // the UDF side of a bridge disc
  if (json) json->EndArray();
  if (lines) {
    lines->push_back({"Views", views});
    lines->push_back({"Descriptors", std::to_string(iso->DescriptorCount)});
    if (zisofs > 0) lines->push_back({"zisofs files", std::to_string(zisofs)});
  }
  if (iso->HasPrimary) AddVolume(iso->Primary, false, "primary", "Primary", json, lines);
  if (iso->HasJoliet) AddVolume(iso->Joliet, true, "joliet", "Joliet", json, lines);
  if (json) {
    // Written even without a boot record, unlike the text lines below; has_boot_record tells the
    // cases apart.
    json->BeginObject("el_torito")
        .Int("platform", iso->ElTorito.Platform)
        .String("developer", ElToritoDeveloperText(iso->ElTorito.Developer))
        .Int("entry_state", iso->ElTorito.EntryState)
        .Int("media_type", iso->ElTorito.MediaType)
        .Int("load_segment", iso->ElTorito.LoadSegment)
        .Int("system_type", iso->ElTorito.SystemType)
        .Int("boot_sector_count", iso->ElTorito.BootSectorCount)
        .EndObject();
    json->EndObject();
  }
  if (lines && iso->HasBootRecord) {
    lines->push_back({"El Torito boot catalog", iso->BootCatalogValid ? "valid" : "invalid"});
    lines->push_back({"El Torito platform", std::to_string(iso->ElTorito.Platform)});
    lines->push_back({"El Torito developer", ElToritoDeveloperText(iso->ElTorito.Developer)});
  }
}

}  // namespace vel::cli
