// The program's body lives in a library of its own that the launcher
// (launcher.cpp) loads once the stop signals are caught: loading OpenImageIO
// and the libraries under it takes a few tenths of a second, in which a
// program linked to them would die of any signal by its default action.
#pragma once

#include <atomic>

// The name the launcher looks the entry up by.
#define LUMEQ_RENDER_ENTRY "lumeq_render_main"

// Runs the command line; returns the exit code. `caughtSignal` is where the
// launcher notes the first stop signal.
extern "C" int lumeq_render_main(int argc, char** argv, const std::atomic<int>* caughtSignal);
using LumeqRenderEntry = int (*)(int argc, char** argv, const std::atomic<int>* caughtSignal);
