// Input repair: a 1-D input text that does not parse is given its missing closing and opening
// brackets, quotes and keywords, then its missing multiplication signs and operand placeholders,
// until it parses. Text between backquotes is never changed.
#pragma once

#include <optional>
#include <string>

#include "kernel/core/dag.h"

// A token string: the text's characters (0-255) and, for the keywords and two-character
// operators, one code each, REPAIR_CODE_BASE + 129 for "**" to REPAIR_CODE_BASE + 168 for
// "save"; the marks REPAIR_START and REPAIR_END around it. The codes lie above the character
// range, so no character of 8-bit text reads as a code.
using RepairTokens = std::u16string;
inline constexpr char16_t REPAIR_CODE_BASE = 0x100;
inline constexpr char16_t REPAIR_FIRST_CODE = REPAIR_CODE_BASE + 129;
inline constexpr char16_t REPAIR_START = REPAIR_CODE_BASE + 169;
inline constexpr char16_t REPAIR_END = REPAIR_CODE_BASE + 170;
// The placeholder written where an operand is missing.
inline constexpr char REPAIR_PLACEHOLDER[] = " %? ";

// Parses the text, else its structure repair, else that text's operator repair: the statement,
// or a null Dag when none parses. *repaired: the repaired text that parsed; none when the text
// parsed unchanged or nothing did. *consumed: the characters the unchanged text's statement
// used, -1 otherwise. The statement lies in the parser's temporary memory until the caller's
// ws_reset_names.
Dag parse_with_repair(const char* text, std::optional<std::string>* repaired, int* consumed);

// One statement with every report silenced; a text whose last character is neither ':' nor ';'
// is given a ';'. *consumed as for parse_with_repair's unchanged text.
Dag repair_parse(const char* text, int* consumed = nullptr);

RepairTokens repair_tokenize(const char* text);
std::string repair_detokenize(const RepairTokens& tokens);

// The two repairs, each from text to new text.
std::string repair_close_structures(const char* text);
std::string repair_operators(const char* text);
