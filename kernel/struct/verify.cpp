// DAG validation and the built-ins that turn user integers into references: pointto,
// disassemble and assemble.
//
// An address is accepted only where a live block of the heap starts, so an integer naming the
// middle of a DAG, a free block or a gap is refused before any word there is read. Each block is
// checked once per call, on an explicit stack: a forged cycle or a deep chain neither hangs nor
// overflows the machine stack. Addresses in the diagnostic lines are word indices, in hex.
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/core/storage.h"
#include "kernel/eval/builtins.h"
#include "kernel/io/mformat.h"
#include "kernel/numbers/integer.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/limits.h"
#include "kernel/struct/messages.h"
#include "kernel/struct/struct.h"
#include "kernel/struct/struct_internal.h"
#include "kernel/toplevel/services.h"

namespace {

using namespace struct_messages;

// What one block asks to be checked, in order: an operand that must verify (its own line is
// written first when it does not, then `line`), a condition on the block itself, or a line that
// is written while checking goes on.
struct Step {
  enum Kind : std::uint8_t { operand, condition, note } kind;
  Word word;  // the operand (operand steps)
  bool ok;    // the condition's outcome (condition steps)
  std::string line;
};

std::string format_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string format_line(const char* format, ...) {
  char text[VERIFY_LINE_MAX];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

unsigned long hex(Word w) { return static_cast<unsigned long>(w); }
long value(Word w) { return static_cast<long>(static_cast<std::int32_t>(w)); }
const char* type_name(std::uint32_t type) { return dag_type_name(dag_tag_of(type)); }

bool is_numeric_type(std::uint32_t t) { return t >= INTNEG && t <= FLOAT; }

class Verifier {
 public:
  Verifier() {
    storage_heap_walk(
        [](const HeapBlock& b, void* self) {
          Word tag = b.block.tag();
          if (!b.free && tag != TAG_GARBAGE && tag != TAG_FOREIGN)
            static_cast<Verifier*>(self)->starts_.push_back(b.block.ref);
        },
        this);
    std::sort(starts_.begin(), starts_.end());
  }

  bool heap_address(Word w) const { return std::binary_search(starts_.begin(), starts_.end(), w); }

  bool verify(Word root) {
    struct Frame {
      Word block;
      std::vector<Step> steps;
      std::size_t next;
    };
    std::vector<Frame> stack;
    auto enter = [&](Word w) -> bool {  // false: w failed on its own, its line written
      std::string failure;
      std::vector<Step> steps;
      if (!plan(w, steps, failure)) {
        write(failure);
        return false;
      }
      seen_[w] = in_progress;
      stack.push_back(Frame{w, std::move(steps), 0});
      return true;
    };
    if (!enter(root)) return false;
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.next == f.steps.size()) {
        seen_[f.block] = valid;
        stack.pop_back();
        continue;
      }
      Step& step = f.steps[f.next++];
      if (step.kind == Step::note) {
        write(step.line);
        continue;
      }
      if (step.kind == Step::condition) {
        if (step.ok) continue;
        return fail_up(stack, step.line);
      }
      // A block met again was checked already, or is being checked further up: a cycle of
      // forged references ends here instead of going round.
      if (seen_.count(step.word) != 0) continue;
      if (!enter(step.word)) return fail_up(stack, step.line);
    }
    return true;
  }

 private:
  enum State : std::uint8_t { in_progress, valid };

  template <class Stack>
  bool fail_up(Stack& stack, const std::string& line) {
    // The failing step's own line, then each enclosing block's line for the operand it was
    // checking: innermost first.
    write(line);
    stack.pop_back();
    while (!stack.empty()) {
      write(stack.back().steps[stack.back().next - 1].line);
      stack.pop_back();
    }
    return false;
  }

  static void write(const std::string& line) { interface_char((line + "\n").c_str()); }

  // The steps of block w, or false with the line of a failure found in the block itself.
  bool plan(Word w, std::vector<Step>& steps, std::string& failure) {
    if (!heap_address(w)) {
      failure = format_line(verify_address, hex(w));
      return false;
    }
    Dag s(w);
    std::uint32_t type = s.type();
    long n = static_cast<long>(s.length());
    if (!((type >= INTNEG && type <= HASHTAB) || type == CONTROL || type == DEBUG)) {
      failure = format_line(verify_id, hex(w), static_cast<long>(type));
      return false;
    }
    if (n == 0) {
      failure = format_line(verify_length, hex(w), type_name(type), n);
      return false;
    }
    const char* name = type_name(type);
    auto operand = [&](std::uint32_t i, std::string line) {
      steps.push_back(Step{Step::operand, s[i], true, std::move(line)});
    };
    auto condition = [&](bool ok, std::string line) {
      steps.push_back(Step{Step::condition, 0, ok, std::move(line)});
    };
    auto fail = [&](std::string line) {
      failure = std::move(line);
      return false;
    };
    auto length_fails = [&]() { return fail(format_line(verify_type_length, hex(w), n, name)); };
    auto component = [&](std::uint32_t i) { return format_line(verify_invalid_component, hex(w), static_cast<long>(i), name); };
    // The type of a word that names a block, 0 when it does not: conditions on an operand's
    // type follow that operand's own check, so a non-block is never read.
    auto type_at = [&](Word ref) -> std::uint32_t { return heap_address(ref) ? Dag(ref).type() : 0; };
    auto attribute = [&](std::uint32_t i, const char* format) {
      condition(heap_address(s[i]), format_line(format, hex(w), hex(s[i])));
    };
    // Words 1 and 2 of a RATIONAL or FLOAT: valid integers.
    auto integer_operands = [&]() {
      for (std::uint32_t i = 1; i <= 2; ++i) {
        std::string line = format_line(verify_number_operand, hex(w), static_cast<long>(i),
                                       type_name(type_at(s[i])), name);
        operand(i, line);
        std::uint32_t t = type_at(s[i]);
        condition(t == INTPOS || t == INTNEG, line);
      }
    };
    auto all_operands = [&](std::uint32_t from) {
      for (std::uint32_t i = from; i < s.length(); ++i) operand(i, component(i));
    };

    switch (type) {
      case INTNEG:
      case INTPOS: {
        if (n < 2 || (type == INTNEG && n == 2 && s[1] == 0))
          return fail(format_line(verify_integer_first, hex(w), n, value(s[1 < n ? 1 : 0]), name));
        // Every digit word, of either sign: the arithmetic relies on base-10000 digits.
        for (std::uint32_t i = 1; i < s.length(); ++i)
          if (s[i] >= static_cast<Word>(INTEGER_BASE))
            return fail(format_line(verify_integer_digit, hex(w), static_cast<long>(i), value(s[i]), name));
        return true;
      }
      case RATIONAL:
        if (n != 3) return fail(format_line(verify_type_length, hex(w), n, name));
        integer_operands();
        return true;
      case FLOAT:
        if (n != 3 && n != 4) return fail(format_line(verify_type_length, hex(w), n, name));
        integer_operands();
        if (n == 4) attribute(3, verify_float_attribute);
        return true;
      case STRING:
      case NAME: {
        // The text must end inside the block before its length can be measured.
        const char* text = reinterpret_cast<const char*>(s.words() + 3);
        std::size_t room = n > 3 ? static_cast<std::size_t>(n - 3) * sizeof(Word) : 0;
        const void* end = room != 0 ? std::memchr(text, '\0', room) : nullptr;
        long expected = end ? static_cast<long>(static_cast<const char*>(end) - text) / 4 + 4 : -1;
        if (n != expected)
          return fail(format_line(type == NAME ? verify_name_length : verify_string_length, hex(w), n));
        if (type == NAME)
          condition(s[1] == 0 || heap_address(s[1]), format_line(verify_name_value, hex(w), hex(s[1])));
        attribute(2, type == NAME ? verify_name_attribute : verify_string_attribute);
        return true;
      }
      case TABLEREF:
        if (n != 3 && n != 4) return fail(format_line(verify_type_length, hex(w), n, name));
        operand(1, format_line(verify_tableref_name, hex(w)));
        operand(2, format_line(verify_tableref_index, hex(w)));
        if (s.simplified())
          condition(type_at(s[2]) == EXPSEQ,
                    format_line(verify_tableref_unexpected, hex(w), type_name(type_at(s[2]))));
        if (n == 4) attribute(3, verify_tableref_attribute);
        return true;
      case SUM:
      case PROD:
        if (n % 2 == 0) return length_fails();
        for (std::uint32_t i = 1; i < s.length(); ++i) {
          operand(i, format_line(verify_invalid_component, hex(w), static_cast<long>(i), name));
          if (i % 2 == 0)
            condition(is_numeric_type(type_at(s[i])),
                      format_line(verify_unexpected_component, hex(w), type_name(type_at(s[i])),
                                  static_cast<long>(i), name));
        }
        return true;
      case SERIES:
        if (n % 2 != 0) return fail(format_line(verify_type_length, hex(w), n, name));
        for (std::uint32_t i = 3; i < s.length(); i += 2) {
          std::int32_t power = static_cast<std::int32_t>(s[i]);
          if (power < -SERIES_POWER_BELIEVABLE || power > SERIES_POWER_BELIEVABLE)
            steps.push_back(Step{Step::note, 0, true,
                                 format_line(verify_series_power, hex(w), static_cast<long>(i), value(s[i]))});
        }
        operand(1, format_line(verify_invalid_component, hex(w), 1L, name));
        for (std::uint32_t i = 2; i < s.length(); i += 2)
          operand(i, format_line(verify_invalid_component, hex(w), static_cast<long>(i), name));
        return true;
      case FUNCTION: {
        if (n != 3 && n != 4) return fail(format_line(verify_type_length, hex(w), n, name));
        operand(1, format_line(verify_function_name, hex(w)));
        std::string head = function_head_text(s[1]);
        operand(2, format_line(verify_function_argument, hex(w), head.c_str()));
        condition(type_at(s[2]) == EXPSEQ, format_line(verify_function_unexpected, hex(w),
                                                       type_name(type_at(s[2])), head.c_str()));
        if (n == 4)
          condition(heap_address(s[3]),
                    format_line(verify_function_attribute, hex(w), hex(s[3]), head.c_str()));
        return true;
      }
      case UNEVAL:
      case NOT:
      case READ:
        if (n != 2) return length_fails();
        operand(1, component(1));
        return true;
      case EXPSEQ:
        for (std::uint32_t i = 1; i < s.length(); ++i)
          if (s[i] != 0) operand(i, component(i));
        return true;
      case LIST:
      case SET:
        if (n != 2 && n != 3) return length_fails();
        operand(1, format_line(verify_body, hex(w), name));
        if (s.simplified())
          condition(type_at(s[1]) == EXPSEQ,
                    format_line(verify_body_unexpected, hex(w), type_name(type_at(s[1])), name));
        if (n == 3) condition(heap_address(s[2]), format_line(verify_body_attribute, hex(w), hex(s[2]), name));
        return true;
      case LOCAL:
      case PARAM:
      case LEXICAL: {
        if (n != 2) return fail(format_line(verify_type_length, hex(w), n, name));
        std::int32_t k = static_cast<std::int32_t>(s[1]);
        bool ok = type == LOCAL ? (k >= 1 && k <= LOCAL_INDEX_MAX)
                  : type == PARAM ? (k >= PARAM_INDEX_MIN && k <= PARAM_INDEX_MAX)
                                  : (k != 0 && k >= -LOCAL_INDEX_MAX && k <= LOCAL_INDEX_MAX);
        if (!ok) return fail(format_line(verify_index_number, hex(w), value(s[1]), name));
        return true;
      }
      case PROC:
        if (n != PROC_LENGTH) return fail(format_line(verify_type_length, hex(w), n, name));
        all_operands(1);
        return true;
      case TABLE:
        if (n != 4) return fail(format_line(verify_type_length, hex(w), n, name));
        operand(1, format_line(verify_table_index_function, hex(w)));
        operand(2, format_line(verify_table_bounds, hex(w)));
        operand(3, format_line(verify_table_hash, hex(w)));
        if (s.simplified())
          condition(type_at(s[3]) == HASHTAB,
                    format_line(verify_table_unexpected, hex(w), type_name(type_at(s[3]))));
        return true;
      case HFARRAY: {
        if (n % 2 == 0 || n < 3) return fail(format_line(verify_hfarray_length, hex(w), n));
        std::uint64_t count = 1;
        for (std::uint32_t i = 3; i + 1 < s.length(); i += 2) {
          std::int64_t size = std::int64_t{static_cast<std::int32_t>(s[i + 1])} -
                              static_cast<std::int32_t>(s[i]) + 1;
          count = size <= 0 ? 0 : std::min<std::uint64_t>(count * static_cast<std::uint64_t>(size), UINT32_MAX + 1ull);
        }
        if (count != s[2]) return fail(format_line(verify_hfarray_count, hex(w), n));
        return true;
      }
      case ASSIGN: {
        if (n != 3) return fail(format_line(verify_type_length, hex(w), n, name));
        operand(1, format_line(verify_assign_lhs, hex(w)));
        operand(2, format_line(verify_assign_rhs, hex(w)));
        std::uint32_t t = type_at(s[1]);
        if (s.simplified())
          condition(t == NAME || t == TABLEREF || t == CATENATE || t == FUNCTION || t == EXPSEQ ||
                        t == LOCAL || t == PARAM || t == LEXICAL,
                    format_line(verify_assign_unexpected, hex(w), type_name(t)));
        return true;
      }
      case FOR:
        if (n != 5 && n != 7) return fail(format_line(verify_type_length, hex(w), n, name));
        all_operands(1);
        return true;
      case SAVE: {
        if (n != 2) return fail(format_line(verify_type_length, hex(w), n, name));
        operand(1, format_line(verify_save_argument, hex(w)));
        std::uint32_t t = type_at(s[1]);
        if (s.simplified())
          condition(t == STRING || t == NAME || t == EXPSEQ,
                    format_line(verify_save_unexpected, hex(w), type_name(t)));
        return true;
      }
      case STOP:
        if (n != 1) return fail(format_line(verify_type_length, hex(w), n, name));
        return true;
      case HASH:
        for (std::uint32_t i = 1; i + 1 < s.length() && s[i] != 0; i += 2)
          operand(i + 1, format_line(verify_hash_value, hex(w)));
        return true;
      case HASHTAB: {
        bool unique = s == name_table_dag() || s == names_string_table_dag() || s == mformat_backref_table;
        for (std::uint32_t i = 1; i < s.length(); ++i) {
          if (s[i] == 0) continue;
          operand(i, format_line(verify_hash_chain, hex(w)));
          condition(type_at(s[i]) == HASH, format_line(verify_hash_chain, hex(w)));
          if (unique || type_at(s[i]) != HASH) continue;
          Dag bucket(s[i]);
          for (std::uint32_t k = 1; k + 1 < bucket.length() && bucket[k] != 0; k += 2) {
            std::string chain = format_line(verify_hash_chain, hex(w));
            for (std::uint32_t j = 0; j < 2; ++j) {
              Word word = bucket[k + j];
              std::string line = format_line(j == 0 ? verify_hash_key : verify_hash_entry, hex(word));
              steps.push_back(Step{Step::operand, word, true, line + "\n" + chain});
            }
          }
        }
        return true;
      }
      case IF:
      case STATSEQ:
      case CONTROL:
      case DEBUG:
        all_operands(1);
        return true;
      default:  // the binary operators and relations
        if (n != 3) return length_fails();
        all_operands(1);
        return true;
    }
  }

  // The function's head as the line shows it: a name's text, else its type.
  std::string function_head_text(Word head) const {
    if (!heap_address(head)) return "?";
    Dag h(head);
    if (h.type() == NAME || h.type() == STRING) {
      // The head was checked as a block only after this line is made: its text is measured
      // within the block.
      std::size_t room = h.length() > 3 ? (h.length() - 3) * sizeof(Word) : 0;
      const char* text = reinterpret_cast<const char*>(h.words() + 3);
      const void* end = room ? std::memchr(text, '\0', room) : nullptr;
      if (end) return std::string(text, static_cast<const char*>(end));
    }
    return type_name(h.type());
  }

  std::vector<Word> starts_;
  std::unordered_map<Word, State> seen_;
};

// The machine value of an address argument: an integer of at most three digit words.
std::int64_t address_argument(const BuiltinCall& call, Dag n, bool below_22) {
  if (!dag_is_integer(n) || n.length() > 4) builtin_argument_error(call);
  if (below_22 && n.length() == 4 && n[3] >= DISASSEMBLE_TOP_DIGIT_LIMIT) builtin_argument_error(call);
  return integer_to_i64_saturating(n, std::int64_t{1} << 40);
}

Word as_word(std::int64_t v) {
  return v < 0 || v > UINT32_MAX ? 0 : static_cast<Word>(v);  // 0: never a heap address
}

}  // namespace

Dag builtin_pointto(BuiltinCall& call) {
  Word w = as_word(address_argument(call, call.args.op(1), false));
  if (!dag_verify(w)) kernel_error(object_invalid);
  gc_renew(Dag(w));
  return Dag(w);
}

Dag builtin_disassemble(BuiltinCall& call) {
  Word w = as_word(address_argument(call, call.args.op(1), true));
  if (!dag_verify(w)) kernel_error(object_invalid);
  Dag d(w);
  // Collections run only between statements: the integers need no roots while they are made.
  std::vector<Word> words{make_integer(static_cast<std::int32_t>(d.type())).ref};
  for (std::uint32_t i = 1; i < d.length(); ++i)
    words.push_back(make_integer(static_cast<std::int32_t>(d[i])).ref);
  Dag seq = struct_expseq_of(words);
  return simpl_simplify(seq);
}

Dag builtin_assemble(BuiltinCall& call) {
  std::uint32_t count = eval_seq_count(call.args);
  Dag id = call.args.op(1);
  if (!dag_is_integer(id)) builtin_argument_error(call);
  std::int64_t type = integer_to_i64_saturating(id, 1000);
  if (type < 1 || type > HASHTAB) kernel_error(assemble_id);
  std::vector<Word> words(count - 1);
  for (std::uint32_t i = 2; i <= count; ++i) {
    Dag v = call.args.op(i);
    if (!dag_is_integer(v)) builtin_argument_error(call);
    words[i - 2] = static_cast<Word>(integer_to_int(v));
  }
  Dag d = new_dag_untyped(dag_checked_length(count));
  d.header() = dag_tag_of(static_cast<std::uint32_t>(type)) | count;
  for (std::uint32_t i = 1; i < count; ++i) d[i] = words[i - 1];
  if (!dag_verify(d.ref)) {
    for (std::uint32_t i = 1; i < count; ++i) d[i] = 0;
    dag_free(d, static_cast<std::int32_t>(count));
    kernel_error(assembled_invalid);
  }
  gc_renew_operands(d);
  return integer_from_i64(d.ref);
}

bool is_heap_address(Word w) { return Verifier().heap_address(w); }

bool dag_verify(Word address) { return Verifier().verify(address); }

