// The Vulkan functions the backend calls, loaded at run time: the bundle
// links no Vulkan loader, so that it loads and describes on machines without
// one. The loader library is opened when a device is first needed, and every
// function comes from its vkGetInstanceProcAddr, into a table of our own per
// instance (device-level ones from the device itself).
#pragma once

#include <vulkan/vulkan.h>

#include <memory>

namespace lumeq::gpu::vulkan {

#define LUMEQ_VULKAN_GLOBAL_FUNCTIONS(X) X(CreateInstance)

#define LUMEQ_VULKAN_INSTANCE_FUNCTIONS(X)    \
    X(DestroyInstance)                        \
    X(EnumeratePhysicalDevices)               \
    X(GetPhysicalDeviceProperties)            \
    X(GetPhysicalDeviceProperties2)           \
    X(GetPhysicalDeviceQueueFamilyProperties) \
    X(GetPhysicalDeviceMemoryProperties)      \
    X(CreateDevice)                           \
    X(GetDeviceProcAddr)

#define LUMEQ_VULKAN_DEVICE_FUNCTIONS(X) \
    X(DestroyDevice)                     \
    X(GetDeviceQueue)                    \
    X(CreateBuffer)                      \
    X(DestroyBuffer)                     \
    X(GetBufferMemoryRequirements)       \
    X(AllocateMemory)                    \
    X(FreeMemory)                        \
    X(BindBufferMemory)                  \
    X(MapMemory)                         \
    X(FlushMappedMemoryRanges)           \
    X(InvalidateMappedMemoryRanges)      \
    X(CreateShaderModule)                \
    X(DestroyShaderModule)               \
    X(CreateComputePipelines)            \
    X(DestroyPipeline)                   \
    X(CreateDescriptorSetLayout)         \
    X(DestroyDescriptorSetLayout)        \
    X(CreatePipelineLayout)              \
    X(DestroyPipelineLayout)             \
    X(CreateDescriptorPool)              \
    X(DestroyDescriptorPool)             \
    X(ResetDescriptorPool)               \
    X(AllocateDescriptorSets)            \
    X(UpdateDescriptorSets)              \
    X(CreateCommandPool)                 \
    X(DestroyCommandPool)                \
    X(ResetCommandPool)                  \
    X(AllocateCommandBuffers)            \
    X(BeginCommandBuffer)                \
    X(EndCommandBuffer)                  \
    X(CmdBindPipeline)                   \
    X(CmdBindDescriptorSets)             \
    X(CmdDispatch)                       \
    X(CmdCopyBuffer)                     \
    X(CmdFillBuffer)                     \
    X(CmdUpdateBuffer)                   \
    X(CmdPipelineBarrier)                \
    X(CreateFence)                       \
    X(DestroyFence)                      \
    X(ResetFences)                       \
    X(GetFenceStatus)                    \
    X(WaitForFences)                     \
    X(QueueSubmit)

class VulkanLoader;

// Named after the Vulkan commands without their "vk".
struct VulkanFunctions {
#define LUMEQ_VULKAN_MEMBER(name) PFN_vk##name name = nullptr;
    LUMEQ_VULKAN_GLOBAL_FUNCTIONS(LUMEQ_VULKAN_MEMBER)
    LUMEQ_VULKAN_INSTANCE_FUNCTIONS(LUMEQ_VULKAN_MEMBER)
    LUMEQ_VULKAN_DEVICE_FUNCTIONS(LUMEQ_VULKAN_MEMBER)
#undef LUMEQ_VULKAN_MEMBER

    // Keeps the loader library open while anything made through the table lives.
    std::shared_ptr<const VulkanLoader> loader;

    // Each fills its part of the table; false when the loader (or a function) is missing.
    bool loadGlobal();
    bool loadInstance(VkInstance instance);
    bool loadDevice(VkDevice device);
};

}  // namespace lumeq::gpu::vulkan
