// The limits and sizes of operands, types, substitution, tables and the walkers.
#pragma once

#include <cstddef>
#include <cstdint>

// typematch's pattern table: 50 words of (name, value) pairs, of which at most 24 are bound.
constexpr std::int32_t TYPEMATCH_PATTERN_WORDS = 50;
constexpr std::int32_t TYPEMATCH_PAIRS_MAX = 24;
// Name-to-name value chains followed by the table and procedure tests.
constexpr std::uint32_t VALUE_CHAIN_MAX = 1000;
// Buckets of a table's entries and of the substitution memo.
constexpr std::uint32_t TABLE_BUCKETS = 256;
// A table that fills spreads its entries over four times the buckets once a bucket it stores into
// passes this many words, up to the most buckets a HASHTAB holds: a large table keeps short scans.
constexpr std::uint32_t TABLE_BUCKET_SPREAD_WORDS = 64;
constexpr std::uint32_t TABLE_BUCKETS_MAX = 65536;
constexpr std::uint32_t SUBS_MEMO_BUCKETS = 256;
// The typed-indets cache: slots indexed by (address / 8) mod 4096.
constexpr std::uint32_t INDETS_CACHE_SLOTS = 4096;

// DAG validation: the longest diagnostic line, the exponents a SERIES is believed to have, the
// index ranges of LOCAL (and LEXICAL, by magnitude) and PARAM, and a PROC's length.
constexpr std::size_t VERIFY_LINE_MAX = 1024;
constexpr std::int32_t SERIES_POWER_BELIEVABLE = 4000000;
constexpr std::int32_t LOCAL_INDEX_MAX = 1000;
constexpr std::int32_t PARAM_INDEX_MIN = -2;
constexpr std::int32_t PARAM_INDEX_MAX = 100;
constexpr std::uint32_t PROC_LENGTH = 9;
// disassemble's address: its third digit word below this keeps it below 2 200 000 000.
constexpr std::uint32_t DISASSEMBLE_TOP_DIGIT_LIMIT = 22;
