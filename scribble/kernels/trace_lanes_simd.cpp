// "trace"'s walk at one vector width (compiled once per width, see
// cmake/SimdSources.cmake), one stroke a lane. Every lane computes what the
// kernel text's trace computes in its loop over steps, compiled as C++ over
// gpu/cpu/hlsl_prelude.hpp and gpu/cpu/float_math.hpp: the same float and
// double operations in the same order, a branch of the scalar code turned into
// a select between both sides computed alike. Only records come from other
// headers here (see simd/vectors.hpp), so the prelude's and the float
// functions' forms are written again below (or in simd/vector_math.hpp where
// other kernels share them), each beside the scalar form it follows.
#include <cstring>

#include "scribble/kernels/trace_lanes.hpp"
#include "simd/vector_math.hpp"
#include "simd/vectors.hpp"

namespace lumeq::scribble::LUMEQ_SIMD_TARGET {

void walkInLanes(const LaneWalkFrame& frame, const LaneWalkCalls& calls);

namespace {

using namespace lumeq::simd::LUMEQ_SIMD_TARGET;

using Uints = Vector<uint32_t>;
using Wide = Vector<double>;  // kLanes doubles
using WideInts = Vector<int64_t>;  // kLanes 64-bit integers, also the masks of Wide comparisons

LUMEQ_SIMD_INLINE Floats floats(float v) { return splat<Floats>(v); }
LUMEQ_SIMD_INLINE Wide wide(double v) { return splat<Wide>(v); }
LUMEQ_SIMD_INLINE Floats floatsOf(Ints bits) {
    Floats v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
LUMEQ_SIMD_INLINE Wide toWide(Floats v) { return __builtin_convertvector(v, Wide); }
LUMEQ_SIMD_INLINE Floats toFloats(Wide v) { return __builtin_convertvector(v, Floats); }
LUMEQ_SIMD_INLINE WideInts wideMask(Ints m) { return __builtin_convertvector(m, WideInts); }
LUMEQ_SIMD_INLINE Ints narrowMask(WideInts m) { return __builtin_convertvector(m, Ints); }
LUMEQ_SIMD_INLINE bool anyLane(Ints m) {
    for (int i = 0; i < kLanes; ++i)
        if (m[i]) return true;
    return false;
}

// ---- The float functions (gpu/cpu/float_math.hpp), lane by lane.

constexpr double kTwoOverPi = 6.36619772367581382433e-01;
constexpr double kPiOver2Part1 = 1.5707963109016418e+00;
constexpr double kPiOver2Part2 = 1.5893254712295857e-08;
constexpr double kPiOver2Part3 = 6.123233995736766e-17;
constexpr float kLargeArgument = 1.5e8f;
constexpr double kTwoPiDouble = 6.28318530717958623200e+00;

// isInfOrNan (bitsOf, isNan and exp's parts are simd/vector_math.hpp's).
LUMEQ_SIMD_INLINE Ints infOrNanLanes(Floats x) { return (bitsOf(x) & 0x7F800000) == 0x7F800000; }

LUMEQ_SIMD_INLINE Wide sinKernel(Wide x) {
    const Wide z = x * x;
    const Wide w = z * z;
    const Wide r = -1.98393348360966317347e-04 + z * 2.71831149398982190640e-06;
    const Wide s = z * x;
    return (x + s * (-1.66666666416265235595e-01 + z * 8.33332938588946318e-03)) + s * w * r;
}

LUMEQ_SIMD_INLINE Wide cosKernel(Wide x) {
    const Wide z = x * x;
    const Wide w = z * z;
    const Wide r = -1.38867637746099294692e-03 + z * 2.43904487962774090654e-05;
    return ((1.0 + z * -4.99999997251031003120e-01) + w * 4.16666233237390631894e-02) + (w * z) * r;
}

// reduceQuarterTurns: r, and the quadrant k mod 4. The exact remainder by
// 2 pi of large arguments goes lane by lane (the motion control can make them).
LUMEQ_SIMD_INLINE Wide reduceQuarterTurns(Floats x, Ints& quadrant) {
    Wide d = toWide(x);
    const Ints large = ~((x > -kLargeArgument) & (x < kLargeArgument));
    if (anyLane(large)) {
        for (int i = 0; i < kLanes; ++i)
            if (large[i]) d[i] = __builtin_fmod(d[i], kTwoPiDouble);
    }
    const Wide k = roundToInteger(d * kTwoOverPi);
    const Wide r = ((d - k * kPiOver2Part1) - k * kPiOver2Part2) - k * kPiOver2Part3;
    const Wide kMod4 = k - 4.0 * roundToInteger((k - 1.5) * 0.25);
    quadrant = __builtin_convertvector(kMod4, Ints) & 3;
    return r;
}

// sin and cos of the same lanes: one reduction serves both, as it would
// give the same r and quadrant twice.
LUMEQ_SIMD_INLINE void sinCos(Floats x, Floats& sine, Floats& cosine) {
    const Ints special = infOrNanLanes(x);
    Ints quadrant;
    const Wide r = reduceQuarterTurns(special ? floats(0.0f) : x, quadrant);
    const Wide s = sinKernel(r);
    const Wide c = cosKernel(r);
    const WideInts q = wideMask(quadrant);
    const Wide sinWide = q == 0 ? s : q == 1 ? c : q == 2 ? -s : -c;
    const Wide cosWide = q == 0 ? c : q == 1 ? -s : q == 2 ? -c : s;
    const Floats nan = x - x;
    sine = special ? nan : x == 0.0f ? x : toFloats(sinWide);
    cosine = special ? nan : toFloats(cosWide);
}

LUMEQ_SIMD_INLINE Floats sinLanes(Floats x) {
    Floats s, c;
    sinCos(x, s, c);
    return s;
}

// logOfFloat, for lanes with finite x > 0.
LUMEQ_SIMD_INLINE Wide logOfFloat(Floats x) {
    constexpr double kLn2 = 6.93147180559945286227e-01;
    Uints bits = __builtin_convertvector(bitsOf(x), Uints);
    const Ints subnormal = __builtin_convertvector(bits < 0x00800000u, Ints);
    bits = subnormal ? __builtin_convertvector(bitsOf(x * 16777216.0f), Uints) : bits;
    Ints exponent = subnormal ? Ints{} - 24 : Ints{};
    exponent += __builtin_convertvector(bits >> 23, Ints) - 127;
    const Uints mantissaBits = (bits & 0x007FFFFFu) | 0x3F800000u;
    Wide m = toWide(floatsOf(__builtin_convertvector(mantissaBits, Ints)));
    const WideInts above = m > 1.41421356237309504880;
    m = above ? m * 0.5 : m;
    exponent += narrowMask(above) ? 1 : 0;
    const Wide s = (m - 1.0) / (m + 1.0);
    const Wide s2 = s * s;
    Wide p = wide(1.0 / 17.0);
    p = p * s2 + 1.0 / 15.0;
    p = p * s2 + 1.0 / 13.0;
    p = p * s2 + 1.0 / 11.0;
    p = p * s2 + 1.0 / 9.0;
    p = p * s2 + 1.0 / 7.0;
    p = p * s2 + 1.0 / 5.0;
    p = p * s2 + 1.0 / 3.0;
    p = p * s2 + 1.0;
    return 2.0 * s * p + __builtin_convertvector(exponent, Wide) * kLn2;
}

// pow(x, y) for a y that is a number above 0, as the walk's pow(tone, 1.1).
LUMEQ_SIMD_INLINE Floats powLanes(Floats x, float y) {
    const Floats inf = floats(__builtin_inff());
    const Ints nan = nanLanes(x) | (x < 0.0f);
    const Ints zero = x == 0.0f;
    const Ints infinite = x == inf;
    const Ints usual = ~(nan | zero | infinite);
    const Wide t = static_cast<double>(y) * logOfFloat(usual ? x : floats(1.0f));
    const WideInts over = t > 89.0;
    const WideInts under = t < -104.0;
    const Wide e = expDouble((over | under) ? wide(0.0) : t);
    const Floats powered = narrowMask(over) ? inf : narrowMask(under) ? floats(0.0f) : toFloats(e);
    return nan ? floats(__builtin_nanf("")) : zero ? floats(0.0f) : infinite ? x : powered;
}

// atanUnit.
LUMEQ_SIMD_INLINE Wide atanUnit(Wide a) {
    constexpr double kPiOver4 = 7.85398163397448278999e-01;
    constexpr double kTanPiOver8 = 4.14213562373095145475e-01;
    const WideInts reduced = a > kTanPiOver8;
    a = reduced ? (a - 1.0) / (a + 1.0) : a;
    const Wide base = reduced ? wide(kPiOver4) : wide(0.0);
    const Wide z = a * a;
    Wide p = wide(-1.0 / 27.0);
    p = p * z + 1.0 / 25.0;
    p = p * z - 1.0 / 23.0;
    p = p * z + 1.0 / 21.0;
    p = p * z - 1.0 / 19.0;
    p = p * z + 1.0 / 17.0;
    p = p * z - 1.0 / 15.0;
    p = p * z + 1.0 / 13.0;
    p = p * z - 1.0 / 11.0;
    p = p * z + 1.0 / 9.0;
    p = p * z - 1.0 / 7.0;
    p = p * z + 1.0 / 5.0;
    p = p * z - 1.0 / 3.0;
    p = p * z + 1.0;
    return base + a * p;
}

LUMEQ_SIMD_INLINE Floats atan2Lanes(Floats y, Floats x) {
    constexpr double kPi = 3.14159265358979311600e+00;
    constexpr double kPiOver2 = 1.57079632679489655800e+00;
    const Ints nan = nanLanes(x) | nanLanes(y);
    const WideInts yNegative = wideMask(bitsOf(y) < 0);
    const WideInts xNegative = wideMask(bitsOf(x) < 0);
    const Wide ay = yNegative ? -toWide(y) : toWide(y);
    const Wide ax = xNegative ? -toWide(x) : toWide(x);
    const Wide inf = wide(__builtin_inf());
    const WideInts below = ay <= ax;
    const Wide unit = atanUnit((below ? ay : ax) / (below ? ax : ay));
    Wide angle = below ? (ax == inf ? wide(0.0) : unit) : (ay == inf ? wide(kPiOver2) : kPiOver2 - unit);
    angle = ((ay == 0.0) & (ax == 0.0)) ? wide(0.0) : angle;
    angle = ((ax == inf) & (ay == inf)) ? wide(kPiOver2 * 0.5) : angle;
    angle = xNegative ? kPi - angle : angle;
    const Floats result = toFloats(yNegative ? -angle : angle);
    return nan ? floats(__builtin_nanf("")) : result;
}

// ---- The prelude's and the kernel text's helpers, lane by lane.

LUMEQ_SIMD_INLINE Floats lerp(Floats a, Floats b, Floats t) { return a + t * (b - a); }

// The field's four pixels under each lane, as sampleField reads them.
struct Field {
    const float* data;  // the float4 pixels' channels; below 2^29 pixels, so that channels index in 32 bits
    uint32_t count;
    uint32_t w;
    Floats lastX, lastY;  // (float)(w - 1), (float)(h - 1)
    Ints lastXi, lastYi;
};

// One channel's four pixels, bilinearly: lerp(lerp(f00, f10, tx), lerp(f01, f11, tx), ty).
struct Corners {
    Floats f00, f10, f01, f11;
};
LUMEQ_SIMD_INLINE Floats bilinear(const Corners& c, Floats tx, Floats ty) {
    return lerp(lerp(c.f00, c.f10, tx), lerp(c.f01, c.f11, tx), ty);
}

// sampleField(p): the position clamped to the image (the vector clamp, min of
// max with the number bounds), its whole and fractional parts, the four
// pixels (zeros past the view) and their blend, for the channels asked for.
template <int... Channel>
LUMEQ_SIMD_INLINE void sampleField(const Field& f, Floats px, Floats py, Floats (&out)[sizeof...(Channel)]) {
    Floats x = px > 0.0f ? px : floats(0.0f);
    x = x < f.lastX ? x : f.lastX;
    Floats y = py > 0.0f ? py : floats(0.0f);
    y = y < f.lastY ? y : f.lastY;
    // Both below 2^24 and at least 0: the conversion truncates.
    Ints qx = __builtin_convertvector(x, Ints);
    Ints qy = __builtin_convertvector(y, Ints);
    qx = f.lastXi < qx ? f.lastXi : qx;
    qy = f.lastYi < qy ? f.lastYi : qy;
    const Ints rx = f.lastXi < qx + 1 ? f.lastXi : qx + 1;
    const Ints ry = f.lastYi < qy + 1 ? f.lastYi : qy + 1;
    const Floats tx = x - floorLanes(x);
    const Floats ty = y - floorLanes(y);
    const Uints w = splat<Uints>(f.w);
    const Uints row0 = __builtin_convertvector(qy, Uints) * w;
    const Uints row1 = __builtin_convertvector(ry, Uints) * w;
    const Uints col0 = __builtin_convertvector(qx, Uints);
    const Uints col1 = __builtin_convertvector(rx, Uints);
    const Uints index[4] = {row0 + col0, row0 + col1, row1 + col0, row1 + col1};
    constexpr int kChannels = sizeof...(Channel);
    constexpr int kChannelOf[kChannels] = {Channel...};
    Floats corner[4][kChannels];
    const Uints count = splat<Uints>(f.count);
    for (int c = 0; c < 4; ++c) {
        // A structured buffer read past its view gives zeros.
        const Ints inView = __builtin_convertvector(index[c] < count, Ints);
        const Ints element = __builtin_convertvector(index[c] * 4u, Ints);
        for (int k = 0; k < kChannels; ++k) corner[c][k] = gatherLanes(f.data + kChannelOf[k], element, inView);
    }
    for (int k = 0; k < kChannels; ++k) {
        const Corners c{corner[0][k], corner[1][k], corner[2][k], corner[3][k]};
        out[k] = bilinear(c, tx, ty);
    }
}

// Asks for the rows of pixels sampleField(p) reads, ahead of the read, as
// the kernel text's prefetchField does: the two corners of a row share a
// cache line but for one pixel in four.
LUMEQ_SIMD_INLINE void prefetchField(const Field& f, Floats px, Floats py, Ints lanes) {
    Floats x = px > 0.0f ? px : floats(0.0f);
    x = x < f.lastX ? x : f.lastX;
    Floats y = py > 0.0f ? py : floats(0.0f);
    y = y < f.lastY ? y : f.lastY;
    const Ints qx = __builtin_convertvector(x, Ints);
    const Ints qy = __builtin_convertvector(y, Ints);
    const Ints ry = f.lastYi < qy + 1 ? f.lastYi : qy + 1;
    const Uints w = splat<Uints>(f.w);
    const Uints col = __builtin_convertvector(qx, Uints);
    const Uints at0 = __builtin_convertvector(qy, Uints) * w + col;
    const Uints at1 = __builtin_convertvector(ry, Uints) * w + col;
    for (int i = 0; i < kLanes; ++i) {
        if (!lanes[i]) continue;
        for (uint32_t at : {at0[i], at1[i]}) {
            const float* pixel = f.data + size_t{at < f.count ? at : 0u} * 4;
            asm volatile("prefetcht0 %0" : : "m"(*pixel));
        }
    }
}

// fieldTangent(v).
LUMEQ_SIMD_INLINE void fieldTangent(Floats vx, Floats vy, Floats& tx, Floats& ty) {
    const Floats n = sqrtLanes(vx * vx + vy * vy);
    const Ints tiny = n < 1e-12f;
    const Floats x = clampTo(vx / n, floats(-1.0f), floats(1.0f));
    const Floats s = vy < 0.0f ? floats(-1.0f) : floats(1.0f);
    const Floats across = sqrtLanes(largerOf(floats(0.0f), (1.0f + x) * 0.5f));
    const Floats along = s * sqrtLanes(largerOf(floats(0.0f), (1.0f - x) * 0.5f));
    tx = tiny ? floats(1.0f) : across;
    ty = tiny ? floats(0.0f) : along;
}

// halfAngle(v).
LUMEQ_SIMD_INLINE Floats halfAngle(Floats vx, Floats vy) {
    const Ints origin = (vx == 0.0f) & (vy == 0.0f);
    return origin ? floats(0.0f) : 0.5f * atan2Lanes(vy, vx);
}

// smoothstep(0, 10, v).
LUMEQ_SIMD_INLINE Floats taperOf(Floats v) {
    const Floats t = clampToUnit((v - 0.0f) / (10.0f - 0.0f));
    return t * t * (3.0f - 2.0f * t);
}

// ---- The walk.

// Each lane's stroke: its constants and where its walk stands.
struct Lanes {
    Ints active{};  // a stroke in the lane
    Ints id{}, steps{}, side{}, j{};
    Floats startX{}, startY{}, initialX{}, initialY{}, phase{}, inkWeight{};
    Floats px{}, py{}, dirX{}, dirY{};

    // Starts side 0 of a stroke in lane i.
    void begin(int i, const LaneStroke& s) {
        active[i] = -1;
        id[i] = static_cast<int32_t>(s.id);
        steps[i] = s.steps;
        startX[i] = s.startX;
        startY[i] = s.startY;
        initialX[i] = s.directionX;
        initialY[i] = s.directionY;
        phase[i] = s.phase;
        inkWeight[i] = s.inkWeight;
        side[i] = 0;
        j[i] = 0;
        px[i] = s.startX;
        py[i] = s.startY;
        dirX[i] = s.directionX;
        dirY[i] = s.directionY;
    }
    // Side 1: from the start again, the other way (initial * -1).
    void turn(int i) {
        side[i] = 1;
        j[i] = 0;
        px[i] = startX[i];
        py[i] = startY[i];
        dirX[i] = initialX[i] * -1.0f;
        dirY[i] = initialY[i] * -1.0f;
    }
};

}  // namespace

void walkInLanes(const LaneWalkFrame& frame, const LaneWalkCalls& calls) {
    Field field{reinterpret_cast<const float*>(frame.field),
                frame.fieldCount,
                frame.w,
                floats(static_cast<float>(frame.w - 1u)),
                floats(static_cast<float>(frame.h - 1u)),
                splat<Ints>(static_cast<int32_t>(frame.w - 1u)),
                splat<Ints>(static_cast<int32_t>(frame.h - 1u))};
    Lanes lanes;
    bool strokesLeft = true;
    for (int i = 0; i < kLanes && strokesLeft; ++i) {
        LaneStroke stroke;
        strokesLeft = calls.nextStroke(calls.context, stroke);
        if (strokesLeft) lanes.begin(i, stroke);
    }
    static_assert(kLanes <= kMostLanes);
    // Lane i's stroke's segments so far, at scratch + i * kMostStrokeSegments.
    int made[kLanes] = {};
    const auto handOn = [&](int i) {
        if (made[i] > 0) calls.segments(calls.context, calls.scratch + i * kMostStrokeSegments, made[i]);
        made[i] = 0;
    };
    while (anyLane(lanes.active)) {
        Floats v[3];
        sampleField<0, 1, 2>(field, lanes.px, lanes.py, v);
        Floats desiredX, desiredY;
        if (frame.fieldTangent) {
            fieldTangent(v[0], v[1], desiredX, desiredY);
        } else {
            sinCos(halfAngle(v[0], v[1]), desiredY, desiredX);
        }
        const Ints against = (desiredX * lanes.dirX + desiredY * lanes.dirY) < 0.0f;
        desiredX = against ? -desiredX : desiredX;
        desiredY = against ? -desiredY : desiredY;
        const Floats jf = __builtin_convertvector(lanes.j, Floats);
        const Floats sidef = __builtin_convertvector(lanes.side, Floats);
        const Floats bend = sinLanes(0.045f * jf + lanes.phase + 1.7f * sidef) * frame.bendAmplitude;
        Floats sb, cb;
        sinCos(bend, sb, cb);
        const Floats rotatedX = lanes.dirX * cb - lanes.dirY * sb;
        const Floats rotatedY = lanes.dirX * sb + lanes.dirY * cb;
        const Floats pull = 0.025f + v[2] * frame.fieldPull;
        const Floats towardX = lerp(rotatedX, desiredX, pull) + 0.000001f;
        const Floats towardY = lerp(rotatedY, desiredY, pull) + 0.0f;
        const Floats inverse = 1.0f / sqrtLanes(towardX * towardX + towardY * towardY);
        lanes.dirX = towardX * inverse;
        lanes.dirY = towardY * inverse;
        const Floats nextX = lanes.px + frame.stepX * lanes.dirX;
        const Floats nextY = lanes.py + frame.stepY * lanes.dirY;
        const Ints inside = (nextX >= 0.0f) & (nextY >= 0.0f) & (nextX < frame.fw) & (nextY < frame.fh);
        const Ints drawn = lanes.active & inside;
        if (anyLane(drawn)) {
            prefetchField(field, nextX, nextY, drawn);
            prefetchField(field, nextX + (0.5f * frame.stepX) * lanes.dirX, nextY + (0.5f * frame.stepY) * lanes.dirY,
                          drawn);
            Floats light[1];
            sampleField<3>(field, 0.5f * (lanes.px + nextX), 0.5f * (lanes.py + nextY), light);
            const Floats localTone = frame.lightStyle ? light[0] : 1.0f - light[0];
            const Floats taper = taperOf(__builtin_convertvector(lanes.steps - lanes.j, Floats));
            Floats strength = powLanes(clampToUnit(localTone), 1.1f) * lanes.inkWeight * taper;
            if (frame.scaled) {
                const Floats dx = nextX - lanes.px;
                const Floats dy = nextY - lanes.py;
                const Floats len = sqrtLanes(dx * dx + dy * dy);
                strength = strength * (frame.fullFrameInk / (len * frame.stampAcross + frame.stampDisc));
            }
            for (int i = 0; i < kLanes; ++i) {
                if (!drawn[i]) continue;
                // Never full for trace's steps; handed on early all the same if it were.
                if (made[i] == kMostStrokeSegments) handOn(i);
                calls.scratch[i * kMostStrokeSegments + made[i]++] = {
                    static_cast<uint32_t>(lanes.id[i]), lanes.px[i], lanes.py[i], nextX[i], nextY[i], strength[i]};
            }
            lanes.px = drawn ? nextX : lanes.px;
            lanes.py = drawn ? nextY : lanes.py;
            lanes.j -= drawn;  // masks are -1
        }
        const Ints sideEnds = lanes.active & (~inside | (lanes.j == lanes.steps));
        if (!anyLane(sideEnds)) continue;
        for (int i = 0; i < kLanes; ++i) {
            if (!sideEnds[i]) continue;
            if (lanes.side[i] == 0) {
                lanes.turn(i);
                continue;
            }
            handOn(i);
            LaneStroke stroke;
            if (strokesLeft && (strokesLeft = calls.nextStroke(calls.context, stroke)))
                lanes.begin(i, stroke);
            else
                lanes.active[i] = 0;
        }
    }
}

}  // namespace lumeq::scribble::LUMEQ_SIMD_TARGET
