// The host's question whether a render is to stop, as the cores below the OFX
// boundary ask it: between pieces of work, possibly from several threads.
#pragma once

namespace lumeq {

// True when the render is to stop. May be called from any thread.
using AbortQuery = bool (*)(void* context);

// A query with the context it is asked with; a null query never asks to stop.
struct Abort {
    AbortQuery query = nullptr;
    void* context = nullptr;

    bool requested() const { return query && query(context); }
};

}  // namespace lumeq
