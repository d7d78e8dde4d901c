// The Vulkan immediate context: records the engine's commands into one
// command buffer, with a full memory barrier between commands (Direct3D 11
// orders dependent dispatches by itself), and submits it when a completion
// query is ended. At most one batch is in flight; a command issued while one
// is still running first waits for it (the engine never does that: it waits
// for every batch before issuing more).
//
// Bindings are kept as state, as in Direct3D 11, and written into a fresh
// descriptor set at each dispatch. Empty slots get a small dummy buffer, so
// a kernel that touches a slot left empty reads zeros instead of faulting.
//
// Failures of calls without a result are kept and returned by the next getData.
#include "gpu/vulkan/vulkan_objects.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

namespace lumeq::gpu::vulkan {

namespace {

constexpr VkDeviceSize kDummyBytes = 256;
constexpr VkDeviceSize kInlineUpdateLimit = 65536;  // vkCmdUpdateBuffer's limit
constexpr VkDeviceSize kStagingAlignment = 256;
constexpr uint32_t kSetsPerPool = 64;
// Waiting at destruction for a batch left running by a failure: bounded, so
// a device already gone cannot hang the unloading of the library.
constexpr uint64_t kDestroyWaitNs = 2'000'000'000;

struct StagingBlock {
    std::shared_ptr<BufferResource> resource;
    VkDeviceSize used = 0;
};

class VulkanContext final : public GpuContext {
public:
    explicit VulkanContext(std::shared_ptr<VulkanCore> c) : core(std::move(c)) {}

    ~VulkanContext() override {
        if (inFlight) core->vk.WaitForFences(core->device, 1, &fence, VK_TRUE, kDestroyWaitNs);
        keepAlive.clear();
        retiredStaging.clear();
        for (VkDescriptorPool pool : descriptorPools) core->vk.DestroyDescriptorPool(core->device, pool, nullptr);
        if (fence) core->vk.DestroyFence(core->device, fence, nullptr);
        if (commandPool) core->vk.DestroyCommandPool(core->device, commandPool, nullptr);
    }

    VkResult init() {
        auto poolInfo = vkStruct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
        poolInfo.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
        poolInfo.queueFamilyIndex = core->queueFamily;
        if (VkResult r = core->vk.CreateCommandPool(core->device, &poolInfo, nullptr, &commandPool); r != VK_SUCCESS)
            return r;
        auto bufferInfo = vkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
        bufferInfo.commandPool = commandPool;
        bufferInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        bufferInfo.commandBufferCount = 1;
        if (VkResult r = core->vk.AllocateCommandBuffers(core->device, &bufferInfo, &commands); r != VK_SUCCESS)
            return r;
        auto fenceInfo = vkStruct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
        if (VkResult r = core->vk.CreateFence(core->device, &fenceInfo, nullptr, &fence); r != VK_SUCCESS) return r;
        if (VkResult r = addDescriptorPool(); r != VK_SUCCESS) return r;
        return makeBufferResource(
            core, kDummyBytes,
            VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
            0, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, dummy);
    }

    void updateSubresource(DeviceBuffer& buffer, const void* data) override {
        auto& target = static_cast<VulkanBuffer&>(buffer);
        const std::shared_ptr<BufferResource>& dst = target.resource;
        const VkDeviceSize size = target.desc.byteWidth;
        if (size == 0) return;
        if (size <= kInlineUpdateLimit && size % 4 == 0) {
            if (!beginCommand()) return;
            core->vk.CmdUpdateBuffer(commands, dst->buffer, 0, size, data);
            keepAlive.push_back(dst);
            return;
        }
        // Straight into the buffer's memory when nothing queued or running can
        // still read it: the usual case for the source upload on a unified-memory device.
        if (dst->mapped && idle()) {
            std::memcpy(dst->mapped, data, size);
            if (!dst->coherent) flushHostWrites(*dst);
            return;
        }
        StagingBlock* block = stagingFor(size);
        if (!block) return;
        std::memcpy(static_cast<std::byte*>(block->resource->mapped) + block->used, data, size);
        if (!block->resource->coherent) flushHostWrites(*block->resource);
        if (!beginCommand()) return;
        const VkBufferCopy region{block->used, 0, size};
        core->vk.CmdCopyBuffer(commands, block->resource->buffer, dst->buffer, 1, &region);
        block->used = (block->used + size + kStagingAlignment - 1) / kStagingAlignment * kStagingAlignment;
        keepAlive.push_back(dst);
    }

    void clearUnorderedAccessViewUint(UnorderedAccessView& view, const std::array<uint32_t, 4>& values) override {
        const BufferRange& range = static_cast<VulkanUnorderedAccessView&>(view).range;
        if (!beginCommand()) return;
        core->vk.CmdFillBuffer(commands, range.resource->buffer, 0, range.size / 4 * 4, values[0]);
        keepAlive.push_back(range.resource);
    }

    void csSetConstantBuffer(DeviceBuffer* buffer) override {
        constantBuffer = buffer ? static_cast<VulkanBuffer*>(buffer)->resource : nullptr;
        constantBytes = buffer ? static_cast<VulkanBuffer*>(buffer)->desc.byteWidth : 0;
    }

    void csSetShader(ComputeShader* shader) override {
        pipeline = shader ? static_cast<VulkanComputeShader*>(shader)->pipeline : nullptr;
    }

    void csSetShaderResources(const std::array<ShaderResourceView*, 4>& views) override {
        for (size_t i = 0; i < views.size(); ++i)
            readViews[i] = views[i] ? static_cast<VulkanShaderResourceView*>(views[i])->range : BufferRange{};
    }

    void csSetUnorderedAccessViews(const std::array<UnorderedAccessView*, 2>& views) override {
        for (size_t i = 0; i < views.size(); ++i)
            writeViews[i] = views[i] ? static_cast<VulkanUnorderedAccessView*>(views[i])->range : BufferRange{};
    }

    void dispatch(uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ) override {
        if (!pipeline || groupsX == 0 || groupsY == 0 || groupsZ == 0) return;
        if (!beginCommand()) return;
        VkDescriptorSet set = allocateSet();
        if (!set) return;

        VkDescriptorBufferInfo infos[kBindingCount]{};
        auto describe = [&](uint32_t binding, const std::shared_ptr<BufferResource>& resource, VkDeviceSize size) {
            const bool bound = resource != nullptr;
            infos[binding] = {bound ? resource->buffer : dummy->buffer, 0, bound ? size : kDummyBytes};
            keepAlive.push_back(bound ? resource : dummy);
        };
        for (uint32_t i = 0; i < 4; ++i)
            describe(kShaderResourceBinding0 + i, readViews[i].resource, readViews[i].size);
        for (uint32_t i = 0; i < 2; ++i)
            describe(kUnorderedAccessBinding0 + i, writeViews[i].resource, writeViews[i].size);
        describe(kConstantBufferBinding, constantBuffer, constantBytes);
        VkWriteDescriptorSet writes[kBindingCount]{};
        for (uint32_t i = 0; i < kBindingCount; ++i) {
            writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            writes[i].dstSet = set;
            writes[i].dstBinding = i;
            writes[i].descriptorCount = 1;
            writes[i].descriptorType =
                i == kConstantBufferBinding ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
            writes[i].pBufferInfo = &infos[i];
        }
        core->vk.UpdateDescriptorSets(core->device, kBindingCount, writes, 0, nullptr);

        core->vk.CmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline->pipeline);
        core->vk.CmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_COMPUTE, core->pipelineLayout, 0, 1, &set, 0,
                                       nullptr);
        core->vk.CmdDispatch(commands, groupsX, groupsY, groupsZ);
        keepAlive.push_back(pipeline);
    }

    void copyResource(DeviceBuffer& destination, DeviceBuffer& source) override {
        auto& dst = static_cast<VulkanBuffer&>(destination);
        auto& src = static_cast<VulkanBuffer&>(source);
        const VkDeviceSize size = std::min<VkDeviceSize>(dst.desc.byteWidth, src.desc.byteWidth);
        if (size == 0 || !beginCommand()) return;
        const VkBufferCopy region{0, 0, size};
        core->vk.CmdCopyBuffer(commands, src.resource->buffer, dst.resource->buffer, 1, &region);
        keepAlive.push_back(dst.resource);
        keepAlive.push_back(src.resource);
    }

    void end(CompletionQuery& query) override {
        auto& q = static_cast<VulkanQuery&>(query);
        if (recording) submit();
        q.serial = submitted;  // the last submission holds every command issued so far
    }

    void flush() override {}  // end() has already submitted

    GpuResult getData(CompletionQuery& query) override {
        if (pendingError != VK_SUCCESS) return takeError();
        const auto& q = static_cast<VulkanQuery&>(query);
        if (q.serial <= completed) return VK_SUCCESS;
        const VkResult status = core->vk.GetFenceStatus(core->device, fence);
        if (status == VK_SUCCESS) {
            batchFinished();
            return VK_SUCCESS;
        }
        static_assert(VK_NOT_READY == kGpuPending);
        return status;
    }

    GpuResult map(DeviceBuffer& buffer, const void** data) override {
        BufferResource& resource = *static_cast<VulkanBuffer&>(buffer).resource;
        if (!resource.mapped) return VK_ERROR_MEMORY_MAP_FAILED;
        if (!resource.coherent) {
            auto range = vkStruct<VkMappedMemoryRange>(VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE);
            range.memory = resource.memory;
            range.size = VK_WHOLE_SIZE;
            if (VkResult r = core->vk.InvalidateMappedMemoryRanges(core->device, 1, &range); r != VK_SUCCESS) return r;
        }
        *data = resource.mapped;
        return VK_SUCCESS;
    }

    void unmap(DeviceBuffer&) override {}  // mapped for the buffer's whole life

private:
    bool idle() {
        if (recording) return false;
        if (inFlight) {
            if (core->vk.GetFenceStatus(core->device, fence) != VK_SUCCESS) return false;
            batchFinished();
        }
        return true;
    }

    // Opens the command buffer when needed and orders this command after the earlier ones.
    bool beginCommand() {
        if (pendingError != VK_SUCCESS) return false;
        if (!recording) {
            if (inFlight) {
                const VkResult r = core->vk.WaitForFences(core->device, 1, &fence, VK_TRUE, UINT64_MAX);
                if (r != VK_SUCCESS) return fail(r);
                batchFinished();
            }
            if (VkResult r = core->vk.ResetCommandPool(core->device, commandPool, 0); r != VK_SUCCESS) return fail(r);
            auto begin = vkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
            begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
            if (VkResult r = core->vk.BeginCommandBuffer(commands, &begin); r != VK_SUCCESS) return fail(r);
            recording = true;
            if (!dummyCleared) {
                core->vk.CmdFillBuffer(commands, dummy->buffer, 0, kDummyBytes, 0);
                dummyCleared = true;
            }
        }
        // Also first in a command buffer: a fence wait on the host does not make
        // the last batch's writes visible to the next batch's commands.
        {
            auto barrier = vkStruct<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
            barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
            barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT |
                                    VK_ACCESS_UNIFORM_READ_BIT | VK_ACCESS_TRANSFER_READ_BIT |
                                    VK_ACCESS_TRANSFER_WRITE_BIT;
            constexpr VkPipelineStageFlags stages =
                VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT;
            core->vk.CmdPipelineBarrier(commands, stages, stages, 0, 1, &barrier, 0, nullptr, 0, nullptr);
        }
        return true;
    }

    void submit() {
        recording = false;
        auto toHost = vkStruct<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
        toHost.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
        toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
        core->vk.CmdPipelineBarrier(commands, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT,
                                    VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &toHost, 0, nullptr, 0, nullptr);
        if (VkResult r = core->vk.EndCommandBuffer(commands); r != VK_SUCCESS) {
            fail(r);
            return;
        }
        if (VkResult r = core->vk.ResetFences(core->device, 1, &fence); r != VK_SUCCESS) {
            fail(r);
            return;
        }
        auto info = vkStruct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
        info.commandBufferCount = 1;
        info.pCommandBuffers = &commands;
        if (VkResult r = core->vk.QueueSubmit(core->queue, 1, &info, fence); r != VK_SUCCESS) {
            fail(r);
            return;
        }
        inFlight = true;
        ++submitted;
    }

    // The last submission has finished: everything it held may go.
    void batchFinished() {
        inFlight = false;
        completed = submitted;
        keepAlive.clear();
        retiredStaging.clear();
        if (staging.resource) staging.used = 0;
        for (VkDescriptorPool pool : descriptorPools) core->vk.ResetDescriptorPool(core->device, pool, 0);
        currentPool = 0;
    }

    StagingBlock* stagingFor(VkDeviceSize size) {
        if (pendingError != VK_SUCCESS) return nullptr;
        if (staging.resource && staging.used + size <= staging.resource->size) return &staging;
        if (!recording && idle()) staging.used = 0;
        if (staging.resource && staging.used + size <= staging.resource->size) return &staging;
        const VkDeviceSize grown = std::max<VkDeviceSize>(size, staging.resource ? staging.resource->size * 2 : size);
        std::shared_ptr<BufferResource> fresh;
        const VkResult r =
            makeBufferResource(core, grown, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT,
                               VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, fresh);
        if (r != VK_SUCCESS) {
            fail(r);
            return nullptr;
        }
        if (staging.resource) retiredStaging.push_back(std::move(staging.resource));  // queued copies may read it
        staging = {std::move(fresh), 0};
        return &staging;
    }

    VkResult addDescriptorPool() {
        const VkDescriptorPoolSize sizes[] = {
            {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, kSetsPerPool * (kBindingCount - 1)},
            {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, kSetsPerPool},
        };
        auto info = vkStruct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
        info.maxSets = kSetsPerPool;
        info.poolSizeCount = 2;
        info.pPoolSizes = sizes;
        VkDescriptorPool pool = VK_NULL_HANDLE;
        if (VkResult r = core->vk.CreateDescriptorPool(core->device, &info, nullptr, &pool); r != VK_SUCCESS) return r;
        descriptorPools.push_back(pool);
        return VK_SUCCESS;
    }

    VkDescriptorSet allocateSet() {
        for (;;) {
            if (currentPool == descriptorPools.size()) {
                if (VkResult r = addDescriptorPool(); r != VK_SUCCESS) {
                    fail(r);
                    return VK_NULL_HANDLE;
                }
            }
            auto info = vkStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
            info.descriptorPool = descriptorPools[currentPool];
            info.descriptorSetCount = 1;
            info.pSetLayouts = &core->setLayout;
            VkDescriptorSet set = VK_NULL_HANDLE;
            const VkResult r = core->vk.AllocateDescriptorSets(core->device, &info, &set);
            if (r == VK_SUCCESS) return set;
            if (r != VK_ERROR_OUT_OF_POOL_MEMORY && r != VK_ERROR_FRAGMENTED_POOL) {
                fail(r);
                return VK_NULL_HANDLE;
            }
            ++currentPool;
        }
    }

    void flushHostWrites(BufferResource& resource) {
        auto range = vkStruct<VkMappedMemoryRange>(VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE);
        range.memory = resource.memory;
        range.size = VK_WHOLE_SIZE;
        if (VkResult r = core->vk.FlushMappedMemoryRanges(core->device, 1, &range); r != VK_SUCCESS) fail(r);
    }

    bool fail(VkResult r) {
        if (pendingError == VK_SUCCESS) pendingError = r;
        return false;
    }

    // A lost device stays lost; anything else is reported once. Work recorded
    // before the failure is dropped, so the frame that saw it cannot succeed.
    VkResult takeError() {
        const VkResult r = pendingError;
        if (r != VK_ERROR_DEVICE_LOST) {
            pendingError = VK_SUCCESS;
            if (recording) {
                core->vk.EndCommandBuffer(commands);
                recording = false;
            }
        }
        return r;
    }

    std::shared_ptr<VulkanCore> core;
    VkCommandPool commandPool = VK_NULL_HANDLE;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;
    std::vector<VkDescriptorPool> descriptorPools;
    size_t currentPool = 0;
    std::shared_ptr<BufferResource> dummy;
    bool dummyCleared = false;

    bool recording = false;
    bool inFlight = false;
    uint64_t submitted = 0;
    uint64_t completed = 0;
    VkResult pendingError = VK_SUCCESS;

    StagingBlock staging;
    std::vector<std::shared_ptr<BufferResource>> retiredStaging;
    std::vector<std::shared_ptr<void>> keepAlive;  // what the recorded or running batch uses

    std::shared_ptr<PipelineResource> pipeline;
    std::array<BufferRange, 4> readViews;
    std::array<BufferRange, 2> writeViews;
    std::shared_ptr<BufferResource> constantBuffer;
    VkDeviceSize constantBytes = 0;
};

}  // namespace

VkResult makeVulkanContext(const std::shared_ptr<VulkanCore>& core, GpuRef<GpuContext>& out) {
    auto context = std::make_unique<VulkanContext>(core);
    if (VkResult r = context->init(); r != VK_SUCCESS) return r;
    out = std::move(context);
    return VK_SUCCESS;
}

}  // namespace lumeq::gpu::vulkan
