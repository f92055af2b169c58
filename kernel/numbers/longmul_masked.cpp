// The long-multiplication loops for processors with 256-bit integer vectors and masked loads
// and stores (AVX-512VL), which let the short ends of vectors go through the vector code too.
// As in longmul_wide.cpp, only this namespace is built for them.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "kernel/core/errors.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/longmul_kernels.h"

#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512vl")
#define LONGMUL_WIDE 1
#define LONGMUL_MASKED 1
namespace longmul_masked {
#include "kernel/numbers/longmul_kernels.inc"
}  // namespace longmul_masked
#pragma GCC pop_options
