#include "tools/lumeq_render/progress.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/lumeq_render/library_chatter.hpp"

namespace lumeq::render {
namespace {

std::string duration(double seconds) {
    const long whole = std::lround(seconds);
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%ldh%02ldm", whole / 3600, whole / 60 % 60);
    } else if (whole >= 60) {
        std::snprintf(text, sizeof text, "%ldm%02lds", whole / 60, whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lds", whole);
    }
    return text;
}

}  // namespace

bool standardErrorIsTerminal() { return ::isatty(::fileno(userErrors())) == 1; }

Progress::Progress(bool enabled, int totalFrames) : enabled_(enabled), total_(totalFrames) {
    if (enabled_) {
        ticker_ = std::thread([this] { tick(); });
    }
}

Progress::~Progress() { finish(); }

std::string Progress::line(int done, int total, double elapsedSeconds) {
    std::string text = "frame " + std::to_string(done) + "/" + std::to_string(total);
    if (done > 0 && elapsedSeconds > 0) {
        const double rate = done / elapsedSeconds;
        char fps[32];
        std::snprintf(fps, sizeof fps, "%.2f fps", rate);
        text += ", " + std::string(fps);
        if (done < total) text += ", " + duration((total - done) / rate) + " left";
    }
    text += ", " + duration(elapsedSeconds) + " elapsed";
    return text;
}

void Progress::frameDone() {
    if (!enabled_) return;
    std::lock_guard lock(mutex_);
    ++done_;
    if (total_ > 1) draw();
}

void Progress::finish() {
    {
        std::lock_guard lock(mutex_);
        if (!enabled_ || finished_) return;
        finished_ = true;
        if (drawnWidth_ > 0) {
            std::fprintf(userErrors(), "\r%*s\r", static_cast<int>(drawnWidth_), "");
            std::fflush(userErrors());
        }
    }
    wake_.notify_all();
    if (ticker_.joinable()) ticker_.join();
}

void Progress::draw() {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const std::string text = line(done_, total_, elapsed);
    // Pad over the remains of a longer previous line.
    std::fprintf(userErrors(), "\r%-*s", static_cast<int>(drawnWidth_), text.c_str());
    std::fflush(userErrors());
    drawnWidth_ = std::max(drawnWidth_, text.size());
}

void Progress::tick() {
    std::unique_lock lock(mutex_);
    while (!finished_) {
        wake_.wait_for(lock, std::chrono::seconds(1));
        if (!finished_) draw();
    }
}

}  // namespace lumeq::render
