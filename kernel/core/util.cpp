// Kernel utilities shared by several layers.
#include "kernel/core/util.h"

#include "kernel/core/dag_common.h"
#include "kernel/core/dag_refs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "kernel/core/errors.h"
#include "kernel/core/messages.h"
#include "kernel/core/names.h"
#include "kernel/core/storage.h"

// ---- Checked reallocation and text buffers ----

namespace {

constexpr std::size_t STRBUF_INITIAL_CAPACITY = 256;

// The record is allocated apart from its characters and stays in place while the block moves.
// Callers hold only the address of the characters, and the header word in front of them leads back
// here.
struct StrBuf {
  std::size_t capacity;  // bytes for the characters and their NUL
  std::size_t length;
  char* block;           // starts with a pointer back to this record
};
constexpr std::size_t STRBUF_HEADER = sizeof(StrBuf*);

StrBuf* record_of(const char* chars) {
  StrBuf* record;
  std::memcpy(&record, chars - STRBUF_HEADER, sizeof record);
  return record;
}

char* resize_block(StrBuf* record, std::size_t capacity) {
  if (capacity > std::numeric_limits<std::size_t>::max() - STRBUF_HEADER)
    system_error(core_messages::out_of_memory);
  // The realloc carries the header along with the text, so the back pointer stays valid when the
  // block moves. The record changes only after the call returns; if it raises an error, the old
  // block and capacity are still in force.
  record->block = static_cast<char*>(core_xrealloc(record->block, capacity + STRBUF_HEADER));
  record->capacity = capacity;
  return record->block + STRBUF_HEADER;
}

std::size_t grown_capacity(std::size_t capacity) {
  // The product is formed before the division, so the test is against a third of the maximum.
  // Growth runs 256, 384, 576.
  if (capacity > std::numeric_limits<std::size_t>::max() / 3) system_error(core_messages::out_of_memory);
  return capacity * 3 / 2;
}

}  // namespace

void* core_xrealloc(void* block, std::size_t bytes) {
  // A request for zero bytes becomes one byte, because realloc may return null for zero and that
  // would read as a failure.
  void* moved = std::realloc(block, bytes == 0 ? 1 : bytes);
  if (moved == nullptr) system_error(core_messages::out_of_memory);
  return moved;
}

char* strbuf_new() {
  auto* record = static_cast<StrBuf*>(core_xrealloc(nullptr, sizeof(StrBuf)));
  // A null block makes the first resize_block an allocation. The back pointer can be written only
  // once that block exists, so record_of must not be used before then.
  record->block = nullptr;
  record->length = 0;
  char* chars;
  try {
    chars = resize_block(record, STRBUF_INITIAL_CAPACITY);
  } catch (const KernelUnwind&) {
    std::free(record);
    throw;
  }
  std::memcpy(record->block, &record, sizeof record);
  chars[0] = '\0';
  return chars;
}

char* strbuf_append_char(char* chars, char c) {
  StrBuf* record = record_of(chars);
  // The new character and its NUL both have to fit: at length 254 of 256 there is still room, at
  // 255 the block grows to 384.
  if (record->length + 1 >= record->capacity)
    chars = resize_block(record, grown_capacity(record->capacity));
  chars[record->length++] = c;
  chars[record->length] = '\0';
  return chars;
}

char* strbuf_append(char* chars, const char* text) {
  StrBuf* record = record_of(chars);
  std::size_t add = std::strlen(text);
  // Keeps length plus add from wrapping, which would end the growth loop too early. The loop finds
  // the final capacity first, so the block moves at most once: 250 characters plus 200 go from 256
  // past 384 to 576.
  if (add > std::numeric_limits<std::size_t>::max() / 2 - record->length)
    system_error(core_messages::out_of_memory);
  std::size_t capacity = record->capacity;
  while (capacity <= record->length + add) capacity = grown_capacity(capacity);
  if (capacity != record->capacity) chars = resize_block(record, capacity);
  std::memcpy(chars + record->length, text, add + 1);
  record->length += add;
  return chars;
}

std::size_t strbuf_length(const char* chars) { return record_of(chars)->length; }
std::size_t strbuf_capacity(const char* chars) { return record_of(chars)->capacity; }

void strbuf_free(char* chars) {
  if (chars == nullptr) return;
  StrBuf* record = record_of(chars);
  std::free(record->block);
  std::free(record);
}

namespace {

Dag strbuf_to_symbol(char* chars, Word tag) {
  Dag symbol;
  // The buffer is released on both ways out, so the caller must not touch chars afterwards, even
  // when interning raises an error.
  try {
    symbol = intern_symbol(chars, tag);
  } catch (const KernelUnwind&) {
    strbuf_free(chars);
    throw;
  }
  strbuf_free(chars);
  return symbol;
}

}  // namespace

Dag strbuf_to_name(char* chars) { return strbuf_to_symbol(chars, TAG_NAME); }
Dag strbuf_to_string(char* chars) { return strbuf_to_symbol(chars, TAG_STRING); }

// ---- What deep copies need of the kernel's storage ----

namespace {

constexpr std::uint32_t DEEP_COPY_MEMO_BUCKETS = 4096;
Dag memo;

}  // namespace

Dag dag_deep_copy_memo() {
  if (!memo) memo = hashtab_new(DEEP_COPY_MEMO_BUCKETS);
  return memo;
}

Dag util_deep_copy_memo() { return memo; }

bool dag_region_holds(const Word* words, std::uint32_t length) {
  if (words == nullptr || words < dag_base) return false;
  // The index is 64 bits wide so that adding the length cannot wrap before the comparison with the
  // committed size.
  std::uint64_t index = static_cast<std::uint64_t>(words - dag_base);
  return index >= HEAP_FIRST_INDEX && index + length <= storage_state.committed_words;
}

// ---- Names an object depends on ----

namespace {

constexpr std::uint32_t REACHABLE_TABLE_BUCKETS = 512;

void free_table(Dag table) {
  hashtab_clear(table, true);
  dag_free(table, static_cast<std::int32_t>(table.length()));
}

}  // namespace

Dag names_reachable(Dag d) {
  Dag visited = hashtab_new(REACHABLE_TABLE_BUCKETS);
  Dag collected = hashtab_new(REACHABLE_TABLE_BUCKETS);
  // An explicit stack replaces recursion, so deeply nested objects do not use up the call stack.
  // An object enters visited before its operands are pushed, which ends cycles and repeated work
  // on shared parts.
  std::vector<Word> pending{d.ref};
  while (!pending.empty()) {
    Dag x(pending.back());
    pending.pop_back();
    if (!x || hashtab_find(x.ref, visited) != HASH_ABSENT) continue;
    hashtab_add(x.ref, x.ref, visited);
    switch (dag_refs_of(x.type())) {
      case DagRefs::name:
        // A name is collected and its own reference words are followed too, so names reached
        // through it are found as well.
        hashtab_add(x.ref, x.ref, collected);
        dag_for_each_ref_word(x, [&](std::uint32_t i) { pending.push_back(x[i]); });
        break;
      case DagRefs::string:
      case DagRefs::series:
      case DagRefs::operands:
        dag_for_each_ref_word(x, [&](std::uint32_t i) { pending.push_back(x[i]); });
        break;
      case DagRefs::hashtab:
        for (std::uint32_t i = 1; i < x.length(); ++i) {
          Dag bucket = x.op(i);
          if (!bucket) continue;
          // Buckets hold key and value in pairs from word 1 and end at a zero key.
          for (Word pair = bucket.ref + 1; dag_base[pair] != 0; pair += 2) {
            pending.push_back(dag_base[pair]);
            pending.push_back(dag_base[pair + 1]);
          }
        }
        break;
      case DagRefs::hash:
        // Here the object's length bounds the walk too: it ends at a zero key or when no full pair
        // is left.
        for (Word pair = x.ref + 1; pair + 1 < x.ref + x.length() && dag_base[pair] != 0; pair += 2) {
          pending.push_back(dag_base[pair]);
          pending.push_back(dag_base[pair + 1]);
        }
        break;
      case DagRefs::none:
      case DagRefs::hfarray:
        break;
    }
  }
  std::uint32_t count = hashtab_count(collected);
  // One word more than the count, for the header. The names come out in bucket order, not in the
  // order they were found.
  Dag names = new_dag_zeroed(dag_checked_length(static_cast<std::uint64_t>(count) + 1), TAG_EXPSEQ);
  std::uint32_t next = 1;
  for (std::uint32_t i = 1; i < collected.length(); ++i) {
    Dag bucket = collected.op(i);
    if (!bucket) continue;
    for (Word pair = bucket.ref + 1; dag_base[pair] != 0; pair += 2) names[next++] = dag_base[pair];
  }
  free_table(visited);
  free_table(collected);
  return names;
}

// ---- Reserved words ----

const char* const KEYWORD_TEXTS[KEYWORD_COUNT] = {
    "and",    "by",     "description", "do",    "done", "elif", "else",  "end",
    "fi",     "for",    "from",        "global", "if",   "in",   "intersect", "local",
    "minus",  "mod",    "not",         "od",    "option", "options", "or", "proc",
    "quit",   "read",   "save",        "stop",  "then", "to",   "union", "while",
};

std::uint32_t keyword_lookup(const char* text) {
  if (text == nullptr || text[0] == '\0' || text[1] == '\0') return 0;
  std::uint32_t low = 0, high = KEYWORD_COUNT;
  // Halves the range until one candidate is left, which the final comparison accepts or rejects.
  // For "by" the range shrinks from 0..32 to 1..2, so low is 1 and the answer is 2.
  while (high - low > 1) {
    std::uint32_t middle = (low + high) / 2;
    if (std::strcmp(text, KEYWORD_TEXTS[middle]) < 0)
      high = middle;
    else
      low = middle;
  }
  return std::strcmp(text, KEYWORD_TEXTS[low]) == 0 ? low + 1 : 0;
}

std::string util_format_with_text(const char* format, const char* text) {
  int n = std::snprintf(nullptr, 0, format, text);
  if (n < 0) return std::string();
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), format, text);
  out.resize(static_cast<std::size_t>(n));
  return out;
}
