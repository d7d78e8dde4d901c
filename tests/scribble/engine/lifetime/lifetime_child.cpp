// A process that renders through engine_user_module and then ends in one of
// the ways a host ends; lifetime_test runs it and watches that it ends
// cleanly and without hanging.
//
//   lifetime_child dlclose <module>     render, unload, load again, render, unload, return
//   lifetime_child exit <module>        render, exit() with the module still loaded
//   lifetime_child host-vulkan <module> render, then the host makes its own Vulkan
//                                       device (its driver state set up after the
//                                       engine's, so torn down before it), exit()
//   lifetime_child no-device <module>   render on Vulkan with the loader finding no
//                                       driver (fails), then with it (fails still: the
//                                       device is chosen once per process)
#include <dlfcn.h>
#include <vulkan/vulkan.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using RenderFunction = int (*)(int);

void* load(const char* module) {
    void* handle = dlopen(module, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::printf("dlopen failed: %s\n", dlerror());
        std::exit(10);
    }
    return handle;
}

int render(void* handle, int failFirst) {
    auto function = reinterpret_cast<RenderFunction>(dlsym(handle, "lumeqTestRender"));
    if (!function) std::exit(11);
    const int result = function(failFirst);
    std::fflush(stdout);
    return result;
}

void* loadAndRender(const char* module, int failFirst) {
    void* handle = load(module);
    const int result = render(handle, failFirst);
    if (result != 0) {
        std::printf("render failed: %d\n", result);
        std::exit(12);
    }
    std::printf("rendered\n");
    std::fflush(stdout);
    return handle;
}

void makeHostVulkanDevice() {
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.apiVersion = VK_API_VERSION_1_1;
    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &app;
    VkInstance instance = VK_NULL_HANDLE;
    if (vkCreateInstance(&info, nullptr, &instance) != VK_SUCCESS) std::exit(20);
    uint32_t count = 1;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    if (vkEnumeratePhysicalDevices(instance, &count, &physical) < 0 || count == 0) std::exit(21);
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queue{};
    queue.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queue.queueCount = 1;
    queue.pQueuePriorities = &priority;
    VkDeviceCreateInfo deviceInfo{};
    deviceInfo.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    deviceInfo.queueCreateInfoCount = 1;
    deviceInfo.pQueueCreateInfos = &queue;
    VkDevice device = VK_NULL_HANDLE;
    if (vkCreateDevice(physical, &deviceInfo, nullptr, &device) != VK_SUCCESS) std::exit(22);
    // Left alive on purpose: hosts often leave their device to the process exit.
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 1;
    const char* mode = argv[1];
    const char* module = argv[2];
    if (std::strcmp(mode, "dlclose") == 0) {
        for (int round = 0; round < 2; ++round) {
            void* handle = loadAndRender(module, round == 0);
            if (dlclose(handle) != 0) return 13;
            if (void* still = dlopen(module, RTLD_NOW | RTLD_NOLOAD)) {
                std::printf("still loaded\n");
                dlclose(still);
            } else {
                std::printf("unloaded\n");
            }
        }
        return 0;
    }
    if (std::strcmp(mode, "exit") == 0) {
        loadAndRender(module, 1);
        std::exit(0);
    }
    if (std::strcmp(mode, "no-device") == 0) {
        void* handle = load(module);
        // Both names the loader reads for its driver list.
        setenv("VK_ICD_FILENAMES", "/nonexistent/lumeq_no_driver.json", 1);
        setenv("VK_DRIVER_FILES", "/nonexistent/lumeq_no_driver.json", 1);
        if (render(handle, 0) != 5) return 14;
        unsetenv("VK_ICD_FILENAMES");
        unsetenv("VK_DRIVER_FILES");
        if (render(handle, 0) != 5) return 15;  // the choice of device is kept
        std::printf("kept\n");
        return 0;
    }
    if (std::strcmp(mode, "host-vulkan") == 0) {
        loadAndRender(module, 0);
        makeHostVulkanDevice();
        std::exit(0);
    }
    return 1;
}
