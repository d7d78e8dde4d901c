// Clips: a descriptor per clip the plug-in defines, then one per instance, from
// which the plug-in fetches images. A test picks the image a clip serves, its
// premultiplication, and how the fetch misbehaves.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "frame/ofx_abi.hpp"
#include "host/handle_object.hpp"
#include "host/image_buffer.hpp"
#include "host/property_set.hpp"

namespace lumeq::host {

class Effect;
class Host;

// How clipGetImage misbehaves for one clip (a faulty host).
enum class ImageFault {
    None,
    FetchFails,  // returns the clip's fault status (kOfxStatFailed unless chosen) and no image
    NullHandle,  // returns kOfxStatOK with a null image handle
    NullData,  // returns an image whose "OfxImagePropData" is null
};

class Clip : public HandleObject {
public:
    Clip(Host& host, Effect& owner, std::string name, bool instance);

    OfxImageClipHandle handle() { return static_cast<OfxImageClipHandle>(opaque()); }
    static Clip* fromHandle(OfxImageClipHandle handle);

    const std::string& name() const { return name_; }
    bool isInstance() const { return instance_; }
    Effect& owner() const { return owner_; }
    PropertySet& properties() { return properties_; }
    const PropertySet& properties() const { return properties_; }

    // The image every fetch gets, unless the render call in progress names its own.
    void setImage(std::shared_ptr<ImageBuffer> image);
    std::shared_ptr<ImageBuffer> image() const;
    // "OfxImageEffectPropPreMultiplication" of the clip and of its images; nullopt
    // removes the property.
    void setPremultiplication(std::optional<std::string> value);
    void setFault(ImageFault fault, OfxStatus status = kOfxStatFailed);

    std::uint64_t fetchCount() const { return fetches_.load(); }
    double lastFetchTime() const { return lastFetchTime_.load(); }

    // clipGetImage's work.
    OfxStatus fetchImage(OfxTime time, OfxPropertySetHandle* image);

private:
    Host& host_;
    Effect& owner_;
    std::string name_;
    bool instance_;
    PropertySet properties_;
    mutable std::mutex mutex_;
    std::shared_ptr<ImageBuffer> image_;
    ImageFault fault_ = ImageFault::None;
    OfxStatus faultStatus_ = kOfxStatFailed;
    std::atomic<std::uint64_t> fetches_{0};
    std::atomic<double> lastFetchTime_{0.0};
};

}  // namespace lumeq::host
