// olint's integer objects: base-10000 digit words, least significant first, sign in the type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/olint/storage.h"

// Integer objects hold digit words of this base, least significant first.
constexpr Word DIGIT_BASE = 10000;

inline bool olint_is_integer(Obj x) { return x.type() == INTPOS || x.type() == INTNEG; }

// An integer object of a machine integer.
Obj olint_integer_from_int(std::int64_t value);
// The non-negative integer written by a run of decimal digits (leading zeros allowed).
Obj olint_integer_from_digits(const char* digits, std::size_t count);
// The decimal digits of an integer's magnitude.
std::string olint_integer_decimal(Obj x);
// a times ten to the k plus b, for non-negative a and b, where k is the digit count of the literal
// that b was read from (leading zeros included); when a is 0 the answer is b itself.
Obj olint_integer_append_digits(Obj a, Obj b, std::int32_t k);

// A negated copy (INTPOS becomes INTNEG and back); the integer 0 is answered unchanged.
Obj olint_integer_negate(Obj x);
// The absolute value of an integer or rational; any other object is fatal.
Obj olint_absolute(Obj x);
// An integer object of a machine int, shared through the simplification table.
Obj olint_integer(std::int32_t value);
// The machine int of an integer object; one too large for it is fatal.
std::int32_t olint_int_of(Obj x);
