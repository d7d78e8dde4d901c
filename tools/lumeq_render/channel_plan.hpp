// Which channels of a file are colour, alpha and the rest, and whether the
// written file gives the channels back under the names they were written
// with. Alpha is the channel the file declares as alpha and no other.
#pragma once

#include <OpenImageIO/imageio.h>

#include <string>
#include <vector>

namespace lumeq::render {

// Which channels of a file become the plug-in's R, G, B and A, and which are
// carried past it. Colour is the channels named red, green and blue (a
// missing one is 0), or else the first other channel as grey.
struct ChannelMap {
    int colour[3] = {-1, -1, -1};
    int alpha = -1;
    std::vector<int> extras;
};

ChannelMap mapChannels(const OIIO::ImageSpec& header);

// The alpha channel of a header, -1 for none. A reader that declares one
// past the last channel (OpenImageIO's GIF reader says 4 of 4) means the
// channel it named as alpha ("A" or "Alpha").
int alphaChannelOf(const OIIO::ImageSpec& header);

// One line for the channels of `written` (the headers of each image, as
// written) that the file at `path`, in `format`, gives back under other
// names: a format that keeps no channel names (TIFF) makes depth.Z
// "channel4". Empty when every name came back, or the file cannot be read.
std::vector<std::string> channelNameNotes(const std::string& format, const std::vector<OIIO::ImageSpec>& written,
                                          const std::string& path);

}  // namespace lumeq::render
