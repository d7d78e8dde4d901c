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
    explicit VulkanContext(std::shared_ptr<VulkanCore> c) : core_(std::move(c)) {}

    ~VulkanContext() override {
        if (inFlight_) core_->vk.WaitForFences(core_->device, 1, &fence_, VK_TRUE, kDestroyWaitNs);
        keepAlive_.clear();
        retiredStaging_.clear();
        for (VkDescriptorPool pool : descriptorPools_) core_->vk.DestroyDescriptorPool(core_->device, pool, nullptr);
        if (fence_) core_->vk.DestroyFence(core_->device, fence_, nullptr);
        if (commandPool_) core_->vk.DestroyCommandPool(core_->device, commandPool_, nullptr);
    }

    VkResult init() {
        auto poolInfo = vkStruct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
        poolInfo.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
        poolInfo.queueFamilyIndex = core_->queueFamily;
        if (VkResult r = core_->vk.CreateCommandPool(core_->device, &poolInfo, nullptr, &commandPool_); r != VK_SUCCESS)
            return r;
        auto bufferInfo = vkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
        bufferInfo.commandPool = commandPool_;
        bufferInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        bufferInfo.commandBufferCount = 1;
        if (VkResult r = core_->vk.AllocateCommandBuffers(core_->device, &bufferInfo, &commands_); r != VK_SUCCESS)
            return r;
        auto fenceInfo = vkStruct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
        if (VkResult r = core_->vk.CreateFence(core_->device, &fenceInfo, nullptr, &fence_); r != VK_SUCCESS) return r;
        if (VkResult r = addDescriptorPool(); r != VK_SUCCESS) return r;
        return makeBufferResource(
            core_, kDummyBytes,
            VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
            0, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, dummy_);
    }

    void updateSubresource(DeviceBuffer& buffer, const void* data) override {
        auto& target = static_cast<VulkanBuffer&>(buffer);
        const std::shared_ptr<BufferResource>& dst = target.resource;
        const VkDeviceSize size = target.desc.byteWidth;
        if (size == 0) return;
        if (size <= kInlineUpdateLimit && size % 4 == 0) {
            if (!beginCommand()) return;
            core_->vk.CmdUpdateBuffer(commands_, dst->buffer, 0, size, data);
            keepAlive_.push_back(dst);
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
        core_->vk.CmdCopyBuffer(commands_, block->resource->buffer, dst->buffer, 1, &region);
        block->used = (block->used + size + kStagingAlignment - 1) / kStagingAlignment * kStagingAlignment;
        keepAlive_.push_back(dst);
    }

    void clearUnorderedAccessViewUint(UnorderedAccessView& view, const std::array<uint32_t, 4>& values) override {
        const BufferRange& range = static_cast<VulkanUnorderedAccessView&>(view).range;
        if (!beginCommand()) return;
        core_->vk.CmdFillBuffer(commands_, range.resource->buffer, 0, range.size / 4 * 4, values[0]);
        keepAlive_.push_back(range.resource);
    }

    void csSetConstantBuffer(DeviceBuffer* buffer) override {
        constantBuffer_ = buffer ? static_cast<VulkanBuffer*>(buffer)->resource : nullptr;
        constantBytes_ = buffer ? static_cast<VulkanBuffer*>(buffer)->desc.byteWidth : 0;
    }

    void csSetShader(ComputeShader* shader) override {
        pipeline_ = shader ? static_cast<VulkanComputeShader*>(shader)->pipeline : nullptr;
    }

    void csSetShaderResources(const std::array<ShaderResourceView*, 4>& views) override {
        for (size_t i = 0; i < views.size(); ++i)
            readViews_[i] = views[i] ? static_cast<VulkanShaderResourceView*>(views[i])->range : BufferRange{};
    }

    void csSetUnorderedAccessViews(const std::array<UnorderedAccessView*, 2>& views) override {
        for (size_t i = 0; i < views.size(); ++i)
            writeViews_[i] = views[i] ? static_cast<VulkanUnorderedAccessView*>(views[i])->range : BufferRange{};
    }

    void dispatch(uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ) override {
        if (!pipeline_ || groupsX == 0 || groupsY == 0 || groupsZ == 0) return;
        if (!beginCommand()) return;
        VkDescriptorSet set = allocateSet();
        if (!set) return;

        VkDescriptorBufferInfo infos[kBindingCount]{};
        auto describe = [&](uint32_t binding, const std::shared_ptr<BufferResource>& resource, VkDeviceSize size) {
            const bool bound = resource != nullptr;
            infos[binding] = {bound ? resource->buffer : dummy_->buffer, 0, bound ? size : kDummyBytes};
            keepAlive_.push_back(bound ? resource : dummy_);
        };
        for (uint32_t i = 0; i < 4; ++i)
            describe(kShaderResourceBinding0 + i, readViews_[i].resource, readViews_[i].size);
        for (uint32_t i = 0; i < 2; ++i)
            describe(kUnorderedAccessBinding0 + i, writeViews_[i].resource, writeViews_[i].size);
        describe(kConstantBufferBinding, constantBuffer_, constantBytes_);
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
        core_->vk.UpdateDescriptorSets(core_->device, kBindingCount, writes, 0, nullptr);

        core_->vk.CmdBindPipeline(commands_, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline_->pipeline);
        core_->vk.CmdBindDescriptorSets(commands_, VK_PIPELINE_BIND_POINT_COMPUTE, core_->pipelineLayout, 0, 1, &set, 0,
                                        nullptr);
        core_->vk.CmdDispatch(commands_, groupsX, groupsY, groupsZ);
        keepAlive_.push_back(pipeline_);
    }

    void copyResource(DeviceBuffer& destination, DeviceBuffer& source) override {
        auto& dst = static_cast<VulkanBuffer&>(destination);
        auto& src = static_cast<VulkanBuffer&>(source);
        const VkDeviceSize size = std::min<VkDeviceSize>(dst.desc.byteWidth, src.desc.byteWidth);
        if (size == 0 || !beginCommand()) return;
        const VkBufferCopy region{0, 0, size};
        core_->vk.CmdCopyBuffer(commands_, src.resource->buffer, dst.resource->buffer, 1, &region);
        keepAlive_.push_back(dst.resource);
        keepAlive_.push_back(src.resource);
    }

    void end(CompletionQuery& query) override {
        auto& q = static_cast<VulkanQuery&>(query);
        if (recording_) submit();
        q.serial = submitted_;  // the last submission holds every command issued so far
    }

    void flush() override {}  // end() has already submitted

    GpuResult getData(CompletionQuery& query) override {
        if (pendingError_ != VK_SUCCESS) return takeError();
        const auto& q = static_cast<VulkanQuery&>(query);
        if (q.serial <= completed_) return VK_SUCCESS;
        const VkResult status = core_->vk.GetFenceStatus(core_->device, fence_);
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
            if (VkResult r = core_->vk.InvalidateMappedMemoryRanges(core_->device, 1, &range); r != VK_SUCCESS)
                return r;
        }
        *data = resource.mapped;
        return VK_SUCCESS;
    }

    void unmap(DeviceBuffer&) override {}  // mapped for the buffer's whole life

private:
    bool idle() {
        if (recording_) return false;
        if (inFlight_) {
            if (core_->vk.GetFenceStatus(core_->device, fence_) != VK_SUCCESS) return false;
            batchFinished();
        }
        return true;
    }

    // Opens the command buffer when needed and orders this command after the earlier ones.
    bool beginCommand() {
        if (pendingError_ != VK_SUCCESS) return false;
        if (!recording_) {
            if (inFlight_) {
                const VkResult r = core_->vk.WaitForFences(core_->device, 1, &fence_, VK_TRUE, UINT64_MAX);
                if (r != VK_SUCCESS) return fail(r);
                batchFinished();
            }
            if (VkResult r = core_->vk.ResetCommandPool(core_->device, commandPool_, 0); r != VK_SUCCESS)
                return fail(r);
            auto begin = vkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
            begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
            if (VkResult r = core_->vk.BeginCommandBuffer(commands_, &begin); r != VK_SUCCESS) return fail(r);
            recording_ = true;
            if (!dummyCleared_) {
                core_->vk.CmdFillBuffer(commands_, dummy_->buffer, 0, kDummyBytes, 0);
                dummyCleared_ = true;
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
            core_->vk.CmdPipelineBarrier(commands_, stages, stages, 0, 1, &barrier, 0, nullptr, 0, nullptr);
        }
        return true;
    }

    void submit() {
        recording_ = false;
        auto toHost = vkStruct<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
        toHost.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
        toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
        core_->vk.CmdPipelineBarrier(commands_, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT,
                                     VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &toHost, 0, nullptr, 0, nullptr);
        if (VkResult r = core_->vk.EndCommandBuffer(commands_); r != VK_SUCCESS) {
            fail(r);
            return;
        }
        if (VkResult r = core_->vk.ResetFences(core_->device, 1, &fence_); r != VK_SUCCESS) {
            fail(r);
            return;
        }
        auto info = vkStruct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
        info.commandBufferCount = 1;
        info.pCommandBuffers = &commands_;
        if (VkResult r = core_->vk.QueueSubmit(core_->queue, 1, &info, fence_); r != VK_SUCCESS) {
            fail(r);
            return;
        }
        inFlight_ = true;
        ++submitted_;
    }

    // The last submission has finished: everything it held may go.
    void batchFinished() {
        inFlight_ = false;
        completed_ = submitted_;
        keepAlive_.clear();
        retiredStaging_.clear();
        if (staging_.resource) staging_.used = 0;
        for (VkDescriptorPool pool : descriptorPools_) core_->vk.ResetDescriptorPool(core_->device, pool, 0);
        currentPool_ = 0;
    }

    StagingBlock* stagingFor(VkDeviceSize size) {
        if (pendingError_ != VK_SUCCESS) return nullptr;
        if (staging_.resource && staging_.used + size <= staging_.resource->size) return &staging_;
        if (!recording_ && idle()) staging_.used = 0;
        if (staging_.resource && staging_.used + size <= staging_.resource->size) return &staging_;
        const VkDeviceSize grown = std::max<VkDeviceSize>(size, staging_.resource ? staging_.resource->size * 2 : size);
        std::shared_ptr<BufferResource> fresh;
        const VkResult r =
            makeBufferResource(core_, grown, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT,
                               VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, fresh);
        if (r != VK_SUCCESS) {
            fail(r);
            return nullptr;
        }
        if (staging_.resource) retiredStaging_.push_back(std::move(staging_.resource));  // queued copies may read it
        staging_ = {std::move(fresh), 0};
        return &staging_;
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
        if (VkResult r = core_->vk.CreateDescriptorPool(core_->device, &info, nullptr, &pool); r != VK_SUCCESS)
            return r;
        descriptorPools_.push_back(pool);
        return VK_SUCCESS;
    }

    VkDescriptorSet allocateSet() {
        for (;;) {
            if (currentPool_ == descriptorPools_.size()) {
                if (VkResult r = addDescriptorPool(); r != VK_SUCCESS) {
                    fail(r);
                    return VK_NULL_HANDLE;
                }
            }
            auto info = vkStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
            info.descriptorPool = descriptorPools_[currentPool_];
            info.descriptorSetCount = 1;
            info.pSetLayouts = &core_->setLayout;
            VkDescriptorSet set = VK_NULL_HANDLE;
            const VkResult r = core_->vk.AllocateDescriptorSets(core_->device, &info, &set);
            if (r == VK_SUCCESS) return set;
            if (r != VK_ERROR_OUT_OF_POOL_MEMORY && r != VK_ERROR_FRAGMENTED_POOL) {
                fail(r);
                return VK_NULL_HANDLE;
            }
            ++currentPool_;
        }
    }

    void flushHostWrites(BufferResource& resource) {
        auto range = vkStruct<VkMappedMemoryRange>(VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE);
        range.memory = resource.memory;
        range.size = VK_WHOLE_SIZE;
        if (VkResult r = core_->vk.FlushMappedMemoryRanges(core_->device, 1, &range); r != VK_SUCCESS) fail(r);
    }

    bool fail(VkResult r) {
        if (pendingError_ == VK_SUCCESS) pendingError_ = r;
        return false;
    }

    // A lost device stays lost; anything else is reported once. Work recorded
    // before the failure is dropped, so the frame that saw it cannot succeed.
    VkResult takeError() {
        const VkResult r = pendingError_;
        if (r != VK_ERROR_DEVICE_LOST) {
            pendingError_ = VK_SUCCESS;
            if (recording_) {
                core_->vk.EndCommandBuffer(commands_);
                recording_ = false;
            }
        }
        return r;
    }

    std::shared_ptr<VulkanCore> core_;
    VkCommandPool commandPool_ = VK_NULL_HANDLE;
    VkCommandBuffer commands_ = VK_NULL_HANDLE;
    VkFence fence_ = VK_NULL_HANDLE;
    std::vector<VkDescriptorPool> descriptorPools_;
    size_t currentPool_ = 0;
    std::shared_ptr<BufferResource> dummy_;
    bool dummyCleared_ = false;

    bool recording_ = false;
    bool inFlight_ = false;
    uint64_t submitted_ = 0;
    uint64_t completed_ = 0;
    VkResult pendingError_ = VK_SUCCESS;

    StagingBlock staging_;
    std::vector<std::shared_ptr<BufferResource>> retiredStaging_;
    std::vector<std::shared_ptr<void>> keepAlive_;  // what the recorded or running batch uses

    std::shared_ptr<PipelineResource> pipeline_;
    std::array<BufferRange, 4> readViews_;
    std::array<BufferRange, 2> writeViews_;
    std::shared_ptr<BufferResource> constantBuffer_;
    VkDeviceSize constantBytes_ = 0;
};

}  // namespace

VkResult makeVulkanContext(const std::shared_ptr<VulkanCore>& core, GpuRef<GpuContext>& out) {
    auto context = std::make_unique<VulkanContext>(core);
    if (VkResult r = context->init(); r != VK_SUCCESS) return r;
    out = std::move(context);
    return VK_SUCCESS;
}

}  // namespace lumeq::gpu::vulkan
