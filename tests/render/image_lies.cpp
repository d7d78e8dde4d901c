/*
 * Replies to suite requests from a copy of the host's record. A request for the image-effect suite
 * gets a copied table in which clipGetImage is replaced; other requests get the real host's
 * answer. The replacement fetches the image from the real host first, then overwrites the
 * properties named by that clip's lie. These callbacks carry no object pointer, so they reach the
 * object through the file-level pointer, which must be set while they run.
 */
#include "tests/render/image_lies.hpp"

#include <cstring>
#include <stdexcept>

#include "host/clip.hpp"
#include "host/property_set.hpp"

namespace lumeq::test {

namespace {
ImageLies* current = nullptr;
}  // namespace

ImageLies::ImageLies(host::Host& host)
    : host_(host), record_(*host.record()), imageEffect_(host::Host::imageEffectSuite()) {
    // A throw here leaves the pointer on the earlier object, as no destructor runs for this one.
    if (current != nullptr) throw std::logic_error("one ImageLies at a time");
    record_.fetchSuite = &ImageLies::fetchSuite;
    imageEffect_.clipGetImage = &ImageLies::clipGetImage;
    current = this;
}

ImageLies::~ImageLies() { current = nullptr; }

void ImageLies::set(const std::string& clip, const ImageLie& lie) {
    std::lock_guard lock(mutex_);
    lies_[clip] = lie;
}

std::optional<ImageLie> ImageLies::lieFor(const std::string& clip) const {
    std::lock_guard lock(mutex_);
    auto it = lies_.find(clip);
    if (it == lies_.end()) return std::nullopt;
    // Returned as a copy, so the caller needs no lock while set() replaces the entry.
    return it->second;
}

const void* ImageLies::fetchSuite(OfxPropertySetHandle hostProperties, const char* name, int version) {
    // Goes through the real record; record_.fetchSuite would lead back here without end.
    const void* suite = current->host_.record()->fetchSuite(hostProperties, name, version);
    if (suite != nullptr && name != nullptr && std::strcmp(name, kOfxImageEffectSuite) == 0) {
        return &current->imageEffect_;
    }
    return suite;
}

OfxStatus ImageLies::clipGetImage(OfxImageClipHandle clip, OfxTime time, const OfxRectD* region,
                                  OfxPropertySetHandle* image) {
    const OfxStatus status = host::Host::imageEffectSuite().clipGetImage(clip, time, region, image);
    const host::Clip* c = host::Clip::fromHandle(clip);
    if (status != kOfxStatOK || c == nullptr || image == nullptr || *image == nullptr) return status;
    const std::optional<ImageLie> lie = current->lieFor(c->name());
    host::PropertySet* props = host::PropertySet::fromHandle(*image);
    if (!lie || props == nullptr) return status;
    if (lie->bounds) {
        const OfxRectI b = *lie->bounds;
        props->defineInts(kOfxImagePropBounds, {b.x1, b.y1, b.x2, b.y2});
    }
    if (lie->rowBytes) props->setInt(kOfxImagePropRowBytes, *lie->rowBytes);
    return status;
}

}  // namespace lumeq::test
