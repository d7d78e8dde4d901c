#include "gpu/vulkan/vulkan_functions.hpp"

#include <dlfcn.h>

#include <cstdlib>

namespace lumeq::gpu::vulkan {

// The opened loader library, closed when the last table that uses it goes.
class VulkanLoader {
public:
    explicit VulkanLoader(void* h)
        : handle(h),
          getInstanceProcAddr(reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(h, "vkGetInstanceProcAddr"))) {}
    VulkanLoader(const VulkanLoader&) = delete;
    VulkanLoader& operator=(const VulkanLoader&) = delete;
    ~VulkanLoader() { dlclose(handle); }

    void* handle;
    PFN_vkGetInstanceProcAddr getInstanceProcAddr;
};

namespace {

// The loader's library name; tests name a stand-in (or one that is missing).
const char* loaderLibraryName() {
    const char* name = std::getenv("LUMEQ_TEST_VULKAN_LOADER");
    return name && *name ? name : "libvulkan.so.1";
}

// Opened once per process, at the first device that is needed; an answer of
// nullptr (no loader) is kept as well.
std::shared_ptr<const VulkanLoader> processLoader() noexcept {
    static const std::shared_ptr<const VulkanLoader> loader = []() -> std::shared_ptr<const VulkanLoader> {
        void* handle = dlopen(loaderLibraryName(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return nullptr;
        try {
            auto opened = std::make_shared<const VulkanLoader>(handle);
            return opened->getInstanceProcAddr ? opened : nullptr;
        } catch (...) {
            dlclose(handle);
            return nullptr;
        }
    }();
    return loader;
}

}  // namespace

#define LUMEQ_VULKAN_LOAD(name, getter, owner)                        \
    name = reinterpret_cast<PFN_vk##name>(getter(owner, "vk" #name)); \
    if (!name) return false;

bool VulkanFunctions::loadGlobal() {
    loader = processLoader();
    if (!loader) return false;
#define LUMEQ_VULKAN_LOAD_GLOBAL(name) LUMEQ_VULKAN_LOAD(name, loader->getInstanceProcAddr, VK_NULL_HANDLE)
    LUMEQ_VULKAN_GLOBAL_FUNCTIONS(LUMEQ_VULKAN_LOAD_GLOBAL)
#undef LUMEQ_VULKAN_LOAD_GLOBAL
    return true;
}

bool VulkanFunctions::loadInstance(VkInstance instance) {
    if (!loader) return false;
#define LUMEQ_VULKAN_LOAD_INSTANCE(name) LUMEQ_VULKAN_LOAD(name, loader->getInstanceProcAddr, instance)
    LUMEQ_VULKAN_INSTANCE_FUNCTIONS(LUMEQ_VULKAN_LOAD_INSTANCE)
#undef LUMEQ_VULKAN_LOAD_INSTANCE
    return true;
}

bool VulkanFunctions::loadDevice(VkDevice device) {
    if (!GetDeviceProcAddr) return false;
#define LUMEQ_VULKAN_LOAD_DEVICE(name) LUMEQ_VULKAN_LOAD(name, GetDeviceProcAddr, device)
    LUMEQ_VULKAN_DEVICE_FUNCTIONS(LUMEQ_VULKAN_LOAD_DEVICE)
#undef LUMEQ_VULKAN_LOAD_DEVICE
    return true;
}

#undef LUMEQ_VULKAN_LOAD

}  // namespace lumeq::gpu::vulkan
