// The built QYXPixelSort bundle loaded by our own host, one instance, and a
// frame rendered through the plug-in's render action exactly as a host would
// call it: what a user of the effect waits for.
#pragma once

#include <memory>

#include "host/host.hpp"
#include "host/image_buffer.hpp"
#include "host/instance.hpp"
#include "host/plugin.hpp"
#include "pixelsort/core/image_view.hpp"
#include "pixelsort/core/sort_settings.hpp"

namespace lumeq::pixelsort::bench {

class HostRender {
public:
    // Loads the bundle and makes the instance; throws host::HostError when the
    // bundle is missing or refuses. The clips are declared unpremultiplied.
    HostRender();
    ~HostRender();

    // Host images of the same bounds and layout as `source`, its pixels copied.
    void setSource(const ImageView& source);
    // Renders the whole frame with these control values; true on kOfxStatOK.
    bool render(const SortSettings& controls);

private:
    host::Host host_;
    std::unique_ptr<host::Plugin> plugin_;
    std::unique_ptr<host::Instance> instance_;
    std::shared_ptr<host::ImageBuffer> source_;
    std::shared_ptr<host::ImageBuffer> output_;
};

}  // namespace lumeq::pixelsort::bench
