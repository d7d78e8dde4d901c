#include "host/clip.hpp"

#include <string>

#include "host/effect.hpp"
#include "host/host.hpp"
#include "host/instance.hpp"
#include "host/ofx_host_names.hpp"
#include "host/suites.hpp"

namespace lumeq::host {

Clip::Clip(Host& host, Effect& owner, std::string name, bool instance)
    : HandleObject(HandleTag::Clip), host_(host), owner_(owner), name_(std::move(name)), instance_(instance),
      properties_((instance ? "clip \"" : "clip descriptor \"") + name_ + "\"", PropertySet::Access::PluginWritable,
                  &host) {}

Clip* Clip::fromHandle(OfxImageClipHandle handle) { return HandleObject::from<Clip>(handle, HandleTag::Clip); }

void Clip::setImage(std::shared_ptr<ImageBuffer> image) {
    std::lock_guard lock(mutex_);
    image_ = std::move(image);
}

std::shared_ptr<ImageBuffer> Clip::image() const {
    std::lock_guard lock(mutex_);
    return image_;
}

void Clip::setPremultiplication(std::optional<std::string> value) {
    if (value) {
        properties_.defineString(kOfxImageEffectPropPreMultiplication, *value);
    } else {
        properties_.remove(kOfxImageEffectPropPreMultiplication);
    }
}

void Clip::setFault(ImageFault fault, OfxStatus status) {
    std::lock_guard lock(mutex_);
    fault_ = fault;
    faultStatus_ = status;
}

OfxStatus Clip::fetchImage(OfxTime time, OfxPropertySetHandle* out) {
    ++fetches_;
    lastFetchTime_ = time;
    Instance* instance = owner_.instance();
    if (!instance_ || instance == nullptr) return kOfxStatErrBadHandle;

    std::shared_ptr<ImageBuffer> buffer;
    ImageFault fault;
    OfxStatus faultStatus;
    {
        std::lock_guard lock(mutex_);
        buffer = image_;
        fault = fault_;
        faultStatus = faultStatus_;
    }
    if (fault == ImageFault::FetchFails) return faultStatus;
    if (fault == ImageFault::NullHandle) {
        *out = nullptr;
        return kOfxStatOK;
    }
    if (auto own = instance->callImage(*this)) buffer = std::move(own);
    if (!buffer) return kOfxStatFailed;

    static std::atomic<std::uint64_t> serial{0};
    auto image = std::make_unique<FetchedImage>(host_, instance, buffer, "image of clip \"" + name_ + "\"");
    PropertySet& p = image->properties;
    const OfxRectI b = buffer->bounds();
    p.defineString(kOfxPropType, names::kOfxTypeImage);
    p.defineString(kOfxImageEffectPropPixelDepth, buffer->format().depth);
    p.defineString(kOfxImageEffectPropComponents, buffer->format().components);
    if (auto premultiplication = properties_.getString(kOfxImageEffectPropPreMultiplication)) {
        p.defineString(kOfxImageEffectPropPreMultiplication, *premultiplication);
    }
    p.defineDoubles(kOfxImageEffectPropRenderScale, {1.0, 1.0});
    p.defineDouble(kOfxImagePropPixelAspectRatio, 1.0);
    p.definePointer(kOfxImagePropData, fault == ImageFault::NullData ? nullptr : buffer->data());
    p.defineInts(kOfxImagePropBounds, {b.x1, b.y1, b.x2, b.y2});
    p.defineInts(names::kOfxImagePropRegionOfDefinition, {b.x1, b.y1, b.x2, b.y2});
    p.defineInt(kOfxImagePropRowBytes, buffer->rowBytes());
    p.defineString(names::kOfxImagePropField, names::kOfxImageFieldNone);
    p.defineString(names::kOfxImagePropUniqueIdentifier, "lumeq-image-" + std::to_string(++serial));
    *out = registerImage(std::move(image));
    return kOfxStatOK;
}

}  // namespace lumeq::host
