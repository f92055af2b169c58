// The long-multiplication loops for every x86-64 processor (128-bit vectors).
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "kernel/core/errors.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/longmul_kernels.h"

#define LONGMUL_WIDE 0
#define LONGMUL_MASKED 0
namespace longmul_base {
#include "kernel/numbers/longmul_kernels.inc"
}  // namespace longmul_base
