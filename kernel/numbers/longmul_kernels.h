// The builds of the long-multiplication loops: baseline vectors, 256-bit vectors, and 256-bit
// vectors with masked loads and stores.
#pragma once

#include <cstdint>

#include "kernel/numbers/longmul.h"

#define LONGMUL_ENTRY_POINTS                                                                     \
  void multiply_any(const std::int32_t* p, std::uint32_t count, const std::int32_t* q,           \
                    std::uint32_t n, std::int32_t* d, bool store);                               \
  void karatsuba_run(const std::int32_t* p, const std::int32_t* q, std::int32_t* d,              \
                     std::uint32_t m, std::uint32_t n, std::int32_t* scratch,                    \
                     std::int32_t* scratch_end, MulMode mode, std::int32_t* end);

namespace longmul_base {
LONGMUL_ENTRY_POINTS
}
namespace longmul_wide {
LONGMUL_ENTRY_POINTS
}
namespace longmul_masked {
LONGMUL_ENTRY_POINTS
}

#undef LONGMUL_ENTRY_POINTS
