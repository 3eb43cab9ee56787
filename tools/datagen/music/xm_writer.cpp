#include "xm_writer.h"

#include <stdexcept>

namespace xm {
std::vector<uint8_t> encode(const Module&) { throw std::invalid_argument("not written yet"); }
}
