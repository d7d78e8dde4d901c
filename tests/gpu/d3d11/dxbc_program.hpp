// A tiny assembler for Direct3D 11 compute kernels, so tests can run kernels
// of their own where the platform has no HLSL compiler for compute (Wine's
// D3DCompile rejects structured buffers). It writes shader model 5.0 tokens
// as the published tokenized program format defines them and wraps them in
// a DXBC container (empty input and output signatures, the program as SHEX)
// with the container's checksum, which the runtime verifies. Only what the
// probe kernels use is here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumeq::gpu::d3d11::test {

// One operand: its token and the index or immediate words that follow.
struct Operand {
    std::vector<uint32_t> words;
};

enum Component : uint32_t { X = 0, Y = 1, Z = 2, W = 3 };
// Write masks.
inline constexpr uint32_t kMaskX = 0x1, kMaskY = 0x2, kMaskZ = 0x4, kMaskW = 0x8, kMaskXY = 0x3, kMaskXYZW = 0xF;
// Swizzles, two bits per component from x upwards.
constexpr uint32_t swizzle(Component a, Component b, Component c, Component d) {
    return a | (b << 2) | (c << 4) | (d << 6);
}
inline constexpr uint32_t kSwizzleXYZW = swizzle(X, Y, Z, W);

Operand tempDst(uint32_t index, uint32_t mask);
Operand tempSrc(uint32_t index, uint32_t swizzle);
Operand tempScalar(uint32_t index, Component c);
Operand threadIdScalar(Component c);  // vThreadID.c
Operand constantScalar(uint32_t slot, uint32_t element, Component c);  // cb#[element].c
Operand immediate(uint32_t value);  // l(value)
Operand resourceSrc(uint32_t slot, uint32_t swizzle);  // t#.swizzle
Operand uavSrc(uint32_t slot, uint32_t swizzle);  // u#.swizzle
Operand uavDst(uint32_t slot, uint32_t mask);  // u#.mask

enum class Op : uint32_t {
    and_ = 0x01,
    endif = 0x15,
    ftou = 0x1c,
    iadd = 0x1e,
    if_ = 0x1f,
    imad = 0x23,
    mov = 0x36,
    ult = 0x4f,
    utof = 0x56,
    ldStructured = 0xa7,
    storeStructured = 0xa8,
};

class ComputeProgram {
public:
    ComputeProgram(uint32_t groupX, uint32_t groupY, uint32_t groupZ);

    void constantBuffer(uint32_t slot, uint32_t vec4Count);
    void structuredResource(uint32_t slot, uint32_t stride);
    void structuredUav(uint32_t slot, uint32_t stride);
    void threadIdInput(uint32_t mask);
    void temps(uint32_t count);

    void emit(Op op, std::initializer_list<Operand> operands);
    void ifNonZero(const Operand& condition);
    void endIf();

    // The finished container, ret appended.
    std::vector<std::byte> bytecode() const;

private:
    void instruction(uint32_t opcodeToken, std::initializer_list<Operand> operands, std::vector<uint32_t>& into);

    uint32_t groups_[3];
    std::vector<uint32_t> declarations_;
    std::vector<uint32_t> code_;
};

// The DXBC container checksum: MD5's compression over the bytes after the
// checksum field, with the container format's own final padding.
void writeContainerChecksum(std::vector<std::byte>& container);

}  // namespace lumeq::gpu::d3d11::test
