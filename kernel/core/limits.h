// Kernel limits and sizes, named once.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::uint32_t DAG_MAX_LENGTH = 131071;       // header length field
constexpr std::uint32_t HEAP_GROWTH_UNIT = 16381;      // heap segments grow in multiples of this
constexpr std::uint32_t EXACT_FREE_LISTS = 9;          // exact lists for 1..9 words
constexpr std::uint32_t FREE_LIST_HEADS = 13;          // 9 exact lists and four size classes
constexpr std::uint32_t CARVE_MAX_PRESPLIT = 129;      // further blocks cut by one carve
constexpr std::uint32_t APPEND_CACHE_SIZE = 5;
// The remembered stores of a partial collection are rid of duplicates from this many words on.
constexpr std::size_t REMEMBERED_DEDUP_MIN = 4096;
constexpr std::uint32_t ERROR_HOOKS_MAX = 250;
constexpr std::uint32_t ERROR_MESSAGE_BUFFER = 1024;
constexpr std::uint32_t UNIQUE_TABLE_BUCKETS = 512;    // NAME and STRING tables
constexpr std::uint32_t ENVIRONMENT_STRINGS_MAX = 32;  // strings of the library path kept apart
constexpr std::uint32_t SIMPL_TABLE_BUCKETS = 4096;
// The simplification table spreads over more buckets (four times as many) when, after a
// collection, its buckets hold more pairs than this on average; at most this many buckets.
constexpr std::uint32_t SIMPL_TABLE_LOAD_MAX = 8;
constexpr std::uint32_t SIMPL_TABLE_BUCKETS_MAX = 65536;
constexpr std::uint32_t HASH_BUCKET_NEW_WORDS = 7;
constexpr std::uint32_t GC_ROOT_TABLE_BUCKETS = 256;  // the collector's counted root table

// The recursion guard: the stack kept back from the limit, and the stack assumed when the limit
// is unlimited.
constexpr std::uintptr_t STACK_MARGIN_BYTES = 32768;
constexpr std::uintptr_t STACK_DEFAULT_BYTES = 8u << 20;
// Compound evaluations nested at once, a bound besides the stack's.
constexpr std::uint32_t EVAL_NESTING_MAX = 1u << 20;
