#include "pixelsort/pixelsort_controls.hpp"

namespace lumeq::pixelsort {
namespace {

// Labels and entries are UTF-8 text shown to the user as written.
static_assert(sizeof("í") == 3, "the source must be compiled as UTF-8");

using enum ControlKind;

constexpr const char* kPresetEntries[] = {"Personalizado",      "Arrasto horizontal", "Queda vertical",
                                          "Sombras rasgadas",   "Rastro de luz",      "Cores líquidas",
                                          "Cromático vertical", "Noir digital",       "Negativo quebrado"};
constexpr const char* kOrientationEntries[] = {"Horizontal", "Vertical"};
constexpr const char* kDirectionEntries[] = {"Crescente", "Decrescente"};
constexpr const char* kKeyEntries[] = {"Luminosidade", "Saturação", "Matiz"};

constexpr ControlDescriptor kControlTable[] = {
    // name          kind     label               default
    //               hint (the host's tooltip)                                                    entries
    {"Preset", Choice, "Preset", 1,
     "Aplica de uma vez um conjunto de ajustes; Personalizado indica ajustes feitos à mão.", kPresetEntries},
    {"Amount", Double, "Intensidade", 1.0,
     "Mistura das cores ordenadas com as originais: 0 nada muda, 1 só as cores ordenadas."},
    {"Orientation", Choice, "Orientação", 0,
     "Ordena os pixels ao longo das linhas (Horizontal) ou das colunas (Vertical).", kOrientationEntries},
    {"Direction", Choice, "Direção", 1,
     "Sentido da ordenação em cada trecho: do menor para o maior valor ou do maior para o menor.", kDirectionEntries},
    {"Key", Choice, "Ordenar por", 0, "O valor que decide a ordem dos pixels: luminosidade, saturação ou matiz.",
     kKeyEntries},
    {"Minimum", Double, "Limiar mínimo", 0.15,
     "Luminosidade a partir da qual um pixel entra na ordenação: 0 inclui as sombras mais escuras."},
    {"Maximum", Double, "Limiar máximo", 1.0,
     "Luminosidade até a qual um pixel entra na ordenação: 1 inclui os brilhos mais fortes."},
    {"Progress", Double, "Progresso", 1.0,
     "Parte de cada linha, a partir do início, em que os pixels podem ser ordenados: 0 nenhuma, 1 a linha toda."},
    {"Mono", Boolean, "Preto e branco", 0, "Ligado, as cores escritas viram tons de cinza."},
    {"Invert", Boolean, "Inverter cores", 0, "Ligado, as cores escritas são invertidas, como num negativo."},
};

// Every preset sets every control but "Preset" itself.
constexpr const char* kPresetControls[] = {"Orientation", "Direction", "Key",  "Minimum", "Maximum",
                                           "Progress",    "Amount",    "Mono", "Invert"};

constexpr double kPresetValues[] = {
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

static_assert(presetTableFits(kControlTable, PresetTable{kPresetControls, kPresetValues}));
static_assert(everyControlHasAHint(kControlTable));

}  // namespace

extern const std::span<const ControlDescriptor> kControls = kControlTable;
extern const PresetTable kPresets{kPresetControls, kPresetValues};

}  // namespace lumeq::pixelsort
