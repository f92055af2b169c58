// The texts of modular arithmetic and modp1, in one place.
#pragma once

namespace modular_messages {
inline constexpr char invalid_argument[] = "invalid argument for modp or mods";
inline constexpr char zero_to_zero[] = "0^0 is undefined";
inline constexpr char no_inverse[] = "the modular inverse does not exist";
inline constexpr char bad_function_name[] = "modp1: bad function name";
// The precision in %.400s cuts the inserted name after 400 characters. This is the one text here
// with a conversion in it, so whoever raises it has to pass the name along through a formatting
// call.
inline constexpr char invalid_arguments_to[] = "modp1: invalid arguments to function %.400s ";
inline constexpr char invalid_arguments[] = "modp1: invalid arguments";
inline constexpr char zero_to_zero_generated[] = "0^0 generated";
inline constexpr char same_point_twice[] = "the same point has been entered twice";
inline constexpr char moduli_not_prime[] = "moduli are not relatively prime";
// With this prefix the operation Gcd becomes the library name modp1/Gcd.
inline constexpr char library_prefix[] = "modp1/";
inline constexpr char extension_prefix[] = "mod/";
}  // namespace modular_messages
