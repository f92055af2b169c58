// Messages of the polynomial built-ins, in the system's own words.
#pragma once

namespace poly_messages {
// Keeps the error texts of the polynomial built-ins in one place, as inline constants that several
// source files can include without defining them twice. normal.cpp passes the ones for normal and
// numden to kernel_error unchanged.
inline constexpr const char* unable_add = "unable to execute add";
inline constexpr const char* unable_mul = "unable to execute mul";
inline constexpr const char* unable_seq = "unable to execute seq";
inline constexpr const char* unable_coeff = "unable to compute coeff";
inline constexpr const char* invalid_lcoeff = "invalid argument for sign, lcoeff or tcoeff";
inline constexpr const char* unable_sign = "unable to evaluate sign";
inline constexpr const char* invalid_coeffs = "invalid arguments to coeffs";
inline constexpr const char* division_by_zero = "division by zero";
inline constexpr const char* invalid_divide = "invalid arguments to divide";
inline constexpr const char* invalid_normal = "invalid arguments to normal";
inline constexpr const char* invalid_numden = "invalid arguments to normal/numden";
// A bare name instead of a sentence, because poly_icontsign hands it to system_error, not
// kernel_error.
inline constexpr const char* icontsign_name = "icontsign";
inline constexpr const char* invalid_icontent = "invalid argument to icontent";
inline constexpr const char* unable_maxnorm = "unable to compute maxnorm";
}  // namespace poly_messages
