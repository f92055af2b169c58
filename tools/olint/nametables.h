// olint's name tables: the system names with their categories, the library index, and the test
// for names that need quotes.
#pragma once

#include <cstdint>
#include <string>

constexpr int OLINT_CATEGORY_COUNT = 38;
constexpr int OLINT_SYSTEM_NAME_COUNT = 979;
constexpr int OLINT_GENERAL_CATEGORY_MAX = 23;  // codes above it are package categories
constexpr int OLINT_CODES_MAX = 10;              // codes of one entry

struct OlintSystemName {
  const char* name;
  std::uint8_t codes[OLINT_CODES_MAX + 1];  // ended by 0
};

extern const char* const OLINT_CATEGORY_TEXTS[OLINT_CATEGORY_COUNT + 2];
extern OlintSystemName OLINT_SYSTEM_NAMES[OLINT_SYSTEM_NAME_COUNT + 1];

// Checks the compiled-in tables (fatal on an inconsistency) and sorts them when out of order.
void olint_name_tables_init();

// The entry's index, or -1; an entry that the system defines only for packages counts only at
// information level 3 and above, or with -p.
int olint_system_name(const char* text);

// True when the text holds a character other than a letter, a digit and '_'.
bool olint_needs_quotes(const char* text);

// A library name: a file of the library directory ("%s/%s.m") or a member of its orvex.ind.
// Names that would leave the directory are never probed.
bool olint_is_library_name(const char* text);

// The report's definition line of a system or library name ("defined " and its categories).
std::string olint_definition_text(const char* text);
