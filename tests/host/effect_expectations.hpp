// What each deliverable must declare, written out independently of the plug-in
// sources: the controls in host order, the presets, the keepers.
#pragma once

#include <string>
#include <vector>

#include "host/param.hpp"

namespace lumeq::host::test {

// One row of the control table. The describe test matches rows to declared parameters by position,
// so their order is part of the expectation.
struct ExpectedControl {
    const char* name;
    ParamKind kind;
    const char* label;
    // One type for all kinds: a Choice holds the index of its entry and a Boolean holds 0 or 1.
    // The describe test casts a Choice back to int before comparing.
    double defaultValue;
    // Empty for a Double or Boolean. For a Choice the position is the value, and the length also
    // sets how many option writes the describe test expects.
    std::vector<std::string> entries;
};

// Both functions below fill this by position, so adding or moving a field means changing both
// initialisers in step.
struct ExpectedEffect {
    const char* bundle;  // target name; the bundle is <bundle>.ofx.bundle
    const char* identifier;
    const char* label;
    std::vector<ExpectedControl> controls;
    // Preset i (from 1) sets presetControls[k] to presetValues[i - 1][k], in this order.
    std::vector<const char*> presetControls;
    // Every row needs one value per name in presetControls, since the tests index rows by k
    // without a check. The number of rows is the "Preset" menu less its entry 0.
    std::vector<std::vector<double>> presetValues;
    std::vector<const char*> keeperControls;  // controls whose user edits leave "Preset" alone
    // Counts from 1, and the tests subtract 1 to find the row, so it must lie between 1 and the
    // number of rows.
    int defaultPreset;
    // The controls whose edits make the host ask for the clip preferences again.
    std::vector<std::string> frameVaryingControls;
};

// Default preset 2 is "Linhas claras", and its row repeats the defaults above it: "Style" 1,
// "Thickness" 0.18, lines at 1.0 and paper at 0.0. Changing one of those defaults means changing
// that row as well.
inline const ExpectedEffect& scribbleExpected() {
    using enum ParamKind;
    // Static because the suites keep the address of this object as their test parameter: it has to
    // outlive the call and be the same object each time.
    static const ExpectedEffect e{
        "QYXScribble",
        "com.qyx.lumeq.scribble",
        "QYX - Scribble",
        {
            {"Resolution", Choice, "Processamento", 0, {"Leve", "Equilibrado", "Original"}},
            {"Preset",
             Choice,
             "Preset",
             2,
             {"Personalizado", "Caneta", "Linhas claras", "Rabisco denso", "Sobre o vídeo"}},
            {"Density", Double, "Quantidade de linhas", 0.65, {}},
            {"Length", Double, "Comprimento", 0.65, {}},
            {"Thickness", Double, "Espessura", 0.18, {}},
            {"Curve", Double, "Rabisco", 0.4, {}},
            {"Amount", Double, "Intensidade", 1.0, {}},
            {"Style", Choice, "Estilo", 1, {"Preto no branco", "Branco no preto", "Sobre o vídeo"}},
            {"Motion", Double, "Animação", 0.0, {}},
            {"Seed", Double, "Variação", 0.25, {}},
            {"LineRed", Double, "Linhas: vermelho", 1.0, {}},
            {"LineGreen", Double, "Linhas: verde", 1.0, {}},
            {"LineBlue", Double, "Linhas: azul", 1.0, {}},
            {"PaperRed", Double, "Fundo: vermelho", 0.0, {}},
            {"PaperGreen", Double, "Fundo: verde", 0.0, {}},
            {"PaperBlue", Double, "Fundo: azul", 0.0, {}},
        },
        {"Density", "Length", "Thickness", "Curve", "Style", "LineRed", "LineGreen", "LineBlue", "PaperRed",
         "PaperGreen", "PaperBlue"},
        {
            {0.65, 0.65, 0.3, 0.4, 0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0},  // "Caneta"
            {0.65, 0.65, 0.18, 0.4, 1, 1.0, 1.0, 1.0, 0.0, 0.0, 0.0},  // "Linhas claras"
            {0.85, 0.8, 0.3, 0.85, 0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0},  // "Rabisco denso"
            {0.65, 0.65, 0.3, 0.4, 2, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0},  // "Sobre o vídeo"
        },
        {"Resolution"},
        2,
        {"Motion"},
    };
    return e;
}

// The presets set controls in an order of their own: "Amount" is second in the host order but
// seventh in presetControls, so the seventh number of a row belongs to it. Read rows against
// presetControls, not against the control table.
inline const ExpectedEffect& pixelSortExpected() {
    using enum ParamKind;
    // The two empty lists carry meaning: with no keepers, a user edit of any control but "Preset"
    // resets it, and with no frame-varying controls the plug-in must name none to the host.
    static const ExpectedEffect e{
        "QYXPixelSort",
        "com.qyx.lumeq.pixelsort",
        "QYX - Pixel Sort",
        {
            {"Preset",
             Choice,
             "Preset",
             1,
             {"Personalizado", "Arrasto horizontal", "Queda vertical", "Sombras rasgadas", "Rastro de luz",
              "Cores líquidas", "Cromático vertical", "Noir digital", "Negativo quebrado"}},
            {"Amount", Double, "Intensidade", 1.0, {}},
            {"Orientation", Choice, "Orientação", 0, {"Horizontal", "Vertical"}},
            {"Direction", Choice, "Direção", 1, {"Crescente", "Decrescente"}},
            {"Key", Choice, "Ordenar por", 0, {"Luminosidade", "Saturação", "Matiz"}},
            {"Minimum", Double, "Limiar mínimo", 0.15, {}},
            {"Maximum", Double, "Limiar máximo", 1.0, {}},
            {"Progress", Double, "Progresso", 1.0, {}},
            {"Mono", Boolean, "Preto e branco", 0, {}},
            {"Invert", Boolean, "Inverter cores", 0, {}},
        },
        {"Orientation", "Direction", "Key", "Minimum", "Maximum", "Progress", "Amount", "Mono", "Invert"},
        {
            {0, 1, 0, 0.15, 1.0, 1.0, 1.0, 0, 0},  // "Arrasto horizontal"
            {1, 0, 0, 0.2, 1.0, 1.0, 1.0, 0, 0},  // "Queda vertical"
            {0, 1, 0, 0.0, 0.48, 1.0, 1.0, 0, 0},  // "Sombras rasgadas"
            {0, 0, 0, 0.58, 1.0, 1.0, 1.0, 0, 0},  // "Rastro de luz"
            {0, 1, 2, 0.0, 1.0, 1.0, 1.0, 0, 0},  // "Cores líquidas"
            {1, 1, 1, 0.08, 1.0, 1.0, 1.0, 0, 0},  // "Cromático vertical"
            {0, 1, 0, 0.1, 1.0, 1.0, 1.0, 1, 0},  // "Noir digital"
            {0, 0, 0, 0.2, 1.0, 1.0, 1.0, 0, 1},  // "Negativo quebrado"
        },
        {},
        1,
        {},
    };
    return e;
}

}  // namespace lumeq::host::test
