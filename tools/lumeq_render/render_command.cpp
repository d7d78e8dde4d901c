#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include "tools/lumeq_render/commands.hpp"
#include "tools/lumeq_render/control_lookup.hpp"
#include "tools/lumeq_render/control_values.hpp"
#include "tools/lumeq_render/effect_catalog.hpp"
#include "tools/lumeq_render/effect_host.hpp"
#include "tools/lumeq_render/frame_plan.hpp"
#include "tools/lumeq_render/image_file.hpp"
#include "tools/lumeq_render/interruption.hpp"
#include "machine/run_on_threads.hpp"
#include "tools/lumeq_render/progress.hpp"

namespace lumeq::render {
namespace {

struct ResolvedEdit {
    const ControlInfo* control = nullptr;
    ControlValue value;
};

// The preset first, then every --set in the order given: each a user edit.
std::vector<ResolvedEdit> resolveEdits(const PluginEffect& effect, const RenderOptions& options) {
    std::vector<ResolvedEdit> edits;
    if (options.preset) {
        const int index = findPreset(effect.controls(), *options.preset, effect.label());
        ResolvedEdit edit{&findControl(effect.controls(), kPresetControl, effect.label()), {}};
        edit.value.integer = index;
        edits.push_back(edit);
    }
    for (const ControlEdit& typed : options.edits) {
        const ControlInfo& control = findControl(effect.controls(), typed.name, effect.label());
        if (control.name == kPresetControl) {
            // The same choice as --preset, so the same mistake gets the same answer.
            ResolvedEdit edit{&control, {}};
            edit.value.integer = findPreset(effect.controls(), typed.value, effect.label());
            edits.push_back(edit);
            continue;
        }
        const ParsedValue parsed = parseControlValue(control, typed.value);
        if (parsed.heldToRange && !options.quiet) {
            reportNote(control.name + "=" + typed.value + " is held to " + formatControlValue(control, parsed.value) +
                       ", its range being " + formatNumber(control.minimum) + " to " + formatNumber(control.maximum));
        }
        edits.push_back(ResolvedEdit{&control, parsed.value});
    }
    return edits;
}

std::string frameName(const FrameJob& job, bool sequence) {
    if (!sequence) return "'" + job.input + "'";
    return "frame " + formatNumber(job.time) + " ('" + job.input + "')";
}

class FrameRunner {
public:
    FrameRunner(PluginInstance& instance, const std::string& effectLabel, const std::vector<FrameJob>& jobs,
                Progress& progress, bool quiet)
        : instance_(instance), effectLabel_(effectLabel), jobs_(jobs), progress_(progress), quiet_(quiet) {}

    void run(int threads) {
        instance_.setAbortQuery([this] { return stopping(); });
        try {
            machine::runOnThreads(
                threads, [this] { work(); }, [this] { stop_.store(true); });
        } catch (const std::exception& error) {
            fail(Failure(ExitCode::renderFailed, std::string("cannot start a render thread: ") + error.what()));
        }
    }

    int framesWritten() const { return written_.load(); }
    const std::optional<Failure>& failure() const { return failure_; }

private:
    bool stopping() const { return stop_.load() || interruptionRequested(); }

    void fail(const Failure& failure) {
        std::lock_guard lock(failureMutex_);
        if (!failure_) failure_ = failure;
        stop_.store(true);  // the other frames in flight are asked to abort
    }

    // What a format could not hold is said once for the run, not per frame.
    void noteOnce(const std::vector<std::string>& notes) {
        if (quiet_ || notes.empty()) return;
        std::lock_guard lock(failureMutex_);
        for (const std::string& note : notes) {
            if (notesGiven_.insert(note).second) reportNote(note);
        }
    }

    // What the plug-in wants kept in a log (which device draws), as notes.
    void tellLogMessages() {
        std::vector<std::string> notes;
        for (const std::string& message : instance_.takeLogMessages()) notes.push_back(effectLabel_ + ": " + message);
        noteOnce(notes);
    }

    void work() {
        const bool sequence = jobs_.size() > 1;
        while (!stopping()) {
            const std::size_t index = next_.fetch_add(1);
            if (index >= jobs_.size()) return;
            const FrameJob& job = jobs_[index];
            try {
                LoadedImage loaded = readImage(job.input);
                if (stopping()) return;
                RgbaImage output;
                const RenderResult rendered = instance_.render(loaded.image, output, job.time);
                tellLogMessages();
                if (rendered != RenderResult::ok) {
                    if (stopping()) return;  // aborted on request, not a fault of the plug-in
                    const std::string reason = instance_.lastFailureReason();
                    throw Failure(ExitCode::renderFailed, effectLabel_ + " failed to render " +
                                                              frameName(job, sequence) +
                                                              (reason.empty() ? "" : ": " + reason));
                }
                // A frame that finished rendering is written even when a stop
                // was asked meanwhile: it is complete.
                noteOnce(writeImage(job.output, output, loaded.source));
                written_.fetch_add(1);
                progress_.frameDone();
            } catch (const Failure& failure) {
                fail(failure);
            } catch (const std::bad_alloc&) {
                fail(Failure(ExitCode::renderFailed, "not enough memory to render " + frameName(job, sequence)));
            } catch (const std::system_error& error) {
                // A thread that would not start, as under a memory limit.
                fail(Failure(ExitCode::renderFailed, "not enough memory or threads to render " +
                                                         frameName(job, sequence) + ": " + error.what()));
            } catch (const std::exception& error) {
                fail(
                    Failure(ExitCode::renderFailed, "cannot render " + frameName(job, sequence) + ": " + error.what()));
            }
        }
    }

    PluginInstance& instance_;
    const std::string& effectLabel_;
    const std::vector<FrameJob>& jobs_;
    Progress& progress_;
    const bool quiet_;
    std::set<std::string> notesGiven_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> stop_{false};
    std::atomic<int> written_{0};
    std::mutex failureMutex_;
    std::optional<Failure> failure_;
};

}  // namespace

ExitCode runRender(const RenderOptions& options) {
    const Catalog catalog = discoverEffects();
    const EffectEntry& entry = findEffect(catalog, options.effect);
    PluginEffect effect(entry.binary, entry.identifier);
    const std::vector<ResolvedEdit> edits = resolveEdits(effect, options);
    const std::vector<FrameJob> jobs = planFrames(options);

    std::unique_ptr<PluginInstance> instance = effect.createInstance();
    for (const ResolvedEdit& edit : edits) instance->userEdit(*edit.control, edit.value);

    const int threads = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(options.jobs), jobs.size()));
    Progress progress(!options.quiet && standardErrorIsTerminal(), static_cast<int>(jobs.size()));
    FrameRunner runner(*instance, effect.label(), jobs, progress, options.quiet);
    runner.run(threads);
    progress.finish();

    if (const int signal = interruptingSignal(); signal != 0) {
        reportError("interrupted; " + std::to_string(runner.framesWritten()) + " of " + std::to_string(jobs.size()) +
                    " frames written");
        return static_cast<ExitCode>(128 + signal);
    }
    if (runner.failure()) {
        const Failure& failure = *runner.failure();
        std::string message = failure.what();
        if (jobs.size() > 1) {
            message += " (" + std::to_string(runner.framesWritten()) + " of " + std::to_string(jobs.size()) +
                       " frames written)";
        }
        throw Failure(failure.code(), message);
    }
    return ExitCode::ok;
}

}  // namespace lumeq::render
