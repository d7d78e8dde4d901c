// Run-time dispatch to code compiled once per vector width: a source listed
// with lumeq_simd_sources (cmake/SimdSources.cmake) defines a table of
// function pointers in each width's namespace, and the code that calls it
// finds the table for a width with
//
//   LUMEQ_SIMD_PER_WIDTH_LOOKUP(const RunPasses, kRunPasses, runPassesFor)
//
// written in the namespace that holds the per-width namespaces (for
// lumeq::pixelsort::avx2::kRunPasses, in lumeq::pixelsort). It declares the
// three tables and defines `const RunPasses* runPassesFor(simd::SimdWidth)`,
// which answers null for the scalar width and wherever the build compiled no
// vector code (the caller keeps to its scalar form then).
#pragma once

#include "simd/simd_width.hpp"

namespace lumeq::simd {

// The one of the three tables that belongs to width; null for the scalar width.
template <class Table>
constexpr Table* tableForWidth(SimdWidth width, Table* sse4, Table* avx2, Table* avx512) {
    switch (width) {
        case SimdWidth::sse4: return sse4;
        case SimdWidth::avx2: return avx2;
        case SimdWidth::avx512: return avx512;
        case SimdWidth::scalar: break;
    }
    return nullptr;
}

}  // namespace lumeq::simd

#if LUMEQ_SIMD_TARGETS
#define LUMEQ_SIMD_PER_WIDTH_LOOKUP(Type, table, lookup)                                              \
    namespace sse4 {                                                                                  \
    extern Type table;                                                                                \
    }                                                                                                 \
    namespace avx2 {                                                                                  \
    extern Type table;                                                                                \
    }                                                                                                 \
    namespace avx512 {                                                                                \
    extern Type table;                                                                                \
    }                                                                                                 \
    Type* lookup(::lumeq::simd::SimdWidth width) {                                                    \
        return ::lumeq::simd::tableForWidth<Type>(width, &sse4::table, &avx2::table, &avx512::table); \
    }
#else
#define LUMEQ_SIMD_PER_WIDTH_LOOKUP(Type, table, lookup) \
    Type* lookup(::lumeq::simd::SimdWidth) { return nullptr; }
#endif
