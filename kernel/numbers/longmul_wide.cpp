// The long-multiplication loops for processors with 256-bit integer vectors. Only the code of
// this namespace is built for them (the headers come before the target switch), and the caller
// enters it only after asking the processor.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "kernel/core/errors.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/longmul_kernels.h"

#pragma GCC push_options
#pragma GCC target("avx2")
#define LONGMUL_WIDE 1
#define LONGMUL_MASKED 0
namespace longmul_wide {
#include "kernel/numbers/longmul_kernels.inc"
}  // namespace longmul_wide
#pragma GCC pop_options
