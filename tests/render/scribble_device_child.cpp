// A host process for the Scribble bundle that counts the Vulkan instances and
// devices the plug-in makes: it defines vkCreateInstance and vkCreateDevice
// itself, exported, so that they take the place of the loader's own (the
// loader hands out its exported functions, and the plug-in takes every
// function from the loader), and passes them on to the loader.
// scribble_device_test runs it; it prints what went wrong and exits 0 only
// when every check held.
//
//   scribble_device_child first-frames <bundle>  on Vulkan: nothing made before the first
//                                                render with usable images; two instances
//                                                rendering their first frames at once
//                                                make one device, kept for later frames
//   scribble_device_child no-device <bundle>     the loader finds no driver: load,
//                                                describe, instances and edits work,
//                                                and renders work on the CPU device
//   scribble_device_child no-device-vulkan <bundle>  the same with Vulkan asked for:
//                                                every render fails and leaves the
//                                                output as it was
//   scribble_device_child no-loader <bundle>     no Vulkan loader at all: load, describe,
//                                                instances and edits work, nothing of
//                                                Vulkan is reached, and renders work on
//                                                the CPU device
// Each mode sets LUMEQ_SCRIBBLE_DEVICE itself, before the bundle reads it.
#include <dlfcn.h>
#include <vulkan/vulkan.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/host.hpp"
#include "host/image_buffer.hpp"
#include "host/instance.hpp"
#include "host/plugin.hpp"
#include "scribble/scribble_controls.hpp"

namespace {

std::atomic<int> instancesMade{0};
std::atomic<int> devicesMade{0};

void* loaderFunction(const char* name) {
    static void* const loader = dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
    return loader ? dlsym(loader, name) : nullptr;
}

// Whether the process has the Vulkan loader library mapped (this program
// links none, and opens it only when the plug-in has called into it).
bool loaderOpened() {
    void* handle = dlopen("libvulkan.so.1", RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

}  // namespace

extern "C" VKAPI_ATTR VkResult VKAPI_CALL vkCreateInstance(const VkInstanceCreateInfo* info,
                                                           const VkAllocationCallbacks* allocator,
                                                           VkInstance* instance) {
    ++instancesMade;
    static const auto loaderCreate = reinterpret_cast<PFN_vkCreateInstance>(loaderFunction("vkCreateInstance"));
    return loaderCreate ? loaderCreate(info, allocator, instance) : VK_ERROR_INITIALIZATION_FAILED;
}

extern "C" VKAPI_ATTR VkResult VKAPI_CALL vkCreateDevice(VkPhysicalDevice physical, const VkDeviceCreateInfo* info,
                                                         const VkAllocationCallbacks* allocator, VkDevice* device) {
    ++devicesMade;
    static const auto loaderCreate = reinterpret_cast<PFN_vkCreateDevice>(loaderFunction("vkCreateDevice"));
    return loaderCreate ? loaderCreate(physical, info, allocator, device) : VK_ERROR_INITIALIZATION_FAILED;
}

namespace {

using namespace lumeq::host;

constexpr OfxRectI kBounds{0, 0, 64, 48};
constexpr ImageBuffer::Rgba kUntouched{-7.0f, -7.0f, -7.0f, -7.0f};

int failures = 0;

void check(bool holds, const std::string& what) {
    if (!holds) {
        ++failures;
        std::printf("FAILED: %s (instances made %d, devices made %d)\n", what.c_str(), instancesMade.load(),
                    devicesMade.load());
        std::fflush(stdout);
    }
}

std::shared_ptr<ImageBuffer> picture() {
    auto image = std::make_shared<ImageBuffer>(kBounds);
    image->fillWith([](int x, int y) {
        const float v = float((x * 7 + y * 13) % 64) / 63.0f;
        return ImageBuffer::Rgba{v, 1.0f - v, 0.5f * v, 1.0f};
    });
    return image;
}

std::shared_ptr<ImageBuffer> untouched() {
    auto image = std::make_shared<ImageBuffer>(kBounds);
    image->fill(kUntouched);
    return image;
}

bool allUntouched(const ImageBuffer& image) {
    for (int y = kBounds.y1; y < kBounds.y2; ++y)
        for (int x = kBounds.x1; x < kBounds.x2; ++x)
            if (std::memcmp(image.pixel(x, y).data(), kUntouched.data(), sizeof kUntouched) != 0) return false;
    return true;
}

OfxStatus renderOnce(Instance& instance, std::shared_ptr<ImageBuffer> source, std::shared_ptr<ImageBuffer> output) {
    const OfxStatus status =
        instance.render({.window = kBounds, .images = {{"Source", std::move(source)}, {"Output", std::move(output)}}});
    check(instance.outstandingImages() == 0, "every image of a render given back");
    return status;
}

// The actions that come before any render, none of which needs a device.
void describeAndEdit(Plugin& plugin, Instance& instance) {
    check(instance.userEdit(lumeq::kPresetControlName, 1) == kOfxStatOK, "a preset picked");
    check(instance.userEdit(lumeq::scribble::kParamAmount, 0.7) == kOfxStatOK, "a control edited");
    check(instance.isIdentity(0, kBounds).status == kOfxStatReplyDefault, "not an identity");
    check(plugin.describe() == kOfxStatOK, "described again");
}

// A loaded and described plug-in with an instance and its edits, none of
// which needs a device; `without` names what the process lacks.
struct ReadyInstance {
    Host host;
    std::unique_ptr<Plugin> plugin;
    std::unique_ptr<Instance> instance;

    ReadyInstance(const char* bundle, const std::string& without) : plugin(host.loadPlugin(bundle)) {
        check(plugin->loadAndDescribe() == kOfxStatOK, "load and describe " + without);
        instance = plugin->createInstance();
        check(instance->creationStatus() == kOfxStatOK, "an instance " + without);
        describeAndEdit(*plugin, *instance);
    }
};

void firstFrames(const char* bundle) {
    setenv("LUMEQ_SCRIBBLE_DEVICE", "vulkan", 1);
    Host host;
    auto plugin = host.loadPlugin(bundle);
    check(plugin->loadAndDescribe() == kOfxStatOK, "load and describe");
    auto a = plugin->createInstance();
    auto b = plugin->createInstance();
    check(a->creationStatus() == kOfxStatOK && b->creationStatus() == kOfxStatOK, "two instances");
    describeAndEdit(*plugin, *a);
    // Renders the plug-in cannot use: refused before any device is needed.
    auto byteSource = std::make_shared<ImageBuffer>(kBounds, ImageFormat{kOfxBitDepthByte, kOfxImageComponentRGBA});
    check(renderOnce(*a, byteSource, untouched()) == kOfxStatFailed, "byte source refused");
    a->clip("Output").setFault(ImageFault::FetchFails);
    check(renderOnce(*a, picture(), untouched()) == kOfxStatFailed, "failed output fetch");
    a->clip("Output").setFault(ImageFault::None);
    check(instancesMade == 0 && devicesMade == 0, "no Vulkan before a render with usable images");
    check(!loaderOpened(), "the Vulkan loader not opened before a render with usable images");

    // Both first frames at once.
    const std::shared_ptr<ImageBuffer> outputs[2] = {untouched(), untouched()};
    OfxStatus statuses[2] = {kOfxStatErrUnknown, kOfxStatErrUnknown};
    Instance* const instances[2] = {a.get(), b.get()};
    {
        std::latch start(2);
        std::vector<std::jthread> threads;
        for (int k = 0; k < 2; ++k) {
            threads.emplace_back([&, k] {
                start.arrive_and_wait();
                statuses[k] = renderOnce(*instances[k], picture(), outputs[k]);
            });
        }
    }
    for (int k = 0; k < 2; ++k) {
        check(statuses[k] == kOfxStatOK, "first frame rendered");
        check(!allUntouched(*outputs[k]), "first frame written");
    }
    // The device probe may make an instance of its own; the engine makes one device.
    const int instancesAfterFirstFrames = instancesMade;
    check(devicesMade == 1, "one engine for both first frames");
    check(loaderOpened(), "the Vulkan loader opened for the first frames");
    check(renderOnce(*b, picture(), untouched()) == kOfxStatOK, "a later frame");
    check(instancesMade == instancesAfterFirstFrames && devicesMade == 1, "the engine kept for later frames");
}

// Renders that must come out on the CPU device, without Vulkan.
void rendersOnTheCpu(Instance& instance, const std::string& without) {
    for (int attempt = 1; attempt <= 2; ++attempt) {
        const auto output = untouched();
        check(renderOnce(instance, picture(), output) == kOfxStatOK, "a render " + without);
        check(!allUntouched(*output), "the frame written " + without);
    }
    check(devicesMade == 0, "no Vulkan device " + without);
}

void hideTheDriver() {
    // Both names the loader reads for its driver list.
    setenv("VK_ICD_FILENAMES", "/nonexistent/lumeq_no_driver.json", 1);
    setenv("VK_DRIVER_FILES", "/nonexistent/lumeq_no_driver.json", 1);
}

void noDevice(const char* bundle) {
    setenv("LUMEQ_SCRIBBLE_DEVICE", "auto", 1);
    hideTheDriver();
    ReadyInstance ready(bundle, "without a driver");
    rendersOnTheCpu(*ready.instance, "without a driver");
}

void noDeviceVulkan(const char* bundle) {
    setenv("LUMEQ_SCRIBBLE_DEVICE", "vulkan", 1);
    hideTheDriver();
    ReadyInstance ready(bundle, "without a driver");
    Instance* const instance = ready.instance.get();
    check(instancesMade == 0, "no Vulkan before a render with usable images");
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const auto output = untouched();
        check(renderOnce(*instance, picture(), output) == kOfxStatFailed, "render on Vulkan without a driver fails");
        check(allUntouched(*output), "output untouched without a driver");
    }
    check(devicesMade == 0, "no device without a driver");
}

void noLoader(const char* bundle) {
    setenv("LUMEQ_SCRIBBLE_DEVICE", "auto", 1);
    // The plug-in's name for the loader library, for tests only.
    setenv("LUMEQ_TEST_VULKAN_LOADER", "liblumeq_no_such_vulkan_loader.so.1", 1);
    ReadyInstance ready(bundle, "without a loader");
    rendersOnTheCpu(*ready.instance, "without a loader");
    check(instancesMade == 0 && devicesMade == 0, "nothing of Vulkan reached without a loader");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::printf("usage: %s first-frames|no-device|no-device-vulkan|no-loader <bundle>\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    try {
        if (mode == "first-frames") {
            firstFrames(argv[2]);
        } else if (mode == "no-device") {
            noDevice(argv[2]);
        } else if (mode == "no-device-vulkan") {
            noDeviceVulkan(argv[2]);
        } else if (mode == "no-loader") {
            noLoader(argv[2]);
        } else {
            std::printf("unknown mode %s\n", mode.c_str());
            return 2;
        }
    } catch (const std::exception& e) {
        std::printf("FAILED: host error: %s\n", e.what());
        return 1;
    }
    std::printf("%s: %d failed checks\n", mode.c_str(), failures);
    return failures == 0 ? 0 : 1;
}
