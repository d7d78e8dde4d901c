#include "scribble/render_values.hpp"

namespace lumeq::scribble {

namespace {

// Round to nearest, as the conversion does.
float narrow(double value) { return static_cast<float>(value); }

}  // namespace

float motionPhase(double motion, double time) {
    const float scaled = narrow(motion) * narrow(time);
    return scaled * 0.025f;
}

std::int32_t qualityDivisorFor(int resolution) {
    switch (resolution) {
        case 2: return 1;
        case 1: return 2;
        default: return 4;
    }
}

float renderScaleFor(double hostScale) { return hostScale == 0.0 ? 1.0f : narrow(hostScale); }

RenderValues renderValues(const ControlReadings& c, double time) {
    RenderValues r;
    r.values = {
        narrow(c.density),
        narrow(c.length),
        narrow(c.thickness),
        narrow(c.curve),
        narrow(c.amount),
        static_cast<float>(c.style),
        motionPhase(c.motion, time),
        narrow(c.seed),
        c.sourcePremultiplied ? 1.0f : 0.0f,
        narrow(c.lineRed),
        narrow(c.lineGreen),
        narrow(c.lineBlue),
        narrow(c.paperRed),
        narrow(c.paperGreen),
        narrow(c.paperBlue),
    };
    r.qualityDivisor = qualityDivisorFor(c.resolution);
    r.renderScale = {renderScaleFor(c.renderScaleX), renderScaleFor(c.renderScaleY)};
    return r;
}

}  // namespace lumeq::scribble
