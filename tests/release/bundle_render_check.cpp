// Renders both effects from the bundles in a folder, as a host that found them
// there would, and writes each output's bytes to a file, so that renders from
// the unpacked archive can be compared with the build's own: Windows, where
// there is no lumeq-render (tests/release/check_packages.sh).
//
//   bundle_render_check BUNDLE_FOLDER OUTPUT_PREFIX
// writes OUTPUT_PREFIX.QYXPixelSort.raw and OUTPUT_PREFIX.QYXScribble.raw;
// exits 1, saying why, when a bundle does not load or a render fails.
#include "frame/control_descriptor.hpp"
#include "host/host.hpp"
#include "host/instance.hpp"
#include "host/plugin.hpp"
#include "tests/support/host_images.hpp"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

int main(int argc, char** argv) {
    using namespace lumeq;
    if (argc != 3) {
        std::fprintf(stderr, "usage: bundle_render_check BUNDLE_FOLDER OUTPUT_PREFIX\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    try {
        host::Host host;
        for (const std::string effect : {"QYXPixelSort", "QYXScribble"}) {
            const auto failed = [&effect](const std::string& what) { return std::runtime_error(effect + ": " + what); };
            auto plugin = host.loadPlugin(folder / (effect + ".ofx.bundle"));
            if (plugin->loadAndDescribe() != kOfxStatOK) throw failed("describing failed");
            auto instance = plugin->createInstance();
            if (instance->creationStatus() != kOfxStatOK) throw failed("no instance");
            instance->userEdit(lumeq::kPresetControlName, 1);
            const OfxRectI bounds{0, 0, 96, 64};
            auto source = lumeq::test::floatImage(bounds);
            lumeq::test::fillNoise(*source, 7);
            auto output = lumeq::test::floatImage(bounds);
            host::RenderArgs args;
            args.window = bounds;
            args.images["Source"] = source;
            args.images["Output"] = output;
            if (instance->render(args) != kOfxStatOK)
                throw failed("render failed: " + instance->lastErrorOnThisThread());
            const auto bytes = output->pixelBytes();
            std::ofstream out(std::string(argv[2]) + "." + effect + ".raw", std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            if (!out) throw failed("cannot write the output");
            std::printf("%s: rendered from %s\n", effect.c_str(), plugin->library()->binaryPath().string().c_str());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "FAIL: %s\n", e.what());
        return 1;
    }
    return 0;
}
