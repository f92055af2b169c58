// The collector's limits, defaults and messages, named once.
#pragma once

#include <cstdint>

constexpr std::uint32_t GC_GENERATIONS_MAX = 253;       // generation numbers 1..253
constexpr std::uint32_t GC_MARK_LOW = 254;              // 254 and 255 are the two mark values
constexpr std::uint32_t GC_MARK_HIGH = 255;
// Blocks reached for one collection only carry this generation byte, which is never live.
constexpr std::uint32_t GC_UNDECIDED_GENERATION = 0;
// Unreachable old data is freed by a full collection at least this often.
constexpr std::uint32_t GC_PARTIAL_COLLECTIONS_MAX = 32;
constexpr std::uint32_t GC_RENUMBER_MAX = 128;          // more live numbers: merge one pair
constexpr std::uint32_t GC_WEAK_REMEMBER_MAX = 100;     // system remember tables kept per collection
constexpr std::uint32_t GC_HFARRAY_OWN_STORAGE = 65534; // more elements: storage held outside the heap
constexpr std::uint32_t GC_STATISTICS_TYPES = 46;
// A partial collection prunes a weak table whole when it was stored into more often than this
// per bucket since the last collection, else only the pairs stored.
constexpr std::uint64_t WEAK_TABLE_STORES_PER_BUCKET = 2;
// Buckets of a weak table whose values' headers are fetched ahead of pruning.
constexpr std::uint32_t GC_PREFETCH_BUCKETS_AHEAD = 4;
// How far ahead of a walk over the heap segments the memory is asked for.
constexpr std::uint32_t GC_WALK_PREFETCH_WORDS = 256;

constexpr std::uint64_t GC_COLLECTION_STEP_DEFAULT = 250000;
constexpr std::uint64_t GC_COLLECTION_STEP_MAX = 99999999;
constexpr std::uint64_t GC_WORDS_ALLOCATED_WRAP = 100000000;  // carried into the overflow count
// The generation step is this fraction of the collection step: 3 n div 512.
constexpr std::uint64_t GC_GENERATION_STEP_NUMERATOR = 3;
constexpr std::uint64_t GC_GENERATION_STEP_DENOMINATOR = 512;
// The evaluation depth of top-level statements: leaving one makes older generations collectable.
constexpr std::int32_t GC_TOP_LEVEL_DEPTH = 2;

namespace gc_messages {
constexpr char too_many_generations[] = "gc-7";      // a new generation is due and none is left
constexpr char renumbering_overflow[] = "gc-0";      // after a collection
constexpr char bad_bucket[] = "gc-1";                // a HASHTAB bucket that is not a HASH
constexpr char bad_block[] = "invalid storage block"; // a heap block whose header cannot be walked
constexpr char profile_entry[] = "gc";
}  // namespace gc_messages
