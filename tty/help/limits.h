// Sizes and limits of the help library and its B-tree files, named once.
#pragma once

#include <cstddef>
#include <cstdint>

// B-tree files
constexpr std::uint32_t OBTREE_NEW_BLOCK_BYTES = 1024;  // block size of the files we create
constexpr std::uint32_t OBTREE_MIN_BLOCK_BYTES = 64;    // smallest block size a file may declare
constexpr std::uint32_t OBTREE_MAX_BLOCK_BYTES = 32768; // largest power of two a u16 holds
constexpr std::uint32_t OBTREE_HEADER_BYTES = 16;       // fixed fields before the tree table
constexpr std::uint32_t OBTREE_TREE_BYTES = 8;          // root and depth of one tree
constexpr int OBTREE_MAX_DEPTH = 31;                    // node levels above the data level
constexpr std::uint32_t OBTREE_NODE_ENTRY_BYTES = 8;    // child and key length
constexpr std::uint32_t OBTREE_RECORD_FIELD_BYTES = 8;  // key length and data length
constexpr std::uint32_t OBTREE_FLAG_READ_ONLY = 1;      // bit 0 of the flags word
constexpr std::uint32_t OBTREE_HEADER_NEXT_OFFSET = 4;  // the block count in block 0
constexpr std::uint32_t OBTREE_HEADER_FREE_OFFSET = 8;  // the free-list head in block 0

// Help databases
constexpr int HELP_TREE_COUNT = 12;
constexpr int HELP_VERSION = 2;
constexpr std::uint32_t HELP_NAME_RECORD_MAX = 1023;    // tree-2 data beyond this loses its description
constexpr std::uint32_t HELP_INDEX_DESCRIPTION_MAX = 80;
constexpr std::uint32_t HELP_BROWSER_ADD_PATH_MAX = 1022;
constexpr std::uint32_t HELP_BROWSER_LIST_PATH_MAX = 1023;
constexpr std::uint32_t HELP_BROWSER_TOPIC_MAX = 1021;
constexpr std::uint32_t HELP_BROWSER_LEAF_MAX = 1024;   // bytes of a topic leaf's data
constexpr std::uint32_t HELP_BROWSER_MAX_LEVEL = 255;   // the level byte
constexpr std::uint32_t HELP_SUBJECT_MAX = 400;         // characters of a subject in a message
constexpr std::uint32_t HELP_MESSAGE_BYTES = 1024;
constexpr std::uint32_t HELP_U24_MAX = 0xffffff;
constexpr std::uint32_t HELP_U16_MAX = 0xffff;
constexpr int HELP_PROPERTY_VALUE_MAX = 4096;           // bytes of a version value we parse

// Searches
constexpr std::size_t HELP_PLURAL_MIN = 4;              // shortest name retried without its "s"
constexpr std::size_t HELP_PLURAL_MAX = 1023;           // longest one
constexpr std::uint32_t HELP_ID_BUCKETS = 111;          // candidates of one database by id
constexpr int HELP_SCORE_UNIT = 1000;                   // what each query word a topic holds adds

// Words
constexpr std::size_t HELP_WORD_MAX = 127;              // bytes of one scanned word

// Trees of a help database file.
enum HelpTree : int {
  HELP_TREE_PROPERTIES = 0,
  HELP_TREE_NAMES = 1,
  HELP_TREE_ID_NAMES = 2,
  HELP_TREE_TEXTS = 3,
  HELP_TREE_PARENTS = 4,
  HELP_TREE_WORDS = 5,
  HELP_TREE_NAME_INDEX = 6,
  HELP_TREE_TRAILING = 7,
  HELP_TREE_TOPIC_WORDS = 8,
  HELP_TREE_BROWSER = 9,
  HELP_TREE_ALIASES = 10,
  HELP_TREE_LOCATIONS = 11,
};

// The help front
constexpr std::size_t HELP_QUERY_WORK_CHARS = 91;       // characters of a query's work text
constexpr std::size_t HELP_TOPIC_COPY_CHARS = 255;      // characters of a topic a display copies
constexpr int HELP_CANDIDATE_LIMIT = 100;               // names listed for an inexact query
constexpr std::size_t HELP_CANDIDATE_SHORT_PREFIX = 3;  // the second try's prefix
constexpr std::size_t HELP_WORKSHEET_NAME_CHARS = 9;    // of "worksheet", for worksheet-only pages
constexpr std::size_t WS_TAG_CHARS = 19;                // characters of a record tag
constexpr int WS_MIN_VERSION = 2;                       // worksheet versions a page may have
constexpr int WS_HEADING_FIRST = 3;                     // paragraph types of headings
constexpr int WS_HEADING_LAST = 5;
constexpr int WS_STYLE_DEFAULT = -1;                    // text styles
constexpr int WS_STYLE_BOLD = 26;
constexpr int WS_MATH_HEIGHT = 999999;                  // formatter settings of page mathematics
constexpr int WS_MATH_INDENT = 4;
constexpr int WS_MATH_LABEL_WIDTH = 20;
