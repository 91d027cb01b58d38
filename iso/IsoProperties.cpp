/*
 * Turns the raw volume descriptors and El Torito data of an opened image into two kinds of output:
 * label and value rows, and a flat list of facts with nested groups. Both go through the same text
 * helpers, which cut a fixed-width field out of a descriptor and return it as UTF-8. The rows keep
 * the padding spaces of the identifiers, while the facts trim them. Building the facts may switch
 * the image to its Rock Ridge tree for a moment and back, so the call touches the image's current
 * view although it is const.
 */
#include "iso/IsoProperties.h"

#include "common/ByteReader.h"
#include "common/Formatting.h"
#include "common/Text.h"

namespace vel {

std::string DescriptorText(const IsoDescriptor& d, std::size_t offset, std::size_t width, bool trim) {
  std::string_view text = ByteView(d.data(), d.size()).Chars(offset, width);
  // The cut at the first zero byte comes before the trim, since spaces in front of the zero only
  // become trailing ones afterwards: "ABC", two spaces and a zero gives "ABC" when trim is set.
  if (const std::size_t zero = text.find('\0'); zero != std::string_view::npos) text = text.substr(0, zero);
  while (trim && !text.empty() && text.back() == ' ') text.remove_suffix(1);
  return Utf16ToUtf8(Utf8OrOemToUtf16(text));
}

// The length is in 16-bit units, not bytes, so callers halve the field's byte width: 128 bytes are
// 64 units, and the 37-byte file identifier gives 18.
std::string JolietDescriptorText(const IsoDescriptor& d, std::size_t offset, std::size_t units, bool trim) {
  std::u16string text = JolietField(d, offset, units);
  while (trim && !text.empty() && text.back() == u' ') text.pop_back();
  return Utf16ToUtf8(text);
}

// Always trims, unlike the descriptor helpers, and takes the text itself instead of an offset. A
// field of only zeros or spaces gives an empty string.
std::string ElToritoDeveloperText(std::string_view text) {
  if (const std::size_t zero = text.find('\0'); zero != std::string_view::npos) text = text.substr(0, zero);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return Utf16ToUtf8(Utf8OrOemToUtf16(text));
}

// Codes outside the three cases share one text, so the number itself can only be learned from the
// "platform" fact.
std::string ElToritoPlatformName(std::uint8_t platform) {
  switch (platform) {
    case 0: return "Intel x86";
    case 1: return "PowerPC";
    case 2: return "Apple Mac (Motorola CPU)";
    default: return "Unknown Platform";
  }
}

// HasPrimary and HasJoliet are not consulted here: the caller must ask only for a descriptor the
// image has.
InfoRows IsoVolumeRows(const velDiskImageIso& image, bool joliet) {
  const IsoDescriptor& d = joliet ? image.Joliet : image.Primary;
  // Joliet text fields hold half as many UTF-16 units as the primary's bytes.
  const auto text = [&](std::size_t offset, std::size_t width) {
    return joliet ? JolietDescriptorText(d, offset, width / 2, false) : DescriptorText(d, offset, width, false);
  };
  const auto date = [&](std::size_t offset) {
    // The view needs its explicit length: the field has no terminator, and its last byte is a
    // binary GMT offset that may itself be zero.
    return FormatIsoDateTime(std::string_view(reinterpret_cast<const char*>(d.data() + offset), vd::DateWidth));
  };
  InfoRows rows = {
      {joliet ? "Volume Label:" : "Volume label:", text(vd::VolumeId, vd::VolumeIdWidth)},
      {"Sector size:", std::to_string(ReadLE16<vd::LogicalBlockSize>(d)) + " bytes"},
      {"Total sectors:", GroupDigits(ReadLE32<vd::VolumeSpaceSize>(d), " ")},
  };
  // This counts the descriptors of the whole image, not something one descriptor records, so the
  // Joliet rows go without it.
  if (!joliet) rows.push_back({"Volumes count:", std::to_string(image.DescriptorCount)});
  const InfoRows more = {
      {"VolumeSet:", text(vd::VolumeSetId, vd::LongIdWidth)},
      {"Publisher:", text(vd::PublisherId, vd::LongIdWidth)},
      {"DataPreparer:", text(vd::DataPreparerId, vd::LongIdWidth)},
      {"ApplicationID:", text(vd::ApplicationId, vd::LongIdWidth)},
      // 37 bytes, or 18 units in Joliet (the odd byte is not used).
      {"Copyright file:", joliet ? JolietDescriptorText(d, vd::CopyrightFileId, vd::FileIdWidth / 2, false)
                                 : text(vd::CopyrightFileId, vd::FileIdWidth)},
      {"Created at:", date(vd::CreationDate)},
      {"Modified at:", date(vd::ModificationDate)},
      {"Expired at:", date(vd::ExpirationDate)},
      {"Effective at:", date(vd::EffectiveDate)},
  };
  rows.insert(rows.end(), more.begin(), more.end());
  return rows;
}

// HasBootRecord is not tested, so the caller decides whether these rows apply.
InfoRows ElToritoRows(const velDiskImageIso& image) {
  return {{"Developer:", ElToritoDeveloperText(image.ElTorito.Developer)},
          {"Bootable for CPU:", ElToritoPlatformName(image.ElTorito.Platform)}};
}

}  // namespace vel

namespace vel {
namespace {

// The label follows the descriptor's title in the fact's caption, and bytes is the width on disc,
// halved for Joliet text. The date flag marks fields that hold single-byte digits in both
// descriptors and so must not be read as UTF-16.
struct DescriptorField {
  const char* key;
  const char* label;
  std::size_t offset;
  std::size_t bytes;
  bool date;
};
// The order here is the order of the facts. One table serves both descriptors because their fields
// lie at the same offsets.
constexpr DescriptorField kDescriptorFields[] = {
    {"system_id", "system identifier", vd::SystemId, vd::SystemIdWidth, false},
    {"volume_id", "volume identifier", vd::VolumeId, vd::VolumeIdWidth, false},
    {"volume_set_id", "volume set identifier", vd::VolumeSetId, vd::LongIdWidth, false},
    {"publisher_id", "publisher identifier", vd::PublisherId, vd::LongIdWidth, false},
    {"data_preparer_id", "data preparer identifier", vd::DataPreparerId, vd::LongIdWidth, false},
    {"application_id", "application identifier", vd::ApplicationId, vd::LongIdWidth, false},
    {"copyright_file_id", "copyright file identifier", vd::CopyrightFileId, vd::FileIdWidth, false},
    {"creation_date", "creation date", vd::CreationDate, vd::DateWidth, true},
    {"modification_date", "modification date", vd::ModificationDate, vd::DateWidth, true},
    {"expiration_date", "expiration date", vd::ExpirationDate, vd::DateWidth, true},
    {"effective_date", "effective date", vd::EffectiveDate, vd::DateWidth, true},
};

// Appends a complete group, opened and closed here, so it can be nested in a group the caller has
// open.
void AddDescriptorFacts(const IsoDescriptor& d, bool joliet, const char* key, const std::string& title, TFacts& facts) {
  facts.push_back(GroupFact(key));
  for (const DescriptorField& f : kDescriptorFields) {
    std::string value;
    if (f.date)
      value = FormatIsoDateTime(std::string_view(reinterpret_cast<const char*>(d.data() + f.offset), f.bytes));
    else
      value =
          joliet ? JolietDescriptorText(d, f.offset, f.bytes / 2, true) : DescriptorText(d, f.offset, f.bytes, true);
    facts.push_back(TextFact(title + " " + f.label, f.key, value));
  }
  // Both numbers are stored little-endian first, then big-endian, and only the first half is read:
  // a block size of 2048 is 00 08 08 00, and its first two bytes give 0x0800.
  facts.push_back(IntegerFact({}, "volume_space_size", LE32(d.data() + vd::VolumeSpaceSize)));
  facts.push_back(IntegerFact({}, "logical_block_size", LE16(d.data() + vd::LogicalBlockSize)));
  facts.push_back(GroupEndFact());
}

}  // namespace

TFacts velDiskImageIso::Facts() const {
  if (!HasPrimary) return {};  // a UDF image without an ISO 9660 side
  // zisofs files are known from the Rock Ridge tree: it is loaded for the count
  // and the shown view made current again, by name, for it may be another file
  // system's (the UDF side of a bridge disc); no fact changes by it.
  auto& self = const_cast<velDiskImageIso&>(*this);
  // This count, taken in the current view, stands when there is no Rock Ridge tree or it is
  // already the one shown.
  std::size_t zisofs = ZisofsFileCount();
  if (HasRockRidge && View != ViewRockRidge) {
    // The name has to be taken before the switch, which changes what the current view is.
    const std::string shown = CurrentNameView();
    self.SelectView(ViewRockRidge);
    const std::size_t inRockRidge = ZisofsFileCount();
    self.SelectNameView(shown);
    zisofs = View > ViewRockRidge || View <= 0 ? inRockRidge : ZisofsFileCount();
  }
  // The "iso" group opened here stays open across the descriptor groups and is closed by the
  // second group end after the El Torito facts. Facts with an empty first argument carry only a
  // key; some values are added again further down with only a caption.
  TFacts facts = {
      GroupFact("iso"),
      FlagFact({}, "has_primary", HasPrimary),
      FlagFact({}, "has_joliet", HasJoliet),
      FlagFact({}, "has_rockridge", HasRockRidge),
      FlagFact({}, "has_boot_record", HasBootRecord),
      FlagFact({}, "boot_catalog_valid", BootCatalogValid),
      IntegerFact({}, "descriptor_count", DescriptorCount),
      IntegerFact({}, "zisofs_files", std::int64_t(zisofs)),
      ListFact("views"),
  };
  std::string views;
  // Each view present goes both into the open list as an element and into one joined text: ISO
  // 9660 with Joliet gives "iso9660, joliet".
  for (const auto& [has, name] :
       {std::pair{HasPrimary, "iso9660"}, std::pair{HasJoliet, "joliet"}, std::pair{HasRockRidge, "rockridge"},
        std::pair{HasNameView("udf"), "udf"}, std::pair{HasNameView("tracks"), "tracks"}}) {
    if (!has) continue;
    facts.push_back(TextFact({}, {}, name));
    views += views.empty() ? name : std::string(", ") + name;
  }
  facts.push_back(ListEndFact());
  facts.push_back(TextFact("Views", {}, views));
  facts.push_back(IntegerFact("Descriptors", {}, DescriptorCount));
  if (zisofs > 0) facts.push_back(IntegerFact("zisofs files", {}, std::int64_t(zisofs)));
  AddDescriptorFacts(Primary, false, "primary", "Primary", facts);
  if (HasJoliet) AddDescriptorFacts(Joliet, true, "joliet", "Joliet", facts);
  const std::string developer = ElToritoDeveloperText(ElTorito.Developer);
  // These keys are added even without a boot record, so the set of keys stays the same; the
  // captioned facts below depend on HasBootRecord.
  facts.insert(facts.end(), {
                                GroupFact("el_torito"),
                                IntegerFact({}, "platform", ElTorito.Platform),
                                TextFact({}, "developer", developer),
                                IntegerFact({}, "entry_state", ElTorito.EntryState),
                                IntegerFact({}, "media_type", ElTorito.MediaType),
                                IntegerFact({}, "load_segment", ElTorito.LoadSegment),
                                IntegerFact({}, "system_type", ElTorito.SystemType),
                                IntegerFact({}, "boot_sector_count", ElTorito.BootSectorCount),
                                GroupEndFact(),
                                GroupEndFact(),
                            });
  if (HasBootRecord) {
    facts.push_back(TextFact("El Torito boot catalog", {}, BootCatalogValid ? "valid" : "invalid"));
    facts.push_back(IntegerFact("El Torito platform", {}, ElTorito.Platform));
    facts.push_back(TextFact("El Torito developer", {}, developer));
  }
  // Problems come after the closed group, one fact each under the same caption, so a consumer must
  // expect it to repeat.
  for (const TVolumeProblem& p : ProblemsOf(kIsoPart)) facts.push_back(TextFact("ISO 9660 problem", {}, p.Text()));
  return facts;
}

}  // namespace vel
