// Windows: points one imported function of a loaded module somewhere else,
// through the module's import address table, so that a test can watch what a
// plug-in asks of a system library and pass the call on.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace lumeq::test {

// `library` is compared without regard to case, `function` exactly. Returns
// the address the module called before, or null when it imports no such
// function by name (and then nothing changes).
void* redirectImport(HMODULE module, const char* library, const char* function, void* replacement);

}  // namespace lumeq::test
