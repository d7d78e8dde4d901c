// The Scribble kernels "flow", "trace" and "finish", written once in the
// common subset of HLSL and C++: the GPU backends compile this text as HLSL
// (D3DCompile cs_5_0 in strict mode, glslang's HLSL front end), the CPU
// device compiles it as C++ into the plug-in (scribble_kernels_cpu.cpp).
//
// Rules that keep it valid for all three compilers: explicit casts
// everywhere, float literals with an f suffix (a bare 1.0 is a double in
// C++), functions declared before use, no 16-bit types, one component at a
// time (no swizzles), resources read through the globals rather than passed
// as arguments, and HLSL-only syntax behind the macros below, which the C++
// side defines in its prelude. PREFETCH is a cache hint that changes no
// result: HLSL compiles it to nothing.
//
// Direct3D 11 runs this text as DXBC made ahead by vkd3d-shader's compiler
// (scripts/make-dxbc.sh; rerun it after every edit here). Two faults of that
// compiler to keep clear of: it indexes a two-dimensional groupshared array
// wrongly (shf[x][y] read as shf[y][0]), so any groupshared memory must be a
// flat array indexed by hand; and its atan2 is a polynomial with an absolute
// error of about 1.2e-5, which moves strokes a little against the other
// devices but changes no rule of the drawing.
#ifndef __cplusplus
#define REGISTER(slot) : register(slot)
#define SEMANTIC(name) : name
#define CBUFFER(name, slot) cbuffer name : register(slot)
#define NUMTHREADS(x, y, z) [numthreads(x, y, z)]
#define LOOP [loop]
#define UNROLL [unroll]
#define PRECISE precise
#define STATIC_CONST static const
// A cache hint for processors; a GPU has nothing to do with it.
#define PREFETCH(buffer, index)
#endif

// Parameter record: image size, the 15 control values and the render scale
// (84 bytes).
struct Settings
{
    uint w;
    uint h;
    float density;
    float length;
    float thickness;
    float curve;
    float amount;
    float style;
    float motion;
    float seed;
    float premult;
    float lr;
    float lg;
    float lb;
    float br;
    float bg;
    float bb;
    // This image's pixels per full-frame pixel, along x and y: the host's
    // render scale, 1 for the full frame.
    float scaleX;
    float scaleY;
    // The full frame's size in its own pixels, w / scaleX and h / scaleY.
    float frameW;
    float frameH;
};

StructuredBuffer<float4> inputImage REGISTER(t0);
StructuredBuffer<Settings> settingsBuffer REGISTER(t1);
StructuredBuffer<float4> extraImage REGISTER(t2);
StructuredBuffer<float4> blurImage REGISTER(t3);
RWStructuredBuffer<float4> outputImage REGISTER(u0);
RWStructuredBuffer<uint> inkBuffer REGISTER(u1);

// Rewritten for every band of work.
CBUFFER(DispatchRegion, b0)
{
    uint dispatchBase;
    uint qualityDivisor;
    uint inputBGRA;
    uint dispatchPadding;
};

STATIC_CONST float kTwoPi = 6.2831853f;
// Fixed point of the ink buffer: this many units are one unit of ink.
STATIC_CONST float kInkUnit = 4096.0f;

// Every length below (spacing, steps, widths, the field's reach, their floors)
// is measured in full-frame pixels and turned into this image's pixels by the
// render scale, so that a proxy draws the full frame's strokes, smaller. At
// scale 1 each such conversion multiplies by exactly 1 or adds exactly 0, and
// the frame keeps its bits on every device.
//
// True for a proxy: a render scale other than 1 on either axis.
bool atRenderScale(Settings s)
{
    return s.scaleX != 1.0f || s.scaleY != 1.0f;
}

// Tests the bits, which no compiler may fold away.
bool isNotNumber(float x)
{
    return (asuint(x) & 0x7FFFFFFFu) > 0x7F800000u;
}

float hash(float2 p)
{
    return frac(sin(127.1f * p.x + 311.7f * p.y) * 43758.5453f);
}

// Rec. 709 luma of the source pixel (t0) under p, clamped to the image.
// A colour that is not a number gives 0, as Direct3D's clamp does, so that
// no NaN reaches the field and through it the strokes' positions.
float lum(float2 p, Settings s)
{
    int2 q = clamp((int2)p, int2(0, 0), int2((int)s.w - 1, (int)s.h - 1));
    float4 v = inputImage[(uint)q.y * s.w + (uint)q.x];
    float3 c = float3(v.x, v.y, v.z);
    if (s.premult > 0.5f && v.w > 1e-6f)
        c = float3(v.x, v.y, v.z) / v.w;
    float y = 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z;
    if (isNotNumber(y))
        y = 0.0f;
    return clamp(y, 0.0f, 1.0f);
}

// Tangent of a doubled-angle vector, with square roots instead of atan2,
// cos and sin.
float2 fieldTangent(float2 v)
{
    float n = length(v);
    if (n < 1e-12f)
        return float2(1.0f, 0.0f);
    float x = clamp(v.x / n, -1.0f, 1.0f);
    float s = v.y < 0.0f ? -1.0f : 1.0f;
    return float2(sqrt(max(0.0f, (1.0f + x) * 0.5f)), s * sqrt(max(0.0f, (1.0f - x) * 0.5f)));
}

// Half the angle of a doubled-angle vector. atan2 has no defined value at the
// origin on either Direct3D or Vulkan; an empty field there means angle 0,
// the tangent (1, 0) that fieldTangent gives.
float halfAngle(float2 v)
{
    if (v.x == 0.0f && v.y == 0.0f)
        return 0.0f;
    return 0.5f * atan2(v.y, v.x);
}

// Bilinear sample of the float4 image at t0, pixel (i, j) located at (i, j),
// clamped to the image. The index is bounded again after the conversion so
// that no position can read outside the buffer.
float4 sampleField(float2 p, Settings s)
{
    uint2 last = uint2(s.w - 1u, s.h - 1u);
    p = clamp(p, float2(0.0f, 0.0f), float2((float)last.x, (float)last.y));
    uint2 q = min((uint2)p, last);
    uint2 r = min(q + uint2(1u, 1u), last);
    float2 t = frac(p);
    float4 f00 = inputImage[q.y * s.w + q.x];
    float4 f10 = inputImage[q.y * s.w + r.x];
    float4 f01 = inputImage[r.y * s.w + q.x];
    float4 f11 = inputImage[r.y * s.w + r.x];
    return lerp(lerp(f00, f10, t.x), lerp(f01, f11, t.x), t.y);
}

// Asks for the four pixels sampleField(p) reads ahead of the read, so that a
// processor fetches them while it stamps the segment before.
void prefetchField(float2 p, Settings s)
{
    uint2 last = uint2(s.w - 1u, s.h - 1u);
    p = clamp(p, float2(0.0f, 0.0f), float2((float)last.x, (float)last.y));
    uint2 q = min((uint2)p, last);
    uint2 r = min(q + uint2(1u, 1u), last);
    PREFETCH(inputImage, q.y * s.w + q.x);
    PREFETCH(inputImage, q.y * s.w + r.x);
    PREFETCH(inputImage, r.y * s.w + q.x);
    PREFETCH(inputImage, r.y * s.w + r.x);
}

// Adds one anti-aliased capsule from a to b to the ink, each pixel sampled at
// its centre.
//
// Only the pixels that can receive ink are visited: a pixel whose centre is at
// least `outer` from the segment gets cover 0, and one of a stamp weaker than
// a unit of ink (half a unit for a proxy, which rounds) gets value 0 however
// close it is. Each row visits the part of the capsule's bounding box that
// meets the rectangle around the capsule (sides `reach` from the segment, ends
// `reach` beyond its ends); `reach` exceeds `outer` by a margin far above any
// rounding in these bounds on any device, so every pixel left out would have
// added 0 and the ink is the same as that of the whole box.
//
// A proxy's stamps are faint, a few dozen units of ink a pixel, so it rounds
// them to the nearest unit rather than down: truncated, they would lose
// nearly a tenth of their ink.
void segment(float2 a, float2 b, float strength, float width, Settings s)
{
    float rounding = atRenderScale(s) ? 0.5f : 0.0f;
    if (!(strength * kInkUnit + rounding >= 1.0f))
        return;
    float radius = 0.5f * width + 0.8f;
    int2 lo = max((int2)floor(min(a, b) - radius), int2(0, 0));
    int2 hi = min((int2)ceil(max(a, b) + radius), int2((int)s.w - 1, (int)s.h - 1));
    float2 d = b - a;
    float len2 = max(dot(d, d), 1e-6f);
    float inner = max(0.0f, 0.5f * width - 0.4f);
    float outer = 0.5f * width + 0.7f;
    // The rectangle's two pairs of sides, each as x = centre.x + mid ± half on
    // a row ry above the centre, mid proportional to ry. A pair nearly
    // parallel to the rows bounds nothing here; the box's rows bound it.
    float reach = outer + 0.05f;
    float len = sqrt(len2);
    float2 u = d / len;
    float2 centre = 0.5f * (a + b);
    bool alongBounds = abs(u.x) >= 0.01f;
    bool acrossBounds = abs(u.y) >= 0.01f;
    float alongSlope = alongBounds ? -u.y / u.x : 0.0f;
    float alongHalf = alongBounds ? (0.5f * len + reach) / abs(u.x) : 1e9f;
    float acrossSlope = acrossBounds ? u.x / u.y : 0.0f;
    float acrossHalf = acrossBounds ? reach / abs(u.y) : 1e9f;
    LOOP
    for (int y = lo.y; y <= hi.y; ++y)
    {
        float ry = (float)y + 0.5f - centre.y;
        float left = max(ry * alongSlope - alongHalf, ry * acrossSlope - acrossHalf) + centre.x - 0.5f;
        float right = min(ry * alongSlope + alongHalf, ry * acrossSlope + acrossHalf) + centre.x - 0.5f;
        int first = max(lo.x, (int)ceil(clamp(left, (float)lo.x, (float)hi.x + 1.0f)));
        int last = min(hi.x, (int)floor(clamp(right, (float)lo.x - 1.0f, (float)hi.x)));
        LOOP
        for (int x = first; x <= last; ++x)
        {
            float2 c = float2((float)x + 0.5f, (float)y + 0.5f);
            float t = clamp(dot(c - a, d) / len2, 0.0f, 1.0f);
            float dist = length(c - a - t * d);
            float cover = 1.0f - smoothstep(inner, outer, dist);
            uint value = (uint)(clamp(cover * strength, 0.0f, 1.0f) * kInkUnit + rounding);
            if (value != 0u)
                InterlockedAdd(inkBuffer[(uint)y * s.w + (uint)x], value);
        }
    }
}

// Number of stroke candidates, from the full frame's shape; the engine sizes
// the "trace" launch with the same single-precision formula, so no
// contraction may change its rounding. The area over the shorter side
// squared seeds as many strokes a square as the strokes' size (which follows
// the shorter side) asks for. Past 8:1 on a frame shorter than 1080 that
// grows with the aspect ratio alone while the strokes sit at their floors
// (16384 x 1 would seed 342 million for 16384 pixels), so there the count is
// an 8:1 frame's, or the frame's area at a shorter side of 1080 when that is
// more: the work follows the pixels.
STATIC_CONST float kMostSeededAspect = 8.0f;
STATIC_CONST float kSeedShortSide = 1080.0f;
uint strokeCandidateCount(Settings s)
{
    PRECISE float fw = s.frameW;
    PRECISE float fh = s.frameH;
    PRECISE float fm = min(s.frameW, s.frameH);
    PRECISE float perSquare = 1400.0f + 30000.0f * s.density;
    PRECISE float area = (perSquare * fw) * fh;
    PRECISE float n = area / (fm * fm);
    if (max(fw, fh) > kMostSeededAspect * fm && fm < kSeedShortSide)
        n = max(kMostSeededAspect * perSquare, area / (kSeedShortSide * kSeedShortSide));
    return (uint)n;
}

// Smoothed edge-tangent field as a doubled angle, anisotropy and luminance.
NUMTHREADS(16, 16, 1)
void flow(uint3 tid SEMANTIC(SV_DispatchThreadID))
{
    Settings s = settingsBuffer[0];
    uint x = tid.x;
    uint y = tid.y + dispatchBase;
    if (x >= s.w || y >= s.h)
        return;
    float scale = max(0.3f, min(s.frameW, s.frameH) / 1080.0f);
    float eps = 3.0f * scale;
    // The differences span the same stretch of the full frame along each
    // axis, so the field's directions are the full frame's.
    float2 reach = float2(eps * s.scaleX, eps * s.scaleY);
    float2 p = float2((float)x, (float)y);
    float jxx = 0.0f;
    float jxy = 0.0f;
    float jyy = 0.0f;
    UNROLL
    for (int dy = -1; dy <= 1; ++dy)
    {
        UNROLL
        for (int dx = -1; dx <= 1; ++dx)
        {
            float2 q = p + float2((float)dx, (float)dy) * 2.0f * reach;
            float gx = lum(q + float2(reach.x, 0.0f), s) - lum(q - float2(reach.x, 0.0f), s);
            float gy = lum(q + float2(0.0f, reach.y), s) - lum(q - float2(0.0f, reach.y), s);
            float weight = (dx == 0 ? 2.0f : 1.0f) * (dy == 0 ? 2.0f : 1.0f);
            jxx += gx * gx * weight;
            jxy += gx * gy * weight;
            jyy += gy * gy * weight;
        }
    }
    float2 v = float2(jyy - jxx, -2.0f * jxy);
    float m = length(v);
    float energy = jxx + jyy;
    float anisotropy = clamp(m / (energy + 1e-5f), 0.0f, 1.0f) * smoothstep(0.0001f, 0.01f, energy);
    outputImage[y * s.w + x] = float4(v.x / max(m, 1e-7f), v.y / max(m, 1e-7f), anisotropy, lum(p, s));
}

// The ink that segment() lays with strength 1, summed over the plane, for a
// capsule of the given length and width in pixels: the cover profile's
// integral across the line times the length, plus the disc of the two round
// ends. The profile falls by a smoothstep from `inner` to `inner + band`,
// which integrates to half the band across and, weighted by the radius, to
// 0.15 of the band squared beyond the inner radius.
float stampInk(float len, float width)
{
    float inner = max(0.0f, 0.5f * width - 0.4f);
    float band = 0.5f * width + 0.7f - inner;
    float across = 2.0f * inner + band;
    float disc = kTwoPi * (0.5f * inner * inner + band * (0.5f * inner + 0.15f * band));
    return len * across + disc;
}

// One stroke per thread: seeded, kept or rejected by the tone under its seed
// point, then walked along the field (t0) both ways, stamping ink.
NUMTHREADS(64, 1, 1)
void trace(uint3 tid SEMANTIC(SV_DispatchThreadID))
{
    Settings s = settingsBuffer[0];
    uint id = tid.x + dispatchBase;
    if (id >= strokeCandidateCount(s))
        return;
    float fw = (float)s.w;
    float fh = (float)s.h;
    float scale = min(s.frameW, s.frameH) / 1080.0f;
    float2 sigma = float2((float)id, s.seed * 173.0f + 19.0f);
    float2 start = float2(hash(sigma) * fw, hash(sigma + 53.1f) * fh);
    float4 f = sampleField(start, s);
    float tone = s.style > 0.5f ? f.w : 1.0f - f.w;
    if (hash(sigma + 17.0f) > clamp(0.1f + 1.5f * tone + 0.25f * f.z, 0.0f, 1.0f))
        return;
    float alpha = hash(sigma + 35.7f) * kTwoPi;
    float theta0 = halfAngle(float2(f.x, f.y));
    float2 initial = normalize(lerp(float2(cos(alpha), sin(alpha)), float2(cos(theta0), sin(theta0)), 0.85f * f.z)
                               + float2(0.00001f, 0.0f));
    float total = (80.0f + 720.0f * s.length) * scale * (0.55f + 0.9f * hash(sigma + 68.0f));
    float k = 1.0f;
    if (qualityDivisor >= 4u)
        k = 2.0f;
    else if (qualityDivisor == 2u)
        k = 1.4f;
    float stepLength = max(0.75f, 2.5f * scale) * k;
    int steps = (int)clamp(total / (2.0f * stepLength), 8.0f, 210.0f);
    float phase = hash(sigma + 97.0f) * kTwoPi + s.motion;
    float width = max(0.22f, (0.2f + 1.6f * s.thickness) * scale);
    float inkWeight = 0.08f + 0.18f * hash(sigma + 13.0f);
    // The stroke in this image's pixels: steps along each axis, width by the
    // smaller scale. The soft edge stays about a pixel of this image wide, so
    // a reduced stroke spreads wider and fainter than the full frame's
    // reduced; each stamp then lays the ink the full frame's stamp lays on the
    // same area, which keeps the tone.
    bool scaled = atRenderScale(s);
    float2 stepXY = stepLength * float2(s.scaleX, s.scaleY);
    float drawWidth = width * min(s.scaleX, s.scaleY);
    float fullFrameInk = stampInk(stepLength, width) * (s.scaleX * s.scaleY);
    LOOP
    for (int side = 0; side < 2; ++side)
    {
        float2 p = start;
        float2 dir = initial * (side == 0 ? 1.0f : -1.0f);
        LOOP
        for (int j = 0; j < steps; ++j)
        {
            float4 v = sampleField(p, s);
            float2 desired;
            if (qualityDivisor > 1u)
            {
                desired = fieldTangent(float2(v.x, v.y));
            }
            else
            {
                float phi = halfAngle(float2(v.x, v.y));
                desired = float2(cos(phi), sin(phi));
            }
            if (dot(desired, dir) < 0.0f)
                desired = -desired;
            float bend = sin(0.045f * (float)j + phase + 1.7f * (float)side) * (0.003f + 0.018f * s.curve);
            float cb = cos(bend);
            float sb = sin(bend);
            float2 rotated = float2(dir.x * cb - dir.y * sb, dir.x * sb + dir.y * cb);
            dir = normalize(lerp(rotated, desired, 0.025f + v.z * (0.20f - 0.10f * s.curve)) + float2(0.000001f, 0.0f));
            float2 next = p + stepXY * dir;
            // Written as "inside" so that a position that is not a number
            // ends the side too.
            if (!(next.x >= 0.0f && next.y >= 0.0f && next.x < fw && next.y < fh))
                break;
            // The next step samples the field at next and, about half a
            // step further on, at its own midpoint.
            prefetchField(next, s);
            prefetchField(next + 0.5f * stepXY * dir, s);
            float light = sampleField(0.5f * (p + next), s).w;
            float localTone = s.style > 0.5f ? light : 1.0f - light;
            float taper = smoothstep(0.0f, 10.0f, (float)(steps - j));
            float strength = pow(clamp(localTone, 0.0f, 1.0f), 1.1f) * inkWeight * taper;
            if (scaled)
                strength = strength * (fullFrameInk / stampInk(length(next - p), drawWidth));
            segment(p, next, strength, drawWidth, s);
            p = next;
        }
    }
}

// Ink to coverage, line colour over paper or picture, blended by the amount.
NUMTHREADS(16, 16, 1)
void finish(uint3 tid SEMANTIC(SV_DispatchThreadID))
{
    Settings s = settingsBuffer[0];
    uint x = tid.x;
    uint y = tid.y + dispatchBase;
    if (x >= s.w || y >= s.h)
        return;
    uint i = y * s.w + x;
    float4 src = inputImage[i];
    if (s.amount <= 0.0f)
    {
        outputImage[i] = src;
        return;
    }
    float coverage = 1.0f - exp(-(float)inkBuffer[i] / kInkUnit);
    float3 base = float3(s.br, s.bg, s.bb);
    if (!(s.style < 1.5f))
    {
        base = float3(src.x, src.y, src.z);
        if (s.premult > 0.5f && src.w > 1e-6f)
            base = float3(src.x, src.y, src.z) / src.w;
    }
    float3 rgb = lerp(base, float3(s.lr, s.lg, s.lb), coverage);
    if (s.premult > 0.5f)
        rgb = rgb * src.w;
    outputImage[i] = float4(lerp(float3(src.x, src.y, src.z), rgb, s.amount), src.w);
}
