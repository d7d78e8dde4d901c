// The built QYXPixelSort bundle loaded by our own host, one instance, and a
// frame rendered through the plug-in's render action exactly as a host would
// call it: what a user of the effect waits for. Also the quiet host's way: an
// instance made for the frame, its controls set before it is created.
#pragma once

#include <memory>

#include "host/host.hpp"
#include "host/image_buffer.hpp"
#include "host/instance.hpp"
#include "host/plugin.hpp"
#include "pixelsort/core/sort_image.hpp"
#include "pixelsort/core/sort_settings.hpp"

namespace lumeq::pixelsort::bench {

class HostRender {
public:
    // Loads the bundle and makes the instance; throws host::HostError when the
    // bundle is missing or refuses. The clips are declared unpremultiplied.
    HostRender();
    ~HostRender();

    // Host images of the same bounds and layout as `source`, its pixels copied.
    void setSource(const SortImage& source);
    // Renders the whole frame with these control values; true on kOfxStatOK.
    bool render(const SortSettings& controls);
    // The same frame in a new instance, made with these values (and
    // "Personalizado") before it is created and destroyed after the render.
    bool renderInNewInstance(const SortSettings& controls);
    // Only the new instance's creation and destruction, with no render.
    bool createAndDestroy(const SortSettings& controls);

private:
    host::RenderArgs wholeFrame() const;

    host::Host host_;
    std::unique_ptr<host::Plugin> plugin_;
    std::unique_ptr<host::Instance> instance_;
    std::shared_ptr<host::ImageBuffer> source_;
    std::shared_ptr<host::ImageBuffer> output_;
};

}  // namespace lumeq::pixelsort::bench
