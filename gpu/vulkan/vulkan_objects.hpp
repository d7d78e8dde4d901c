// Inside the Vulkan backend: the device core every object shares, and the
// objects behind the API's opaque types. Every object keeps the core alive
// through a shared pointer, so release order never leaves a dangling handle,
// and buffers live in shared resources that views and queued work hold too.
#pragma once

#include "gpu/gpu_api.hpp"
#include "gpu/vulkan/vulkan_functions.hpp"

#include <vulkan/vulkan.h>

#include <memory>

namespace lumeq::gpu::vulkan {

// Descriptor bindings of the one set, matching the compiler's register bases.
inline constexpr uint32_t kShaderResourceBinding0 = 0;  // t0..t3
inline constexpr uint32_t kUnorderedAccessBinding0 = 4;  // u0, u1
inline constexpr uint32_t kConstantBufferBinding = 6;  // b0
inline constexpr uint32_t kBindingCount = 7;

// A zeroed Vulkan description record with its type tag set.
template <class T>
T vkStruct(VkStructureType type) {
    T value{};
    value.sType = type;
    return value;
}

struct VulkanCore {
    VulkanFunctions vk;  // released last: it keeps the loader open
    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    uint32_t queueFamily = 0;
    VkPhysicalDeviceMemoryProperties memory{};
    VkPhysicalDeviceLimits limits{};
    VkDeviceSize maxAllocationBytes = 0;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;

    VulkanCore() = default;
    VulkanCore(const VulkanCore&) = delete;
    VulkanCore& operator=(const VulkanCore&) = delete;
    ~VulkanCore();

    // The first memory type allowed by typeBits that has every required flag,
    // preferring one that also has the preferred flags. -1 when none.
    int memoryType(uint32_t typeBits, VkMemoryPropertyFlags required, VkMemoryPropertyFlags preferred) const;
};

// A buffer with its memory, persistently mapped when the memory is host-visible.
struct BufferResource {
    std::shared_ptr<VulkanCore> core;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize size = 0;
    void* mapped = nullptr;
    bool coherent = false;

    explicit BufferResource(std::shared_ptr<VulkanCore> c) : core(std::move(c)) {}
    BufferResource(const BufferResource&) = delete;
    BufferResource& operator=(const BufferResource&) = delete;
    ~BufferResource();
};

// Makes a buffer of the given usage in memory with the required flags
// (preferring the preferred ones), mapped when host-visible.
VkResult makeBufferResource(const std::shared_ptr<VulkanCore>& core, VkDeviceSize size, VkBufferUsageFlags usage,
                            VkMemoryPropertyFlags required, VkMemoryPropertyFlags preferred,
                            std::shared_ptr<BufferResource>& out);

class VulkanBuffer final : public DeviceBuffer {
public:
    VulkanBuffer(std::shared_ptr<BufferResource> r, const BufferDesc& d) : resource(std::move(r)), desc(d) {}
    std::shared_ptr<BufferResource> resource;
    BufferDesc desc;
};

struct BufferRange {
    std::shared_ptr<BufferResource> resource;
    VkDeviceSize size = 0;
};

class VulkanShaderResourceView final : public ShaderResourceView {
public:
    explicit VulkanShaderResourceView(BufferRange r) : range(std::move(r)) {}
    BufferRange range;
};

class VulkanUnorderedAccessView final : public UnorderedAccessView {
public:
    explicit VulkanUnorderedAccessView(BufferRange r) : range(std::move(r)) {}
    BufferRange range;
};

struct PipelineResource {
    std::shared_ptr<VulkanCore> core;
    VkShaderModule module = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;

    explicit PipelineResource(std::shared_ptr<VulkanCore> c) : core(std::move(c)) {}
    PipelineResource(const PipelineResource&) = delete;
    PipelineResource& operator=(const PipelineResource&) = delete;
    ~PipelineResource();
};

class VulkanComputeShader final : public ComputeShader {
public:
    explicit VulkanComputeShader(std::shared_ptr<PipelineResource> p) : pipeline(std::move(p)) {}
    std::shared_ptr<PipelineResource> pipeline;
};

// Ended by the context: stands for the submission with this serial number.
class VulkanQuery final : public CompletionQuery {
public:
    uint64_t serial = 0;
};

// Makes the context for a device core; defined with the context.
VkResult makeVulkanContext(const std::shared_ptr<VulkanCore>& core, GpuRef<GpuContext>& out);

}  // namespace lumeq::gpu::vulkan
