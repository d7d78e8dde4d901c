// The Scribble controls in the order the host shows them, each with the
// reading it fills, and its presets: the one place a control's name, label
// and default are written. Names are what hosts store in saved projects;
// tests, benchmarks and fuzzers name controls through these too.
#pragma once

#include "frame/control_entry.hpp"
#include "scribble/render_values.hpp"

namespace lumeq::scribble {

inline constexpr const char* kParamResolution = "Resolution";
inline constexpr const char* kParamDensity = "Density";
inline constexpr const char* kParamLength = "Length";
inline constexpr const char* kParamThickness = "Thickness";
inline constexpr const char* kParamCurve = "Curve";
inline constexpr const char* kParamAmount = "Amount";
inline constexpr const char* kParamStyle = "Style";
inline constexpr const char* kParamMotion = "Motion";
inline constexpr const char* kParamSeed = "Seed";
inline constexpr const char* kParamLineRed = "LineRed";
inline constexpr const char* kParamLineGreen = "LineGreen";
inline constexpr const char* kParamLineBlue = "LineBlue";
inline constexpr const char* kParamPaperRed = "PaperRed";
inline constexpr const char* kParamPaperGreen = "PaperGreen";
inline constexpr const char* kParamPaperBlue = "PaperBlue";

namespace control_entries {

// Labels and entries are UTF-8 text shown to the user as written.
static_assert(sizeof("í") == 3, "the source must be compiled as UTF-8");

inline constexpr const char* kResolutionEntries[] = {"Leve", "Equilibrado", "Original"};
inline constexpr const char* kPresetEntries[] = {"Personalizado", "Caneta", "Linhas claras", "Rabisco denso",
                                                 "Sobre o vídeo"};
inline constexpr const char* kStyleEntries[] = {"Preto no branco", "Branco no preto", "Sobre o vídeo"};

}  // namespace control_entries

inline constexpr ControlEntry<ControlReadings> kControlTable[] = {
    // {name, kind, label, default, hint (the host's tooltip), entries}, the reading it fills
    {{kParamResolution, ControlKind::Choice, "Processamento", 0,
      "Precisão com que os traços seguem a imagem: Leve é o mais rápido, Original o mais fiel e o mais lento.",
      control_entries::kResolutionEntries},
     &ControlReadings::resolution},
    {{kPresetControlName, ControlKind::Choice, "Preset", 2,
      "Aplica de uma vez um conjunto de ajustes; Personalizado indica ajustes feitos à mão.",
      control_entries::kPresetEntries}},
    {{kParamDensity, ControlKind::Double, "Quantidade de linhas", 0.65,
      "Quantos traços são desenhados: 0 poucos, 1 o máximo."},
     &ControlReadings::density},
    {{kParamLength, ControlKind::Double, "Comprimento", 0.65,
      "Comprimento de cada traço: 0 traços curtos, 1 traços longos que acompanham as formas."},
     &ControlReadings::length},
    {{kParamThickness, ControlKind::Double, "Espessura", 0.18,
      "Largura da tinta de cada traço: 0 linhas finas, 1 linhas grossas."},
     &ControlReadings::thickness},
    {{kParamCurve, ControlKind::Double, "Rabisco", 0.4,
      "Quanto os traços ondulam: 0 traços calmos que seguem a imagem, 1 rabisco solto."},
     &ControlReadings::curve},
    {{kParamAmount, ControlKind::Double, "Intensidade", 1.0,
      "Mistura do desenho com a imagem original: 0 só a imagem, 1 só o desenho."},
     &ControlReadings::amount},
    {{kParamStyle, ControlKind::Choice, "Estilo", 1,
      "Onde os traços se juntam e o que fica por baixo: linhas escuras no papel, linhas claras no fundo ou traços "
      "sobre o próprio vídeo.",
      control_entries::kStyleEntries},
     &ControlReadings::style},
    {{kParamMotion, ControlKind::Double, "Animação", 0.0,
      "Quanto os traços ondulam de um quadro para o outro: 0 desenho parado, 1 o movimento mais rápido."},
     &ControlReadings::motion},
    {{kParamSeed, ControlKind::Double, "Variação", 0.25,
      "Escolhe outro padrão de traços com os mesmos ajustes; cada valor de 0 a 1 dá um desenho diferente."},
     &ControlReadings::seed},
    {{kParamLineRed, ControlKind::Double, "Linhas: vermelho", 1.0,
      "Componente vermelho da cor das linhas, de 0 (nenhum) a 1 (pleno)."},
     &ControlReadings::lineRed},
    {{kParamLineGreen, ControlKind::Double, "Linhas: verde", 1.0,
      "Componente verde da cor das linhas, de 0 (nenhum) a 1 (pleno)."},
     &ControlReadings::lineGreen},
    {{kParamLineBlue, ControlKind::Double, "Linhas: azul", 1.0,
      "Componente azul da cor das linhas, de 0 (nenhum) a 1 (pleno)."},
     &ControlReadings::lineBlue},
    {{kParamPaperRed, ControlKind::Double, "Fundo: vermelho", 0.0,
      "Componente vermelho da cor do fundo, de 0 (nenhum) a 1 (pleno); não vale no estilo Sobre o vídeo."},
     &ControlReadings::paperRed},
    {{kParamPaperGreen, ControlKind::Double, "Fundo: verde", 0.0,
      "Componente verde da cor do fundo, de 0 (nenhum) a 1 (pleno); não vale no estilo Sobre o vídeo."},
     &ControlReadings::paperGreen},
    {{kParamPaperBlue, ControlKind::Double, "Fundo: azul", 0.0,
      "Componente azul da cor do fundo, de 0 (nenhum) a 1 (pleno); não vale no estilo Sobre o vídeo."},
     &ControlReadings::paperBlue},
};

// What the host is told, in the same order.
inline constexpr auto kControls = descriptorsOf(kControlTable);

// The readings of a new instance (on a premultiplied source, at no render scale).
inline constexpr ControlReadings kDefaultReadings = defaultSettings(kControlTable);

namespace control_entries {

// "Resolution", "Amount", "Motion" and "Seed" are the user's own: no preset sets them.
inline constexpr const char* kPresetControls[] = {kParamDensity,  kParamLength,     kParamThickness, kParamCurve,
                                                  kParamStyle,    kParamLineRed,    kParamLineGreen, kParamLineBlue,
                                                  kParamPaperRed, kParamPaperGreen, kParamPaperBlue};

inline constexpr double kPresetValues[] = {
    // Density Length Thickness Curve Style  LineR LineG LineB  PaperR PaperG PaperB
    0.65, 0.65, 0.3,  0.4,  0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0,  // 1 "Caneta"
    0.65, 0.65, 0.18, 0.4,  1, 1.0, 1.0, 1.0, 0.0, 0.0, 0.0,  // 2 "Linhas claras"
    0.85, 0.8,  0.3,  0.85, 0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0,  // 3 "Rabisco denso"
    0.65, 0.65, 0.3,  0.4,  2, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0,  // 4 "Sobre o vídeo"
};

}  // namespace control_entries

inline constexpr PresetTable kPresets{control_entries::kPresetControls, control_entries::kPresetValues};

static_assert(controlTableFits(kControlTable, kPresets));

}  // namespace lumeq::scribble
