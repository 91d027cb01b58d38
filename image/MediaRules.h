#pragma once
// What depends on an image's media kind (TDriveKind) and not on its window: the
// commands that apply and the captions of the loading stages.
#include <array>
#include <cstdint>

namespace vel {

// Image commands that only some media kinds allow.
enum class MediaCommand : std::uint8_t { WriteFloppy, WriteHardDisk, WriteRemovable };

// Whether command applies to an image of mediaKind: a floppy image (or a
// removable one) is written to a floppy, a hard disk image to a hard or a
// removable disk; CD images are never written.
bool MediaCommandApplies(MediaCommand command, std::uint8_t mediaKind);

// The captions of loading stages 1 to 4 for mediaKind; null where the kind has
// no caption of its own (the loading window keeps what it shows).
std::array<const char*, 4> StageCaptions(std::uint8_t mediaKind);

}  // namespace vel
