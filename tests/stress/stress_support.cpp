/*
 * Reads process state from the environment, /proc and the dynamic loader, so it needs Linux. A
 * failed bundle or instance throws, so a test never goes on with one that is half set up.
 */
#include "tests/stress/stress_support.hpp"

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace lumeq::stress {

double stressScale() {
    const char* text = std::getenv("LUMEQ_STRESS_SCALE");
    // Unset, non-numeric, zero or negative text all give 1.
    if (!text) return 1.0;
    const double v = std::strtod(text, nullptr);
    return v > 0.0 ? v : 1.0;
}

// The product is cut to a whole number but never below 1: scaled(8) is 20 at scale 2.5 and 1 at
// 0.1.
int scaled(int count) { return std::max(1, static_cast<int>(count * stressScale())); }

int threadCount() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

int settleThreadCount(int count) {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + seconds(5);
    int now = threadCount();
    // Polls because the kernel may list a thread briefly after its join.
    while (now > count && steady_clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(10));
        now = threadCount();
    }
    return now;
}

bool libraryLoaded(const std::filesystem::path& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return false;
    dlclose(handle);  // undo the reference this query took
    return true;
}

// The plug-in comes from host, so host must stay declared before it.
LoadedBundle::LoadedBundle(const std::string& name) : plugin(host.loadPlugin(bundlePath(name))) {
    if (plugin->loadAndDescribe() != kOfxStatOK) throw std::runtime_error(name + " does not load and describe");
}

std::unique_ptr<host::Instance> LoadedBundle::newInstance() {
    auto instance = plugin->createInstance();
    if (instance->creationStatus() != kOfxStatOK) throw std::runtime_error("instance creation failed");
    return instance;
}

}  // namespace lumeq::stress
