/*
 * Assembles Direct3D compute shaders as raw bytecode, with no shader compiler involved. The
 * operand functions encode registers and constants as words, and ComputeProgram gathers
 * declarations and instructions in two separate lists, so the two may be added in mixed order.
 * bytecode() joins the lists, wraps them in a DXBC container and has writeContainerChecksum fill
 * in the checksum last, over the finished bytes. Nothing here checks the program: the caller must
 * declare each register, slot and stride that its instructions use.
 */
#include "tests/gpu/d3d11/dxbc_program.hpp"

#include <array>
#include <cstring>

namespace lumeq::gpu::d3d11::test {

namespace {

// Operand token fields.
constexpr uint32_t kZeroComponents = 0, kOneComponent = 1, kFourComponents = 2;
// How a four-component operand picks its components: a write mask, a swizzle with two bits per
// component, or one single component.
constexpr uint32_t kMaskMode = 0, kSwizzleMode = 1, kSelectOneMode = 2;
constexpr uint32_t kTemp = 0x00, kImmediate32 = 0x04, kResource = 0x07, kConstantBuffer = 0x08, kUav = 0x1e,
                   kThreadId = 0x20;

// Packs one operand token; indexDimension says how many index words follow it. tempDst(3, 0xF)
// gives 2 | 0xF << 4 | 1 << 20, which is 0x001000F2, followed by the word 3. The fields are not
// masked, so a value too large for its field would spill into the next.
constexpr uint32_t operandToken(uint32_t components, uint32_t mode, uint32_t selection, uint32_t type,
                                uint32_t indexDimension) {
    // Index representations (bits 22 to 30) stay 0: immediate 32-bit indices.
    return components | (mode << 2) | (selection << 4) | (type << 12) | (indexDimension << 20);
}

// Opcodes of declarations and of ret.
constexpr uint32_t kDclConstantBuffer = 0x59, kDclInput = 0x5f, kDclTemps = 0x68, kDclGlobalFlags = 0x6a,
                   kDclThreadGroup = 0x9b, kDclUavStructured = 0x9e, kDclResourceStructured = 0xa2, kRet = 0x3e;
constexpr uint32_t kRefactoringAllowed = 1u << 11;
// Set in the token of a conditional instruction, this bit makes it act on a nonzero value; clear,
// it would act on zero.
constexpr uint32_t kTestNonZero = 1u << 18;

// The length counts the opcode word itself, so an instruction without operands has length 1: ret
// becomes 0x0100003E. The field has seven bits, which limits an instruction to 127 words.
constexpr uint32_t opcodeToken(uint32_t opcode, uint32_t lengthInWords) { return opcode | (lengthInWords << 24); }

// Writes the lowest byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void put(std::vector<std::byte>& out, uint32_t word) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::byte>((word >> (8 * i)) & 0xFF));
}
// The array has five elements because a four-letter literal ends in a zero, which is not written.
// Taking it by reference makes a literal of any other length fail to compile.
void putFourCc(std::vector<std::byte>& out, const char (&cc)[5]) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::byte>(cc[i]));
}

// c must lie between 1 and 31, as a shift by 32 is undefined. The amounts in S run from 4 to 23.
uint32_t rotateLeft(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

// MD5's block compression (RFC 1321).
void md5Compress(std::array<uint32_t, 4>& state, const uint8_t* block) {
    static constexpr uint32_t K[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
    // One row for each round of sixteen steps, indexed by the step number.
    static constexpr int S[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                  5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                  4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                  6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
    uint32_t m[16];
    // Joining single bytes gives little-endian words on any host and needs no alignment of block.
    for (int i = 0; i < 16; ++i)
        m[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 | uint32_t(block[4 * i + 2]) << 16 |
               uint32_t(block[4 * i + 3]) << 24;
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            // Takes the bit of c where b has a one and the bit of d where it has a zero.
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            // The multipliers 5, 3 and 7 are odd, so in each round g takes every value from 0 to
            // 15 once and no message word is skipped.
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        // The old d is saved because d is overwritten first but becomes the new a last. The sum
        // for b needs the old a and b, so a may change only after it.
        const uint32_t next = d;
        d = c;
        c = b;
        b = b + rotateLeft(a + f + K[i] + m[g], S[i]);
        a = next;
    }
    // Adding to the incoming state, modulo 2^32, chains the blocks: each result depends on all
    // blocks before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

Operand tempDst(uint32_t index, uint32_t mask) {
    return {{operandToken(kFourComponents, kMaskMode, mask, kTemp, 1), index}};
}
Operand tempSrc(uint32_t index, uint32_t swz) {
    return {{operandToken(kFourComponents, kSwizzleMode, swz, kTemp, 1), index}};
}
Operand tempScalar(uint32_t index, Component c) {
    return {{operandToken(kFourComponents, kSelectOneMode, c, kTemp, 1), index}};
}
// There is only one such register, so the operand has no index and is a single word.
Operand threadIdScalar(Component c) { return {{operandToken(kFourComponents, kSelectOneMode, c, kThreadId, 0)}}; }
// Two indices follow the token, first the buffer slot, then the 16-byte element inside it, which
// makes three words.
Operand constantScalar(uint32_t slot, uint32_t element, Component c) {
    return {{operandToken(kFourComponents, kSelectOneMode, c, kConstantBuffer, 2), slot, element}};
}
// The value is stored as raw bits, so a float must be passed as its bit pattern: 1.0f as
// 0x3F800000.
Operand immediate(uint32_t value) { return {{operandToken(kOneComponent, 0, 0, kImmediate32, 0), value}}; }
Operand resourceSrc(uint32_t slot, uint32_t swz) {
    return {{operandToken(kFourComponents, kSwizzleMode, swz, kResource, 1), slot}};
}
Operand uavSrc(uint32_t slot, uint32_t swz) {
    return {{operandToken(kFourComponents, kSwizzleMode, swz, kUav, 1), slot}};
}
Operand uavDst(uint32_t slot, uint32_t mask) {
    return {{operandToken(kFourComponents, kMaskMode, mask, kUav, 1), slot}};
}

ComputeProgram::ComputeProgram(uint32_t groupX, uint32_t groupY, uint32_t groupZ) : groups_{groupX, groupY, groupZ} {
    declarations_.push_back(opcodeToken(kDclGlobalFlags, 1) | kRefactoringAllowed);
}

// The size takes the place of the second index, so constantScalar may name elements 0 to vec4Count
// - 1 of this slot.
void ComputeProgram::constantBuffer(uint32_t slot, uint32_t vec4Count) {
    // Immediately indexed: only constant element numbers are used.
    declarations_.insert(
        declarations_.end(),
        {opcodeToken(kDclConstantBuffer, 4),
         operandToken(kFourComponents, kSwizzleMode, kSwizzleXYZW, kConstantBuffer, 2), slot, vec4Count});
}

// The stride is in bytes and has to equal that of the buffer bound to the slot.
void ComputeProgram::structuredResource(uint32_t slot, uint32_t stride) {
    declarations_.insert(declarations_.end(), {opcodeToken(kDclResourceStructured, 4),
                                               operandToken(kZeroComponents, 0, 0, kResource, 1), slot, stride});
}

void ComputeProgram::structuredUav(uint32_t slot, uint32_t stride) {
    declarations_.insert(declarations_.end(), {opcodeToken(kDclUavStructured, 4),
                                               operandToken(kZeroComponents, 0, 0, kUav, 1), slot, stride});
}

void ComputeProgram::threadIdInput(uint32_t mask) {
    declarations_.insert(declarations_.end(),
                         {opcodeToken(kDclInput, 2), operandToken(kFourComponents, kMaskMode, mask, kThreadId, 0)});
}

// Declares r0 to r(count - 1), so count must exceed the highest index given to the temp operands.
// Each call appends another declaration, so one call with the final count is enough.
void ComputeProgram::temps(uint32_t count) {
    declarations_.insert(declarations_.end(), {opcodeToken(kDclTemps, 2), count});
}

// The length is summed from the operands: an opcode with three temp operands takes 1 + 3 * 2 = 7
// words. It is ORed into the token, so opcodeToken0 must come with its top byte clear.
void ComputeProgram::instruction(uint32_t opcodeToken0, std::initializer_list<Operand> operands,
                                 std::vector<uint32_t>& into) {
    uint32_t length = 1;
    for (const Operand& o : operands) length += static_cast<uint32_t>(o.words.size());
    into.push_back(opcodeToken0 | (length << 24));
    for (const Operand& o : operands) into.insert(into.end(), o.words.begin(), o.words.end());
}

void ComputeProgram::emit(Op op, std::initializer_list<Operand> operands) {
    instruction(static_cast<uint32_t>(op), operands, code_);
}

// The condition should be a scalar operand, and each call needs a matching endIf().
void ComputeProgram::ifNonZero(const Operand& condition) {
    instruction(static_cast<uint32_t>(Op::if_) | kTestNonZero, {condition}, code_);
}

void ComputeProgram::endIf() { instruction(static_cast<uint32_t>(Op::endif), {}, code_); }

// Changes nothing in the object, so it can be called again after more instructions are added. The
// final ret is appended here and need not be emitted by the caller.
std::vector<std::byte> ComputeProgram::bytecode() const {
    std::vector<uint32_t> program;
    program.push_back(0x00050050);  // compute shader, model 5.0
    program.push_back(0);  // length in words, set below
    program.insert(program.end(), declarations_.begin(), declarations_.end());
    program.insert(program.end(), {opcodeToken(kDclThreadGroup, 4), groups_[0], groups_[1], groups_[2]});
    program.insert(program.end(), code_.begin(), code_.end());
    program.push_back(opcodeToken(kRet, 1));
    // The length includes the version word and itself, so it is known only once ret is in place.
    program[1] = static_cast<uint32_t>(program.size());

    // Header (magic, checksum, version 1, total size, chunk count, chunk
    // offsets), then the chunks ISGN, OSGN, SHEX, each fourCC, size, data.
    constexpr uint32_t kChunks = 3;
    constexpr uint32_t kHeaderBytes = 4 + 16 + 4 + 4 + 4 + 4 * kChunks;
    constexpr uint32_t kSignatureBytes = 8 + 8;  // element count 0, element offset 8
    const uint32_t programBytes = static_cast<uint32_t>(program.size() * 4);
    // The header takes 44 bytes, each signature chunk 16, and the last chunk 8 for its name and
    // size. A program of 8 words thus gives 44 + 32 + 8 + 32 = 116 bytes.
    const uint32_t total = kHeaderBytes + 2 * kSignatureBytes + 8 + programBytes;

    std::vector<std::byte> out;
    out.reserve(total);
    putFourCc(out, "DXBC");
    for (int i = 0; i < 4; ++i) put(out, 0);  // checksum, written last
    put(out, 1);
    put(out, total);
    put(out, kChunks);
    // Offsets count from the start of the container and point at each chunk's name: 44, 60 and 76.
    put(out, kHeaderBytes);
    put(out, kHeaderBytes + kSignatureBytes);
    put(out, kHeaderBytes + 2 * kSignatureBytes);
    for (const char* signature : {"ISGN", "OSGN"}) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::byte>(signature[i]));
        put(out, 8);
        put(out, 0);
        put(out, 8);
    }
    putFourCc(out, "SHEX");
    put(out, programBytes);
    for (uint32_t w : program) put(out, w);
    // This must follow every other write, as the checksum covers all bytes from the version field
    // on.
    writeContainerChecksum(out);
    return out;
}

// The container must already hold its 20 leading bytes; with fewer, the size below would wrap
// around. Bytes 4 to 19 are not read, so their earlier content does not matter.
void writeContainerChecksum(std::vector<std::byte>& container) {
    // The checksummed bytes start after the magic and the checksum field.
    const auto* data = reinterpret_cast<const uint8_t*>(container.data()) + 20;
    const size_t size = container.size() - 20;
    const uint32_t bits = static_cast<uint32_t>(size * 8);
    const uint32_t tail = (bits >> 2) | 1;

    std::array<uint32_t, 4> state = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    // Rounds down to a multiple of 64: of 96 bytes, 64 are compressed here and 32 remain for the
    // padding.
    const size_t whole = size & ~size_t{63};
    for (size_t at = 0; at < whole; at += 64) md5Compress(state, data + at);

    // Unlike MD5's, the padding puts the bit count first in the last block and
    // (bits / 4) | 1 in its last word.
    const size_t rest = size - whole;
    uint8_t block[64] = {};
    // The last block needs 4 bytes for the bit count, one for the 0x80 mark and 4 for the tail, so
    // at most 55 bytes of data fit. From 56 on, the data and its mark get a block of their own,
    // and the last one carries only the count and the tail.
    if (rest >= 56) {
        std::memcpy(block, data + whole, rest);
        block[rest] = 0x80;
        md5Compress(state, block);
        std::memset(block, 0, sizeof block);
        std::memcpy(block, &bits, 4);
    } else {
        std::memcpy(block, &bits, 4);
        std::memcpy(block + 4, data + whole, rest);
        block[4 + rest] = 0x80;
    }
    std::memcpy(block + 60, &tail, 4);
    md5Compress(state, block);

    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 4; ++b) container[4 + 4 * i + b] = static_cast<std::byte>((state[i] >> (8 * b)) & 0xFF);
}

}  // namespace lumeq::gpu::d3d11::test
