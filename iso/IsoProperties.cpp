/*
 * Turns volume descriptor fields and El Torito boot data into label and value rows of UTF-8 text.
 * IsoVolumeRows picks one descriptor and sends its text fields through the reader for that
 * descriptor's encoding, while ElToritoRows formats the developer and platform. Both work on
 * values the image object already holds and leave it unchanged.
 */
#include "iso/IsoProperties.h"

#include "common/ByteReader.h"
#include "common/Formatting.h"
#include "common/Text.h"

namespace vel {

std::string DescriptorText(const IsoDescriptor& d, std::size_t offset, std::size_t width, bool trim) {
  std::string_view text = ByteView(d.data(), d.size()).Chars(offset, width);
  // The cut at the first NUL comes before trimming, so spaces ahead of it count as trailing: "AB",
  // two spaces, NUL gives "AB" with trim and keeps both spaces without.
  if (const std::size_t zero = text.find('\0'); zero != std::string_view::npos) text = text.substr(0, zero);
  while (trim && !text.empty() && text.back() == ' ') text.remove_suffix(1);
  return Utf16ToUtf8(Utf8OrOemToUtf16(text));
}

// Here units counts UTF-16 units, not bytes, so callers halve the byte width.
std::string JolietDescriptorText(const IsoDescriptor& d, std::size_t offset, std::size_t units, bool trim) {
  std::u16string text = JolietField(d, offset, units);
  while (trim && !text.empty() && text.back() == u' ') text.pop_back();
  return Utf16ToUtf8(text);
}

std::string ElToritoDeveloperText(std::string_view text) {
  if (const std::size_t zero = text.find('\0'); zero != std::string_view::npos) text = text.substr(0, zero);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return Utf16ToUtf8(Utf8OrOemToUtf16(text));
}

std::string ElToritoPlatformName(std::uint8_t platform) {
  switch (platform) {
    case 0: return "Intel x86";
    case 1: return "PowerPC";
    case 2: return "Apple Mac (Motorola CPU)";
    default: return "Unknown Platform";
  }
}

// HasPrimary and HasJoliet are not checked here; the caller must ask for a descriptor the image
// has.
InfoRows IsoVolumeRows(const velDiskImageIso& image, bool joliet) {
  const IsoDescriptor& d = joliet ? image.Joliet : image.Primary;
  // Joliet text fields hold half as many UTF-16 units as the primary's bytes.
  const auto text = [&](std::size_t offset, std::size_t width) {
    // The 32-byte label is 16 units in Joliet. Passing false for trim keeps any padding spaces in
    // the value.
    return joliet ? JolietDescriptorText(d, offset, width / 2, false) : DescriptorText(d, offset, width, false);
  };
  const auto date = [&](std::size_t offset) {
    // The field has no terminator, so the view carries its fixed length of 17.
    return FormatIsoDateTime(std::string_view(reinterpret_cast<const char*>(d.data() + offset), vd::DateWidth));
  };
  InfoRows rows = {
      {joliet ? "Volume Label:" : "Volume label:", text(vd::VolumeId, vd::VolumeIdWidth)},
      {"Sector size:", std::to_string(ReadLE16<vd::LogicalBlockSize>(d)) + " bytes"},
      {"Total sectors:", GroupDigits(ReadLE32<vd::VolumeSpaceSize>(d), " ")},
  };
  if (!joliet) rows.push_back({"Volumes count:", std::to_string(image.DescriptorCount)});
  // A second list lets the primary-only count row fall between the two groups.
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

InfoRows ElToritoRows(const velDiskImageIso& image) {
  return {{"Developer:", ElToritoDeveloperText(image.ElTorito.Developer)},
          {"Bootable for CPU:", ElToritoPlatformName(image.ElTorito.Platform)}};
}

}  // namespace vel
