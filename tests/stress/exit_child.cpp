// A host process that renders one frame with a plug-in and then ends in the
// way named by its second argument, for the exit tests:
//   return   everything destroyed and unloaded in order, then main returns;
//   exit     std::exit at once, the instance still alive and the library loaded;
//   threads  four host threads render at once and main returns while the
//            library is loaded (the plug-in's statics end at process exit).
// Exit code 0, or 3 when a render failed.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/stress/stress_support.hpp"

// What a host leaves alive at exit stays reachable from here, so the leak
// checkers report only what the plug-in lost. (Of external linkage, so that
// the stores are not dropped as dead.)
namespace lumeq::stress::exit_child {
LoadedBundle* gBundle = nullptr;
host::Instance* gInstance = nullptr;
}  // namespace lumeq::stress::exit_child

int main(int argc, char** argv) {
    using namespace lumeq;
    using namespace lumeq::stress::exit_child;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s BUNDLE return|exit|threads\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[2];
    const OfxRectI bounds{0, 0, 300, 240};
    auto source = stress::noiseImage(bounds, 5);

    gBundle = new stress::LoadedBundle(argv[1]);
    auto instance = gBundle->newInstance();
    auto renderOnce = [&] {
        auto output = stress::untouchedImage(bounds);
        return instance->render({.window = bounds, .images = {{"Source", source}, {"Output", output}}});
    };
    if (mode == "threads") {
        std::vector<OfxStatus> statuses(4, kOfxStatOK);
        {
            std::vector<std::jthread> pool;
            for (int i = 0; i < 4; ++i) pool.emplace_back([&, i] { statuses[i] = renderOnce(); });
        }
        for (OfxStatus s : statuses)
            if (s != kOfxStatOK) return 3;
        gInstance = instance.release();  // left to the end of the process, as a host may
        return 0;
    }
    if (renderOnce() != kOfxStatOK) return 3;
    if (mode == "exit") {
        gInstance = instance.release();
        std::exit(0);
    }
    instance.reset();
    delete gBundle;
    gBundle = nullptr;
    return 0;
}
