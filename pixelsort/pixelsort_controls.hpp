// The Pixel Sort controls in the order the host shows them, each with the
// sorter's setting it fills, and its presets: the one place a control's name,
// label and default are written. Names are what hosts store in saved
// projects; tests, benchmarks and fuzzers name controls through these too.
#pragma once

#include "frame/control_entry.hpp"
#include "pixelsort/core/sort_settings.hpp"

namespace lumeq::pixelsort {

inline constexpr const char* kParamAmount = "Amount";
inline constexpr const char* kParamOrientation = "Orientation";
inline constexpr const char* kParamDirection = "Direction";
inline constexpr const char* kParamKey = "Key";
inline constexpr const char* kParamMinimum = "Minimum";
inline constexpr const char* kParamMaximum = "Maximum";
inline constexpr const char* kParamProgress = "Progress";
inline constexpr const char* kParamMono = "Mono";
inline constexpr const char* kParamInvert = "Invert";

namespace control_entries {

// Labels and entries are UTF-8 text shown to the user as written.
static_assert(sizeof("í") == 3, "the source must be compiled as UTF-8");

inline constexpr const char* kPresetEntries[] = {"Personalizado",      "Arrasto horizontal", "Queda vertical",
                                                 "Sombras rasgadas",   "Rastro de luz",      "Cores líquidas",
                                                 "Cromático vertical", "Noir digital",       "Negativo quebrado"};
inline constexpr const char* kOrientationEntries[] = {"Horizontal", "Vertical"};
inline constexpr const char* kDirectionEntries[] = {"Crescente", "Decrescente"};
inline constexpr const char* kKeyEntries[] = {"Luminosidade", "Saturação", "Matiz"};

}  // namespace control_entries

inline constexpr ControlEntry<SortSettings> kControlTable[] = {
    // {name, kind, label, default, hint (the host's tooltip), entries}, the setting it fills
    {{kPresetControlName, ControlKind::Choice, "Preset", 1,
      "Aplica de uma vez um conjunto de ajustes; Personalizado indica ajustes feitos à mão.",
      control_entries::kPresetEntries}},
    {{kParamAmount, ControlKind::Double, "Intensidade", 1.0,
      "Mistura das cores ordenadas com as originais: 0 nada muda, 1 só as cores ordenadas."},
     &SortSettings::amount},
    {{kParamOrientation, ControlKind::Choice, "Orientação", 0,
      "Ordena os pixels ao longo das linhas (Horizontal) ou das colunas (Vertical).",
      control_entries::kOrientationEntries},
     &SortSettings::orientation},
    {{kParamDirection, ControlKind::Choice, "Direção", 1,
      "Sentido da ordenação em cada trecho: do menor para o maior valor ou do maior para o menor.",
      control_entries::kDirectionEntries},
     &SortSettings::direction},
    {{kParamKey, ControlKind::Choice, "Ordenar por", 0,
      "O valor que decide a ordem dos pixels: luminosidade, saturação ou matiz.", control_entries::kKeyEntries},
     &SortSettings::key},
    {{kParamMinimum, ControlKind::Double, "Limiar mínimo", 0.15,
      "Luminosidade a partir da qual um pixel entra na ordenação: 0 inclui as sombras mais escuras."},
     &SortSettings::minimum},
    {{kParamMaximum, ControlKind::Double, "Limiar máximo", 1.0,
      "Luminosidade até a qual um pixel entra na ordenação: 1 inclui os brilhos mais fortes."},
     &SortSettings::maximum},
    {{kParamProgress, ControlKind::Double, "Progresso", 1.0,
      "Parte de cada linha, a partir do início, em que os pixels podem ser ordenados: 0 nenhuma, 1 a linha toda."},
     &SortSettings::progress},
    {{kParamMono, ControlKind::Boolean, "Preto e branco", 0, "Ligado, as cores escritas viram tons de cinza."},
     &SortSettings::mono},
    {{kParamInvert, ControlKind::Boolean, "Inverter cores", 0,
      "Ligado, as cores escritas são invertidas, como num negativo."},
     &SortSettings::invert},
};

// What the host is told, in the same order.
inline constexpr auto kControls = descriptorsOf(kControlTable);

// The settings of a new instance.
inline constexpr SortSettings kDefaultSettings = defaultSettings(kControlTable);

namespace control_entries {

// Every preset sets every control but "Preset" itself.
inline constexpr const char* kPresetControls[] = {kParamOrientation, kParamDirection, kParamKey,
                                                  kParamMinimum,     kParamMaximum,   kParamProgress,
                                                  kParamAmount,      kParamMono,      kParamInvert};

inline constexpr double kPresetValues[] = {
    // Orient Direction Key  Minimum Maximum Progress Amount Mono Invert
    0, 1, 0, 0.15, 1.0,  1.0, 1.0, 0, 0,  // 1 "Arrasto horizontal"
    1, 0, 0, 0.2,  1.0,  1.0, 1.0, 0, 0,  // 2 "Queda vertical"
    0, 1, 0, 0.0,  0.48, 1.0, 1.0, 0, 0,  // 3 "Sombras rasgadas"
    0, 0, 0, 0.58, 1.0,  1.0, 1.0, 0, 0,  // 4 "Rastro de luz"
    0, 1, 2, 0.0,  1.0,  1.0, 1.0, 0, 0,  // 5 "Cores líquidas"
    1, 1, 1, 0.08, 1.0,  1.0, 1.0, 0, 0,  // 6 "Cromático vertical"
    0, 1, 0, 0.1,  1.0,  1.0, 1.0, 1, 0,  // 7 "Noir digital"
    0, 0, 0, 0.2,  1.0,  1.0, 1.0, 0, 1,  // 8 "Negativo quebrado"
};

}  // namespace control_entries

inline constexpr PresetTable kPresets{control_entries::kPresetControls, control_entries::kPresetValues};

static_assert(controlTableFits(kControlTable, kPresets));

}  // namespace lumeq::pixelsort
