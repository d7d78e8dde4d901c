// Every image handed out and not yet given back, so that a release can be
// checked before the handle is touched: a double release or a made-up handle
// gets kOfxStatErrBadHandle instead of freeing memory twice.
#include <mutex>
#include <unordered_map>

#include "host/host.hpp"
#include "host/instance.hpp"
#include "host/suites.hpp"

namespace lumeq::host {

namespace {
// Guards the map and also the instance pointer inside each registered image, which
// forgetInstanceImages may clear from another thread.
std::mutex registryMutex;
std::unordered_map<const void*, std::unique_ptr<FetchedImage>>& registry() {
    static std::unordered_map<const void*, std::unique_ptr<FetchedImage>> images;
    return images;
}
}  // namespace

FetchedImage::FetchedImage(Host& host_, Instance* instance_, std::shared_ptr<ImageBuffer> buffer_, std::string what)
    : host(host_), instance(instance_), buffer(std::move(buffer_)),
      properties(std::move(what), PropertySet::Access::ReadOnly, &host_) {}

OfxPropertySetHandle registerImage(std::unique_ptr<FetchedImage> image) {
    // Handle, host and instance are read out first, because the image pointer is empty once it has
    // been moved into the map.
    OfxPropertySetHandle handle = image->properties.handle();
    Host& host = image->host;
    Instance* instance = image->instance;
    {
        std::lock_guard lock(registryMutex);
        registry().emplace(handle, std::move(image));
    }
    host.noteImageFetched();
    if (instance != nullptr) instance->noteImageFetched();
    return handle;
}

OfxStatus releaseImage(OfxPropertySetHandle handle) {
    // Declared outside the locked block so that the image is destroyed after the mutex is
    // released.
    std::unique_ptr<FetchedImage> image;
    {
        std::lock_guard lock(registryMutex);
        auto it = registry().find(handle);
        if (it == registry().end()) return kOfxStatErrBadHandle;
        image = std::move(it->second);
        registry().erase(it);
        image->host.noteImageReleased();
        // Done under the lock: forgetInstanceImages needs the same lock, so the instance cannot be
        // detached between the test and the call.
        if (image->instance != nullptr) image->instance->noteImageReleased();
    }
    return kOfxStatOK;
}

// Only detaches the images. They stay registered, so a late release still succeeds and lowers the
// host's count.
void forgetInstanceImages(const Instance* instance) {
    std::lock_guard lock(registryMutex);
    for (auto& [handle, image] : registry()) {
        if (image->instance == instance) image->instance = nullptr;
    }
}

// Drops the entries altogether; releasing such a handle later gives kOfxStatErrBadHandle.
void forgetHostImages(const Host* host) {
    std::lock_guard lock(registryMutex);
    std::erase_if(registry(), [&](const auto& entry) { return &entry.second->host == host; });
}

}  // namespace lumeq::host
