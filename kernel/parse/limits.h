// Sizes and limits of the lexer, the parser and the linear printer.
#pragma once

#include <cstdint>

constexpr std::uint32_t PARSER_NESTING_MAX = 20;     // parses running one inside another
constexpr std::uint32_t PARSE_STACK_ENTRIES = 1024;  // grammar nesting a statement may reach
constexpr std::uint32_t RESERVED_WORD_COUNT = 32;
// The warning level of parse_string's "extra characters at end of parsed string".
constexpr std::int32_t PARSE_STRING_WARN_LEVEL = 3;

// The printer's quoting levels.
constexpr int QUOTING_ALWAYS = 0;      // names that need quotes are quoted everywhere
constexpr int QUOTING_NESTED = 1;      // ... except a name printed at the top level
constexpr int QUOTING_DISPLAY = 9999;  // strings bare, names quoted only inside procedures

constexpr int LINEOUT_UNLIMITED = 999999;  // what lineout_width() answers without a width

// The printer recurses once per level of a DAG; deeper DAGs are refused before the machine
// stack runs out.
constexpr std::uint32_t PRINT_DEPTH_MAX = 10000;
