/*
 * Sorts a file's channels into colour, alpha and extras, and checks a written file for channel
 * names that did not survive. mapChannels settles alpha first because the colour search, the grey
 * fallback and the extras all have to skip it; whatever neither colour nor alpha claims ends up in
 * the extras. channelNameNotes is a separate step for a file already on disk: it opens the file
 * again and compares its headers, position by position, with those that were written.
 */
#include "tools/lumeq_render/channel_plan.hpp"

#include <algorithm>
#include <cctype>
#include <memory>

namespace lumeq::render {
namespace {

std::string lowered(std::string text) {
    // std::tolower is undefined for negative values other than EOF, so a byte above 127 in a plain
    // char has to pass through unsigned char first.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// 0, 1, 2 for a channel named as red, green or blue; -1 otherwise.
int colourSlot(const std::string& name) {
    const std::string n = lowered(name);
    if (n == "r" || n == "red") return 0;
    if (n == "g" || n == "green") return 1;
    if (n == "b" || n == "blue") return 2;
    return -1;
}

}  // namespace

int alphaChannelOf(const OIIO::ImageSpec& header) {
    const int channels = header.nchannels;
    if (header.alpha_channel >= 0 && header.alpha_channel < channels) return header.alpha_channel;
    // With 4 channels, a declared -1 stops here even if a channel is called "A"; a declared 4 goes
    // on to the search by name.
    if (header.alpha_channel < channels) return -1;
    for (int c = 0; c < channels && c < static_cast<int>(header.channelnames.size()); ++c) {
        const std::string name = lowered(header.channelnames[c]);
        if (name == "a" || name == "alpha") return c;
    }
    return -1;
}

ChannelMap mapChannels(const OIIO::ImageSpec& header) {
    ChannelMap map;
    const int channels = header.nchannels;
    map.alpha = alphaChannelOf(header);
    bool named = false;
    for (int c = 0; c < channels; ++c) {
        const int slot = c < static_cast<int>(header.channelnames.size()) ? colourSlot(header.channelnames[c]) : -1;
        // The first channel of a name wins: R, G, B, red gives colour 0, 1, 2 and leaves channel 3
        // to the extras.
        if (c != map.alpha && slot >= 0 && map.colour[slot] < 0) {
            map.colour[slot] = c;
            named = true;
        }
    }
    if (!named) {
        int grey = -1;
        for (int c = 0; c < channels && grey < 0; ++c) {
            if (c != map.alpha) grey = c;
        }
        if (grey < 0) {
            // An alpha-only image: its coverage shows as grey on an opaque frame.
            grey = map.alpha;
            map.alpha = -1;
        }
        map.colour[0] = map.colour[1] = map.colour[2] = grey;
    }
    for (int c = 0; c < channels; ++c) {
        if (c != map.alpha && std::find(std::begin(map.colour), std::end(map.colour), c) == std::end(map.colour)) {
            map.extras.push_back(c);
        }
    }
    return map;
}

std::vector<std::string> channelNameNotes(const std::string& format, const std::vector<OIIO::ImageSpec>& written,
                                          const std::string& path) {
    // By the format's name: the temporary's name says nothing of it.
    std::unique_ptr<OIIO::ImageInput> input = OIIO::ImageInput::create(format);
    OIIO::ImageSpec first;
    if (!input || !input->open(path, first)) return {};
    std::string were;
    std::string became;
    for (int s = 0; s < static_cast<int>(written.size()); ++s) {
        // A file holding fewer images than were written ends the comparison; differences found so
        // far are still reported.
        if (!input->seek_subimage(s, 0)) break;
        const OIIO::ImageSpec& read = input->spec();
        const OIIO::ImageSpec& wrote = written[static_cast<std::size_t>(s)];
        for (int c = 0; c < std::min(read.nchannels, wrote.nchannels); ++c) {
            const std::string name = wrote.channel_name(c);
            if (name == read.channel_name(c)) continue;
            were += (were.empty() ? "" : ", ") + name;
            const std::string readName = read.channel_name(c);
            became += (became.empty() ? "" : ", ") + (readName.empty() ? std::string("(unnamed)") : readName);
        }
    }
    if (were.empty()) return {};
    return {format + " files keep no channel names; " + were + " read back as " + became};
}

}  // namespace lumeq::render
