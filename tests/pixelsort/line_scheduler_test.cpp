/*
 * Tests the scheduler that spreads an image's lines over worker threads, along with the settings
 * and worker-count rules it applies. Renders go through sortImageLines or sortImageLinesWithSeams,
 * whose hooks count or fail thread starts, scratch set-up and lines through a context pointer that
 * the workers share. Outputs are compared bit for bit with a second render or with
 * reference::sortImage, and many are filled with -1 beforehand so that a skipped or forbidden
 * write shows. The last fixture repeats the comparison on views whose row offsets need 64 bits.
 */
#include <gtest/gtest.h>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "pixelsort/core/line_scheduler.hpp"
#include "pixelsort/core/scheduler_seams.hpp"
#include "tests/pixelsort/natural_image.hpp"
#include "tests/pixelsort/reference_sort.hpp"
#include "tests/support/sorter_image.hpp"
#if defined(__linux__)
#include "tests/support/child_process.hpp"
#endif

namespace lumeq::pixelsort {
namespace {

using detail::SchedulerSeams;
using test::ImageShape;
using test::TestImage;

// A window larger than the images used here, so it never clips a line and the tests see whole
// lines written.
constexpr OfxRectI kEverywhere{-1000000, -1000000, 1000000, 1000000};
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Descending order at full progress and amount. The 0.15 minimum leaves dark pixels ineligible, so
// lines break into several runs instead of sorting as one.
SortSettings defaultSettings(int orientation = 0) {
    SortSettings s;
    s.orientation = orientation;
    s.direction = 1;
    s.minimum = 0.15;
    s.maximum = 1.0;
    s.progress = 1.0;
    s.amount = 1.0;
    return s;
}

// The bounds start at (-7, 3) and not at the origin, so code that mixes up image coordinates with
// column and row indices gives wrong pixels.
TestImage naturalImage(int32_t width, int32_t height, uint32_t seed = 5) {
    ImageShape shape;
    shape.x1 = -7;
    shape.y1 = 3;
    shape.width = width;
    shape.height = height;
    TestImage image(shape);
    test::paintNaturalImage(image, seed);
    return image;
}

// Counters the seams report into; also the abort context.
struct Probe {
    // The counters are atomic because the line hook runs on several workers at once.
    std::atomic<int> threadsStarted{0};
    std::atomic<int> linesStarted{0};
    std::atomic<int> abortQuestions{0};
    int abortAfter = -1;  // answer yes from this question on (-1: never)
    std::thread::id caller = std::this_thread::get_id();
};

void countThread(void* context, int) { ++static_cast<Probe*>(context)->threadsStarted; }
void countLine(void* context, int32_t) { ++static_cast<Probe*>(context)->linesStarted; }
// Questions are numbered from 0 by the post-increment: abortAfter 0 refuses the first one,
// abortAfter 2 allows two and refuses the third. The count only grows, so after one yes each later
// question is answered yes as well.
bool abortWhenCounted(void* context) {
    Probe& probe = *static_cast<Probe*>(context);
    const int question = probe.abortQuestions++;
    return probe.abortAfter >= 0 && question >= probe.abortAfter;
}

// The seams keep a plain pointer to the probe, so the probe has to outlive the render. The given
// hardwareThreads stands in for the machine's own CPU count, which makes the number of workers the
// same on any machine.
SchedulerSeams countingSeams(Probe& probe, unsigned hardwareThreads) {
    SchedulerSeams seams;
    seams.hardwareThreads = hardwareThreads;
    seams.beforeThreadStart = countThread;
    seams.beforeLine = countLine;
    seams.context = &probe;
    return seams;
}

// Amount and progress are clamped to 0..1 and swapped thresholds are put in order. NaN has to
// become 0, since clamping with ordinary comparisons could let it through; EXPECT_EQ would then
// fail, as NaN equals nothing.
TEST(NormaliseSettings, ClampsAndOrders) {
    struct Case {
        double amount, progress, minimum, maximum;
        double wantAmount, wantProgress, wantMinimum, wantMaximum;
    };
    // The first row swaps 0.8 and 0.2; the second clamps 1.5 to 1 and -0.2 to 0; the fourth does
    // the same with the infinities.
    const std::vector<Case> cases{
        {0.5, 0.25, 0.8, 0.2, 0.5, 0.25, 0.2, 0.8}, {1.5, -0.2, 0.1, 0.9, 1.0, 0.0, 0.1, 0.9},
        {-3.0, 7.0, 0.4, 0.4, 0.0, 1.0, 0.4, 0.4},  {kInf, -kInf, 0.0, 1.0, 1.0, 0.0, 0.0, 1.0},
        {kNaN, kNaN, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0},
    };
    for (const Case& c : cases) {
        SortSettings s;
        s.amount = c.amount;
        s.progress = c.progress;
        s.minimum = c.minimum;
        s.maximum = c.maximum;
        normaliseSettings(s);
        EXPECT_EQ(s.amount, c.wantAmount) << c.amount;
        EXPECT_EQ(s.progress, c.wantProgress) << c.progress;
        EXPECT_EQ(s.minimum, c.wantMinimum);
        EXPECT_EQ(s.maximum, c.wantMaximum);
    }
}

// NaN normalises to 0, and an amount or progress of 0 means a plain copy. The output starts at -1,
// so a render that returned true without writing would not pass.
TEST(SortImageLines, NaNAmountOrProgressIsPassThrough) {
    TestImage source = naturalImage(40, 30);
    for (int which = 0; which < 2; ++which) {
        TestImage output(source.shape(), -1.0f);
        SortSettings s = defaultSettings();
        (which == 0 ? s.amount : s.progress) = kNaN;
        ASSERT_TRUE(sortImageLines(source.view(), output.view(), s, kEverywhere, nullptr, nullptr));
        EXPECT_TRUE(output.sameBytes(source)) << which;
    }
}

// Minimum 0.8 with maximum 0.2 must select the same pixels as 0.2 to 0.8. The final check rules
// out that both outputs agree merely because nothing was eligible and both are copies.
TEST(SortImageLines, SwappedThresholdsBehaveAsOrdered) {
    TestImage source = naturalImage(50, 20);
    TestImage swapped(source.shape());
    TestImage ordered(source.shape());
    SortSettings a = defaultSettings();
    a.minimum = 0.8;
    a.maximum = 0.2;
    SortSettings b = defaultSettings();
    b.minimum = 0.2;
    b.maximum = 0.8;
    ASSERT_TRUE(sortImageLines(source.view(), swapped.view(), a, kEverywhere, nullptr, nullptr));
    ASSERT_TRUE(sortImageLines(source.view(), ordered.view(), b, kEverywhere, nullptr, nullptr));
    EXPECT_TRUE(swapped.sameBytes(ordered));
    EXPECT_FALSE(swapped.sameBytes(source)) << "something sorted";
}

// Below 65536 pixels one worker does everything; from there on there is one worker per hardware
// thread, at most eight and at least one.
TEST(WorkerCount, FollowsTheRule) {
    struct Case {
        int64_t pixels;
        unsigned hardware;
        int workers;
    };
    // 255 * 256 is 65280, just under the limit, and 256 * 256 is exactly on it. A hardware count
    // of 0, which std::thread::hardware_concurrency may report, still gives one worker. 2^40
    // pixels need the 64-bit count: cut to 32 bits they would be 0 and give one worker.
    const std::vector<Case> cases{
        {255 * 256, 16, 1}, {256 * 256, 16, 8}, {256 * 256, 8, 8},           {256 * 256, 4, 4}, {256 * 256, 2, 2},
        {256 * 256, 1, 1},  {256 * 256, 0, 1},  {int64_t{1} << 40, 1000, 8}, {0, 16, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(detail::chooseWorkerCount(c.pixels, c.hardware), c.workers) << c.pixels << " " << c.hardware;
    }
}

// The calling thread sorts lines too, so eight workers take seven thread starts and one worker
// takes none. The default orientation sorts rows, hence as many lines as the image is high,
// however they are shared out.
TEST(SortImageLines, StartsAllButOneWorkerAsThreads) {
    struct Case {
        int32_t width, height;
        unsigned hardware;
        int started;
    };
    const std::vector<Case> cases{
        {255, 256, 16, 0}, {256, 256, 16, 7}, {256, 256, 4, 3}, {256, 256, 0, 0}, {256, 256, 1, 0}};
    for (const Case& c : cases) {
        TestImage source = naturalImage(c.width, c.height);
        TestImage output(source.shape());
        Probe probe;
        SortSettings s = defaultSettings();
        EXPECT_TRUE(detail::sortImageLinesWithSeams(source.view(), output.view(), s, kEverywhere, nullptr, nullptr,
                                                    countingSeams(probe, c.hardware)));
        EXPECT_EQ(probe.threadsStarted.load(), c.started) << c.width << "x" << c.height << " h=" << c.hardware;
        EXPECT_EQ(probe.linesStarted.load(), c.height) << "every line exactly once";
    }
}

#if defined(__linux__)
// Threads one render starts, with the CPU count the scheduler finds itself.
int threadsStartedOnTheseCpus(void*) {
    // Runs in a child process, which can hand back no more than an exit code. 256 x 256 is the
    // smallest square that gets more than one worker.
    TestImage source = naturalImage(256, 256);
    TestImage output(source.shape());
    Probe probe;
    // hardwareThreads keeps its default here, unlike in countingSeams, so the scheduler has to
    // find the CPU count by itself.
    SchedulerSeams seams;
    seams.beforeThreadStart = countThread;
    seams.context = &probe;
    SortSettings s = defaultSettings();
    // 250 marks a failed render; it cannot be mistaken for a count, since at most seven threads
    // are started.
    if (!detail::sortImageLinesWithSeams(source.view(), output.view(), s, kEverywhere, nullptr, nullptr, seams))
        return 250;
    return probe.threadsStarted.load();
}

// Under taskset, a cpuset or a Slurm allocation the workers are as many as
// the CPUs allowed (at most eight), not as the machine has.
TEST(SortImageLines, WorkersFollowTheCpusTheProcessMayUse) {
    const int allowed = static_cast<int>(lumeq::test::allowedCpus().size());
    ASSERT_GE(allowed, 1);
    // Counts above what this process itself may use are skipped. If allowed is 3 or less, that
    // case simply runs twice.
    for (const int cpus : {1, 2, 3, allowed}) {
        if (cpus > allowed) continue;
        // One worker is the calling thread: 3 CPUs give 2 started threads, and 8 or more give 7.
        EXPECT_EQ(lumeq::test::exitCodeOnCpus(cpus, threadsStartedOnTheseCpus, nullptr), std::min(cpus, 8) - 1)
            << cpus << " CPUs";
    }
}
#endif

TEST(SortImageLines, SameOutputForOneAndEightWorkersAndForTheReference) {
    // 300 x 240 is 72000 pixels, above the 65536 limit, so the render with eight hardware threads
    // really is split among eight workers.
    TestImage source = naturalImage(300, 240);
    for (int orientation : {0, 1}) {
        for (int key : {0, 1, 2}) {
            SortSettings s = defaultSettings(orientation);
            s.key = key;
            std::vector<TestImage> outputs;
            for (unsigned hardware : {1u, 8u}) {
                outputs.emplace_back(source.shape(), -1.0f);
                // The scheduler gets a copy, so the reference below works from the settings as
                // they were set, whatever the render does to its own.
                SortSettings given = s;
                SchedulerSeams seams;
                seams.hardwareThreads = hardware;
                ASSERT_TRUE(detail::sortImageLinesWithSeams(source.view(), outputs.back().view(), given, kEverywhere,
                                                            nullptr, nullptr, seams));
            }
            TestImage plain(source.shape(), -1.0f);
            reference::sortImage(source.view(), plain.view(), s, kEverywhere);
            // Comparing one worker with eight shows whether the split changes the result;
            // comparing with the reference shows whether the result is right at all.
            EXPECT_TRUE(outputs[0].sameBytes(outputs[1])) << orientation << " " << key;
            EXPECT_TRUE(outputs[0].sameBytes(plain)) << orientation << " " << key;
        }
    }
}

// The host refuses at the first question. With eight workers the order of questions is open, but
// each has to ask before it sorts a line, so no line may start and the output must keep its fill.
TEST(SortImageLines, AbortAtOnceSortsNothing) {
    TestImage source = naturalImage(300, 250);
    for (int orientation : {0, 1}) {
        TestImage output(source.shape(), -1.0f);
        const TestImage before = output;
        Probe probe;
        probe.abortAfter = 0;
        SortSettings s = defaultSettings(orientation);
        EXPECT_FALSE(detail::sortImageLinesWithSeams(source.view(), output.view(), s, kEverywhere, abortWhenCounted,
                                                     &probe, countingSeams(probe, 8)));
        EXPECT_EQ(probe.linesStarted.load(), 0);
        // Only a lower bound: how many workers get to ask before they notice the stop depends on
        // timing.
        EXPECT_GE(probe.abortQuestions.load(), 1);
        EXPECT_TRUE(output.sameBytes(before));
    }
}

TEST(SortImageLines, AbortIsAskedBeforeEveryLineAndStopsThere) {
    // One worker, so the lines go in order: two are sorted, then the host says stop.
    TestImage source = naturalImage(60, 50);
    for (int orientation : {0, 1}) {
        TestImage output(source.shape(), -1.0f);
        TestImage full(source.shape(), -1.0f);
        Probe probe;
        // Questions 0 and 1 are answered no and each is followed by a line; question 2 is answered
        // yes. That makes three questions and two lines. The image has just 3000 pixels, which is
        // why eight hardware threads still give a single worker.
        probe.abortAfter = 2;
        SortSettings s = defaultSettings(orientation);
        EXPECT_FALSE(detail::sortImageLinesWithSeams(source.view(), output.view(), s, kEverywhere, abortWhenCounted,
                                                     &probe, countingSeams(probe, 8)));
        EXPECT_EQ(probe.linesStarted.load(), 2);
        EXPECT_EQ(probe.abortQuestions.load(), 3);
        reference::sortImage(source.view(), full.view(), s, kEverywhere);
        // A line is a row for orientation 0 and a column for orientation 1, so the number of lines
        // is the height or the width.
        const int32_t lines = orientation == 0 ? source.shape().height : source.shape().width;
        for (int32_t line = 0; line < lines; ++line) {
            const int32_t column = orientation == 0 ? 0 : line;
            const int32_t row = orientation == 0 ? line : 0;
            const bool sorted = line < 2;
            EXPECT_TRUE(test::samePixelBits(output.get(column, row),
                                            sorted ? full.get(column, row) : Pixel{-1.0f, -1.0f, -1.0f, -1.0f}))
                << orientation << " line " << line;
        }
    }
}

// An empty source is a success and not an error, even though the output has room for 100 pixels.
// Those pixels lie outside the source and must stay as they were.
TEST(SortImageLines, EmptyImagesSucceedWithoutWriting) {
    for (auto [w, h] : {std::pair{0, 10}, std::pair{10, 0}, std::pair{0, 0}}) {
        for (int orientation : {0, 1}) {
            ImageShape shape;
            shape.width = w;
            shape.height = h;
            TestImage source(shape);
            ImageShape outShape;
            outShape.width = 10;
            outShape.height = 10;
            TestImage output(outShape, -1.0f);
            const TestImage before = output;
            SortSettings s = defaultSettings(orientation);
            EXPECT_TRUE(sortImageLines(source.view(), output.view(), s, kEverywhere, nullptr, nullptr));
            EXPECT_TRUE(output.sameBytes(before));
        }
    }
}

// Each case starts from two valid views and changes one thing, so a refusal can be put down to
// that change. Apart from the null output, the changed views still point at the real pixels, so a
// stray write would show up against the copy taken before.
TEST(SortImageLines, RefusesUnusableViewsWithoutWriting) {
    TestImage source = naturalImage(20, 10);
    TestImage output(source.shape(), -1.0f);
    const TestImage before = output;
    struct Case {
        const char* name;
        SortImage source, output;
    };
    std::vector<Case> cases;
    cases.push_back({"null_output", source.view(), output.view()});
    cases.back().output.data = nullptr;
    cases.push_back({"null_source", source.view(), output.view()});
    cases.back().source.data = nullptr;
    cases.push_back({"negative_width", source.view(), output.view()});
    cases.back().source.bounds.x2 = cases.back().source.bounds.x1 - 20;
    cases.push_back({"negative_output_height", source.view(), output.view()});
    cases.back().output.bounds.y2 = cases.back().output.bounds.y1 - 1;
    cases.push_back({"overlapping_output_rows", source.view(), output.view()});
    // A row holds 20 pixels of 16 bytes, 320 in all, but this stride is 304 bytes, so neighbouring
    // rows share one pixel. The negative sign makes sure that the size of the stride is judged and
    // not its signed value.
    cases.back().output.rowBytes = -16 * 19;
    for (const Case& c : cases) {
        SortSettings s = defaultSettings();
        EXPECT_FALSE(sortImageLines(c.source, c.output, s, kEverywhere, nullptr, nullptr)) << c.name;
        EXPECT_TRUE(output.sameBytes(before)) << c.name;
    }
}

// Rows that overlap where nothing is written are taken: the source is only
// read, and a single output row meets no other. Each sorts as the same pixels
// in rows of their own do.
TEST(SortImageLines, TakesRowsThatOverlapWhereNothingIsWritten) {
    for (int orientation : {0, 1}) {
        SCOPED_TRACE(orientation == 0 ? "rows" : "columns");
        // A source whose rows are all its first row (stride 0), and the same
        // pixels stored row by row.
        TestImage source = naturalImage(20, 10);
        TestImage repeated(source.shape());
        // Copies row 0 into all ten rows, which is what a reader of the stride 0 view sees.
        for (int32_t r = 0; r < 10; ++r)
            for (int32_t c = 0; c < 20; ++c) repeated.set(c, r, source.get(c, 0));
        SortImage overlapping = source.view();
        overlapping.rowBytes = 0;
        TestImage fromOverlapping(source.shape(), -1.0f), fromRepeated(source.shape(), -1.0f);
        SortSettings a = defaultSettings(orientation), b = defaultSettings(orientation);
        ASSERT_TRUE(sortImageLines(overlapping, fromOverlapping.view(), a, kEverywhere, nullptr, nullptr));
        ASSERT_TRUE(sortImageLines(repeated.view(), fromRepeated.view(), b, kEverywhere, nullptr, nullptr));
        EXPECT_TRUE(fromOverlapping.sameBytes(fromRepeated));

        // One output row with a stride shorter than itself.
        TestImage line = naturalImage(20, 1);
        TestImage shortStride(line.shape(), -1.0f), tight(line.shape(), -1.0f);
        SortImage shortOutput = shortStride.view();
        // 16 bytes is one pixel, far less than the 320 the row takes. With a single row the stride
        // is never used to reach another one, so no two pixels share bytes. In column orientation
        // the same row is written as twenty lines of one pixel each.
        shortOutput.rowBytes = 16;
        SortSettings c = defaultSettings(orientation), d = defaultSettings(orientation);
        ASSERT_TRUE(sortImageLines(line.view(), shortOutput, c, kEverywhere, nullptr, nullptr));
        ASSERT_TRUE(sortImageLines(line.view(), tight.view(), d, kEverywhere, nullptr, nullptr));
        EXPECT_TRUE(shortStride.sameBytes(tight));
    }
}

// Failures injected into the workers must reach the caller as the same
// exception, after every thread has been joined (a thread left running or an
// exception escaping a thread would end the test process).
struct Failure {
    enum Where { startedThreadScratch, startedThreadLine, callingThreadLine, everyWorker, threadStart } where;
    // Taken where the Failure is built, on the thread that then calls the scheduler; the hooks
    // compare against it to tell the calling thread from the started ones.
    std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> linesAfterThrow{0};
    // Set by the failing thread and polled by the others, hence atomic. It is never reset, so each
    // run needs a Failure of its own.
    std::atomic<bool> thrown{false};
};

// With startedThreadScratch the calling thread gets its scratch and goes on to sort while the
// started threads fail. With everyWorker all of them throw, and one exception still has to be
// chosen for the caller.
void failScratch(void* context) {
    Failure& f = *static_cast<Failure*>(context);
    if (f.where == Failure::startedThreadScratch && std::this_thread::get_id() != f.caller) throw std::bad_alloc();
    if (f.where == Failure::everyWorker) throw std::runtime_error("every worker");
}

// The threads that must not fail hold back at their first line until the
// failing one has thrown, so that it surely gets a line of its own.
void waitUntilThrown(const Failure& f) {
    // The wait ends after 10000 sleeps of a millisecond, roughly ten seconds or more, so if no
    // thread ever throws the test fails instead of hanging.
    for (int i = 0; i < 10000 && !f.thrown; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void failLine(void* context, int32_t) {
    Failure& f = *static_cast<Failure*>(context);
    const bool onCaller = std::this_thread::get_id() == f.caller;
    // The two threads' failures use different exception types, so the type that arrives tells the
    // test which side it came from.
    const bool fails =
        (f.where == Failure::startedThreadLine && !onCaller) || (f.where == Failure::callingThreadLine && onCaller);
    if (fails) {
        // The flag has to be set before the throw, or the waiting threads would sit out their full
        // time limit.
        f.thrown = true;
        if (onCaller) throw std::runtime_error("calling thread");
        throw std::bad_alloc();
    }
    // The other modes never set the flag, so waiting in them would stall each line for the whole
    // limit.
    if (f.where == Failure::startedThreadLine || f.where == Failure::callingThreadLine) waitUntilThrown(f);
}

// Throws what std::thread itself throws when the system has no thread to give. Only one index
// fails, so the scheduler must cope with a start that breaks off while other workers may already
// be running.
void failThreadStart(void* context, int index) {
    Failure& f = *static_cast<Failure*>(context);
    if (f.where == Failure::threadStart && index == 3) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
}

TEST(SortImageLines, WorkerFailuresReachTheCaller) {
    // 75000 pixels with hardwareThreads 8 ask for eight workers, so seven threads are started and
    // index 3 can come up.
    TestImage source = naturalImage(300, 250);
    struct Case {
        Failure::Where where;
        const char* name;
    };
    const std::vector<Case> cases{{Failure::startedThreadScratch, "started_thread_scratch"},
                                  {Failure::startedThreadLine, "started_thread_line"},
                                  {Failure::callingThreadLine, "calling_thread_line"},
                                  {Failure::everyWorker, "every_worker"},
                                  {Failure::threadStart, "thread_start"}};
    for (const Case& c : cases) {
        for (int orientation : {0, 1}) {
            TestImage output(source.shape());
            Failure failure;
            failure.where = c.where;
            SchedulerSeams seams;
            seams.hardwareThreads = 8;
            seams.beforeScratch = failScratch;
            seams.beforeLine = failLine;
            seams.beforeThreadStart = failThreadStart;
            seams.context = &failure;
            SortSettings s = defaultSettings(orientation);
            auto run = [&] {
                // The returned bool is ignored: these runs are expected to leave by an exception.
                detail::sortImageLinesWithSeams(source.view(), output.view(), s, kEverywhere, nullptr, nullptr, seams);
            };
            switch (c.where) {
                case Failure::startedThreadScratch:
                case Failure::startedThreadLine:
                    EXPECT_THROW(run(), std::bad_alloc) << c.name << " " << orientation;
                    break;
                case Failure::callingThreadLine:
                case Failure::everyWorker:
                    EXPECT_THROW(run(), std::runtime_error) << c.name << " " << orientation;
                    break;
                case Failure::threadStart:
                    EXPECT_THROW(run(), std::system_error) << c.name << " " << orientation;
                    break;
            }
        }
    }
}

// Views whose rows lie more than 2 GiB apart: row * rowBytes needs 64 bits.
// Only the touched pages are ever backed by memory.
class HugeStride : public ::testing::Test {
protected:
    // 1 GiB per row: row 2 starts at 2^31 bytes, one more than a 32-bit int can hold, and row 3 at
    // 3 GiB.
    static constexpr int32_t kRowBytes = 1 << 30;
    static constexpr int32_t kWidth = 3;
    static constexpr int32_t kHeight = 4;
    // The cast comes before the multiplication, so the 4 GiB are computed in size_t, which has to
    // be 64 bits wide to hold 2^32.
    static constexpr size_t kSpan = size_t{kRowBytes} * kHeight;

    void SetUp() override {
        // Taken by reference so that the address lands in the member. GTEST_SKIP returns at once
        // and skips the test body, but TearDown still runs: maps reserved so far are released and
        // the rest are still null.
        for (void*& map : maps) {
            map = reserveRows();
            if (map == nullptr) GTEST_SKIP() << "cannot reserve address space";
        }
    }
    void TearDown() override {
        for (void* map : maps) {
            if (map != nullptr) releaseRows(map);
        }
    }

    // kSpan bytes of address space with memory behind the touched rows only.
    static void* reserveRows() {
#if defined(_WIN32)
        void* base = VirtualAlloc(nullptr, kSpan, MEM_RESERVE, PAGE_NOACCESS);
        if (base == nullptr) return nullptr;
        // Reserved addresses cannot be read or written until committed. Committing 48 bytes per
        // row brings in whole pages, so four small pieces are backed instead of 4 GiB.
        for (int32_t r = 0; r < kHeight; ++r) {
            if (VirtualAlloc(static_cast<std::byte*>(base) + size_t{kRowBytes} * r, size_t{kWidth} * 16, MEM_COMMIT,
                             PAGE_READWRITE) == nullptr) {
                // Releasing the base address drops the reservation together with the rows
                // committed so far.
                VirtualFree(base, 0, MEM_RELEASE);
                return nullptr;
            }
        }
        return base;
#else
        // MAP_NORESERVE asks the kernel not to set aside swap for the full span; pages get memory
        // when first touched.
        void* map = mmap(nullptr, kSpan, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        // mmap reports failure as MAP_FAILED, which is not null, so it is turned into the null
        // that SetUp tests for.
        return map == MAP_FAILED ? nullptr : map;
#endif
    }
    static void releaseRows(void* map) {
#if defined(_WIN32)
        // With MEM_RELEASE the size must be 0; the whole reservation goes.
        VirtualFree(map, 0, MEM_RELEASE);
#else
        munmap(map, kSpan);
#endif
    }

    SortImage view(int index, bool topDown) {
        SortImage v;
        auto* base = static_cast<std::byte*>(maps[index]);
        // For a top-down view, data points at the highest row in memory and the stride is
        // negative, so row r lies at base + (3 - r) GiB. Otherwise row r lies at base + r GiB.
        // Both stay inside the span and on the rows that have memory.
        v.data = topDown ? base + size_t{kRowBytes} * (kHeight - 1) : base;
        v.bounds = {0, 0, kWidth, kHeight};
        v.rowBytes = topDown ? -kRowBytes : kRowBytes;
        return v;
    }

    // One map each for the source, the scheduler's output and the reference's output; null means
    // not reserved.
    void* maps[3] = {nullptr, nullptr, nullptr};
};

TEST_F(HugeStride, RowsAndColumnsMatchTheReference) {
    for (bool topDown : {false, true}) {
        for (int orientation : {0, 1}) {
            const SortImage source = view(0, topDown);
            // The outputs run opposite to the source, so each pass covers a positive and a
            // negative stride at once.
            const SortImage fast = view(1, !topDown);
            const SortImage plain = view(2, !topDown);
            for (int32_t r = 0; r < kHeight; ++r) {
                for (int32_t c = 0; c < kWidth; ++c) {
                    // Spreads tenths from 0.0 to 0.9 without order: row 0 gets 0.0, 0.7, 0.4 and
                    // column 1, from row 0 up, gets 0.7, 0.0, 0.3, 0.6.
                    const float v = 0.1f * static_cast<float>((c * 7 + r * 3) % 10);
                    storePixel(pixelAddressForWriting(source, c, r), Pixel{v, 0.5f * v, 0.2f, 1.0f});
                }
            }
            SortSettings s = defaultSettings(orientation);
            // Lets the darkest pixels of the pattern take part too.
            s.minimum = 0.0;
            SortSettings given = s;
            ASSERT_TRUE(sortImageLines(source, fast, given, kEverywhere, nullptr, nullptr));
            reference::sortImage(source, plain, s, kEverywhere);
            for (int32_t r = 0; r < kHeight; ++r) {
                for (int32_t c = 0; c < kWidth; ++c) {
                    EXPECT_TRUE(
                        test::samePixelBits(loadPixel(pixelAddress(fast, c, r)), loadPixel(pixelAddress(plain, c, r))))
                        << topDown << orientation << " " << c << "," << r;
                }
            }
            // Something moved, so the comparison means something.
            EXPECT_FALSE(
                test::samePixelBits(loadPixel(pixelAddress(fast, 0, 0)), loadPixel(pixelAddress(source, 0, 0))) &&
                test::samePixelBits(loadPixel(pixelAddress(fast, 1, 1)), loadPixel(pixelAddress(source, 1, 1))));
        }
    }
}

}  // namespace
}  // namespace lumeq::pixelsort
