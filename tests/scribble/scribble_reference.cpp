/*
 * Redraws a picture as strokes in three passes that hand buffers on. flow() turns the source into
 * a field: x and y hold a doubled-angle direction, z how firmly that direction holds, and w the
 * luminance. trace() seeds strokes by hashing their number, steers them through the field and lets
 * segment() add their stamps to an integer ink buffer. finish() turns the summed ink into coverage
 * and mixes the line colour over paper or picture. The passes share nothing but the Settings and
 * these buffers, so all three need the same w and h.
 */
#include "tests/scribble/scribble_reference.hpp"

#include <algorithm>
#include <cmath>

#include "scribble/kernels/stroke_candidates.hpp"

namespace lumeq::scribble::reference {
namespace {

constexpr float kTwoPi = 6.2831853f;
// Ink is fixed point: full cover at strength 1 adds 4096. Integer sums do not depend on the order
// in which strokes are added.
constexpr float kInkUnit = 4096.0f;

Float2 operator+(Float2 a, Float2 b) { return {a.x + b.x, a.y + b.y}; }
Float2 operator-(Float2 a, Float2 b) { return {a.x - b.x, a.y - b.y}; }
Float2 operator*(float k, Float2 a) { return {k * a.x, k * a.y}; }
Float2 operator+(Float2 a, float k) { return {a.x + k, a.y + k}; }
Float2 operator-(Float2 a) { return {-a.x, -a.y}; }

float dot(Float2 a, Float2 b) { return a.x * b.x + a.y * b.y; }
float length(Float2 v) { return std::sqrt(dot(v, v)); }
// Has no guard for a zero vector, so trace() adds a tiny x offset before calling it.
Float2 normalize(Float2 v) {
    const float n = length(v);
    return {v.x / n, v.y / n};
}
float clampf(float x, float lo, float hi) { return std::min(std::max(x, lo), hi); }
float lerp(float a, float b, float t) { return a + t * (b - a); }
Float2 lerp(Float2 a, Float2 b, float t) { return {lerp(a.x, b.x, t), lerp(a.y, b.y, t)}; }
Float4 lerp(const Float4& a, const Float4& b, float t) {
    return {lerp(a.x, b.x, t), lerp(a.y, b.y, t), lerp(a.z, b.z, t), lerp(a.w, b.w, t)};
}
float smoothstep(float e0, float e1, float x) {
    const float t = clampf((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}
float frac(float x) { return x - std::floor(x); }

uint32_t candidateCount(const Settings& s) { return strokeCandidateCount(s); }

}  // namespace

// The large factor magnifies small differences in the sine: 1e-6 there moves the result by about
// 0.04, enough to seed a different stroke.
float hash(Float2 p) { return frac(std::sin(127.1f * p.x + 311.7f * p.y) * 43758.5453f); }

float lum(const Image& image, const Settings& s, Float2 p) {
    const int qx = std::clamp(static_cast<int>(p.x), 0, static_cast<int>(s.w) - 1);
    const int qy = std::clamp(static_cast<int>(p.y), 0, static_cast<int>(s.h) - 1);
    const Float4& v = image[static_cast<size_t>(qy) * s.w + static_cast<size_t>(qx)];
    float r = v.x, g = v.y, b = v.z;
    if (s.premult > 0.5f && v.w > 1e-6f) {
        r = v.x / v.w;
        g = v.y / v.w;
        b = v.z / v.w;
    }
    float y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    // This must come before the clamp, because clampf() passes NaN through and one such pixel
    // would spoil the sums of its neighbours in flow().
    if (std::isnan(y)) {
        y = 0.0f;
    }
    return clampf(y, 0.0f, 1.0f);
}

// Halves the angle with the half-angle identities instead of atan2: (0, -1) gives (0.707, -0.707),
// which is -45 degrees. x is never negative for numeric input, so the result names a line, not a
// direction of travel.
Float2 fieldTangent(Float2 v) {
    const float n = length(v);
    if (n < 1e-12f) {
        return {1.0f, 0.0f};
    }
    const float x = clampf(v.x / n, -1.0f, 1.0f);
    const float sign = v.y < 0.0f ? -1.0f : 1.0f;
    return {std::sqrt(std::max(0.0f, (1.0f + x) * 0.5f)), sign * std::sqrt(std::max(0.0f, (1.0f - x) * 0.5f))};
}

float halfAngle(Float2 v) {
    // Catches negative zero too, where IEEE atan2(0, -0) is pi and would turn the tangent
    // vertical.
    if (v.x == 0.0f && v.y == 0.0f) {
        return 0.0f;
    }
    return 0.5f * std::atan2(v.y, v.x);
}

// Bilinear, with elements at whole coordinates; past the last column or row the edge element is
// repeated. Blending doubled angles keeps opposite tangents, which are the same line, from
// cancelling.
Float4 sampleField(const Image& field, const Settings& s, Float2 p) {
    const float lastX = static_cast<float>(s.w - 1);
    const float lastY = static_cast<float>(s.h - 1);
    p = {clampf(p.x, 0.0f, lastX), clampf(p.y, 0.0f, lastY)};
    const uint32_t qx = static_cast<uint32_t>(p.x);
    const uint32_t qy = static_cast<uint32_t>(p.y);
    const uint32_t rx = std::min(qx + 1, s.w - 1);
    const uint32_t ry = std::min(qy + 1, s.h - 1);
    const float tx = frac(p.x);
    const float ty = frac(p.y);
    auto at = [&](uint32_t x, uint32_t y) -> const Float4& { return field[static_cast<size_t>(y) * s.w + x]; };
    return lerp(lerp(at(qx, qy), at(rx, qy), tx), lerp(at(qx, ry), at(rx, ry), tx), ty);
}

void segment(Ink& ink, const Settings& s, Float2 a, Float2 b, float strength, float width) {
    // A proxy's faint stamps round to the nearest unit of ink.
    const float rounding = s.scaleX != 1.0f || s.scaleY != 1.0f ? 0.5f : 0.0f;
    // Slightly more than the 0.5 * width + 0.7 where cover reaches zero, so the box cuts off no
    // ink. A box wholly outside the image leaves the loops empty.
    const float radius = 0.5f * width + 0.8f;
    const int loX = std::max(static_cast<int>(std::floor(std::min(a.x, b.x) - radius)), 0);
    const int loY = std::max(static_cast<int>(std::floor(std::min(a.y, b.y) - radius)), 0);
    const int hiX = std::min(static_cast<int>(std::ceil(std::max(a.x, b.x) + radius)), static_cast<int>(s.w) - 1);
    const int hiY = std::min(static_cast<int>(std::ceil(std::max(a.y, b.y) + radius)), static_cast<int>(s.h) - 1);
    const Float2 d = b - a;
    // The floor avoids 0 / 0 when both ends coincide; the stamp is then a disc around a.
    const float len2 = std::max(dot(d, d), 1e-6f);
    for (int y = loY; y <= hiY; ++y) {
        for (int x = loX; x <= hiX; ++x) {
            const Float2 c = {static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
            const float t = clampf(dot(c - a, d) / len2, 0.0f, 1.0f);
            const float dist = length(c - a - t * d);
            const float cover = 1.0f - smoothstep(std::max(0.0f, 0.5f * width - 0.4f), 0.5f * width + 0.7f, dist);
            // Clamping comes before the conversion, so one stamp adds at most 4096 to a pixel.
            // Without rounding, anything below one unit is dropped.
            const auto value = static_cast<uint32_t>(clampf(cover * strength, 0.0f, 1.0f) * kInkUnit + rounding);
            if (value != 0) {
                ink[static_cast<size_t>(y) * s.w + static_cast<size_t>(x)] += value;
            }
        }
    }
}

// Counts in covered pixels, without the factor 4096, which is enough because trace() only uses
// ratios. Width 4 gives inner 1.6, outer 2.7 and band 1.1, so about 4.3 * len + 14.7.
float stampInk(float len, float width) {
    const float inner = std::max(0.0f, 0.5f * width - 0.4f);
    const float outer = 0.5f * width + 0.7f;
    const float band = outer - inner;
    // Across: 2 (inner + band / 2); over the ends' disc: 2 pi times the
    // integral of r (1 - smoothstep), inner^2 / 2 + band (inner / 2 + 0.15 band).
    return len * (2.0f * inner + band) + kTwoPi * (0.5f * inner * inner + band * (0.5f * inner + 0.15f * band));
}

// Overlapping strokes approach full cover without passing it: 4096 gives 0.632, 8192 gives 0.865.
float coverage(uint32_t inkValue) { return 1.0f - std::exp(-static_cast<float>(inkValue) / kInkUnit); }

Image flow(const Image& source, const Settings& s) {
    Image field(static_cast<size_t>(s.w) * s.h);
    // The floor keeps the reach at 0.9 pixels or more of the full frame; a shorter side of 1080
    // gives 3.
    const float scale = std::max(0.3f, std::min(s.frameW, s.frameH) / 1080.0f);
    const float eps = 3.0f * scale;
    // The same reach of the full frame along each axis.
    const float epsX = eps * s.scaleX, epsY = eps * s.scaleY;
    for (uint32_t y = 0; y < s.h; ++y) {
        for (uint32_t x = 0; x < s.w; ++x) {
            const Float2 p = {static_cast<float>(x), static_cast<float>(y)};
            float jxx = 0.0f, jxy = 0.0f, jyy = 0.0f;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const Float2 offset = {static_cast<float>(dx) * 2.0f * epsX, static_cast<float>(dy) * 2.0f * epsY};
                    const Float2 q = p + offset;
                    const float gx = lum(source, s, q + Float2{epsX, 0.0f}) - lum(source, s, q - Float2{epsX, 0.0f});
                    const float gy = lum(source, s, q + Float2{0.0f, epsY}) - lum(source, s, q - Float2{0.0f, epsY});
                    // Weights are 4 at the centre, 2 at the sides and 1 at the corners.
                    const float weight = (dx == 0 ? 2.0f : 1.0f) * (dy == 0 ? 2.0f : 1.0f);
                    jxx += gx * gx * weight;
                    jxy += gx * gy * weight;
                    jyy += gy * gy * weight;
                }
            }
            // The gradient's doubled angle, negated, which turns the line by 90 degrees. A
            // gradient along x has only jxx, giving (-1, 0), a vertical tangent.
            const Float2 v = {jyy - jxx, -2.0f * jxy};
            const float m = length(v);
            const float energy = jxx + jyy;
            // The floor on m leaves a flat area at (0, 0) instead of dividing by zero. z is near 1
            // only where the gradients agree and their energy is high enough, so faint noise does
            // not steer strokes.
            field[static_cast<size_t>(y) * s.w + x] = {
                v.x / std::max(m, 1e-7f), v.y / std::max(m, 1e-7f),
                clampf(m / (energy + 1e-5f), 0.0f, 1.0f) * smoothstep(0.0001f, 0.01f, energy), lum(source, s, p)};
        }
    }
    return field;
}

// A stroke depends only on its number, the field and the settings, so separate ranges added into
// one buffer give the same ink as a single call.
uint32_t trace(const Image& field, const Settings& s, uint32_t qualityDivisor, uint32_t first, uint32_t end, Ink& ink) {
    const uint32_t count = candidateCount(s);
    const float fw = static_cast<float>(s.w);
    const float fh = static_cast<float>(s.h);
    // Unlike in flow(), this has no floor; step and width carry their own below.
    const float scale = std::min(s.frameW, s.frameH) / 1080.0f;
    const bool scaled = s.scaleX != 1.0f || s.scaleY != 1.0f;
    uint32_t kept = 0;
    for (uint32_t id = first; id < end && id < count; ++id) {
        const Float2 sigma = {static_cast<float>(id), s.seed * 173.0f + 19.0f};
        const Float2 start = {hash(sigma) * fw, hash(sigma + 53.1f) * fh};
        const Float4 f = sampleField(field, s, start);
        // Styles 1 and 2 both draw the light parts; only finish() tells them apart.
        const float tone = s.style > 0.5f ? f.w : 1.0f - f.w;
        // The threshold is the chance of being kept: tone 0.3 with z 0 gives about 55 %, and tone
        // 0.6 or more keeps practically all. Tone 0 still keeps some, but their strength is then
        // 0.
        if (hash(sigma + 17.0f) > clampf(0.1f + 1.5f * tone + 0.25f * f.z, 0.0f, 1.0f)) {
            continue;
        }
        ++kept;
        const float alpha = hash(sigma + 35.7f) * kTwoPi;
        const float theta0 = halfAngle({f.x, f.y});
        // Where z is 0 the start direction is random; at z 1 the field has 85 % of the weight. The
        // offset prevents a zero vector when the two directions cancel.
        const Float2 initial = normalize(
            lerp(Float2{std::cos(alpha), std::sin(alpha)}, Float2{std::cos(theta0), std::sin(theta0)}, 0.85f * f.z) +
            Float2{0.00001f, 0.0f});
        const float total = (80.0f + 720.0f * s.length) * scale * (0.55f + 0.9f * hash(sigma + 68.0f));
        const float k = qualityDivisor >= 4 ? 2.0f : (qualityDivisor == 2 ? 1.4f : 1.0f);
        const float step = std::max(0.75f, 2.5f * scale) * k;
        // Halved because both sides get this many steps. With length 0.5, scale 1 and divisor 1,
        // total is 242 to 638 and step 2.5, so 48 to 127 steps a side; divisor 4 doubles the step
        // and halves the count.
        const int steps = static_cast<int>(clampf(total / (2.0f * step), 8.0f, 210.0f));
        const float phase = hash(sigma + 97.0f) * kTwoPi + s.motion;
        const float width = std::max(0.22f, (0.2f + 1.6f * s.thickness) * scale);
        // In the image's pixels: steps per axis, width by the smaller scale,
        // and each stamp with the ink of the full frame's on the same area.
        const Float2 stepXY = {step * s.scaleX, step * s.scaleY};
        const float drawWidth = width * std::min(s.scaleX, s.scaleY);
        const float fullFrameInk = stampInk(step, width) * (s.scaleX * s.scaleY);
        for (int side = 0; side < 2; ++side) {
            Float2 p = start;
            Float2 dir = side == 0 ? initial : -initial;
            for (int j = 0; j < steps; ++j) {
                const Float4 v = sampleField(field, s, p);
                Float2 desired;
                if (qualityDivisor > 1) {
                    desired = fieldTangent({v.x, v.y});
                } else {
                    const float phi = halfAngle({v.x, v.y});
                    desired = {std::cos(phi), std::sin(phi)};
                }
                // The tangent has no sense of direction, so it is turned to agree with the travel;
                // otherwise a stroke could double back where the half angle wraps.
                if (dot(desired, dir) < 0.0f) {
                    desired = -desired;
                }
                // A slow waver, at most 0.021 radians a step at curve 1. motion shifts only its
                // phase, so start points and lengths stay put.
                const float bend = std::sin(0.045f * static_cast<float>(j) + phase + 1.7f * static_cast<float>(side)) *
                                   (0.003f + 0.018f * s.curve);
                const Float2 rotated = {dir.x * std::cos(bend) - dir.y * std::sin(bend),
                                        dir.x * std::sin(bend) + dir.y * std::cos(bend)};
                dir = normalize(lerp(rotated, desired, 0.025f + v.z * (0.20f - 0.10f * s.curve)) +
                                Float2{0.000001f, 0.0f});
                const Float2 next = {p.x + stepXY.x * dir.x, p.y + stepXY.y * dir.y};
                // Written as a negation so that a NaN coordinate also ends this side, before
                // sampleField() would convert it to an index.
                if (!(next.x >= 0.0f && next.y >= 0.0f && next.x < fw && next.y < fh)) {
                    break;
                }
                const float light = sampleField(field, s, 0.5f * (p + next)).w;
                const float localTone = s.style > 0.5f ? light : 1.0f - light;
                // Fades the last ten steps: 1 with ten left, 0.028 on the final one. A side that
                // leaves the frame stops without this fade.
                const float taper = smoothstep(0.0f, 10.0f, static_cast<float>(steps - j));
                float strength =
                    std::pow(clampf(localTone, 0.0f, 1.0f), 1.1f) * (0.08f + 0.18f * hash(sigma + 13.0f)) * taper;
                // Recomputed per step, because with unequal scales the length in image pixels
                // depends on the direction.
                if (scaled) {
                    strength = strength * (fullFrameInk / stampInk(length(next - p), drawWidth));
                }
                segment(ink, s, p, next, strength, drawWidth);
                p = next;
            }
        }
    }
    return kept;
}

Ink trace(const Image& field, const Settings& s, uint32_t qualityDivisor) {
    Ink ink(static_cast<size_t>(s.w) * s.h, 0);
    trace(field, s, qualityDivisor, 0, UINT32_MAX, ink);
    return ink;
}

Image finish(const Image& source, const Ink& ink, const Settings& s) {
    Image result(source.size());
    for (size_t i = 0; i < source.size(); ++i) {
        const Float4& src = source[i];
        // Copied rather than blended, since a weight of 0 times an infinite difference would give
        // NaN.
        if (s.amount <= 0.0f) {
            result[i] = src;
            continue;
        }
        const float cov = coverage(ink[i]);
        float base[3] = {s.br, s.bg, s.bb};
        if (!(s.style < 1.5f)) {
            const bool divide = s.premult > 0.5f && src.w > 1e-6f;
            base[0] = divide ? src.x / src.w : src.x;
            base[1] = divide ? src.y / src.w : src.y;
            base[2] = divide ? src.z / src.w : src.z;
        }
        const float lineColour[3] = {s.lr, s.lg, s.lb};
        const float srcRgb[3] = {src.x, src.y, src.z};
        float out[3];
        for (int c = 0; c < 3; ++c) {
            float rgb = lerp(base[c], lineColour[c], cov);
            // The line colour is mixed in before multiplying by alpha, so it is treated as
            // straight colour. A premultiplied 0.2 at alpha 0.5 has base 0.4; half covered by
            // black it becomes 0.2, stored as 0.1.
            if (s.premult > 0.5f) {
                rgb = rgb * src.w;
            }
            out[c] = lerp(srcRgb[c], rgb, s.amount);
        }
        result[i] = {out[0], out[1], out[2], src.w};
    }
    return result;
}

}  // namespace lumeq::scribble::reference
