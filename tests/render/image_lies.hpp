// A host that describes its images wrongly. It sits between the plug-in and
// our host and rewrites the bounds or the row stride of the images our host
// hands out, while the pixels stay where our host put them (with its guards
// around them), so a test sees whether the plug-in trusted the lie.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "frame/ofx_abi.hpp"
#include "host/host.hpp"

namespace lumeq::test {

struct ImageLie {
    std::optional<OfxRectI> bounds = std::nullopt;
    std::optional<int> rowBytes = std::nullopt;
};

// One at a time per process. Give record() to the plug-in's setHost before
// its load, so that it fetches the image-effect suite from here.
class ImageLies {
public:
    explicit ImageLies(host::Host& host);
    ~ImageLies();
    ImageLies(const ImageLies&) = delete;
    ImageLies& operator=(const ImageLies&) = delete;

    OfxHost* record() { return &record_; }
    // Every image fetched from the named clip from now on is described so.
    void set(const std::string& clip, const ImageLie& lie);

private:
    static const void* fetchSuite(OfxPropertySetHandle host, const char* name, int version);
    static OfxStatus clipGetImage(OfxImageClipHandle clip, OfxTime time, const OfxRectD* region,
                                  OfxPropertySetHandle* image);
    std::optional<ImageLie> lieFor(const std::string& clip) const;

    host::Host& host_;
    OfxHost record_;
    OfxImageEffectSuiteV1 imageEffect_;
    mutable std::mutex mutex_;
    std::map<std::string, ImageLie> lies_;
};

}  // namespace lumeq::test
