// The DAG services written once for every storage: numbers as doubles, attributes, the built-in
// test and deep copies. They use only the services of kernel/core/dag_services.h, so the kernel
// and the worksheet's ws_ layer link the same code.
#include <cstdint>
#include <cstring>

#include "kernel/core/dag_common.h"
#include "kernel/core/dag_refs.h"
#include "kernel/core/dag_services.h"
#include "kernel/core/messages.h"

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
    if (power >= INTEGER_DOUBLE_LIMIT) kernel_error(core_messages::integer_too_large_double);
  }
  return d.type() == INTNEG ? -sum : sum;
}

bool digits_all_zero(Dag d) {
  for (std::uint32_t i = 1; i < d.length(); ++i)
    if (d[i] != 0) return false;
  return true;
}

double float_to_double(Dag d) {
  Dag mantissa = d.op(1);
  Dag exponent = d.op(2);
  if (!mantissa || !dag_is_integer(mantissa) || !exponent || !dag_is_integer(exponent))
    kernel_error(core_messages::invalid_float);
  // Zero stays zero whatever the exponent: the scaling below would divide by it.
  if (digits_all_zero(mantissa)) return 0.0;
  double b = integer_to_double(mantissa);
  bool negative_mantissa = b < 0;
  if (negative_mantissa) b = -b;
  // Beyond any double's reach the exponent saturates, which the scaling loops turn into
  // "exponent too large" within a few steps.
  std::int64_t e = integer_to_i64_saturating(exponent, EXPONENT_SATURATION);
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
      if (denominator == 0.0) kernel_error(core_messages::denominator_too_small);
      return numerator / denominator;
    }
    case FLOAT:
      return float_to_double(d);
    default:
      kernel_error(core_messages::no_double);
  }
}

// ---- Built-in procedures and attributes ----

bool dag_proc_is_builtin(Dag proc) {
  Dag options = proc.op(3);
  if (!options || options.type() != EXPSEQ || options.length() < 2) return false;
  Dag first = options.op(1);
  // The text first: most options are other names, and interning one costs a lookup.
  return first.type() == NAME && std::strcmp(names_symbol_text(first), "builtin") == 0 &&
         first == intern_name("builtin");
}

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

// ---- Deep copies ----

namespace {

// Set while a copy runs: a copy abandoned by an error leaves its pairs in the memo.
bool copy_in_progress = false;

bool is_uncopyable(std::uint32_t type) {
  return type == 0 || type == GARBAGE || type == FOREIGN || type == CONTROL || type == PROMPT ||
         type == DEBUG || type > DEBUG;
}

// Words from a caller's allocator as a reference; they must lie inside the storage's region.
Dag allocated_words(DeepCopyAllocator allocator, void* context, std::uint32_t length) {
  Word* words = allocator(context, length);
  if (words == nullptr || !dag_region_holds(words, length)) return DEEP_COPY_FAILED;
  return Dag(static_cast<Word>(words - dag_base));
}

Dag copy_tree(Dag d, Dag memo, DeepCopyAllocator allocator, void* context, bool top) {
  if (!d) return d;
  error_check_recursion_depth();
  if (!top) {
    HashPair seen = hashtab_find(d.ref, memo);
    if (seen != HASH_ABSENT) return Dag(hashpair_value(seen));
  }
  std::uint32_t type = d.type();
  std::uint32_t len = d.length();
  if (is_uncopyable(type)) return DEEP_COPY_FAILED;
  Dag copy;
  if (allocator != nullptr) {
    copy = allocated_words(allocator, context, len);
    if (copy == DEEP_COPY_FAILED) return copy;
    copy[0] = d[0];
    std::memset(copy.words() + 1, 0, (len - 1) * sizeof(Word));
  } else if (type == NAME) {
    copy = intern_name(names_symbol_text(d));
  } else if (type == STRING) {
    copy = intern_string(names_symbol_text(d));
  } else {
    copy = new_dag_zeroed(len, d.tag());
  }
  hashtab_set(d.ref, copy.ref, memo);

  auto copy_operand = [&](std::uint32_t i) {
    Dag part = copy_tree(d.op(i), memo, allocator, context, false);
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
      if (allocator != nullptr) {  // the text and attributes; a copied name has no value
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
      // The copy owns storage of its own: from the allocator an INTPOS block of two words per
      // element, else as hardware-float arrays allocate it.
      std::uint32_t count = len > 2 ? d[2] : 0;
      copy_words(3);
      if (d[1] == 0) break;
      Word* elements;
      if (allocator != nullptr) {
        // Checked before the block's size is worked out, which would not fit in 32 bits.
        if (count > HFARRAY_BLOCK_ELEMENTS_MAX) return DEEP_COPY_FAILED;
        std::uint32_t words = 2 * count + 1;
        Dag block = allocated_words(allocator, context, words);
        if (block == DEEP_COPY_FAILED) return DEEP_COPY_FAILED;
        block[0] = TAG_INTPOS | words;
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

Dag dag_deep_copy(Dag d, DeepCopyAllocator allocator, void* context) {
  Dag memo = dag_deep_copy_memo();
  if (copy_in_progress) hashtab_clear(memo, true);  // the last copy was abandoned
  copy_in_progress = true;
  Dag copy = copy_tree(d, memo, allocator, context, true);
  hashtab_clear(memo, true);
  copy_in_progress = false;
  return copy;
}
