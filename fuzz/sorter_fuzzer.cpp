// The Pixel Sort sorter with anything a host could hand it: every setting at
// any value, views with any bounds and strides, any render window, pixels of
// every float kind. sortLine line by line and sortImageLines whole (with an
// abort at a chosen moment) must write exactly what the plain reference
// writes, never outside the output's pixels and the window, and must leave
// the source alone.
#include <atomic>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "fuzz/fuzz_check.hpp"
#include "fuzz/sorter_case.hpp"
#include "tests/support/host_images.hpp"
#include "pixelsort/core/line_geometry.hpp"
#include "pixelsort/core/line_scheduler.hpp"
#include "pixelsort/core/line_scratch.hpp"
#include "pixelsort/core/line_sort.hpp"
#include "tests/pixelsort/reference_sort.hpp"

namespace {

using namespace lumeq;
using namespace lumeq::fuzz;

struct AbortAfter {
    int64_t answersBeforeStop;  // negative: never stop
    std::atomic<int64_t> asked{0};
    std::atomic<bool> fired{false};
};

bool abortAfter(void* context) {
    auto* a = static_cast<AbortAfter*>(context);
    const int64_t n = a->asked.fetch_add(1);
    if (a->answersBeforeStop < 0 || n < a->answersBeforeStop) return false;
    a->fired = true;
    return true;
}

bool sameDouble(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

bool sameSettings(const pixelsort::SortSettings& a, const pixelsort::SortSettings& b) {
    return a.orientation == b.orientation && a.direction == b.direction && a.key == b.key &&
           sameDouble(a.minimum, b.minimum) && sameDouble(a.maximum, b.maximum) && sameDouble(a.progress, b.progress) &&
           sameDouble(a.amount, b.amount) && a.mono == b.mono && a.invert == b.invert;
}

void writeSource(host::ImageBuffer& memory, const SorterCase& c) {
    const ViewShape& s = c.sourceShape;
    for (int64_t r = 0; r < s.height; ++r)
        for (int64_t col = 0; col < s.width; ++col)
            std::memcpy(memory.pixelAddress(static_cast<int>(col), static_cast<int>(r)),
                        &c.pixels[static_cast<size_t>((r * s.width + col) * 4)], 16);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const SorterCase c = readSorterCase(in);
    AbortAfter abort{in.flag() ? -1 : static_cast<int64_t>(in.inRange(0, 40))};

    host::ImageBuffer sourceMemory = memoryFor(c.sourceShape);
    writeSource(sourceMemory, c);
    const std::vector<std::byte> sourceBefore = sourceMemory.allBytes();
    const pixelsort::SortImage source = viewOver(sourceMemory, c.sourceShape, c.sourcePremultiplied);

    host::ImageBuffer fastMemory = memoryFor(c.outputShape);
    host::ImageBuffer referenceMemory = memoryFor(c.outputShape);
    host::ImageBuffer scheduledMemory = memoryFor(c.outputShape);
    const std::vector<std::byte> outputBefore = fastMemory.allBytes();
    const pixelsort::SortImage fast = viewOver(fastMemory, c.outputShape, c.outputPremultiplied);
    const pixelsort::SortImage reference = viewOver(referenceMemory, c.outputShape, c.outputPremultiplied);
    const pixelsort::SortImage scheduled = viewOver(scheduledMemory, c.outputShape, c.outputPremultiplied);

    const pixelsort::SortSettings settings = normalised(c.settings);
    const bool sound = viewsSound(c.sourceShape, c.outputShape);
    const int32_t lines = pixelsort::lineCount(settings, source);
    pixelsort::LineScratch scratch(pixelsort::lineLength(settings, source));

    // Line by line.
    if (sound) {
        for (int32_t line = 0; line < lines; ++line)
            pixelsort::sortLine(source, fast, settings, c.window, line, scratch);
        pixelsort::reference::sortImage(source, reference, settings, c.window);
        LUMEQ_FUZZ_CHECK(lumeq::test::comparableBytes(fastMemory) == lumeq::test::comparableBytes(referenceMemory),
                         "sortLine writes what the reference writes");
        for (int32_t line : {-1, lines}) {
            bool refused = false;
            try {
                pixelsort::sortLine(source, fast, settings, c.window, line, scratch);
            } catch (const std::invalid_argument&) {
                refused = true;
            }
            LUMEQ_FUZZ_CHECK(refused, "a line index out of range is refused");
        }
    } else {
        bool refused = false;
        try {
            pixelsort::sortLine(source, fast, settings, c.window, 0, scratch);
        } catch (const std::invalid_argument&) {
            refused = true;
        }
        LUMEQ_FUZZ_CHECK(refused, "views the sorter cannot use are refused");
        LUMEQ_FUZZ_CHECK(fastMemory.allBytes() == outputBefore, "a refused line writes nothing");
    }

    // The whole image through the scheduler, with the settings as the host gave them.
    pixelsort::SortSettings asGiven = c.settings;
    const bool done = pixelsort::sortImageLines(source, scheduled, asGiven, c.window, &abortAfter, &abort);
    LUMEQ_FUZZ_CHECK(sameSettings(asGiven, settings), "the settings are normalised in place");
    const std::vector<std::byte>& after = scheduledMemory.allBytes();
    if (!sound) {
        LUMEQ_FUZZ_CHECK(!done, "unusable views are not reported as sorted");
        LUMEQ_FUZZ_CHECK(after == outputBefore, "unusable views are not written");
    } else if (abort.fired) {
        LUMEQ_FUZZ_CHECK(!done, "a cancelled render is not reported as done");
        // Lines are finished or not begun: every byte is the reference's or untouched.
        const std::vector<std::byte> expected = lumeq::test::comparableBytes(referenceMemory);
        const std::vector<std::byte> written = lumeq::test::comparableBytes(scheduledMemory);
        for (size_t i = 0; i < written.size(); ++i)
            LUMEQ_FUZZ_CHECK(written[i] == expected[i] || written[i] == outputBefore[i],
                             "a cancelled render writes only finished results");
    } else {
        LUMEQ_FUZZ_CHECK(done, "a render nobody stopped is done");
        LUMEQ_FUZZ_CHECK(lumeq::test::comparableBytes(scheduledMemory) == lumeq::test::comparableBytes(referenceMemory),
                         "sortImageLines writes what the reference writes");
    }
    LUMEQ_FUZZ_CHECK(sourceMemory.allBytes() == sourceBefore, "the source is only read");
    return 0;
}
