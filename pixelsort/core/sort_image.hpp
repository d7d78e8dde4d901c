// One image the sorter reads or writes: the host's pixels as the shared image
// view holds them (frame/image_layout.hpp), and whether their colour is
// stored multiplied by alpha.
#pragma once

#include "frame/image_layout.hpp"

namespace lumeq::pixelsort {

struct SortImage : ImageView {
    bool premultiplied = false;  // colour is stored multiplied by alpha
};

}  // namespace lumeq::pixelsort
