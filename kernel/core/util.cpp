// Kernel utilities shared by several layers.
#include "kernel/core/util.h"

#include "kernel/core/dag_refs.h"
#include "kernel/numbers/integer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "kernel/core/errors.h"
#include "kernel/core/messages.h"
#include "kernel/core/names.h"
#include "kernel/core/storage.h"
#include "kernel/hfloat/hfarray.h"

// ---- Checked reallocation and text buffers ----

namespace {

constexpr std::size_t STRBUF_INITIAL_CAPACITY = 256;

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
  record->block = static_cast<char*>(core_xrealloc(record->block, capacity + STRBUF_HEADER));
  record->capacity = capacity;
  return record->block + STRBUF_HEADER;
}

std::size_t grown_capacity(std::size_t capacity) {
  if (capacity > std::numeric_limits<std::size_t>::max() / 3) system_error(core_messages::out_of_memory);
  return capacity * 3 / 2;
}

}  // namespace

void* core_xrealloc(void* block, std::size_t bytes) {
  void* moved = std::realloc(block, bytes == 0 ? 1 : bytes);
  if (moved == nullptr) system_error(core_messages::out_of_memory);
  return moved;
}

char* strbuf_new() {
  auto* record = static_cast<StrBuf*>(core_xrealloc(nullptr, sizeof(StrBuf)));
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
  if (record->length + 1 >= record->capacity)
    chars = resize_block(record, grown_capacity(record->capacity));
  chars[record->length++] = c;
  chars[record->length] = '\0';
  return chars;
}

char* strbuf_append(char* chars, const char* text) {
  StrBuf* record = record_of(chars);
  std::size_t add = std::strlen(text);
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

// ---- Numbers as doubles ----

namespace {

constexpr double INTEGER_DOUBLE_LIMIT = 9.9999999e303;
constexpr double EXPONENT_STEP16_LIMIT = 9.9999999e291;
constexpr double EXPONENT_STEP4_LIMIT = 9.9999999e303;
constexpr double EXPONENT_STEP1_LIMIT = 9.9999999e306;
constexpr std::int64_t EXPONENT_SATURATION = std::int64_t{1} << 40;

double integer_to_double(Dag d) {
  double sum = 0.0;
  double power = 1.0;
  std::uint32_t len = d.length();
  for (std::uint32_t i = 1; i < len; ++i) {
    sum += static_cast<double>(static_cast<std::int32_t>(d[i])) * power;
    power *= 10000.0;
    if (power >= INTEGER_DOUBLE_LIMIT) kernel_error("integer too large for double");
  }
  return d.type() == INTNEG ? -sum : sum;
}

// An integer exponent as a machine integer; beyond any double's reach it saturates, which the
// scaling loops turn into "exponent too large" within a few steps.
std::int64_t exponent_value(Dag e) { return integer_to_i64_saturating(e, EXPONENT_SATURATION); }

bool digits_all_zero(Dag d) {
  for (std::uint32_t i = 1; i < d.length(); ++i)
    if (d[i] != 0) return false;
  return true;
}

double float_to_double(Dag d) {
  Dag mantissa = d.op(1);
  Dag exponent = d.op(2);
  if (!mantissa || !dag_is_integer(mantissa) || !exponent || !dag_is_integer(exponent))
    kernel_error("invalid float");
  // Zero stays zero whatever the exponent: the scaling below would divide by it.
  if (digits_all_zero(mantissa)) return 0.0;
  double b = integer_to_double(mantissa);
  bool negative_mantissa = b < 0;
  if (negative_mantissa) b = -b;
  std::int64_t e = exponent_value(exponent);
  bool negative_exponent = e < 0;
  if (negative_exponent) {
    b = 1.0 / b;
    e = -e;
  }
  for (; e > 15; e -= 16) {
    if (b >= EXPONENT_STEP16_LIMIT) kernel_error(core_messages::exponent_too_large);
    b *= 1e16;
  }
  for (; e > 3; e -= 4) {
    if (b >= EXPONENT_STEP4_LIMIT) kernel_error(core_messages::exponent_too_large);
    b *= 10000.0;
  }
  for (; e > 0; --e) {
    if (b >= EXPONENT_STEP1_LIMIT) kernel_error(core_messages::exponent_too_large);
    b *= 10.0;
  }
  if (negative_exponent) b = 1.0 / b;
  return negative_mantissa ? -b : b;
}

}  // namespace

double dag_to_double(Dag d) {
  switch (d.type()) {
    case INTNEG:
    case INTPOS:
      return integer_to_double(d);
    case RATIONAL: {
      double numerator = dag_to_double(d.op(1));
      double denominator = dag_to_double(d.op(2));
      if (denominator == 0.0) kernel_error("denominator too small");
      return numerator / denominator;
    }
    case FLOAT:
      return float_to_double(d);
    default:
      kernel_error("cannot convert to a double");
  }
}

// ---- Deep copies ----

namespace {

constexpr std::uint32_t DEEP_COPY_MEMO_BUCKETS = 4096;
Dag memo;
bool copy_in_progress = false;

bool is_uncopyable(std::uint32_t type) {
  return type == 0 || type == GARBAGE || type == FOREIGN || type == CONTROL || type == PROMPT ||
         type == DEBUG || type > DEBUG;
}

// Words from a caller's allocator as a reference; they must lie inside the heap region.
Dag region_reference(Word* words, std::uint32_t length) {
  if (words == nullptr || words < dag_base) return DEEP_COPY_FAILED;
  std::uint64_t index = static_cast<std::uint64_t>(words - dag_base);
  if (index < HEAP_FIRST_INDEX || index + length > storage_state.committed_words)
    return DEEP_COPY_FAILED;
  return Dag(static_cast<Word>(index));
}

Dag copy_tree(Dag d, DeepCopyAllocator allocator, void* context, bool top) {
  if (!d) return d;
  error_check_recursion_depth();
  if (!top) {
    HashPair seen = hashtab_find(d.ref, memo);
    if (seen != HASH_ABSENT) return Dag(hashpair_value(seen));
  }
  std::uint32_t type = d.type();
  std::uint32_t len = d.length();
  if (is_uncopyable(type)) return DEEP_COPY_FAILED;
  bool symbol = type == NAME || type == STRING;
  Dag copy;
  if (allocator != nullptr) {
    copy = region_reference(allocator(context, len), len);
    if (copy == DEEP_COPY_FAILED) return copy;
    copy[0] = d[0];
    std::memset(copy.words() + 1, 0, (len - 1) * sizeof(Word));
  } else if (symbol) {
    copy = intern_symbol(names_symbol_text(d), d.tag());
  } else {
    copy = new_dag_zeroed(len, d.tag());
  }
  hashtab_set(d.ref, copy.ref, memo);

  auto copy_operand = [&](std::uint32_t i) {
    Dag part = copy_tree(d.op(i), allocator, context, false);
    if (part == DEEP_COPY_FAILED) return false;
    copy.set_op(i, part);
    return true;
  };
  auto copy_words = [&](std::uint32_t from) {
    for (std::uint32_t i = from; i < len; ++i) copy[i] = d[i];
  };

  switch (dag_refs_of(type)) {
    case DagRefs::none:
      copy_words(1);
      break;
    case DagRefs::name:
    case DagRefs::string:
      if (allocator != nullptr) {
        copy[1] = 0;
        if (len > 2 && !copy_operand(2)) return DEEP_COPY_FAILED;
        copy_words(3);
      }
      break;
    case DagRefs::series:
      if (len > 1 && !copy_operand(1)) return DEEP_COPY_FAILED;
      for (std::uint32_t i = 2; i < len; i += 2) {
        if (!copy_operand(i)) return DEEP_COPY_FAILED;
        if (i + 1 < len) copy[i + 1] = d[i + 1];
      }
      break;
    case DagRefs::hfarray: {
      // The copy owns storage of its own: from the allocator two words per element, else as
      // hardware-float arrays allocate it.
      std::uint32_t count = len > 2 ? d[2] : 0;
      copy_words(3);
      if (d[1] == 0) break;
      Word* elements;
      if (allocator != nullptr) {
        Dag block = region_reference(allocator(context, 2 * count + 1), 2 * count + 1);
        if (count > HFARRAY_DAG_STORAGE_MAX || block == DEEP_COPY_FAILED) return DEEP_COPY_FAILED;
        block[0] = TAG_INTPOS | (2 * count + 1);
        copy[1] = block.ref + 1;
        copy[2] = count;
        elements = block.words() + 1;
      } else {
        elements = hfarray_alloc_data(copy, count);
      }
      std::memcpy(elements, dag_base + d[1], 2 * std::uint64_t{count} * sizeof(Word));
      break;
    }
    case DagRefs::operands:
    case DagRefs::hash:  // a copied table's pairs are the user's keys and values
    case DagRefs::hashtab:
      for (std::uint32_t i = 1; i < len; ++i)
        if (!copy_operand(i)) return DEEP_COPY_FAILED;
      break;
  }
  return copy;
}

}  // namespace

Dag dag_copy_tree(Dag d, DeepCopyAllocator allocator, void* context) {
  if (!memo) memo = hashtab_new(DEEP_COPY_MEMO_BUCKETS);
  return copy_tree(d, allocator, context, true);
}

Dag dag_deep_copy(Dag d, DeepCopyAllocator allocator, void* context) {
  if (!memo) memo = hashtab_new(DEEP_COPY_MEMO_BUCKETS);
  else if (copy_in_progress) hashtab_clear(memo, true);  // the last copy was abandoned
  copy_in_progress = true;
  Dag copy = copy_tree(d, allocator, context, true);
  hashtab_clear(memo, true);
  copy_in_progress = false;
  return copy;
}

Dag util_deep_copy_memo() { return memo; }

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
  std::vector<Word> pending{d.ref};
  while (!pending.empty()) {
    Dag x(pending.back());
    pending.pop_back();
    if (!x || hashtab_find(x.ref, visited) != HASH_ABSENT) continue;
    hashtab_add(x.ref, x.ref, visited);
    switch (dag_refs_of(x.type())) {
      case DagRefs::name:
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
          for (Word pair = bucket.ref + 1; dag_base[pair] != 0; pair += 2) {
            pending.push_back(dag_base[pair]);
            pending.push_back(dag_base[pair + 1]);
          }
        }
        break;
      case DagRefs::hash:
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

// ---- Built-in procedures ----

bool dag_proc_is_builtin(Dag proc) {
  Dag options = proc.op(3);
  if (!options || options.type() != EXPSEQ || options.length() < 2) return false;
  Dag first = options.op(1);
  return first.type() == NAME && std::strcmp(names_symbol_text(first), "builtin") == 0 &&
         first == intern_name("builtin");
}

// ---- Attributes ----

Dag attributes_builtin(Dag d) {
  std::uint32_t len = d.length();
  switch (d.type()) {
    case STRING:
    case NAME:
      return d.op(2) ? d.op(2) : NULL_DAG;
    case LIST:
    case SET:
      return len == 3 ? d.op(2) : NULL_DAG;
    case FLOAT:
    case TABLEREF:
    case FUNCTION:
      return len == 4 ? d.op(3) : NULL_DAG;
    case PROC: {
      Dag options = len > 3 ? d.op(3) : DAG_NULLREF;
      if (!options) return NULL_DAG;
      if (options.type() == EXPSEQ && options.length() == 2) return options.op(1);
      return options;
    }
    default:
      return NULL_DAG;
  }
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
