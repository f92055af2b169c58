// Integers of any size: INTPOS/INTNEG objects in base-10000 digit words, least significant first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kernel/core/dag.h"
#include "kernel/core/dag_services.h"  // the integer calls the worksheet's engines use

constexpr std::int32_t SHARED_INTEGER_LOW = -140;                 // shared objects -140..139
constexpr std::int32_t SHARED_INTEGER_HIGH = 139;

// Builds the shared small integers (simplified, each made once). Idempotent; needs the storage
// manager. Kernel start-up calls it after the core is up.
void numbers_init();
// The shared objects, for the collector's roots: count words from low to high.
const Dag* integer_shared_objects(std::uint32_t* count);

// ---- Machine integers ----
// Machine-integer sums, differences and products of sizes and degrees; "integer too large in
// context" when the result does not fit.
std::int32_t integer_checked_sum(std::int32_t a, std::int32_t b);
std::int32_t integer_checked_difference(std::int32_t a, std::int32_t b);
std::int32_t integer_checked_product(std::int32_t a, std::int32_t b);
bool integer_equals_int(Dag x, std::int32_t v);      // never raises; false for non-integers

// ---- Decimal text ----
Dag integer_from_u64(std::uint64_t v);               // counters and sizes of the kernel itself

// ---- Machine integers ----
// integer_to_i64_saturating is a DAG service (kernel/core/dag_services.h).
Dag integer_from_i64(std::int64_t v);
// Characters of the decimal text of x, a leading '-' included.
std::size_t integer_decimal_length(Dag x);
// Writes the decimal text of x (no terminator) at out; returns the end of what was written.
char* integer_write_decimal(Dag x, char* out);

// ---- Comparison, sign, addition ----
int integer_compare_abs(Dag a, Dag b);               // -1, 0, 1 by magnitude
int integer_compare(Dag a, Dag b);                   // -1, 0, 1 signed
Dag integer_negate(Dag x);                           // new copy of the other sign; 0 is itself
void integer_negate_inplace(Dag buffer);
// Working buffers: raw integer DAGs of a given capacity, rewritten in place.
Dag integer_buffer(std::uint32_t capacity_words);   // INTPOS 0 in a buffer of that capacity
Dag integer_copy_into_buffer(Dag x, std::uint32_t capacity_words);
void integer_shrink(Dag buffer, std::uint32_t capacity_words);  // frees the unused tail
void integer_add_into(Dag a, Dag b, Dag r);          // r = a + b; capacity max length + 1
void integer_normalize(Dag buffer);
Dag integer_add(Dag a, Dag b);                       // a + b, exact size
Dag integer_subtract(Dag a, Dag b);                  // a - b, exact size

// ---- Multiplication (long multiplication lives in longmul.h) ----
void integer_mul_into(Dag a, Dag b, Dag r);          // capacity length a + length b - 1
Dag integer_multiply(Dag a, Dag b);                  // a * b, exact size

// ---- Division, residues, gcd ----
Dag integer_divide_inplace(Dag s, Dag d, Dag q);     // s := remainder; q (optional) := quotient
Dag integer_divrem(Dag a, Dag b, Dag* quotient);     // remainder; truncating; "division by zero"
Dag integer_mod(Dag a, Dag m, bool symmetric);       // m > 0
Dag integer_gcd(Dag a, Dag b);
Dag integer_gcd_inplace(Dag a, Dag b);
std::uint32_t small_gcd(std::int32_t a, std::int32_t b);  // 2^31 does not fit an int32
struct IntegerPair {
  Dag first;
  Dag second;
};
void integer_cancel(Dag a, Dag b, IntegerPair* out);  // (a/g, b/g), or (a, b) when g = 1

// ---- Powers, factorials, decimal shifts ----
Dag integer_power(Dag x, std::int32_t n);            // n >= 2; "object too large"
Dag integer_factorial(std::int32_t n);               // n >= 0; "object too large"
Dag integer_scale10(Dag x, std::int32_t n);          // "overflow in shifting"
Dag integer_scale10_round(Dag x, std::int32_t n);    // "overflow in rounding"

// ---- Square root and the length built-in ----
Dag integer_isqrt(Dag x);                                    // nearest-integer square root; negative: 0
Dag numbers_length(Dag d);                                   // the built-in length, as an integer
