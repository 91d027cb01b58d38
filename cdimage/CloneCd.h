#pragma once
// CloneCD images: the .ccd descriptor (an INI text of the disc's table of
// contents), the .img of raw 2352-byte sectors and the .sub of 96 subchannel
// bytes a sector, kept channel by channel (P, then Q, then R to W).
#include <memory>
#include <string>
#include <string_view>

#include "cdimage/Disc.h"
#include "cdimage/SetFiles.h"

namespace vel {

// The disc a descriptor describes over its image file (and, when the descriptor
// lists no track, the Q channel of its subchannel file).
CdOpenResult ParseCloneCd(std::string_view text, const std::shared_ptr<velByteSource>& image,
                          const std::shared_ptr<velByteSource>& subchannel, const std::string& imageName);
// The .ccd at path with its .img and .sub beside it.
CdOpenResult OpenCloneCd(const std::string& path);

}  // namespace vel
