// The Vulkan device: instance, physical-device choice, logical device, the
// one descriptor-set layout, and the making of buffers, views, kernels and
// queries.
#include "gpu/built_kernels.hpp"
#include "gpu/vulkan/device_choice.hpp"
#include "gpu/vulkan/vulkan_api.hpp"
#include "gpu/vulkan/vulkan_objects.hpp"
#include "gpu/result_text.hpp"

#include <algorithm>
#include <new>
#include <vector>

namespace lumeq::gpu::vulkan {

// Brings up Vulkan and makes the objects that run on it. VulkanApi::createDevice has makeCore load
// functions, make an instance, choose a physical device and build the logical device with one
// queue and one pipeline layout, all held in a shared VulkanCore. VulkanDevice and the context
// then share that core, and buffers and pipelines hold it too, so this destructor runs once the
// last holder lets go. It destroys layouts before the device and the device before the instance,
// and its null checks let it clean up a core that makeCore left half built.
VulkanCore::~VulkanCore() {
    if (device) {
        if (pipelineLayout) vk.DestroyPipelineLayout(device, pipelineLayout, nullptr);
        if (setLayout) vk.DestroyDescriptorSetLayout(device, setLayout, nullptr);
        if (vk.DestroyDevice) vk.DestroyDevice(device, nullptr);
    }
    if (instance && vk.DestroyInstance) vk.DestroyInstance(instance, nullptr);
}

// One pass over the device's memory types: a type with both flag sets ends the search, while the
// first with only the required ones is remembered. If typeBits is 0b0110, type 1 has only the
// required flags and type 2 has both, fallback becomes 1 and then 2 is returned.
int VulkanCore::memoryType(uint32_t typeBits, VkMemoryPropertyFlags required, VkMemoryPropertyFlags preferred) const {
    int fallback = -1;
    for (uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
        // Bit i of typeBits stands for memory type i, so a clear bit means the buffer cannot live
        // in that type whatever its flags.
        if (!(typeBits & (1u << i))) continue;
        const VkMemoryPropertyFlags flags = memory.memoryTypes[i].propertyFlags;
        if ((flags & required) != required) continue;
        // With preferred equal to 0 this test holds at once, and the first type with the required
        // flags wins.
        if ((flags & preferred) == preferred) return static_cast<int>(i);
        if (fallback < 0) fallback = static_cast<int>(i);
    }
    return fallback;
}

// Either handle may still be null, since makeBufferResource drops a partly made resource on its
// early returns. The core member is released only after this body, so the device is still there
// for both calls.
BufferResource::~BufferResource() {
    if (buffer) core->vk.DestroyBuffer(core->device, buffer, nullptr);
    if (memory) core->vk.FreeMemory(core->device, memory, nullptr);  // unmaps too
}

VkResult makeBufferResource(const std::shared_ptr<VulkanCore>& core, VkDeviceSize size, VkBufferUsageFlags usage,
                            VkMemoryPropertyFlags required, VkMemoryPropertyFlags preferred,
                            std::shared_ptr<BufferResource>& out) {
    // Refused before any Vulkan object exists: Vulkan does not allow a buffer of size zero, and an
    // allocation above the device's stated maximum may fail.
    if (size == 0 || size > core->maxAllocationBytes) return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    // From here each early return destroys what was made so far through the resource's destructor,
    // and out is written only at the end, so a failed call leaves the caller's pointer as it was.
    auto made = std::make_shared<BufferResource>(core);
    made->size = size;
    auto info = vkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    info.size = size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (VkResult r = core->vk.CreateBuffer(core->device, &info, nullptr, &made->buffer); r != VK_SUCCESS) return r;

    VkMemoryRequirements needs{};
    core->vk.GetBufferMemoryRequirements(core->device, made->buffer, &needs);
    // The buffer has to exist before a memory type can be picked, because the set of types it may
    // use comes from its own requirements.
    const int type = core->memoryType(needs.memoryTypeBits, required, preferred);
    if (type < 0) return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    auto alloc = vkStruct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    // The driver may need more than was asked for, through alignment or padding. The resource's
    // size field keeps the requested figure, which is what viewRange checks against.
    alloc.allocationSize = needs.size;
    alloc.memoryTypeIndex = static_cast<uint32_t>(type);
    if (VkResult r = core->vk.AllocateMemory(core->device, &alloc, nullptr, &made->memory); r != VK_SUCCESS) return r;
    if (VkResult r = core->vk.BindBufferMemory(core->device, made->buffer, made->memory, 0); r != VK_SUCCESS) return r;

    // Mapping follows the flags of the type really chosen, not the ones requested, so a
    // device-local buffer also gets mapped when its memory happens to be host-visible.
    const VkMemoryPropertyFlags flags = core->memory.memoryTypes[type].propertyFlags;
    if (flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) {
        if (VkResult r = core->vk.MapMemory(core->device, made->memory, 0, VK_WHOLE_SIZE, 0, &made->mapped);
            r != VK_SUCCESS)
            return r;
        // Kept because staging memory is only required to be host-visible. Without coherence, host
        // writes need a flush and host reads an invalidate before the other side sees them.
        made->coherent = (flags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0;
    }
    out = std::move(made);
    return VK_SUCCESS;
}

// The module stays with its pipeline until the end. Both are checked because createComputeShader
// can fail after making the module, or before making either.
PipelineResource::~PipelineResource() {
    if (pipeline) core->vk.DestroyPipeline(core->device, pipeline, nullptr);
    if (module) core->vk.DestroyShaderModule(core->device, module, nullptr);
}

namespace {

constexpr VkBufferUsageFlags kTransfers = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;

class VulkanDevice final : public GpuDevice {
public:
    explicit VulkanDevice(std::shared_ptr<VulkanCore> c) : core_(std::move(c)) {}

    // Each kind text carries the opening quote and the return line adds the closing one, so a
    // discrete device named X reads: the Vulkan GPU "X".
    std::string description() const override {
        VkPhysicalDeviceProperties props{};
        core_->vk.GetPhysicalDeviceProperties(core_->physical, &props);
        const char* kind = props.deviceType == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU     ? "GPU \""
                           : props.deviceType == VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU ? "integrated GPU \""
                           : props.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU            ? "software device \""
                                                                                        : "device \"";
        return std::string("the Vulkan ") + kind + props.deviceName + "\"";
    }

    DeviceLimits limits() const override {
        DeviceLimits l;
        // A buffer must fit both in one allocation and in one storage binding, so the smaller
        // limit counts: a 128 MiB binding range with 4 GiB allocations gives 128 MiB.
        l.maxBufferBytes = std::min<uint64_t>(core_->limits.maxStorageBufferRange, core_->maxAllocationBytes);
        // Takes the largest device-local heap rather than the sum: heaps of 8 GiB and 256 MiB
        // report 8 GiB.
        for (uint32_t i = 0; i < core_->memory.memoryHeapCount; ++i)
            if (core_->memory.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT)
                l.deviceMemoryBytes = std::max<uint64_t>(l.deviceMemoryBytes, core_->memory.memoryHeaps[i].size);
        return l;
    }

    GpuResult createBuffer(const BufferDesc& desc, GpuRef<DeviceBuffer>& out) override {
        VkBufferUsageFlags usage = kTransfers;
        // Nothing is required of a non-staging buffer, so when no device-local type suits it, any
        // type its requirements allow will do.
        VkMemoryPropertyFlags required = 0;
        VkMemoryPropertyFlags preferred = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
        // Staging buffers are for copies only: bindFlags are ignored and the usage stays at
        // transfers. Requiring host-visible memory is what makes makeBufferResource map them.
        if (desc.usage == BufferUsage::staging) {
            required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
            preferred = VK_MEMORY_PROPERTY_HOST_CACHED_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        } else {
            if (desc.bindFlags & (kBindShaderResource | kBindUnorderedAccess))
                usage |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
            if (desc.bindFlags & kBindConstantBuffer) {
                // A uniform binding has its own limit, often far below the storage one that
                // limits() reports, so a size within maxBufferBytes can still be refused here.
                if (desc.byteWidth > core_->limits.maxUniformBufferRange) return VK_ERROR_OUT_OF_DEVICE_MEMORY;
                usage |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
            }
        }
        std::shared_ptr<BufferResource> resource;
        if (VkResult r = makeBufferResource(core_, desc.byteWidth, usage, required, preferred, resource);
            r != VK_SUCCESS)
            return r;
        out = std::make_unique<VulkanBuffer>(std::move(resource), desc);
        return VK_SUCCESS;
    }

    GpuResult createShaderResourceView(DeviceBuffer& buffer, uint32_t elementCount,
                                       GpuRef<ShaderResourceView>& out) override {
        BufferRange range;
        if (VkResult r = viewRange(buffer, elementCount, range); r != VK_SUCCESS) return r;
        out = std::make_unique<VulkanShaderResourceView>(std::move(range));
        return VK_SUCCESS;
    }

    GpuResult createUnorderedAccessView(DeviceBuffer& buffer, uint32_t elementCount,
                                        GpuRef<UnorderedAccessView>& out) override {
        BufferRange range;
        if (VkResult r = viewRange(buffer, elementCount, range); r != VK_SUCCESS) return r;
        out = std::make_unique<VulkanUnorderedAccessView>(std::move(range));
        return VK_SUCCESS;
    }

    GpuResult createComputeShader(const std::vector<std::byte>& bytecode, const char* entryName,
                                  GpuRef<ComputeShader>& out) override {
        // SPIR-V is a stream of 32-bit words, so a length that is not a multiple of 4 cannot be a
        // module; 10 bytes would be two and a half words.
        if (bytecode.empty() || bytecode.size() % 4 != 0) return VK_ERROR_INITIALIZATION_FAILED;
        auto made = std::make_shared<PipelineResource>(core_);
        auto moduleInfo = vkStruct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
        moduleInfo.codeSize = bytecode.size();
        moduleInfo.pCode = reinterpret_cast<const uint32_t*>(bytecode.data());
        if (VkResult r = core_->vk.CreateShaderModule(core_->device, &moduleInfo, nullptr, &made->module);
            r != VK_SUCCESS)
            return r;
        auto info = vkStruct<VkComputePipelineCreateInfo>(VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO);
        info.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
        info.stage.module = made->module;
        info.stage.pName = entryName;
        // Every kernel is built against the core's single layout, so its bindings must agree with
        // the slots and descriptor types set up in makeCore.
        info.layout = core_->pipelineLayout;
        if (VkResult r =
                core_->vk.CreateComputePipelines(core_->device, VK_NULL_HANDLE, 1, &info, nullptr, &made->pipeline);
            r != VK_SUCCESS)
            return r;
        out = std::make_unique<VulkanComputeShader>(std::move(made));
        return VK_SUCCESS;
    }

    // Makes no Vulkan object: the query is only a serial number, 0 until the context sets it.
    GpuResult createQuery(GpuRef<CompletionQuery>& out) override {
        out = std::make_unique<VulkanQuery>();
        return VK_SUCCESS;
    }

private:
    // Shared by both kinds of view. The buffer must be one made by this backend, as the cast is
    // unchecked. A range has no offset, so a view covers the first elementCount elements: 1000
    // elements of stride 16 give 16000 bytes.
    VkResult viewRange(DeviceBuffer& buffer, uint32_t elementCount, BufferRange& range) const {
        auto& b = static_cast<VulkanBuffer&>(buffer);
        // Widened before multiplying, so that 2^30 elements of stride 4 come to 4 GiB instead of
        // wrapping to 0 in 32 bits.
        const VkDeviceSize bytes = VkDeviceSize{elementCount} * b.desc.structureByteStride;
        // A zero product means no elements or a buffer without a stride; neither can be viewed.
        if (bytes == 0 || bytes > b.resource->size) return VK_ERROR_INITIALIZATION_FAILED;
        // A range beyond the device's limit would be cut short in the kernel.
        if (bytes > core_->limits.maxStorageBufferRange) return VK_ERROR_OUT_OF_DEVICE_MEMORY;
        // The range shares ownership of the resource, so a view stays usable after the
        // DeviceBuffer it came from is released.
        range = {b.resource, bytes};
        return VK_SUCCESS;
    }

    std::shared_ptr<VulkanCore> core_;
};

// Needs loadGlobal first and nothing more. Asking for version 1.1 makes
// GetPhysicalDeviceProperties2 and the maintenance3 properties, both used by makeCore, part of the
// core API.
VkResult makeInstance(const VulkanFunctions& vk, VkInstance& out) {
    auto app = vkStruct<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
    app.pApplicationName = "Lumeq";
    app.pEngineName = "Lumeq";
    app.apiVersion = VK_API_VERSION_1_1;
    auto instanceInfo = vkStruct<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
    instanceInfo.pApplicationInfo = &app;
    return vk.CreateInstance(&instanceInfo, nullptr, &out);
}

struct ChosenDevice {
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    uint32_t computeFamily = 0;
};

// The best physical device of the given kinds; VK_ERROR_INCOMPATIBLE_DRIVER when there is none.
VkResult choosePhysicalDevice(const VulkanFunctions& vk, VkInstance instance, VulkanDeviceKinds kinds,
                              ChosenDevice& out) {
    uint32_t count = 0;
    if (VkResult r = vk.EnumeratePhysicalDevices(instance, &count, nullptr); r != VK_SUCCESS) return r;
    std::vector<VkPhysicalDevice> physicals(count);
    // Only negative codes are errors. VK_INCOMPLETE is positive and means more devices appeared
    // between the two calls; the ones that fitted are still used.
    if (VkResult r = vk.EnumeratePhysicalDevices(instance, &count, physicals.data()); r < 0) return r;
    // The second call rewrites count with the number really filled in, so a device that vanished
    // in between leaves no null handle behind.
    physicals.resize(count);

    std::vector<DeviceCandidate> candidates;
    // Runs parallel to candidates and physicals, so one index from chooseDevice serves all three.
    std::vector<uint32_t> computeFamilies;
    for (VkPhysicalDevice p : physicals) {
        VkPhysicalDeviceProperties props{};
        vk.GetPhysicalDeviceProperties(p, &props);
        uint32_t familyCount = 0;
        vk.GetPhysicalDeviceQueueFamilyProperties(p, &familyCount, nullptr);
        std::vector<VkQueueFamilyProperties> families(familyCount);
        vk.GetPhysicalDeviceQueueFamilyProperties(p, &familyCount, families.data());
        // UINT32_MAX marks a device without a compute queue. It is still listed, to keep the
        // indices aligned, and its candidate's last field is then false.
        uint32_t compute = UINT32_MAX;
        for (uint32_t f = 0; f < familyCount && compute == UINT32_MAX; ++f)
            if ((families[f].queueFlags & VK_QUEUE_COMPUTE_BIT) && families[f].queueCount > 0) compute = f;
        candidates.push_back({props.deviceType, props.apiVersion, compute != UINT32_MAX});
        computeFamilies.push_back(compute);
    }
    const int chosen = chooseDevice(candidates, kinds);
    if (chosen < 0) return VK_ERROR_INCOMPATIBLE_DRIVER;
    out = {physicals[chosen], computeFamilies[chosen]};
    return VK_SUCCESS;
}

// The order is fixed: each load step needs the handle made just before it, and each creation step
// needs the functions just loaded. Handles go straight into the core, so an early return releases
// them through its destructor.
VkResult makeCore(VulkanDeviceKinds kinds, std::shared_ptr<VulkanCore>& out) {
    auto core = std::make_shared<VulkanCore>();
    if (!core->vk.loadGlobal()) return VK_ERROR_INITIALIZATION_FAILED;
    if (VkResult r = makeInstance(core->vk, core->instance); r != VK_SUCCESS) return r;
    if (!core->vk.loadInstance(core->instance)) return VK_ERROR_INITIALIZATION_FAILED;
    ChosenDevice chosen;
    if (VkResult r = choosePhysicalDevice(core->vk, core->instance, kinds, chosen); r != VK_SUCCESS) return r;
    core->physical = chosen.physical;
    core->queueFamily = chosen.computeFamily;

    auto maintenance3 =
        vkStruct<VkPhysicalDeviceMaintenance3Properties>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MAINTENANCE_3_PROPERTIES);
    auto props2 = vkStruct<VkPhysicalDeviceProperties2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2);
    // Chaining the maintenance3 record lets the one query below fill both it and the general
    // limits.
    props2.pNext = &maintenance3;
    core->vk.GetPhysicalDeviceProperties2(core->physical, &props2);
    core->limits = props2.properties.limits;
    core->maxAllocationBytes = maintenance3.maxMemoryAllocationSize;
    core->vk.GetPhysicalDeviceMemoryProperties(core->physical, &core->memory);

    const float priority = 1.0f;
    auto queueInfo = vkStruct<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
    queueInfo.queueFamilyIndex = core->queueFamily;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;
    auto deviceInfo = vkStruct<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
    deviceInfo.queueCreateInfoCount = 1;
    deviceInfo.pQueueCreateInfos = &queueInfo;
    if (VkResult r = core->vk.CreateDevice(core->physical, &deviceInfo, nullptr, &core->device); r != VK_SUCCESS)
        return r;
    if (!core->vk.loadDevice(core->device)) return VK_ERROR_INITIALIZATION_FAILED;
    core->vk.GetDeviceQueue(core->device, core->queueFamily, 0, &core->queue);

    // One layout for every kernel: bindings 0 to 5 are storage buffers, for read-only and writable
    // views alike, and binding 6 is the uniform buffer.
    VkDescriptorSetLayoutBinding bindings[kBindingCount]{};
    for (uint32_t i = 0; i < kBindingCount; ++i) {
        bindings[i].binding = i;
        bindings[i].descriptorType =
            i == kConstantBufferBinding ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        bindings[i].descriptorCount = 1;
        bindings[i].stageFlags = VK_SHADER_STAGE_COMPUTE_BIT;
    }
    auto setInfo = vkStruct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    setInfo.bindingCount = kBindingCount;
    setInfo.pBindings = bindings;
    if (VkResult r = core->vk.CreateDescriptorSetLayout(core->device, &setInfo, nullptr, &core->setLayout);
        r != VK_SUCCESS)
        return r;
    auto layoutInfo = vkStruct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    layoutInfo.setLayoutCount = 1;
    layoutInfo.pSetLayouts = &core->setLayout;
    if (VkResult r = core->vk.CreatePipelineLayout(core->device, &layoutInfo, nullptr, &core->pipelineLayout);
        r != VK_SUCCESS)
        return r;

    out = std::move(core);
    return VK_SUCCESS;
}

class VulkanApi final : public GpuApi {
public:
    explicit VulkanApi(VulkanDeviceKinds k) : kinds_(k) {}

    const char* deviceStepName() const override { return "Vulkan device"; }
    std::string resultText(GpuResult result) const override { return formatVkResult(result); }

    // The device and the context share one core, and thus one queue. Both outputs are set only
    // after everything has succeeded, so a failure leaves the caller's references untouched.
    GpuResult createDevice(GpuRef<GpuDevice>& device, GpuRef<GpuContext>& context) override {
        std::shared_ptr<VulkanCore> core;
        try {
            if (VkResult r = makeCore(kinds_, core); r != VK_SUCCESS) return r;
        } catch (const std::bad_alloc&) {
            return VK_ERROR_OUT_OF_HOST_MEMORY;
        }
        GpuRef<GpuContext> madeContext;
        if (VkResult r = makeVulkanContext(core, madeContext); r != VK_SUCCESS) return r;
        device = std::make_unique<VulkanDevice>(core);
        context = std::move(madeContext);
        return VK_SUCCESS;
    }

    // Compiles nothing: it looks the text up among the kernels built with the project, then the
    // entry point within it, and copies out the stored bytes. A null entryName is treated as an
    // empty one.
    GpuResult compileKernel(std::string_view source, const char* entryName, std::vector<std::byte>& bytecode,
                            std::string& diagnostics) override {
        const BuiltKernelText* built = findBuiltKernelText(source);
        const std::string entry = entryName ? entryName : "";
        if (!built) {
            diagnostics = "No SPIR-V was built for this kernel text (entry point \"" + entry +
                          "\"): on Vulkan only the kernels compiled with the project can run";
            return VK_ERROR_INITIALIZATION_FAILED;
        }
        const BuiltKernelEntry* found = findBuiltEntry(*built, entry);
        if (!found) {
            diagnostics = "The kernel text built with the project has no entry point \"" + entry + "\"";
            return VK_ERROR_INITIALIZATION_FAILED;
        }
        const auto* bytes = reinterpret_cast<const std::byte*>(found->bytecode);
        bytecode.assign(bytes, bytes + found->bytes);
        return VK_SUCCESS;
    }

private:
    VulkanDeviceKinds kinds_;
};

// Whether a device of the given kinds exists: an instance made, its devices
// looked at, and the instance let go again.
bool deviceExists(VulkanDeviceKinds kinds) noexcept {
    VulkanFunctions vk;
    if (!vk.loadGlobal()) return false;
    VkInstance instance = VK_NULL_HANDLE;
    if (makeInstance(vk, instance) != VK_SUCCESS) return false;
    bool found = false;
    if (vk.loadInstance(instance)) {
        // The enumeration allocates vectors and may throw. Catching here keeps the noexcept
        // promise and still reaches the instance's destruction below, with found left false.
        try {
            ChosenDevice chosen;
            found = choosePhysicalDevice(vk, instance, kinds, chosen) == VK_SUCCESS;
        } catch (...) {
        }
    }
    if (vk.DestroyInstance) vk.DestroyInstance(instance, nullptr);
    return found;
}

}  // namespace

// Does not probe for a device, so on a machine without one the failure shows up only as the result
// of createDevice.
GpuApi& vulkanApi() {
    static VulkanApi api(VulkanDeviceKinds::anyDevice);  // stateless; outlives every engine made after it
    return api;
}

GpuApi* findVulkanApi(VulkanDeviceKinds kinds) {
    // Each answer is made once, under the thread-safe initialisation of a local static.
    if (kinds == VulkanDeviceKinds::hardwareOnly) {
        static VulkanApi hardware(VulkanDeviceKinds::hardwareOnly);
        // The answer holds for the life of the process: a device or driver that appears after the
        // first call is not noticed.
        static const bool found = deviceExists(VulkanDeviceKinds::hardwareOnly);
        return found ? &hardware : nullptr;
    }
    static const bool found = deviceExists(VulkanDeviceKinds::anyDevice);
    return found ? &vulkanApi() : nullptr;
}

}  // namespace lumeq::gpu::vulkan
