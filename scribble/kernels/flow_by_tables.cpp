#include "scribble/kernels/flow_by_tables.hpp"

#include "gpu/cpu/hlsl_prelude.hpp"
#include "scribble/kernels/flow_pixels.hpp"
#include "scribble/kernels/scribble_kernel_source.hpp"
#include "scribble/kernels/scribble_settings.hpp"
#include "simd/per_width.hpp"
#include "simd/simd_width.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace lumeq::scribble {

// Defined once per width by flow_pixels_simd.cpp.
LUMEQ_SIMD_PER_WIDTH_LOOKUP(const FlowPixelsAtWidth, kFlowPixels, flowPixelsTableFor)
LUMEQ_SIMD_PER_WIDTH_LOOKUP(const FlowLuminanceAtWidth, kFlowLuminance, flowLuminanceTableFor)

namespace {

// The vector form of the pixels at the active width; null for the scalar form alone.
FlowPixelsAtWidth vectorFlowPixels() {
    const FlowPixelsAtWidth* table = flowPixelsTableFor(simd::activeSimdWidth());
    return table ? *table : nullptr;
}

// The same for the luminance rows.
FlowLuminanceAtWidth vectorFlowLuminance() {
    const FlowLuminanceAtWidth* table = flowLuminanceTableFor(simd::activeSimdWidth());
    return table ? *table : nullptr;
}

namespace hlsl = gpu::cpu::hlsl;

// The kernel text's thread groups and the pieces the device claims them in.
constexpr uint32_t kGroupSide = kFlowGroupWidth;
constexpr uint32_t kRowsPerPiece = kGroupSide / kFlowPiecesPerGroup;
static_assert(kGroupSide % kFlowPiecesPerGroup == 0);

// The three taps of one (dx, dy) along an axis: the position less the
// reach, the position itself, the position plus the reach; and a pixel's
// entries in each table.
constexpr int kLess = kFlowTapLess, kAt = kFlowTapAt, kMore = kFlowTapMore;
constexpr int kEntries = kFlowEntries;
constexpr int kOwn = kFlowOwnEntry;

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

// The indices of a pixel's 9 taps along one axis, with the kernel text's
// float operations: q = p + d * 2 * reach, then q - reach, q + 0 and
// q + reach, for d = -1, 0, 1; then the pixel's own, p.
void axisTaps(uint32_t p, float reach, int last, int* taps) {
    const float at = static_cast<float>(p);
    for (int d = -1; d <= 1; ++d) {
        const float q = at + (static_cast<float>(d) * 2.0f) * reach;
        int* t = taps + (d + 1) * 3;
        t[kLess] = tapIndex(q - reach, last);
        t[kAt] = tapIndex(q + 0.0f, last);
        t[kMore] = tapIndex(q + reach, last);
    }
    taps[kOwn] = tapIndex(at, last);
}

// One dispatch's tables and luminance rows.
struct Band {
    Settings s{};
    Source source;
    hlsl::float4* output = nullptr;
    uint32_t outputCount = 0;
    uint32_t base = 0;  // the band's first row
    uint32_t rows = 0;  // rows of the band inside the image
    // Per column x: the columns of its entries, at x * kEntries.
    std::vector<int32_t> columnTaps;
    std::vector<uint32_t> steadyColumns;  // as FlowPixelRun::steadyColumns
    // Per band row: its entries' rows, as offsets in `lum` and as the index
    // of their first pixel in the source.
    std::vector<size_t> rowTaps;
    std::vector<uint32_t> rowSource;
    // Per band row: the first and last luminance row its taps use.
    std::vector<uint32_t> firstSlot, lastSlot;
    // Luminance rows: the source row of each, whether it is made, its values.
    std::vector<uint32_t> slotRow;
    std::unique_ptr<std::atomic<bool>[]> slotMade;
    std::unique_ptr<float[]> lum;
    FlowLuminanceAtWidth luminanceLanes = nullptr;  // null: the scalar form alone
    // The next luminance row and the next strip of kRowsPerPiece band rows,
    // whole rows across, that no worker has claimed.
    std::atomic<uint32_t> nextSlot{0};
    std::atomic<uint32_t> nextStrip{0};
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

    k.columnTaps.resize(size_t{w} * kEntries);
    for (uint32_t x = 0; x < w; ++x) axisTaps(x, reachX, lastX, &k.columnTaps[size_t{x} * kEntries]);
    k.steadyColumns.assign(w, 1);
    for (uint32_t x = w - 1; x-- > 0;) {
        const int32_t* here = &k.columnTaps[size_t{x} * kEntries];
        bool steady = true;
        for (int e = 0; e < kEntries; ++e) steady = steady && here[kEntries + e] == here[e] + 1;
        if (steady) k.steadyColumns[x] = k.steadyColumns[x + 1] + 1;
    }

    // The source rows of every band row's entries, then one luminance row
    // for each row used, in order.
    std::vector<int> rowTaps(size_t{k.rows} * kEntries);
    for (uint32_t r = 0; r < k.rows; ++r) axisTaps(k.base + r, reachY, lastY, &rowTaps[size_t{r} * kEntries]);
    const int firstUsed = *std::min_element(rowTaps.begin(), rowTaps.end());
    const int lastUsed = *std::max_element(rowTaps.begin(), rowTaps.end());
    std::vector<uint32_t> slotOf(size_t(lastUsed - firstUsed) + 1, 0);
    std::vector<bool> used(slotOf.size(), false);
    for (int row : rowTaps) used[size_t(row - firstUsed)] = true;
    for (size_t i = 0; i < used.size(); ++i)
        if (used[i]) {
            slotOf[i] = static_cast<uint32_t>(k.slotRow.size());
            k.slotRow.push_back(static_cast<uint32_t>(firstUsed) + static_cast<uint32_t>(i));
        }
    const auto slotFor = [&](int row) { return slotOf[size_t(row - firstUsed)]; };
    k.rowTaps.resize(rowTaps.size());
    k.rowSource.resize(rowTaps.size());
    k.firstSlot.resize(k.rows);
    k.lastSlot.resize(k.rows);
    for (uint32_t r = 0; r < k.rows; ++r) {
        uint32_t first = ~0u, last = 0;
        for (int t = 0; t < kEntries; ++t) {
            const int row = rowTaps[size_t{r} * kEntries + t];
            const uint32_t slot = slotFor(row);
            k.rowTaps[size_t{r} * kEntries + t] = size_t{slot} * w;
            k.rowSource[size_t{r} * kEntries + t] = static_cast<uint32_t>(row) * w;
            first = std::min(first, slot);
            last = std::max(last, slot);
        }
        k.firstSlot[r] = first;
        k.lastSlot[r] = last;
    }
    k.slotMade.reset(new std::atomic<bool>[k.slotRow.size()]());
    k.lum.reset(new float[k.slotRow.size() * w]);
    k.luminanceLanes = vectorFlowLuminance();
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
    uint32_t x = 0;
    // In vector lanes where the whole row is in the source; the scalar form
    // for the rest and for the zeros lum() reads past the source's end.
    if (k.luminanceLanes && uint64_t{first} + w <= k.source.count)
        x = k.luminanceLanes({reinterpret_cast<const float*>(k.source.data + first), out, w, k.s.premult > 0.5f});
    for (; x < w; ++x) out[x] = luminance(k.source.at(first + x), k.s.premult);
}

// True once the luminance rows first..last are made. The rows are claimed
// in order, each by one worker: this one makes the rows nobody has claimed
// up to `last`, so workers that start together on neighbouring strips share
// out the rows those need instead of waiting on each other's, and waits a
// little for those others are making (a row takes a few microseconds).
// False where one is still being made after that, as when its worker has
// lost its processor on a busy machine: the caller then reads the source
// itself rather than wait.
bool luminanceRowsReady(Band& k, uint32_t first, uint32_t last) {
    const auto slots = static_cast<uint32_t>(k.slotRow.size());
    while (k.nextSlot.load(std::memory_order_relaxed) <= last) {
        const uint32_t slot = k.nextSlot.fetch_add(1, std::memory_order_relaxed);
        if (slot >= slots) break;
        makeLuminanceRow(k, slot);  // claimed: made whatever `last` is
        k.slotMade[slot].store(true, std::memory_order_release);
    }
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
    for (uint32_t slot = first; slot <= last; ++slot)
        while (!k.slotMade[slot].load(std::memory_order_acquire)) {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            std::this_thread::yield();
        }
    return true;
}

// A tap's luminance from the band's rows.
struct FromRows {
    const Band& k;
    float operator()(size_t rowEntry, int column) const { return k.lum[k.rowTaps[rowEntry] + size_t(column)]; }
};
// The same from the source pixel, as lum() reads it.
struct FromSource {
    const Band& k;
    float operator()(size_t rowEntry, int column) const {
        return luminance(k.source.at(k.rowSource[rowEntry] + static_cast<uint32_t>(column)), k.s.premult);
    }
};

// The kernel text's structure tensor and output for pixel (x, band row r).
template <class Luminance>
void flowPixel(const Band& k, uint32_t x, uint32_t r, Luminance lum) {
    const int32_t* columns = &k.columnTaps[size_t{x} * kEntries];
    const size_t rows = size_t{r} * kEntries;
    float jxx = 0.0f;
    float jxy = 0.0f;
    float jyy = 0.0f;
    for (int dy = 0; dy < 3; ++dy) {
        const size_t across = rows + size_t(dy * 3 + kAt);
        const size_t above = rows + size_t(dy * 3 + kLess);
        const size_t below = rows + size_t(dy * 3 + kMore);
        for (int dx = 0; dx < 3; ++dx) {
            const int* c = columns + dx * 3;
            const float gx = lum(across, c[kMore]) - lum(across, c[kLess]);
            const float gy = lum(below, c[kAt]) - lum(above, c[kAt]);
            const float weight = (dx == 1 ? 2.0f : 1.0f) * (dy == 1 ? 2.0f : 1.0f);
            jxx += gx * gx * weight;
            jxy += gx * gy * weight;
            jyy += gy * gy * weight;
        }
    }
    const hlsl::float2 v = hlsl::float2(jyy - jxx, -2.0f * jxy);
    const float m = hlsl::length(v);
    const float energy = jxx + jyy;
    const float anisotropy = hlsl::clamp(m / (energy + 1e-5f), 0.0f, 1.0f) * hlsl::smoothstep(0.0001f, 0.01f, energy);
    const uint32_t y = k.base + r;
    const uint32_t at = y * k.s.w + x;
    if (at < k.outputCount)
        k.output[at] = hlsl::float4(v.x / hlsl::max(m, 1e-7f), v.y / hlsl::max(m, 1e-7f), anisotropy,
                                    lum(rows + kOwn, columns[kOwn]));
}

}  // namespace

bool runFlowByTables(const gpu::cpu::KernelBindings& bindings, gpu::cpu::GroupCounter& groups,
                     FlowLuminance luminance) {
    DispatchRegion region;
    std::memcpy(&region, bindings.constants.data(), sizeof region);
    // Thread rows past 2^32 wrap to the image's first rows in the kernel text.
    if (uint64_t{region.dispatchBase} + uint64_t{groups.groupCountY()} * kGroupSide > (uint64_t{1} << 32)) return false;
    const uint32_t groupsY = groups.groupCountY();
    Band* band = groups.shared<Band>([&] { return tryMakeBand(bindings, groupsY); });
    if (!band) return false;
    Band& k = *band;
    const FlowPixelsAtWidth vector = vectorFlowPixels();
    // The band is claimed in strips of whole rows, top to bottom, rather than
    // in the device's 16 x 16 groups: each strip checks its luminance rows
    // once for a whole row's pixels, and its vector runs go on across the row.
    const uint32_t strips = (k.rows + kRowsPerPiece - 1) / kRowsPerPiece;
    // The columns the dispatch's groups cover, as the kernel text's threads.
    const auto w = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{groups.groupCountX()} * kGroupSide, k.s.w));
    for (uint32_t strip; (strip = k.nextStrip.fetch_add(1, std::memory_order_relaxed)) < strips;) {
        const uint32_t r0 = strip * kRowsPerPiece;
        const uint32_t r1 = std::min(r0 + kRowsPerPiece, k.rows);
        if (luminance == FlowLuminance::rowsOnce &&
            luminanceRowsReady(k, *std::min_element(&k.firstSlot[r0], &k.firstSlot[r1]),
                               *std::max_element(&k.lastSlot[r0], &k.lastSlot[r1]))) {
            for (uint32_t r = r0; r < r1; ++r) {
                const uint32_t y = k.base + r;
                FlowPixelRun run{};
                for (int e = 0; e < kEntries; ++e) run.rows[e] = k.lum.get() + k.rowTaps[size_t{r} * kEntries + e];
                run.columnTaps = k.columnTaps.data();
                run.steadyColumns = k.steadyColumns.data();
                run.output = reinterpret_cast<float*>(k.output + size_t{y} * k.s.w);
                run.end = w;
                const bool inOutput = uint64_t{y} * k.s.w + w <= k.outputCount;
                // Vector blocks where the taps are steady, the scalar form
                // between them (the clamped columns at the edges).
                for (uint32_t x = 0; x < w;) {
                    if (vector && inOutput) {
                        run.first = x;
                        x = vector(run);
                        if (x == w) break;
                    }
                    flowPixel(k, x++, r, FromRows{k});
                }
            }
        } else {
            for (uint32_t r = r0; r < r1; ++r)
                for (uint32_t x = 0; x < w; ++x) flowPixel(k, x, r, FromSource{k});
        }
    }
    return true;
}

}  // namespace lumeq::scribble
