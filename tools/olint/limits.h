// olint's limits and sizes, named once.
#pragma once

#include <cstdint>

// Storage.
constexpr std::uint32_t OLINT_MAX_OBJECT_WORDS = 131071;   // the header's length field
constexpr std::uint32_t OLINT_CHUNK_WORDS = 16381;         // a chunk for blocks of up to 250 words
constexpr std::uint32_t OLINT_SMALL_BLOCK_LIMIT = 250;     // larger blocks get a chunk of their own
constexpr std::uint32_t OLINT_EXACT_LISTS = 8;             // free lists 1..8 hold exact sizes
constexpr std::uint32_t OLINT_CLASS_SMALL = 9;             // blocks of up to 60 words
constexpr std::uint32_t OLINT_CLASS_MEDIUM = 10;           // blocks of up to 300 words
constexpr std::uint32_t OLINT_CLASS_LARGE = 11;            // larger blocks
constexpr std::uint32_t OLINT_CLASS_SMALL_MAX = 60;
constexpr std::uint32_t OLINT_CLASS_MEDIUM_MAX = 300;
constexpr std::uint32_t OLINT_PRESPLIT_MAX = 128;          // further blocks cut for sizes 3, 4, 5, 7
constexpr std::uint32_t OLINT_RECENT_LISTS = 5;            // the cache of recently grown lists
constexpr std::uint32_t OLINT_BUCKET_WORDS = 7;            // a new hash bucket: three pairs
constexpr std::uint64_t OLINT_REGION_WORDS = std::uint64_t(1) << 30;  // reserved address space

// Hash tables, in words.
constexpr std::uint32_t OLINT_LONG_NAME_TABLE_WORDS = 138;
constexpr std::uint32_t OLINT_SIMPL_TABLE_WORDS = 1232;
constexpr std::uint32_t OLINT_PROCDB_TABLE_WORDS = 252;

// Names: texts of this many characters or more are long names, shared through a table.
constexpr std::uint32_t OLINT_LONG_NAME_CHARS = 499;

// Hidden word of an object: line ranges and the needless-quote flag.
constexpr std::uint32_t OLINT_LINE_MASK = 0x1fff;           // 13 bits per line number
constexpr std::uint32_t OLINT_LAST_LINE_SHIFT = 13;
constexpr std::uint32_t OLINT_NEEDLESS_QUOTE = 1u << 27;

// Lexer.
constexpr int OLINT_LINE_BUFFER = 512;                      // a line holds at most 511 characters
constexpr int OLINT_NEUTRAL_TEXT_MAX = 498;                 // characters kept of a neutral operator

// Parser and diagnostics.
constexpr int OLINT_PARSE_STACK_MAX = 1024;
constexpr int OLINT_SYNTAX_ERROR_LIMIT = 5;
constexpr int OLINT_TRACKER_CAPACITY = 50;
constexpr int OLINT_SEEN_FLAGS = 512;
constexpr int OLINT_MESSAGE_BUFFER = 512;
constexpr int OLINT_REPORT_INDENT = 15;                     // width of "on line %5ld: "

// Start-up.
constexpr int OLINT_INPUT_STACK = 7;                        // standard input and six files
constexpr int OLINT_ERROR_NUMBERS = 32;
constexpr int OLINT_STARTUP_WORD_MAX = 512;
constexpr int OLINT_INFO_LEVEL_DEFAULT = 2;
constexpr int OLINT_INFO_LEVEL_MAX = 4;
constexpr int OLINT_SEVERITY_NONE = 4;                      // nothing found
constexpr int OLINT_EXIT_FATAL = 127;

// Walks over expressions: deeper nesting than the parser can build ends the run.
constexpr int OLINT_WALK_DEPTH_MAX = 8192;
