#include "scribble/kernels/flow_by_tables.hpp"

#include "gpu/cpu/hlsl_prelude.hpp"
#include "scribble/kernels/scribble_kernel_source.hpp"
#include "scribble/kernels/scribble_settings.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace lumeq::scribble {
namespace {

namespace hlsl = gpu::cpu::hlsl;

// The kernel text's thread groups and the pieces the device claims them in.
constexpr uint32_t kGroupSide = kFlowGroupWidth;
constexpr uint32_t kRowsPerPiece = kGroupSide / kFlowPiecesPerGroup;
static_assert(kGroupSide % kFlowPiecesPerGroup == 0);

// The three taps of one (dx, dy) along an axis: the position less the
// reach, the position itself, the position plus the reach.
enum Tap { kLess = 0, kAt = 1, kMore = 2 };
constexpr int kTapsPerPixel = 9;  // 3 offsets x 3 taps

// lum()'s pixel read: the clamped position's element, zeros outside the view.
struct Source {
    const hlsl::float4* data = nullptr;
    uint32_t count = 0;
    hlsl::float4 at(uint32_t i) const { return i < count ? data[i] : hlsl::float4{}; }
};

// lum() of the kernel text once it has the pixel.
float luminance(const hlsl::float4& v, float premult) {
    hlsl::float3 c = hlsl::float3(v.x, v.y, v.z);
    if (premult > 0.5f && v.w > 1e-6f) c = hlsl::float3(v.x, v.y, v.z) / v.w;
    float y = 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z;
    if ((hlsl::asuint(y) & 0x7FFFFFFFu) > 0x7F800000u) y = 0.0f;
    return hlsl::clamp(y, 0.0f, 1.0f);
}

// lum()'s clamp of one coordinate of a tap's position.
int tapIndex(float position, int last) { return hlsl::min(hlsl::max(hlsl::convert<int>(position), 0), last); }

// The indices of the 9 taps of every pixel along one axis, with the kernel
// text's float operations: q = p + d * 2 * reach, then q - reach, q + 0 and
// q + reach, for d = -1, 0, 1; and the pixel's own, p.
void axisTaps(uint32_t p, float reach, int last, int* taps, int& own) {
    const float at = static_cast<float>(p);
    for (int d = -1; d <= 1; ++d) {
        const float q = at + (static_cast<float>(d) * 2.0f) * reach;
        int* t = taps + (d + 1) * 3;
        t[kLess] = tapIndex(q - reach, last);
        t[kAt] = tapIndex(q + 0.0f, last);
        t[kMore] = tapIndex(q + reach, last);
    }
    own = tapIndex(at, last);
}

// One dispatch's tables and luminance rows.
struct Band {
    Settings s{};
    Source source;
    hlsl::float4* output = nullptr;
    uint32_t outputCount = 0;
    uint32_t base = 0;  // the band's first row
    uint32_t rows = 0;  // rows of the band inside the image
    // Per column x: 9 tap columns at [x * 9 + (dx + 1) * 3 + tap], and its own.
    std::vector<int> columnTaps, ownColumn;
    // Per band row: 9 offsets of tap rows in `lum`, as columnTaps, and its own.
    std::vector<size_t> rowTaps, ownRow;
    // Per band row: the first and last luminance row its taps use.
    std::vector<uint32_t> firstSlot, lastSlot;
    // Luminance rows: the source row of each, its state, its values.
    std::vector<uint32_t> slotRow;
    std::unique_ptr<std::atomic<uint8_t>[]> slotState;  // 0 to do, 1 being made, 2 made
    std::unique_ptr<float[]> lum;
};

std::unique_ptr<Band> makeBand(const gpu::cpu::KernelBindings& b, uint32_t groupsY) {
    auto band = std::make_unique<Band>();
    Band& k = *band;
    if (b.shaderResources[1].elementCount > 0) std::memcpy(&k.s, b.shaderResources[1].data, sizeof k.s);
    DispatchRegion region;
    std::memcpy(&region, b.constants.data(), sizeof region);
    k.base = region.dispatchBase;
    k.source = {reinterpret_cast<const hlsl::float4*>(b.shaderResources[0].data), b.shaderResources[0].elementCount};
    k.output = reinterpret_cast<hlsl::float4*>(b.unorderedAccess[0].data);
    k.outputCount = b.unorderedAccess[0].elementCount;
    const uint32_t w = k.s.w, h = k.s.h;
    if (w == 0 || k.base >= h) return band;  // every thread of the band returns at once
    k.rows = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{groupsY} * kGroupSide, h - k.base));

    const float scale = hlsl::max(0.3f, hlsl::min(k.s.frameW, k.s.frameH) / 1080.0f);
    const float eps = 3.0f * scale;
    const float reachX = eps * k.s.scaleX;
    const float reachY = eps * k.s.scaleY;
    const int lastX = static_cast<int>(w) - 1, lastY = static_cast<int>(h) - 1;

    k.columnTaps.resize(size_t{w} * kTapsPerPixel);
    k.ownColumn.resize(w);
    for (uint32_t x = 0; x < w; ++x) axisTaps(x, reachX, lastX, &k.columnTaps[size_t{x} * kTapsPerPixel], k.ownColumn[x]);

    // The source rows of every band row's taps, then one luminance row for
    // each row used, in order.
    std::vector<int> rowTaps(size_t{k.rows} * kTapsPerPixel), ownRow(k.rows);
    int firstUsed = lastY, lastUsed = 0;
    for (uint32_t r = 0; r < k.rows; ++r) {
        int* taps = &rowTaps[size_t{r} * kTapsPerPixel];
        axisTaps(k.base + r, reachY, lastY, taps, ownRow[r]);
        for (int t = 0; t < kTapsPerPixel; ++t) firstUsed = std::min(firstUsed, taps[t]), lastUsed = std::max(lastUsed, taps[t]);
        firstUsed = std::min(firstUsed, ownRow[r]);
        lastUsed = std::max(lastUsed, ownRow[r]);
    }
    std::vector<uint32_t> slotOf(size_t(lastUsed - firstUsed) + 1, 0);
    std::vector<bool> used(slotOf.size(), false);
    for (int row : rowTaps) used[size_t(row - firstUsed)] = true;
    for (int row : ownRow) used[size_t(row - firstUsed)] = true;
    for (size_t i = 0; i < used.size(); ++i)
        if (used[i]) {
            slotOf[i] = static_cast<uint32_t>(k.slotRow.size());
            k.slotRow.push_back(static_cast<uint32_t>(firstUsed) + static_cast<uint32_t>(i));
        }
    const auto slotFor = [&](int row) { return slotOf[size_t(row - firstUsed)]; };
    k.rowTaps.resize(rowTaps.size());
    k.ownRow.resize(k.rows);
    k.firstSlot.resize(k.rows);
    k.lastSlot.resize(k.rows);
    for (uint32_t r = 0; r < k.rows; ++r) {
        uint32_t first = slotFor(ownRow[r]), last = first;
        for (int t = 0; t < kTapsPerPixel; ++t) {
            const uint32_t slot = slotFor(rowTaps[size_t{r} * kTapsPerPixel + t]);
            k.rowTaps[size_t{r} * kTapsPerPixel + t] = size_t{slot} * w;
            first = std::min(first, slot);
            last = std::max(last, slot);
        }
        k.ownRow[r] = size_t{slotFor(ownRow[r])} * w;
        k.firstSlot[r] = first;
        k.lastSlot[r] = last;
    }
    k.slotState.reset(new std::atomic<uint8_t>[k.slotRow.size()]());
    k.lum.reset(new float[k.slotRow.size() * w]);
    return band;
}

std::unique_ptr<Band> tryMakeBand(const gpu::cpu::KernelBindings& b, uint32_t groupsY) noexcept {
    try {
        return makeBand(b, groupsY);
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::length_error&) {
        return nullptr;
    }
}

void makeLuminanceRow(Band& k, uint32_t slot) {
    const uint32_t w = k.s.w;
    const uint32_t first = k.slotRow[slot] * w;
    float* out = k.lum.get() + size_t{slot} * w;
    for (uint32_t x = 0; x < w; ++x) out[x] = luminance(k.source.at(first + x), k.s.premult);
}

// Makes the luminance rows first..last that no worker has taken, then waits
// for those others are making.
void needLuminanceRows(Band& k, uint32_t first, uint32_t last) {
    for (uint32_t slot = first; slot <= last; ++slot) {
        std::atomic<uint8_t>& state = k.slotState[slot];
        uint8_t todo = 0;
        if (state.load(std::memory_order_relaxed) == 0 &&
            state.compare_exchange_strong(todo, 1, std::memory_order_relaxed)) {
            makeLuminanceRow(k, slot);
            state.store(2, std::memory_order_release);
        }
    }
    for (uint32_t slot = first; slot <= last; ++slot)
        while (k.slotState[slot].load(std::memory_order_acquire) != 2) std::this_thread::yield();
}

// The kernel text's structure tensor and output for pixel (x, band row r).
void flowPixel(const Band& k, uint32_t x, uint32_t r) {
    const float* lum = k.lum.get();
    const int* columns = &k.columnTaps[size_t{x} * kTapsPerPixel];
    const size_t* rows = &k.rowTaps[size_t{r} * kTapsPerPixel];
    float jxx = 0.0f;
    float jxy = 0.0f;
    float jyy = 0.0f;
    for (int dy = 0; dy < 3; ++dy) {
        const float* across = lum + rows[dy * 3 + kAt];
        const float* above = lum + rows[dy * 3 + kLess];
        const float* below = lum + rows[dy * 3 + kMore];
        for (int dx = 0; dx < 3; ++dx) {
            const int* c = columns + dx * 3;
            const float gx = across[c[kMore]] - across[c[kLess]];
            const float gy = below[c[kAt]] - above[c[kAt]];
            const float weight = (dx == 1 ? 2.0f : 1.0f) * (dy == 1 ? 2.0f : 1.0f);
            jxx += gx * gx * weight;
            jxy += gx * gy * weight;
            jyy += gy * gy * weight;
        }
    }
    const hlsl::float2 v = hlsl::float2(jyy - jxx, -2.0f * jxy);
    const float m = hlsl::length(v);
    const float energy = jxx + jyy;
    const float anisotropy =
        hlsl::clamp(m / (energy + 1e-5f), 0.0f, 1.0f) * hlsl::smoothstep(0.0001f, 0.01f, energy);
    const uint32_t y = k.base + r;
    const uint32_t at = y * k.s.w + x;
    if (at < k.outputCount)
        k.output[at] = hlsl::float4(v.x / hlsl::max(m, 1e-7f), v.y / hlsl::max(m, 1e-7f), anisotropy,
                                    lum[k.ownRow[r] + size_t(k.ownColumn[x])]);
}

}  // namespace

bool runFlowByTables(const gpu::cpu::KernelBindings& bindings, gpu::cpu::GroupCounter& groups) {
    DispatchRegion region;
    std::memcpy(&region, bindings.constants.data(), sizeof region);
    // Thread rows past 2^32 wrap to the image's first rows in the kernel text.
    if (uint64_t{region.dispatchBase} + uint64_t{groups.groupCountY()} * kGroupSide > (uint64_t{1} << 32)) return false;
    const uint32_t groupsY = groups.groupCountY();
    Band* band = groups.shared<Band>([&] { return tryMakeBand(bindings, groupsY); });
    if (!band) return false;
    Band& k = *band;
    uint32_t gx = 0, gy = 0, gz = 0, slice = 0;
    while (groups.claim(gx, gy, gz, slice)) {
        const uint32_t r0 = gy * kGroupSide + slice * kRowsPerPiece;
        if (r0 >= k.rows) continue;
        const uint32_t r1 = std::min(r0 + kRowsPerPiece, k.rows);
        const uint32_t x0 = gx * kGroupSide;
        if (x0 >= k.s.w) continue;
        const uint32_t x1 = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{x0} + kGroupSide, k.s.w));
        needLuminanceRows(k, *std::min_element(&k.firstSlot[r0], &k.firstSlot[r1]),
                          *std::max_element(&k.lastSlot[r0], &k.lastSlot[r1]));
        for (uint32_t r = r0; r < r1; ++r)
            for (uint32_t x = x0; x < x1; ++x) flowPixel(k, x, r);
    }
    return true;
}

}  // namespace lumeq::scribble
