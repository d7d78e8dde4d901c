// What the stress tests share: a bundle loaded by our host with one or more
// instances, reproducible images, and a few process facts (threads alive,
// whether a library is still mapped, how hard to push).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/host.hpp"
#include "host/image_buffer.hpp"
#include "host/instance.hpp"
#include "host/plugin.hpp"
#include "tests/support/host_images.hpp"

namespace lumeq::stress {

using host::ImageBuffer;

using lumeq::test::bundlePath;
using lumeq::test::noiseImage;
using lumeq::test::pixelBytes;
using lumeq::test::untouchedImage;

// How many times longer than the default suite's short run a stress test
// runs: LUMEQ_STRESS_SCALE (a positive number) or 1. The reliability stage
// sets it for a soak.
double stressScale();
int scaled(int count);

// Threads of this process now.
int threadCount();
// Waits up to a few seconds for the thread count to come down to `count`;
// the count then.
int settleThreadCount(int count);
// Whether the library at `path` is still mapped into this process.
bool libraryLoaded(const std::filesystem::path& path);

// A bundle loaded, loaded and described by its own host.
struct LoadedBundle {
    explicit LoadedBundle(const std::string& name);
    host::Host host;
    std::unique_ptr<host::Plugin> plugin;
    std::unique_ptr<host::Instance> newInstance();
};

}  // namespace lumeq::stress
