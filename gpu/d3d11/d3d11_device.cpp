// The Direct3D 11 device: buffers, buffer views, kernels and the event query.
#include "gpu/d3d11/d3d11_objects.hpp"

#include <limits>

namespace lumeq::gpu::d3d11 {

namespace {

class D3D11Device final : public GpuDevice {
public:
    explicit D3D11Device(ComRef<ID3D11Device> d) : device(std::move(d)) {}

    // Direct3D 11 itself refuses what it cannot hold, with its own code from
    // CreateBuffer; the engine asks for nothing beyond a buffer's 32-bit width.
    DeviceLimits limits() const override {
        DeviceLimits l;
        l.maxBufferBytes = std::numeric_limits<uint32_t>::max();
        l.deviceMemoryBytes = std::numeric_limits<uint64_t>::max();
        return l;
    }

    GpuResult createBuffer(const BufferDesc& desc, GpuRef<DeviceBuffer>& out) override {
        D3D11_BUFFER_DESC d{};
        d.ByteWidth = desc.byteWidth;
        d.Usage = static_cast<D3D11_USAGE>(desc.usage);
        d.BindFlags = desc.bindFlags;
        d.CPUAccessFlags = desc.cpuAccessFlags;
        d.MiscFlags = desc.miscFlags;
        d.StructureByteStride = desc.structureByteStride;
        ComRef<ID3D11Buffer> made;
        if (HRESULT hr = device->CreateBuffer(&d, nullptr, made.put()); FAILED(hr)) return hr;
        out = std::make_unique<D3D11Buffer>(std::move(made));
        return S_OK;
    }

    GpuResult createShaderResourceView(DeviceBuffer& buffer, uint32_t elementCount,
                                       GpuRef<ShaderResourceView>& out) override {
        D3D11_SHADER_RESOURCE_VIEW_DESC d{};
        d.Format = DXGI_FORMAT_UNKNOWN;
        d.ViewDimension = D3D11_SRV_DIMENSION_BUFFER;
        d.Buffer.FirstElement = 0;
        d.Buffer.NumElements = elementCount;
        ComRef<ID3D11ShaderResourceView> made;
        if (HRESULT hr = device->CreateShaderResourceView(native(buffer), &d, made.put()); FAILED(hr)) return hr;
        out = std::make_unique<D3D11ShaderResourceView>(std::move(made));
        return S_OK;
    }

    GpuResult createUnorderedAccessView(DeviceBuffer& buffer, uint32_t elementCount,
                                        GpuRef<UnorderedAccessView>& out) override {
        D3D11_UNORDERED_ACCESS_VIEW_DESC d{};
        d.Format = DXGI_FORMAT_UNKNOWN;
        d.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
        d.Buffer.FirstElement = 0;
        d.Buffer.NumElements = elementCount;
        d.Buffer.Flags = 0;  // no raw, append or counter view
        ComRef<ID3D11UnorderedAccessView> made;
        if (HRESULT hr = device->CreateUnorderedAccessView(native(buffer), &d, made.put()); FAILED(hr)) return hr;
        out = std::make_unique<D3D11UnorderedAccessView>(std::move(made));
        return S_OK;
    }

    GpuResult createComputeShader(const std::vector<std::byte>& bytecode, const char* /*entryName*/,
                                  GpuRef<ComputeShader>& out) override {
        ComRef<ID3D11ComputeShader> made;
        if (HRESULT hr = device->CreateComputeShader(bytecode.data(), bytecode.size(), nullptr, made.put()); FAILED(hr))
            return hr;
        out = std::make_unique<D3D11ComputeShader>(std::move(made));
        return S_OK;
    }

    GpuResult createQuery(GpuRef<CompletionQuery>& out) override {
        const D3D11_QUERY_DESC d{D3D11_QUERY_EVENT, 0};
        ComRef<ID3D11Query> made;
        if (HRESULT hr = device->CreateQuery(&d, made.put()); FAILED(hr)) return hr;
        out = std::make_unique<D3D11Query>(std::move(made));
        return S_OK;
    }

    ComRef<ID3D11Device> device;
};

}  // namespace

GpuRef<GpuDevice> makeD3D11Device(ComRef<ID3D11Device> device) {
    return std::make_unique<D3D11Device>(std::move(device));
}

ID3D11Device* nativeDevice(GpuDevice& device) { return static_cast<D3D11Device&>(device).device.get(); }

}  // namespace lumeq::gpu::d3d11
