// A second implementation of kernel/core/dag_services.h: DAGs in one arena, no collector, no
// evaluator. Linking the parser, the linear printer and the .m codec against it shows that they
// need nothing of the kernel beyond that header.
#include "tests/unit/seam/seam_storage.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/arena/arena.h"
#include "kernel/core/dag_services.h"

// Keeps DAGs as runs of words in one fixed, zero-filled region and refers to them by word index
// from dag_base; names, hash tables, errors and integers are built on top. seam_storage_start has
// to run before anything else, because allocation needs dag_base and the arena, and symbols store
// a reference to NULL_DAG. Constructors go through dag_alloc and count on fresh words being zero.
// Storage is not reclaimed, so references held by the name maps stay valid. Errors pass through
// the newest hook and then leave as a KernelUnwind exception.
Word* dag_base = nullptr;
Dag NULL_DAG;
// The bottom frame gives the outermost FrameScope something to copy and to return to.
ErrorFrame error_bottom_frame;
ErrorFrame* error_current_frame = &error_bottom_frame;

namespace {

// One fixed region: DAG references are word indices into it, so arena blocks come from it too.
constexpr std::size_t REGION_WORDS = std::size_t{1} << 20;
constexpr std::size_t REGION_FIRST = 16;  // like the kernel heap, no DAG at a small index
std::vector<Word> region;
std::size_t region_used = REGION_FIRST;
Arena* dags = nullptr;

ArenaWord* region_alloc(std::size_t words) {
  // Comparing with the space left, instead of adding words to region_used, keeps a huge request
  // from wrapping around and passing.
  if (words > REGION_WORDS - region_used) return nullptr;
  Word* block = dag_base + region_used;  // never handed out before, so still zero
  region_used += words;
  return block;
}
void region_free(ArenaWord*) {}  // the region goes with the process

// Names and strings have separate tables, so the text "a" gives two DAGs with different tags.
// Within a table equal text gives the same reference, which lets callers compare names with ==.
std::unordered_map<std::string, Dag> names;
std::unordered_map<std::string, Dag> strings;

constexpr std::uint32_t HOOK_SLOTS = 8;
ErrorHook hooks[HOOK_SLOTS];
std::uint32_t hook_count = 0;

Dag symbol(const char* text, Word tag, std::unordered_map<std::string, Dag>& table) {
  if (text == nullptr) text = "";
  auto found = table.find(text);
  if (found != table.end()) return found->second;
  std::size_t chars = std::strlen(text);
  // Three words for the header and the first two operands, then chars / 4 + 1 words of text, which
  // leaves at least one zero byte at the end. Four characters give 5 words: two hold text, and the
  // last four bytes stay zero.
  Dag d = new_dag_zeroed(dag_checked_length(chars / 4 + 4), tag);
  d[2] = NULL_DAG.ref;
  std::memcpy(d.words() + 3, text, chars);
  table.emplace(text, d);
  return d;
}

// Bucket DAGs hold key/value pairs ended by a zero key, as in the kernel.
std::uint32_t bucket_of(Word key, Dag table) { return 1 + key % (table.length() - 1); }

// Takes digit words with the lowest first, at least one of them, and no zero word on top unless
// the number is zero. The sign lives in the tag; zero is made INTPOS even when negative is set, so
// there is one form of zero.
Dag digits_integer(const std::vector<Word>& digits, bool negative) {
  Dag d = dag_alloc(static_cast<std::uint32_t>(digits.size() + 1));
  bool zero = digits.size() == 1 && digits[0] == 0;
  d.header() = dag_fresh_header(negative && !zero ? TAG_INTNEG : TAG_INTPOS,
                                static_cast<std::uint32_t>(digits.size() + 1));
  for (std::size_t i = 0; i < digits.size(); ++i) d[static_cast<std::uint32_t>(i + 1)] = digits[i];
  return d;
}

}  // namespace

void seam_storage_start() {
  // A second start would clear the region while the name tables still refer to DAGs in it.
  if (dag_base) return;
  region.assign(REGION_WORDS, 0);
  // dag_base must be set before the arena is created, since region_alloc computes block addresses
  // from it. The region must not be resized later, because that could move the words and leave
  // dag_base dangling.
  dag_base = region.data();
  arena_set_block_source({region_alloc, region_free});
  dags = arena_create(0, "dags");
  NULL_DAG = new_dag1(TAG_EXPSEQ);
  NULL_DAG.header() |= HDR_SIMPLIFIED;
}

// ---- Storage ----
Word dag_fresh_header(Word tag, std::uint32_t length) { return tag | length; }

// n counts the header word, so a DAG without operands has length 1. The header holds the bare
// length on return, and the caller has to add the tag.
Dag dag_alloc(std::uint32_t n) {
  if (n == 0) n = 1;
  if (n > DAG_MAX_LENGTH) kernel_error("object too large");
  auto* words = static_cast<Word*>(arena_alloc(dags, n));
  if (words == nullptr) kernel_error("out of memory");
  Dag d(static_cast<Word>(words - dag_base));
  d.header() = n;
  return d;
}

void dag_free(Dag, std::int32_t) {}  // an arena is released whole

// An HFARRAY's elements in a block of their own, as the kernel keeps small arrays.
Word* hfarray_alloc_data(Dag hfarray, std::uint32_t count) {
  // Two words per element plus the header: 3 elements take 7 words. The array records the index of
  // the first data word, which is the same place the returned pointer addresses.
  Dag storage = new_dag_zeroed(dag_checked_length(2 * std::uint64_t{count} + 1), TAG_INTPOS);
  hfarray[1] = storage.ref + 1;
  hfarray[2] = count;
  return storage.words() + 1;
}

Dag new_dag_zeroed(std::uint32_t n, Word tag) {
  Dag d = dag_alloc(n);
  d.header() = dag_fresh_header(tag, n);
  return d;
}
Dag new_dag1(Word tag) { return new_dag_zeroed(1, tag); }
Dag new_dag2(Word tag, Word a1) {
  Dag d = new_dag_zeroed(2, tag);
  d[1] = a1;
  return d;
}
Dag new_dag3(Word tag, Word a1, Word a2) {
  Dag d = new_dag_zeroed(3, tag);
  d[1] = a1, d[2] = a2;
  return d;
}
Dag new_dag5(Word tag, Word a1, Word a2, Word a3, Word a4) {
  Dag d = new_dag_zeroed(5, tag);
  d[1] = a1, d[2] = a2, d[3] = a3, d[4] = a4;
  return d;
}
Dag new_dag9(Word tag, Word a1, Word a2, Word a3, Word a4, Word a5, Word a6, Word a7, Word a8) {
  Dag d = new_dag_zeroed(9, tag);
  Word ops[] = {a1, a2, a3, a4, a5, a6, a7, a8};
  for (std::uint32_t i = 0; i < 8; ++i) d[i + 1] = ops[i];
  return d;
}

// Builds a longer copy and leaves d as it was, so callers must use the result. The length includes
// the header, which makes the old length the index of the new operand.
Dag dag_append(Dag d, Word w) {
  std::uint32_t n = d.length();
  Dag grown = new_dag_zeroed(n + 1, d.tag());
  std::memcpy(grown.words() + 1, d.words() + 1, (n - 1) * sizeof(Word));
  grown[n] = w;
  return grown;
}
Dag dag_append2(Dag d, Word w1, Word w2) { return dag_append(dag_append(d, w1), w2); }

// Leaves out n words starting at operand k; k must be at least 1 and k + n at most the length.
// With length 6, k = 2 and n = 2 the copy has 4 words: operand 1 stays, and operands 4 and 5
// become 2 and 3.
Dag dag_copy_without(Dag d, std::uint32_t k, std::uint32_t n) {
  std::uint32_t len = d.length();
  Dag copy = new_dag_zeroed(len - n, d.tag());
  std::memcpy(copy.words() + 1, d.words() + 1, (k - 1) * sizeof(Word));
  std::memcpy(copy.words() + k, d.words() + k + n, (len - k - n) * sizeof(Word));
  return copy;
}

void dag_shrink(Dag d, std::uint32_t, std::uint32_t new_length) {
  d.header() = (d.header() & ~HDR_LENGTH_MASK) | new_length;
}

// ---- Names and hash tables ----
Dag intern_name(const char* text) { return symbol(text, TAG_NAME, names); }
Dag intern_string(const char* text) { return symbol(text, TAG_STRING, strings); }

Dag hashtab_new(std::uint32_t buckets) {
  // At least one bucket is made because bucket_of takes the key modulo the bucket count.
  return new_dag_zeroed((buckets == 0 ? 1 : buckets) + 1, TAG_HASHTAB);
}

// The result is the word index of the key, with the value in the next word. Zero ends a bucket, so
// it cannot serve as a key.
HashPair hashtab_find(Word key, Dag table) {
  Dag bucket = table.op(bucket_of(key, table));
  if (key == 0 || !bucket) return HASH_ABSENT;
  for (Word pair = bucket.ref + 1; dag_base[pair] != 0; pair += 2)
    if (dag_base[pair] == key) return pair;
  return HASH_ABSENT;
}

// Adds without looking for an equal key; hashtab_set searches first and is the one to use when the
// key may be present.
HashPair hashtab_add(Word key, Word value, Dag table) {
  std::uint32_t index = bucket_of(key, table);
  Dag bucket = table.op(index);
  std::uint32_t end = 1;
  if (bucket)
    while (bucket[end] != 0) end += 2;
  if (!bucket || end + 2 >= bucket.length()) {  // room for the pair and the ending zero
    // A new bucket has end = 1 and gets 5 words; the second pair finds end = 3 and moves to a
    // bucket of 9. Growth copies the pairs, so a HashPair obtained earlier for this bucket still
    // points into the old copy.
    Dag grown = new_dag_zeroed(2 * end + 3, TAG_HASH);
    if (bucket) std::memcpy(grown.words() + 1, bucket.words() + 1, (end - 1) * sizeof(Word));
    table.set_op(index, grown);
    bucket = grown;
  }
  bucket[end] = key;
  bucket[end + 1] = value;
  return bucket.ref + end;
}

HashPair hashtab_set(Word key, Word value, Dag table) {
  HashPair pair = hashtab_find(key, table);
  if (pair == HASH_ABSENT) return hashtab_add(key, value, table);
  hashpair_value(pair) = value;
  return pair;
}

void hashtab_clear(Dag table, bool) {
  for (std::uint32_t i = 1; i < table.length(); ++i) table[i] = 0;
}

std::uint32_t hashtab_count(Dag table) {
  std::uint32_t count = 0;
  for (std::uint32_t i = 1; i < table.length(); ++i)
    if (Dag bucket = table.op(i))
      for (std::uint32_t k = 1; bucket[k] != 0; k += 2) ++count;
  return count;
}

// No evaluator, so no built-in procedures and no predefined names.
Dag dag_predefined_name_of(std::uint32_t) { return DAG_NULLREF; }
bool dag_builtins_bound_on_read() { return true; }

bool dag_proc_is_builtin(Dag proc) {
  Dag options = proc.op(3);
  // An empty option sequence has length 1, so this test guards the access to the first option,
  // which alone is compared.
  if (!options || options.type() != EXPSEQ || options.length() < 2) return false;
  return options.op(1) == intern_name("builtin");
}

// No simplifier: what is read is kept as read.
Dag dag_canonical(Dag expression) { return expression; }

// ---- Errors and warnings ----
FrameScope::FrameScope() : frame_(*error_current_frame), saved_(error_current_frame) {
  // frame_ begins as a copy of the frame that was current. The destructor puts the saved one back,
  // also while an exception passes through, so scopes must end in the reverse order of their
  // creation.
  frame_.has_catcher = true;
  error_current_frame = &frame_;
}
FrameScope::~FrameScope() { error_current_frame = saved_; }

void push_error_hook(ErrorHook hook) {
  if (hook_count == HOOK_SLOTS) std::abort();
  hooks[hook_count++] = hook;
}
void pop_error_hook() { --hook_count; }

// Does not return: the newest hook sees the message first, then the exception is thrown. Callers
// such as dag_alloc depend on this and have no code for carrying on after it.
void kernel_error(const char* message) {
  if (hook_count > 0) hooks[hook_count - 1](message);
  throw KernelUnwind{UNWIND_ERROR};
}

void kernel_error_fmt(const char* format, ...) {
  char text[ERROR_MESSAGE_BUFFER];
  va_list args;
  va_start(args, format);
  // Text longer than the buffer is cut off, still with its ending zero.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  kernel_error(text);
}

// No front end: a warning goes to standard error, as the kernel's own go before one connects.
void interface_warning(std::int32_t, const char* message) {
  std::fprintf(stderr, "Warning, %s\n", message);
}

bool error_recursion_limit_reached() { return false; }  // the cases here are shallow

// ---- Integers: base-10000 digit words, as the kernel keeps them ----
Dag make_integer(std::int32_t v) {
  // Widening before the sign change lets INT32_MIN through, whose magnitude does not fit 32 bits.
  // The loop below runs at least once, so zero gets one digit word.
  std::int64_t magnitude = v < 0 ? -std::int64_t{v} : v;
  std::vector<Word> digits;
  do {
    digits.push_back(static_cast<Word>(magnitude % INTEGER_BASE));
    magnitude /= INTEGER_BASE;
  } while (magnitude != 0);
  return digits_integer(digits, v < 0);
}

Dag integer_from_decimal(const char* text, std::size_t count, bool negative) {
  while (count > 1 && *text == '0') ++text, --count;
  if (count > INTEGER_MAX_DECIMAL_DIGITS) kernel_error("object too large");
  std::vector<Word> digits;
  // Cuts groups of four characters from the right, so the lowest word comes first: "1234567" gives
  // 4567 and then 123.
  for (std::size_t end = count; end > 0;) {
    std::size_t begin = end >= 4 ? end - 4 : 0;
    Word word = 0;
    for (std::size_t i = begin; i < end; ++i) word = word * 10 + static_cast<Word>(text[i] - '0');
    digits.push_back(word);
    end = begin;
  }
  if (digits.empty()) digits.push_back(0);
  return digits_integer(digits, negative);
}

std::string integer_to_decimal(Dag x) {
  std::uint32_t top = x.length() - 1;
  std::string text = x.type() == INTNEG ? "-" : "";
  text += std::to_string(x[top]);
  char word[8];
  for (std::uint32_t i = top - 1; i >= 1; --i) {
    // Words below the top one need their leading zeros: the digits 5 and 1, lowest first, are
    // 10005 and would print as 15 without the padding.
    std::snprintf(word, sizeof word, "%04u", x[i]);
    text += word;
  }
  return text;
}

std::uint32_t integer_ndigits(Dag x) {
  if (integer_is_zero(x)) return 0;
  std::string text = integer_to_decimal(x);
  return static_cast<std::uint32_t>(text.size() - (x.type() == INTNEG ? 1 : 0));
}

std::int32_t integer_to_int(Dag x) {
  std::int64_t v = 0;
  for (std::uint32_t i = x.length() - 1; i >= 1; --i) {
    v = v * INTEGER_BASE + x[i];
    // Allows a magnitude of 2147483648 for now, because INT32_MIN needs it; the check after the
    // sign is applied rejects the positive value. Testing in the loop also keeps v from
    // overflowing on long integers.
    if (v > std::int64_t{INT32_MAX} + 1) kernel_error("integer too large in context");
  }
  if (x.type() == INTNEG) v = -v;
  if (v > INT32_MAX) kernel_error("integer too large in context");
  return static_cast<std::int32_t>(v);
}

bool integer_to_i64(Dag x, std::int64_t* value) {
  if (x.type() != INTPOS && x.type() != INTNEG) return false;
  std::int64_t v = 0;
  for (std::uint32_t i = x.length() - 1; i >= 1; --i) {
    // Tests before multiplying, so v cannot overflow. On failure *value is left untouched.
    if (v > (INT64_MAX - x[i]) / INTEGER_BASE) return false;
    v = v * INTEGER_BASE + x[i];
  }
  *value = x.type() == INTNEG ? -v : v;
  return true;
}

// Computes a * 10^k + b by joining decimal text, for non-negative a and b with b at most k digits
// long. With a = 12, b = 34 and k = 5 the text is 12, three zeros and 34, which makes 1200034.
Dag integer_append_digits(Dag a, Dag b, std::int32_t k) {
  if (integer_is_zero(a)) return b;
  std::string low = integer_is_zero(b) ? "" : integer_to_decimal(b);
  std::string text = integer_to_decimal(a) +
                     std::string(static_cast<std::size_t>(k) - low.size(), '0') + low;
  return integer_from_decimal(text.data(), text.size());
}

Dag new_float(Dag mantissa, Dag exponent) {
  // Called for its error alone: an exponent outside the 32-bit range is rejected before the float
  // is built.
  integer_to_int(exponent);
  return new_dag3(TAG_FLOAT, mantissa.ref, exponent.ref);
}
