#include "gpu/built_kernels.hpp"

namespace lumeq::gpu {

namespace {
// Constant-initialised, so registrations from any static constructor find it ready.
const BuiltKernelText* firstText = nullptr;
}  // namespace

BuiltKernelRegistrar::BuiltKernelRegistrar(BuiltKernelText& text) {
    text.next = firstText;
    firstText = &text;
}

const BuiltKernelText* findBuiltKernelText(std::string_view text) {
    for (const BuiltKernelText* t = firstText; t; t = t->next)
        if (t->text == text) return t;
    return nullptr;
}

const BuiltKernelEntry* findBuiltEntry(const BuiltKernelText& text, std::string_view entryName) {
    for (const BuiltKernelEntry& e : text.entries)
        if (e.name == entryName) return &e;
    return nullptr;
}

}  // namespace lumeq::gpu
