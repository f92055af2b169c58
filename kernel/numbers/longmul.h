// Long multiplication: schoolbook and Karatsuba on lazily carried base-10000 words.
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"

constexpr std::uint32_t KARATSUBA_MIN_WORDS = 24;    // both factors longer: Karatsuba
constexpr std::uint32_t SCHOOLBOOK_BELOW_WORDS = 128; // inside Karatsuba: shorter factor below
constexpr std::int32_t LAZY_CARRY_WORD = 1073630000; // = 107363 * 10000
constexpr std::int32_t LAZY_CARRY = 107363;
constexpr std::int32_t LAZY_DOUBLE_CARRY_WORD = 2147260000;
constexpr std::int32_t LAZY_DOUBLE_CARRY = 214726;
// Lazy words lie in 0 .. LAZY_WORD_LIMIT - 1: below the carry word plus the carries of up to
// three carry words from the word below.
constexpr std::int32_t LAZY_WORD_LIMIT = LAZY_CARRY_WORD + 3 * LAZY_CARRY;
constexpr std::uint32_t MUL_SCRATCH_SLACK = 1024;
constexpr std::uint32_t MUL_SCRATCH_MAX_NEED = 131070;

// r = a * b (neither zero); r may be b but not a; capacity length a + length b - 1 words.
Dag integer_multiply_into(Dag a, Dag b, Dag r);

// Digit-vector primitives (d receives lazy words).
void schoolbook_multiply(const std::int32_t* p, std::uint32_t count, const std::int32_t* q,
                         std::uint32_t n, std::int32_t* d);
void integer_multiply_accumulate(const std::int32_t* p, std::uint32_t count, const std::int32_t* q,
                         std::uint32_t n, std::int32_t* d);
enum class MulMode { store, add };
void karatsuba_multiply(const std::int32_t* p, const std::int32_t* q, std::int32_t* d,
                        std::uint32_t m, std::uint32_t n, std::int32_t* scratch, MulMode mode);
std::uint32_t integer_karatsuba_scratch_estimate(std::uint32_t m, std::uint32_t n);

// The cached scratch integer, at least `words` long; lives until the kernel ends.
Dag mul_scratch(std::uint32_t words);
Dag integer_mul_scratch_object();
// Which build of the multiplication loops runs: the best the processor has (the default), the
// baseline vectors, or 256-bit vectors without masked stores. The results are the same; tests
// and benchmarks compare them.
enum class MulVectors { best, baseline, wide };
void integer_mul_use_vectors(MulVectors which);

// Grows the scratch now for a product of k by l digit words, so that a later
// integer_multiply_into allocates nothing while the caller's buffers are half built.
void integer_mul_scratch_reserve(std::uint32_t k, std::uint32_t l, bool in_place);  // the current scratch (null before the first use), for the collector
