#include "pixelsort/core/sort_worker.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "pixelsort/core/block_passes.hpp"
#include "pixelsort/core/line_geometry.hpp"
#include "pixelsort/core/line_scratch.hpp"
#include "pixelsort/core/pixel_address.hpp"
#include "pixelsort/core/line_sort.hpp"

namespace lumeq::pixelsort::detail {

namespace {

constexpr int32_t kMaxBlockColumns = 16;
constexpr int64_t kColumnBlockBytes = 640 * 1024;

struct WorkerScratch {
    WorkerScratch(int32_t lineLength, int32_t blockColumns)
        : line(lineLength),
          block(blockColumns > 1 ? static_cast<size_t>(blockColumns) * static_cast<size_t>(lineLength) : 0) {}

    LineScratch line;
    std::vector<Pixel> block;  // column c, position p at c * lineLength + p
};

// Asked before every line: false once the render is to stop.
bool mayStartLine(const SortJob& job) {
    if (job.cancelled->load()) return false;
    if (job.abortQuery != nullptr && job.abortQuery(job.abortContext)) {
        job.cancelled->exchange(true);
        return false;
    }
    return true;
}

void announceLine(const SortJob& job, int32_t line) {
    if (job.seams.beforeLine != nullptr) job.seams.beforeLine(job.seams.context, line);
}

bool sortSingleLines(const SortJob& job, WorkerScratch& w, int32_t first, int32_t end) {
    for (int32_t line = first; line < end; ++line) {
        if (!mayStartLine(job)) return false;
        announceLine(job, line);
        const LinePlacement place = placeLine(job.source, job.output, job.settings, job.renderWindow, line);
        sortPlacedLine(place, job.lineLength, job.settings, job.source.premultiplied, job.output.premultiplied, w.line);
        if (job.lineDone != nullptr) job.lineDone[line] = 1;
    }
    return true;
}

void gatherColumns(const SortJob& job, Pixel* block, int32_t firstColumn, int32_t columns) {
    BlockGather g;
    g.rowZero = pixelAddress(job.source, firstColumn, 0);
    g.rowBytes = job.source.rowBytes;
    g.rows = job.lineLength;
    g.columns = columns;
    g.block = block;
    blockPasses().gather(g);
}

// Sorts columns [first, end) through the worker's block: each row's pixels of
// the block are read together, the columns are sorted in the block, and the
// finished ones are written back row by row.
bool sortColumnBlock(const SortJob& job, WorkerScratch& w, int32_t first, int32_t end) {
    const int32_t n = job.lineLength;
    const int32_t columns = end - first;
    std::array<LinePlacement, kMaxBlockColumns> places{};
    Pixel* block = w.block.data();
    const bool passThrough = isPassThrough(job.settings);
    bool gathered = false;
    bool stopped = false;
    int32_t done = 0;
    for (int32_t c = 0; c < columns; ++c) {
        if (!mayStartLine(job)) {
            stopped = true;
            break;
        }
        announceLine(job, first + c);
        places[c] = placeLine(job.source, job.output, job.settings, job.renderWindow, first + c);
        const LinePlacement& place = places[c];
        if (place.writeBegin < place.writeEnd) {
            if (!gathered) {
                gatherColumns(job, block, first, columns);
                gathered = true;
            }
            // Passed through, a column in the block is already its result.
            if (passThrough) {
                done = c + 1;
                continue;
            }
            Pixel* column = block + int64_t{c} * n;
            LinePlacement inBlock;
            inBlock.sourceFirst = reinterpret_cast<const std::byte*>(column);
            inBlock.sourceStep = kPixelBytes;
            inBlock.writeBegin = place.writeBegin;
            inBlock.writeEnd = place.writeEnd;
            inBlock.outputFirst = reinterpret_cast<std::byte*>(column + place.writeBegin);
            inBlock.outputStep = kPixelBytes;
            sortPlacedLine(inBlock, n, job.settings, job.source.premultiplied, job.output.premultiplied, w.line);
        }
        done = c + 1;
    }
    // Writable columns of a block are neighbours sharing one range of rows.
    int32_t c0 = 0;
    while (c0 < done && places[c0].writeBegin >= places[c0].writeEnd) ++c0;
    int32_t c1 = c0;
    while (c1 < done && places[c1].writeBegin < places[c1].writeEnd) ++c1;
    if (c0 < c1) {
        const LinePlacement& lead = places[c0];
        BlockWrite w;
        w.block = block;
        w.rows = n;
        w.firstColumn = c0;
        w.endColumn = c1;
        w.begin = lead.writeBegin;
        w.end = lead.writeEnd;
        w.output = lead.outputFirst;
        w.outputStep = lead.outputStep;
        blockPasses().write(w);
    }
    if (job.lineDone != nullptr) std::fill(job.lineDone + first, job.lineDone + first + done, uint8_t{1});
    return !stopped;
}

}  // namespace

int32_t columnsPerClaim(int32_t lineLength) {
    const int64_t columnBytes = std::max<int64_t>(1, int64_t{lineLength} * kPixelBytes);
    return static_cast<int32_t>(std::clamp<int64_t>(kColumnBlockBytes / columnBytes, 1, kMaxBlockColumns));
}

void runSortWorker(SortJob job) noexcept {
    try {
        if (job.seams.beforeScratch != nullptr) job.seams.beforeScratch(job.seams.context);
        const bool blocks = isColumns(job.settings) && job.linesPerClaim > 1;
        WorkerScratch scratch(job.lineLength, blocks ? job.linesPerClaim : 1);
        const int64_t claim = std::max<int32_t>(1, job.linesPerClaim);
        for (;;) {
            const int64_t first = job.nextLine->fetch_add(claim);
            if (first >= job.lineCount) return;
            const auto end = static_cast<int32_t>(std::min<int64_t>(first + claim, job.lineCount));
            const bool goOn = blocks ? sortColumnBlock(job, scratch, static_cast<int32_t>(first), end)
                                     : sortSingleLines(job, scratch, static_cast<int32_t>(first), end);
            if (!goOn) return;
        }
    } catch (...) {
        job.failure->recordCurrent();
        job.cancelled->exchange(true);
    }
}

}  // namespace lumeq::pixelsort::detail
