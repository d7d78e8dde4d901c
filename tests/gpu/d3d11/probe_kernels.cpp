#include "tests/gpu/d3d11/probe_kernels.hpp"

#include "tests/gpu/d3d11/dxbc_program.hpp"

namespace lumeq::gpu::d3d11::test {

namespace {

constexpr uint32_t kSettingsStride = 68;

// r0.xy = (w, h) from the settings record.
void loadSize(ComputeProgram& p) {
    p.emit(Op::ldStructured, {tempDst(0, kMaskXY), immediate(0), immediate(0), resourceSrc(1, swizzle(X, Y, X, X))});
}

// For the 16 x 16 kernels: r1.x = pixel index, inside an if that holds for
// pixels of the image. Closed by the caller with endIf.
void openPixelGuard(ComputeProgram& p) {
    loadSize(p);
    p.emit(Op::iadd, {tempDst(1, kMaskY), threadIdScalar(Y), constantScalar(0, 0, X)});
    p.emit(Op::ult, {tempDst(1, kMaskZ), threadIdScalar(X), tempScalar(0, X)});
    p.emit(Op::ult, {tempDst(1, kMaskW), tempScalar(1, Y), tempScalar(0, Y)});
    p.emit(Op::and_, {tempDst(1, kMaskZ), tempScalar(1, Z), tempScalar(1, W)});
    p.ifNonZero(tempScalar(1, Z));
    p.emit(Op::imad, {tempDst(1, kMaskX), tempScalar(1, Y), tempScalar(0, X), threadIdScalar(X)});
}

void declarePixelKernel(ComputeProgram& p) {
    p.constantBuffer(0, 1);
    p.structuredResource(0, 16);
    p.structuredResource(1, kSettingsStride);
    p.structuredUav(0, 16);
    p.structuredUav(1, 4);
    p.threadIdInput(kMaskXY);
    p.temps(4);
}

}  // namespace

std::vector<std::byte> probeFlowKernel() {
    ComputeProgram p(16, 16, 1);
    declarePixelKernel(p);
    openPixelGuard(p);
    p.emit(Op::ldStructured, {tempDst(2, kMaskXYZW), tempScalar(1, X), immediate(0), resourceSrc(0, kSwizzleXYZW)});
    p.emit(Op::storeStructured, {uavDst(0, kMaskXYZW), tempScalar(1, X), immediate(0), tempSrc(2, kSwizzleXYZW)});
    p.emit(Op::ldStructured, {tempDst(3, kMaskX), tempScalar(1, X), immediate(0), uavSrc(1, swizzle(X, X, X, X))});
    p.emit(Op::iadd, {tempDst(3, kMaskX), tempScalar(3, X), immediate(1)});
    p.emit(Op::storeStructured, {uavDst(1, kMaskX), tempScalar(1, X), immediate(0), tempScalar(3, X)});
    p.endIf();
    return p.bytecode();
}

std::vector<std::byte> probeTraceKernel() {
    ComputeProgram p(64, 1, 1);
    p.constantBuffer(0, 1);
    p.structuredResource(0, 16);
    p.structuredResource(1, kSettingsStride);
    p.structuredUav(1, 4);
    p.threadIdInput(kMaskX);
    p.temps(4);
    loadSize(p);
    p.emit(Op::imad, {tempDst(0, kMaskZ), tempScalar(0, X), tempScalar(0, Y), immediate(0)});
    p.emit(Op::iadd, {tempDst(1, kMaskX), threadIdScalar(X), constantScalar(0, 0, X)});
    p.emit(Op::ult, {tempDst(1, kMaskY), tempScalar(1, X), tempScalar(0, Z)});
    p.ifNonZero(tempScalar(1, Y));
    p.emit(Op::ldStructured, {tempDst(2, kMaskX), tempScalar(1, X), immediate(8), resourceSrc(0, swizzle(X, X, X, X))});
    p.emit(Op::ftou, {tempDst(2, kMaskX), tempScalar(2, X)});
    p.emit(Op::ldStructured, {tempDst(3, kMaskX), tempScalar(1, X), immediate(0), uavSrc(1, swizzle(X, X, X, X))});
    p.emit(Op::iadd, {tempDst(3, kMaskX), tempScalar(3, X), tempScalar(2, X)});
    p.emit(Op::iadd, {tempDst(3, kMaskX), tempScalar(3, X), immediate(2)});
    p.emit(Op::storeStructured, {uavDst(1, kMaskX), tempScalar(1, X), immediate(0), tempScalar(3, X)});
    p.endIf();
    return p.bytecode();
}

std::vector<std::byte> probeFinishKernel() {
    ComputeProgram p(16, 16, 1);
    declarePixelKernel(p);
    openPixelGuard(p);
    p.emit(Op::ldStructured, {tempDst(2, kMaskXYZW), tempScalar(1, X), immediate(0), resourceSrc(0, kSwizzleXYZW)});
    p.emit(Op::ldStructured, {tempDst(3, kMaskX), tempScalar(1, X), immediate(0), uavSrc(1, swizzle(X, X, X, X))});
    p.emit(Op::utof, {tempDst(2, kMaskZ), tempScalar(3, X)});
    // Density: the third word of the settings record.
    p.emit(Op::ldStructured, {tempDst(2, kMaskW), immediate(0), immediate(8), resourceSrc(1, swizzle(X, X, X, X))});
    p.emit(Op::storeStructured, {uavDst(0, kMaskXYZW), tempScalar(1, X), immediate(0), tempSrc(2, kSwizzleXYZW)});
    p.endIf();
    return p.bytecode();
}

}  // namespace lumeq::gpu::d3d11::test
