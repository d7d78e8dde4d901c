#include "scribble/scribble_controls.hpp"

namespace lumeq::scribble {
namespace {

// Labels and entries are UTF-8 text shown to the user as written.
static_assert(sizeof("í") == 3, "the source must be compiled as UTF-8");

using enum ControlKind;

constexpr const char* kResolutionEntries[] = {"Leve", "Equilibrado", "Original"};
constexpr const char* kPresetEntries[] = {"Personalizado", "Caneta", "Linhas claras", "Rabisco denso", "Sobre o vídeo"};
constexpr const char* kStyleEntries[] = {"Preto no branco", "Branco no preto", "Sobre o vídeo"};

constexpr ControlDescriptor kControlTable[] = {
    // name          kind     label                    default
    //               hint (the host's tooltip)                                                    entries
    {"Resolution", Choice, "Processamento", 0,
     "Precisão com que os traços seguem a imagem: Leve é o mais rápido, Original o mais fiel e o mais lento.",
     kResolutionEntries},
    {"Preset", Choice, "Preset", 2,
     "Aplica de uma vez um conjunto de ajustes; Personalizado indica ajustes feitos à mão.", kPresetEntries},
    {"Density", Double, "Quantidade de linhas", 0.65, "Quantos traços são desenhados: 0 poucos, 1 o máximo."},
    {"Length", Double, "Comprimento", 0.65,
     "Comprimento de cada traço: 0 traços curtos, 1 traços longos que acompanham as formas."},
    {"Thickness", Double, "Espessura", 0.18, "Largura da tinta de cada traço: 0 linhas finas, 1 linhas grossas."},
    {"Curve", Double, "Rabisco", 0.4,
     "Quanto os traços ondulam: 0 traços calmos que seguem a imagem, 1 rabisco solto."},
    {"Amount", Double, "Intensidade", 1.0, "Mistura do desenho com a imagem original: 0 só a imagem, 1 só o desenho."},
    {"Style", Choice, "Estilo", 1,
     "Onde os traços se juntam e o que fica por baixo: linhas escuras no papel, linhas claras no fundo ou traços "
     "sobre o próprio vídeo.",
     kStyleEntries},
    {"Motion", Double, "Animação", 0.0,
     "Quanto os traços ondulam de um quadro para o outro: 0 desenho parado, 1 o movimento mais rápido."},
    {"Seed", Double, "Variação", 0.25,
     "Escolhe outro padrão de traços com os mesmos ajustes; cada valor de 0 a 1 dá um desenho diferente."},
    {"LineRed", Double, "Linhas: vermelho", 1.0, "Componente vermelho da cor das linhas, de 0 (nenhum) a 1 (pleno)."},
    {"LineGreen", Double, "Linhas: verde", 1.0, "Componente verde da cor das linhas, de 0 (nenhum) a 1 (pleno)."},
    {"LineBlue", Double, "Linhas: azul", 1.0, "Componente azul da cor das linhas, de 0 (nenhum) a 1 (pleno)."},
    {"PaperRed", Double, "Fundo: vermelho", 0.0,
     "Componente vermelho da cor do fundo, de 0 (nenhum) a 1 (pleno); não vale no estilo Sobre o vídeo."},
    {"PaperGreen", Double, "Fundo: verde", 0.0,
     "Componente verde da cor do fundo, de 0 (nenhum) a 1 (pleno); não vale no estilo Sobre o vídeo."},
    {"PaperBlue", Double, "Fundo: azul", 0.0,
     "Componente azul da cor do fundo, de 0 (nenhum) a 1 (pleno); não vale no estilo Sobre o vídeo."},
};

// "Resolution", "Amount", "Motion" and "Seed" are the user's own: no preset sets them.
constexpr const char* kPresetControls[] = {"Density",   "Length",   "Thickness", "Curve",      "Style",    "LineRed",
                                           "LineGreen", "LineBlue", "PaperRed",  "PaperGreen", "PaperBlue"};

constexpr double kPresetValues[] = {
    // Density Length Thickness Curve Style  LineR LineG LineB  PaperR PaperG PaperB
    0.65, 0.65, 0.3,  0.4,  0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0,  // 1 "Caneta"
    0.65, 0.65, 0.18, 0.4,  1, 1.0, 1.0, 1.0, 0.0, 0.0, 0.0,  // 2 "Linhas claras"
    0.85, 0.8,  0.3,  0.85, 0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0,  // 3 "Rabisco denso"
    0.65, 0.65, 0.3,  0.4,  2, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0,  // 4 "Sobre o vídeo"
};

static_assert(presetTableFits(kControlTable, PresetTable{kPresetControls, kPresetValues}));
static_assert(everyControlHasAHint(kControlTable));

}  // namespace

extern const std::span<const ControlDescriptor> kControls = kControlTable;
extern const PresetTable kPresets{kPresetControls, kPresetValues};

}  // namespace lumeq::scribble
