// Writes one kernel text that the sources hold as a C++ string into the file
// named on the command line, for the build's SPIR-V compilation
// (SpirvKernels.cmake). The header and the string come from the build.
#include LUMEQ_KERNEL_TEXT_HEADER

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }
    const char* text = LUMEQ_KERNEL_TEXT;
    const bool written = std::fwrite(text, 1, std::strlen(text), file) == std::strlen(text);
    if (std::fclose(file) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
