// The .m encoding: writer and reader of the printable DAG format, with back references.
#include "kernel/io/mformat.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "kernel/core/dag_services.h"
#include "kernel/core/messages.h"
#include "kernel/io/limits.h"

Dag mformat_backref_table;

namespace {

// ---- Messages ----
constexpr char MSG_OUTPUT_ERROR[] = "Output Error: %s\n";
constexpr char MSG_INPUT_ERROR[] = "Input Error at %ld: %s\n";
constexpr char MSG_WARNING[] = "Warning(%ld): %s\n";
constexpr char MSG_END_OF_INPUT[] = "unexpected end of input";
constexpr char MSG_WRITE_BAD_TYPE[] = "unexpected DAG type: %ld";
constexpr char MSG_WRITE_BAD_DIGIT[] = "cannot write an integer with a digit word of %lu, above 9999";
constexpr char MSG_READ_BAD_TYPE[] = "unexpected DAG type: %ld,%d";
constexpr char MSG_BAD_SHORT_INTEGER[] = "invalid character in short integer encoding";
constexpr char MSG_TOO_MANY_DIGITS[] = "too many digits in digit encoding";
constexpr char MSG_BAD_BACKREF[] = "invalid back reference";
constexpr char MSG_BUILTIN_NAME_EXPECTED[] = "name for built-in expected";
constexpr char MSG_UNKNOWN_BUILTIN[] = "unknown built-in function `%.400s` ignored";
// Damage that the writer never produces: counts that fit no DAG, impossible text bytes, numbers
// made of non-numbers, keys that a table cannot hold, and nesting that would exhaust the stack.
constexpr char MSG_BAD_LENGTH[] = "invalid length in .m encoding";
constexpr char MSG_BAD_TEXT[] = "invalid character in text encoding";
constexpr char MSG_BAD_OBJECT[] = "invalid object in .m encoding";
constexpr char MSG_REFERENCE_OUTSIDE[] = "procedure reference outside a procedure in .m encoding";
constexpr char MSG_BAD_STATEMENT[] = "invalid statement in .m encoding";
constexpr char MSG_BAD_DOUBLE[] = "expecting exactly 16 hexadecimal digits";

// ---- Type letters ----
// Writer codes by position: type ids 0..46, then 43 + type for the forms with attributes and the
// top-level NAME. The letter is code + 32; code 0 means the type has no letter.
constexpr std::uint32_t CODE_POSITIONS = 90;
constexpr std::uint32_t EXTRA_POSITION = 43;
constexpr std::uint8_t WRITER_CODES[CODE_POSITIONS] = {
    0, 1, 2, 3, 4, 49, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
    25, 52, 50, 27, 28, 29, 55, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 0, 46, 47, 48,
    // extra positions 47..89: FLOAT 47, NAME 49, TABLEREF 50, FUNCTION 57, LIST 67, SET 73
    40, 0, 41, 42, 0, 0, 0, 0, 0, 0, 43, 0, 0, 0, 0, 0, 0, 0, 0, 0, 44, 0, 0, 0, 0, 0, 45, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

constexpr char LETTER_BACKREF = 'F';  // the code of HASHTAB
constexpr char LETTER_NULL = 'G';     // the code of GARBAGE

// Reader positions beyond the writer's table: the older letters.
constexpr int POS_NONE = -1;
constexpr int POS_OLD_PROC = 100;     // ':' PROC of seven slots
constexpr int POS_OLD_LEXICAL = 101;  // 'S' LEXICAL with index + 2
constexpr int POS_OLD_LOCAL = 102;    // 'U' LOCAL in the 2i / 1 - 2i form
constexpr int POS_OLD_PARAM = 103;    // 'V' PARAM in the 2i / 1 - 2i form

struct ReaderLetters {
  int position[128];
};

constexpr ReaderLetters make_reader_letters() {
  ReaderLetters r{};
  for (int& p : r.position) p = POS_NONE;
  for (std::uint32_t pos = 0; pos < CODE_POSITIONS; ++pos)
    if (WRITER_CODES[pos] != 0) r.position[WRITER_CODES[pos] + 32] = static_cast<int>(pos);
  r.position[':'] = POS_OLD_PROC;
  r.position['S'] = POS_OLD_LEXICAL;
  r.position['U'] = POS_OLD_LOCAL;
  r.position['V'] = POS_OLD_PARAM;
  return r;
}
constexpr ReaderLetters READER_LETTERS = make_reader_letters();

// ---- Shared helpers ----
void ensure_backref_table() {
  if (!mformat_backref_table) mformat_init();
}

// The attributes of a rebuilt object: an absent one is the kernel's NULL.
Dag attributes_or_null(Dag attributes) { return attributes ? attributes : NULL_DAG; }

bool has_attribute_form(Dag d) {
  switch (d.type()) {
    case FLOAT:
    case TABLEREF:
    case FUNCTION:
      return d.length() != 3;
    case LIST:
    case SET:
      return d.length() != 2;
    default:
      return false;
  }
}

// The built-in number of a PROC body: a one-word INTPOS; 0 for anything else.
std::uint32_t builtin_number_of(Dag body) {
  if (!body || body.shape() != SHAPE_ONE_WORD_INTPOS) return 0;
  return body[1];
}

Dag builtin_name_of(std::uint32_t index) {
  if (index < BUILTIN_NAME_FIRST || index > BUILTIN_NAME_LAST) return DAG_NULLREF;
  return dag_predefined_name_of(index);
}

// A kernel error raised while an engine works is caught and routed to that engine's own error
// callback; the hook keeps its text.
struct CapturedError {
  bool captured = false;
  char message[ERROR_MESSAGE_BUFFER] = {};
};
CapturedError writer_error_capture;
CapturedError reader_error_capture;

void capture(CapturedError& c, const char* message) {
  std::snprintf(c.message, sizeof c.message, "%s", message);
  c.captured = true;
}
void writer_error_hook(const char* message) { capture(writer_error_capture, message); }
void reader_error_hook(const char* message) { capture(reader_error_capture, message); }

// Clears the back-reference table on entry and on every exit unless the caller keeps it.
class BackrefScope {
 public:
  explicit BackrefScope(bool keep) : keep_(keep) {
    ensure_backref_table();
    if (!keep_) mformat_backrefs_clear();
  }
  ~BackrefScope() {
    if (!keep_) mformat_backrefs_clear();
  }
  BackrefScope(const BackrefScope&) = delete;
  BackrefScope& operator=(const BackrefScope&) = delete;

 private:
  bool keep_;
};

// ---- Writer ----
void default_put_byte(void*, int byte) { std::fputc(byte, stdout); }
void default_write_error(void*, const char* message) {
  std::fprintf(stderr, MSG_OUTPUT_ERROR, message);
}

std::uint32_t writer_counter = 0;  // numbers given so far in this unit

struct WriteStop {};  // the write ends at once; the error was reported

class Writer {
 public:
  Writer(MformatPutByte put, MformatWriteError error, std::int32_t line_length, std::uint32_t flags,
         void* context)
      : put_(put), error_(error), line_length_(line_length), flags_(flags), context_(context) {}

  void write_object(Dag d, std::uint32_t depth);
  void report(const char* message) { error_(context_, message); }

 private:
  void emit(int c);
  void write_short(std::int64_t v);
  void write_digit_words(const Word* words, std::uint32_t count);
  void write_machine_integer(std::int32_t v);
  void write_text(Dag symbol);
  void write_operands(Dag d, std::uint32_t first, std::uint32_t last, std::uint32_t depth);
  void write_counted(Dag d, std::uint32_t depth);
  void write_hashtab(Dag d, std::uint32_t depth);
  void write_proc(Dag d, std::uint32_t depth);
  void write_hfarray(Dag d);
  void write_double(const Word* element);
  std::uint32_t number_object(Dag d);
  [[noreturn]] void fail_type(std::uint32_t type);
  void check_digit_words(Dag d);

  MformatPutByte put_;
  MformatWriteError error_;
  std::int32_t line_length_;
  std::uint32_t flags_;
  void* context_;
  std::int32_t column_ = 0;
};

void Writer::emit(int c) {
  if (line_length_ > 0 && column_ >= line_length_) {
    put_(context_, '\n');
    column_ = 0;
  }
  put_(context_, c);
  ++column_;
}

// Short integers: 0..57 in one character, larger magnitudes in 4-bit groups, low group first.
void Writer::write_short(std::int64_t v) {
  std::uint64_t magnitude;
  if (v < 0) {
    emit('~');
    magnitude = static_cast<std::uint64_t>(-(v + 1)) + 1;
  } else {
    magnitude = static_cast<std::uint64_t>(v);
  }
  if (magnitude <= 57) {
    emit('!' + static_cast<int>(magnitude));
    return;
  }
  while (magnitude >= 16) {
    emit('[' + static_cast<int>(magnitude & 15));
    magnitude >>= 4;
  }
  emit('k' + static_cast<int>(magnitude));
}

// The digit count, then the decimal digits from the units up, two to a character where the pair
// value stays below 80.
void Writer::write_digit_words(const Word* words, std::uint32_t count) {
  std::vector<std::uint8_t> digits;
  digits.reserve(static_cast<std::size_t>(count) * 4);
  for (std::uint32_t i = 0; i < count; ++i) {
    Word w = words[i];
    for (int k = 0; k < 4; ++k) {
      digits.push_back(static_cast<std::uint8_t>(w % 10));
      w /= 10;
    }
  }
  while (digits.size() > 1 && digits.back() == 0) digits.pop_back();
  if (digits.empty()) digits.push_back(0);
  write_short(static_cast<std::int64_t>(digits.size()));
  for (std::size_t i = 0; i < digits.size();) {
    int d = digits[i];
    if (i + 1 < digits.size() && d + 10 * digits[i + 1] < 80) {
      emit('+' + d + 10 * digits[i + 1]);
      i += 2;
    } else {
      emit('!' + d);
      i += 1;
    }
  }
}

// A machine integer written as an integer object (SERIES exponents). It is a fresh object that
// nothing else can refer to, so it is numbered but not entered in the table.
void Writer::write_machine_integer(std::int32_t v) {
  ++writer_counter;
  std::int64_t magnitude = v;
  emit(v < 0 ? '!' : '"');
  if (magnitude < 0) magnitude = -magnitude;
  Word words[3];
  std::uint32_t count = 0;
  do {
    words[count++] = static_cast<Word>(magnitude % INTEGER_BASE);
    magnitude /= INTEGER_BASE;
  } while (magnitude != 0);
  write_digit_words(words, count);
}

void Writer::write_text(Dag symbol) {
  std::uint32_t len = symbol.length();
  std::size_t room = len > 3 ? static_cast<std::size_t>(len - 3) * sizeof(Word) : 0;
  const char* text = names_symbol_text(symbol);
  std::size_t count = strnlen(text, room);
  write_short(static_cast<std::int64_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    int byte = static_cast<unsigned char>(text[i]);
    if (byte >= '!' && byte <= 'z') {
      emit(byte);
    } else if (byte == ' ') {
      emit('~');
    } else {
      emit('|');
      write_short(byte);
    }
  }
}

// Operands first..last; an operand beyond the DAG's length is written as absent.
void Writer::write_operands(Dag d, std::uint32_t first, std::uint32_t last, std::uint32_t depth) {
  std::uint32_t len = d.length();
  for (std::uint32_t i = first; i <= last; ++i)
    write_object(i < len ? d.op(i) : DAG_NULLREF, depth);
}

void Writer::write_counted(Dag d, std::uint32_t depth) {
  write_short(d.length());
  write_operands(d, 1, d.length() - 1, depth);
}

void Writer::write_hashtab(Dag d, std::uint32_t depth) {
  write_short(d.length());
  write_short(hashtab_count(d));
  for (std::uint32_t b = 1; b < d.length(); ++b) {
    Dag bucket = d.op(b);
    if (!bucket) continue;
    for (std::uint32_t i = 1; i + 1 < bucket.length() && bucket[i] != 0; i += 2) {
      write_object(Dag(bucket[i]), depth);
      write_object(Dag(bucket[i + 1]), depth);
    }
  }
}

void Writer::write_proc(Dag d, std::uint32_t depth) {
  write_operands(d, 1, 8, depth);
  if (!dag_proc_is_builtin(d)) return;
  Dag name = builtin_name_of(builtin_number_of(d.length() > 5 ? d.op(5) : DAG_NULLREF));
  write_object(name ? name : intern_name("FAIL"), depth);
}

// The 64 bits of one element as 16 hexadecimal digits, most significant first.
void Writer::write_double(const Word* element) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  double x;
  std::memcpy(&x, element, sizeof x);
  std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  for (int shift = 60; shift >= 0; shift -= 4) emit(HEX[(bits >> shift) & 15]);
}

// HFARRAY: the length, the count and the bounds as short integers, then every element.
void Writer::write_hfarray(Dag d) {
  std::uint32_t len = d.length();
  write_short(len);
  for (std::uint32_t i = 2; i < len; ++i) write_short(static_cast<std::int32_t>(d[i]));
  std::uint32_t count = len > 2 ? d[2] : 0;
  const Word* elements = d[1] != 0 ? dag_base + d[1] : nullptr;
  static constexpr Word ZERO[2] = {0, 0};
  for (std::uint32_t i = 0; i < count; ++i) write_double(elements ? elements + 2 * std::uint64_t{i} : ZERO);
}

std::uint32_t Writer::number_object(Dag d) {
  ++writer_counter;
  hashtab_set(d.ref, writer_counter, mformat_backref_table);
  return writer_counter;
}

void Writer::fail_type(std::uint32_t type) {
  char message[64];
  std::snprintf(message, sizeof message, MSG_WRITE_BAD_TYPE, static_cast<long>(type));
  report(message);
  throw WriteStop{};
}

// The digit string holds four decimal digits per word: a word above 9999 (a packed modp1
// polynomial) would be cut short without a word of warning, so it is refused.
void Writer::check_digit_words(Dag d) {
  for (std::uint32_t i = 1; i < d.length(); ++i)
    if (d[i] >= static_cast<Word>(INTEGER_BASE)) {
      char message[80];
      std::snprintf(message, sizeof message, MSG_WRITE_BAD_DIGIT, static_cast<unsigned long>(d[i]));
      report(message);
      throw WriteStop{};
    }
}

void Writer::write_object(Dag d, std::uint32_t depth) {
  if (!d) {
    emit(LETTER_NULL);
    return;
  }
  if (depth > 1) {
    HashPair pair = hashtab_find(d.ref, mformat_backref_table);
    if (pair != HASH_ABSENT) {
      emit(LETTER_BACKREF);
      write_short(hashpair_value(pair));
      return;
    }
  }
  if (depth > MFORMAT_MAX_NESTING || error_recursion_limit_reached()) {
    report(core_messages::recursion_too_deep);
    throw WriteStop{};
  }
  std::uint32_t type = d.type();
  if (type > DEBUG) fail_type(type);
  std::uint32_t position = type == HASHTAB ? HASH : type;  // HASHTAB takes the letter of HASH
  if (has_attribute_form(d) || (type == NAME && depth == 1)) position = EXTRA_POSITION + type;
  std::uint8_t code = WRITER_CODES[position];
  // The letters of HASH and GARBAGE serve HASHTAB and null; those DAGs themselves have none.
  if (code == 0 || type == HASH || type == GARBAGE) fail_type(type);
  if (type == INTNEG || type == INTPOS) check_digit_words(d);
  number_object(d);
  emit(code + 32);
  std::uint32_t inner = depth + 1;
  bool attributes = position > DEBUG;  // the extra positions follow the 47 type ids
  switch (type) {
    case INTNEG:
    case INTPOS:
      write_digit_words(d.words() + 1, d.length() - 1);
      break;
    case FLOAT:
    case TABLEREF:
    case FUNCTION:
      write_operands(d, 1, attributes ? 3 : 2, inner);
      break;
    case STRING:
      write_text(d);
      write_object(names_symbol_attributes(d), inner);
      break;
    case NAME:
      write_text(d);
      if (depth == 1) {
        write_object((flags_ & MFORMAT_NAME_WITHOUT_VALUE) ? DAG_NULLREF : name_value(d), inner);
        write_object(names_symbol_attributes(d), inner);
      } else {
        write_object(DAG_NULLREF, inner);
      }
      break;
    case PROD:
    case SUM:
    case EXPSEQ:
    case FOR:
    case IF:
    case STATSEQ:
    case DEBUG:
      write_counted(d, inner);
      break;
    case SERIES:
      write_short(d.length());
      write_operands(d, 1, 1, inner);
      for (std::uint32_t i = 2; i + 1 < d.length(); i += 2) {
        write_object(d.op(i), inner);
        write_machine_integer(static_cast<std::int32_t>(d[i + 1]));
      }
      break;
    case LIST:
    case SET: {
      Dag elements = d.op(1);
      bool sequence = elements && elements.type() == EXPSEQ;
      write_short(sequence ? elements.length() : 1);
      if (sequence) write_operands(elements, 1, elements.length() - 1, inner);
      if (attributes) write_operands(d, 2, 2, inner);
      break;
    }
    case LOCAL:
    case PARAM:
      write_short(static_cast<std::int64_t>(static_cast<std::int32_t>(d[1])) + 2);
      break;
    case LEXICAL: {
      std::int64_t index = static_cast<std::int32_t>(d[1]);
      write_short(index >= 0 ? 2 * index : 1 - 2 * index);
      break;
    }
    case PROC:
      write_proc(d, inner);
      break;
    case HFARRAY:
      write_hfarray(d);
      break;
    case HASHTAB:
      write_hashtab(d, inner);
      break;
    case UNEVAL:
    case NOT:
    case READ:
    case SAVE:
    case CONTROL:
      write_operands(d, 1, 1, inner);
      break;
    case TABLE:
      write_operands(d, 1, 3, inner);
      break;
    case STOP:
    case PROMPT:
      break;
    default:  // the two-operand types
      write_operands(d, 1, 2, inner);
      break;
  }
}

// ---- Reader ----
int default_get_byte(void*) { return std::getchar(); }
void default_end_of_input(void*, std::int64_t offset) {
  std::fprintf(stderr, MSG_INPUT_ERROR, static_cast<long>(offset), MSG_END_OF_INPUT);
}
void default_read_error(void*, std::int64_t offset, const char* message) {
  std::fprintf(stderr, MSG_INPUT_ERROR, static_cast<long>(offset), message);
}
void default_warning(void*, std::int64_t offset, const char* message) {
  std::fprintf(stdout, MSG_WARNING, static_cast<long>(offset), message);
}

std::int64_t reader_offset = 0;    // bytes taken from get_byte
std::uint32_t reader_counter = 0;  // numbers given so far in this unit

// Values and attributes read for names and strings, given to them only once the whole read (or
// the caller's whole unit) has succeeded, so a damaged input changes nothing.
struct PendingValue {
  Word symbol;
  std::uint32_t slot;  // 1 the value, 2 the attributes
  Word value;
};
std::vector<PendingValue> pending_values;

struct ReadStop {};  // the read is abandoned; the problem was reported

class Reader {
 public:
  Reader(MformatGetByte get, MformatEndOfInput end_of_input, MformatReadError error,
         MformatWarning warning, void* context)
      : get_(get),
        end_of_input_(end_of_input),
        error_(error),
        warning_(warning),
        context_(context) {}

  Dag read_object(std::uint32_t depth);
  void report(const char* message) { error_(context_, reader_offset, message); }
  // Checks the object read and the values read for names since first_pending.
  void check_structure(Dag root, std::size_t first_pending);

 private:
  struct CheckItem {
    Word ref;
    bool in_procedure;
  };
  void check_objects(std::vector<CheckItem> pending, bool containers_later);
  void check_table_pair(Dag key, Dag value);
  int next_char();
  [[noreturn]] void fail(const char* message) { fail_at(reader_offset, message); }
  [[noreturn]] void fail_at(std::int64_t offset, const char* message);
  std::int32_t read_short();
  std::uint32_t read_length(std::uint32_t minimum);
  std::string read_text();
  Dag read_integer(Word tag);
  Dag read_symbol(Word tag, bool top_level_name, std::uint32_t depth);
  Dag read_fixed(Word tag, std::uint32_t words, std::uint32_t depth);
  Dag read_counted(Word tag, std::uint32_t depth);
  Dag read_list(Word tag, bool attributes, std::uint32_t depth);
  Dag read_series(std::uint32_t depth);
  Dag read_hfarray();
  double read_double();
  Dag read_hashtab(std::uint32_t depth);
  Dag read_indexed(Word tag, std::int64_t index);
  Dag read_proc(std::uint32_t slots, std::uint32_t depth);
  Dag read_backref();
  std::uint32_t number_object(Dag d);
  void read_operands(Dag d, std::uint32_t first, std::uint32_t last, std::uint32_t depth);

  MformatGetByte get_;
  MformatEndOfInput end_of_input_;
  MformatReadError error_;
  MformatWarning warning_;
  void* context_;
  // Objects whose operands are still being read. Only procedures, names, strings, tables and
  // their entry tables may be reached again from inside themselves: the kernel never makes any
  // other cycle, and code that walks expressions would not come back from one.
  std::unordered_set<std::uint32_t> unfinished_;
  std::unordered_set<std::uint64_t> table_pairs_seen_;
  friend class Unfinished;
};

class Unfinished {
 public:
  Unfinished(Reader& reader, std::uint32_t number) : set_(reader.unfinished_), number_(number) {
    set_.insert(number_);
  }
  ~Unfinished() { set_.erase(number_); }
  Unfinished(const Unfinished&) = delete;
  Unfinished& operator=(const Unfinished&) = delete;

 private:
  std::unordered_set<std::uint32_t>& set_;
  std::uint32_t number_;
};

// The next character of the format: bytes outside '!'..'~' are layout and skipped; the end of
// input or a NUL ends the read.
int Reader::next_char() {
  for (;;) {
    int byte = get_(context_);
    if (byte < 0) break;
    ++reader_offset;
    if (byte == 0) break;
    if (byte >= '!' && byte <= '~') return byte;
  }
  end_of_input_(context_, reader_offset);
  throw ReadStop{};
}

void Reader::fail_at(std::int64_t offset, const char* message) {
  error_(context_, offset, message);
  throw ReadStop{};
}

std::int32_t Reader::read_short() {
  int c = next_char();
  bool negative = c == '~';
  if (negative) c = next_char();
  std::uint64_t magnitude = 0;
  if (c >= '!' && c <= 'Z') {
    magnitude = static_cast<std::uint64_t>(c - '!');
  } else {
    for (unsigned shift = 0;; shift += 4, c = next_char()) {
      if (shift >= 32) fail(MSG_BAD_SHORT_INTEGER);
      if (c >= '[' && c <= 'j') {
        magnitude |= static_cast<std::uint64_t>(c - '[') << shift;
      } else if (c >= 'k' && c <= 'z') {
        magnitude |= static_cast<std::uint64_t>(c - 'k') << shift;
        break;
      } else {
        fail(MSG_BAD_SHORT_INTEGER);
      }
    }
  }
  constexpr std::uint64_t LIMIT = std::uint64_t{1} << 31;
  if (negative ? magnitude > LIMIT : magnitude >= LIMIT) fail(MSG_BAD_SHORT_INTEGER);
  std::int64_t v =
      negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  return static_cast<std::int32_t>(v);
}

// A word count: at least `minimum`, and one the header's length field can hold.
std::uint32_t Reader::read_length(std::uint32_t minimum) {
  std::int32_t v = read_short();
  if (v < static_cast<std::int64_t>(minimum)) fail(MSG_BAD_LENGTH);
  if (static_cast<std::uint32_t>(v) > DAG_MAX_LENGTH) fail(core_messages::object_too_large);
  return static_cast<std::uint32_t>(v);
}

std::string Reader::read_text() {
  std::int32_t count = read_short();
  if (count < 0) fail(MSG_BAD_LENGTH);
  if (static_cast<std::uint32_t>(count) / 4 + 4 > DAG_MAX_LENGTH) fail(core_messages::object_too_large);
  std::string text;
  text.reserve(static_cast<std::size_t>(count) < 4096 ? static_cast<std::size_t>(count) : 4096);
  for (std::int32_t i = 0; i < count; ++i) {
    int c = next_char();
    if (c == '~') {
      c = ' ';
    } else if (c == '|') {
      std::int32_t byte = read_short();
      if (byte < 1 || byte > 255) fail(MSG_BAD_TEXT);  // a NUL would cut the text short
      c = byte;
    } else if (c > 'z') {
      fail(MSG_BAD_TEXT);
    }
    text.push_back(static_cast<char>(c));
  }
  return text;
}

std::uint32_t Reader::number_object(Dag d) {
  ++reader_counter;
  hashtab_set(reader_counter, d.ref, mformat_backref_table);
  return reader_counter;
}

void Reader::read_operands(Dag d, std::uint32_t first, std::uint32_t last, std::uint32_t depth) {
  for (std::uint32_t i = first; i <= last; ++i) d.set_op(i, read_object(depth));
}

Dag Reader::read_integer(Word tag) {
  std::int32_t n = read_short();
  if (n < 1) fail(MSG_BAD_LENGTH);
  std::uint64_t words = (static_cast<std::uint64_t>(n) + 3) / 4 + 1;
  if (words > DAG_MAX_LENGTH) fail(core_messages::object_too_large);
  Dag x = new_dag_zeroed(static_cast<std::uint32_t>(words), tag);
  number_object(x);
  std::int64_t start = reader_offset;
  static constexpr Word POWERS[4] = {1, 10, 100, 1000};
  auto put_digit = [&](std::uint32_t k, Word digit) { x[k / 4 + 1] += digit * POWERS[k % 4]; };
  for (std::uint32_t k = 0; k < static_cast<std::uint32_t>(n);) {
    int c = next_char();
    if (c <= '*') {
      put_digit(k++, static_cast<Word>(c - '!'));
      continue;
    }
    if (k + 2 > static_cast<std::uint32_t>(n)) fail_at(start, MSG_TOO_MANY_DIGITS);
    Word pair = static_cast<Word>(c - '+');
    put_digit(k++, pair % 10);
    put_digit(k++, pair / 10);
  }
  // Leading zero digits would leave a zero top word, and -0 is not an integer the kernel makes.
  std::uint32_t len = x.length();
  std::uint32_t used = len;
  while (used > 2 && x[used - 1] == 0) --used;
  if (used != len) dag_shrink(x, len, used);
  if (used == 2 && x[1] == 0 && tag == TAG_INTNEG)
    x.header() = (x.header() & ~HDR_TYPE_MASK) | TAG_INTPOS;
  return x;
}

// NAME and STRING: the unique object of the text, numbered before its operands are read.
Dag Reader::read_symbol(Word tag, bool top_level_name, std::uint32_t depth) {
  std::string text = read_text();
  if (tag == TAG_STRING) {
    Dag s = intern_string(text.c_str());
    number_object(s);
    pending_values.push_back({s.ref, 2, attributes_or_null(read_object(depth)).ref});
    return s;
  }
  if (text == "\"")
    text = "%";
  else if (text == "\"\"")
    text = "%%";
  else if (text == "\"\"\"")
    text = "%%%";
  Dag name = intern_name(text.c_str());
  number_object(name);
  Dag value = read_object(depth);
  if (value) pending_values.push_back({name.ref, 1, value.ref});
  if (top_level_name) pending_values.push_back({name.ref, 2, attributes_or_null(read_object(depth)).ref});
  return name;
}

Dag Reader::read_fixed(Word tag, std::uint32_t words, std::uint32_t depth) {
  Dag d = new_dag_zeroed(words, tag);
  std::uint32_t number = number_object(d);
  if (tag == TAG_TABLE) {  // a table may hold itself among its entries
    read_operands(d, 1, words - 1, depth);
    return d;
  }
  Unfinished unfinished(*this, number);
  read_operands(d, 1, words - 1, depth);
  return d;
}

Dag Reader::read_counted(Word tag, std::uint32_t depth) {
  std::uint32_t words = read_length(1);
  // SUM and PROD hold whole pairs: an odd operand count would leave half a pair.
  if ((tag == TAG_SUM || tag == TAG_PROD) && words % 2 == 0) fail(MSG_BAD_LENGTH);
  Dag d = new_dag_zeroed(words, tag);
  Unfinished unfinished(*this, number_object(d));
  read_operands(d, 1, words - 1, depth);
  return d;
}

// LIST and SET: the inner EXPSEQ is no object of its own; the wrapper gets the number.
Dag Reader::read_list(Word tag, bool attributes, std::uint32_t depth) {
  std::uint32_t words = read_length(1);
  Dag elements = new_dag_zeroed(words, TAG_EXPSEQ);
  Dag list = attributes ? new_dag3(tag, elements.ref, NULL_DAG.ref) : new_dag2(tag, elements.ref);
  Unfinished unfinished(*this, number_object(list));
  read_operands(elements, 1, words - 1, depth);
  if (attributes) list.set_op(2, attributes_or_null(read_object(depth)));
  return list;
}

Dag Reader::read_series(std::uint32_t depth) {
  std::uint32_t words = read_length(2);
  if (words % 2 != 0) fail(MSG_BAD_LENGTH);
  Dag series = new_dag_zeroed(words, TAG_SERIES);
  Unfinished unfinished(*this, number_object(series));
  read_operands(series, 1, 1, depth);
  for (std::uint32_t i = 2; i < words; i += 2) {
    series.set_op(i, read_object(depth));
    Dag exponent = read_object(depth);
    if (!exponent || !dag_is_integer(exponent)) fail(MSG_BAD_OBJECT);
    series[i + 1] = static_cast<Word>(integer_to_int(exponent));
  }
  return series;
}

double Reader::read_double() {
  std::uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) {
    int c = next_char();
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else
      fail(MSG_BAD_DOUBLE);
    bits = (bits << 4) | static_cast<std::uint64_t>(v);
  }
  return std::bit_cast<double>(bits);
}

// HFARRAY: the header words say the rank and the bounds; the element count must be their product.
Dag Reader::read_hfarray() {
  std::uint32_t words = read_length(3);
  if (words % 2 == 0 || (words - 3) / 2 > HFARRAY_MAX_RANK) fail(MSG_BAD_LENGTH);
  Dag array = new_dag_zeroed(words, TAG_HFARRAY);
  number_object(array);
  for (std::uint32_t i = 2; i < words; ++i) array[i] = static_cast<Word>(read_short());
  std::int64_t count = static_cast<std::int32_t>(array[2]);
  std::int64_t product = 1;
  for (std::uint32_t i = 3; i + 1 < words; i += 2) {
    std::int64_t size = static_cast<std::int64_t>(static_cast<std::int32_t>(array[i + 1])) -
                        static_cast<std::int32_t>(array[i]) + 1;
    if (size < 0) fail(MSG_BAD_LENGTH);
    product *= size;
    if (product > count) break;  // also keeps the product within 64 bits
  }
  if (count < 0 || product != count) fail(MSG_BAD_LENGTH);
  array[2] = 0;  // the storage sets the count
  Word* elements = hfarray_alloc_data(array, static_cast<std::uint32_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    double x = read_double();
    std::memcpy(elements + 2 * i, &x, sizeof x);
  }
  return array;
}

// HASHTAB: a power of two of buckets; each pair is simplified and added to the table.
Dag Reader::read_hashtab(std::uint32_t depth) {
  std::uint32_t words = read_length(2);
  std::uint32_t buckets = words - 1;
  if (!std::has_single_bit(buckets)) fail(MSG_BAD_LENGTH);
  Dag table = new_dag_zeroed(words, TAG_HASHTAB);
  number_object(table);
  std::int32_t pairs = read_short();
  if (pairs < 0) fail(MSG_BAD_LENGTH);
  for (std::int32_t i = 0; i < pairs; ++i) {
    Dag key = read_object(depth);
    Dag value = read_object(depth);
    if (!key || !value) fail(MSG_BAD_OBJECT);  // a zero key would end its bucket
    check_table_pair(key, value);
    value = dag_canonical(value);
    key = dag_canonical(key);
    hashtab_add(key.ref, value.ref, table);
  }
  return table;
}

Dag Reader::read_indexed(Word tag, std::int64_t index) {
  if (index < INT32_MIN || index > INT32_MAX) fail(MSG_BAD_OBJECT);
  Dag d = new_dag2(tag, static_cast<Word>(static_cast<std::int32_t>(index)));
  number_object(d);
  return d;
}

// The 2i / 1 - 2i form of lexical indices: even v gives v / 2, odd v gives -(v div 2).
std::int64_t decode_signed_index(std::int32_t v) {
  std::int64_t w = v;
  return w % 2 == 0 ? w / 2 : -(w / 2);
}

// PROC: numbered before its slots, so a procedure can refer to itself. A built-in is bound by the
// NAME that follows the slots, so a file survives a renumbering of the built-ins.
Dag Reader::read_proc(std::uint32_t slots, std::uint32_t depth) {
  Dag proc = new_dag_zeroed(9, TAG_PROC);
  std::uint32_t number = number_object(proc);
  read_operands(proc, 1, slots, depth);
  // An empty slot is NULL, as in every procedure the kernel makes (older files wrote 'G').
  for (std::uint32_t i = 1; i <= 8; ++i)
    if (proc[i] == 0) proc.set_op(i, NULL_DAG);
  if (!dag_proc_is_builtin(proc)) return proc;
  Dag name = read_object(depth);
  if (!dag_builtins_bound_on_read()) return proc;
  if (!name || name.type() != NAME) fail(MSG_BUILTIN_NAME_EXPECTED);
  const char* text = names_symbol_text(name);
  bool assigned = static_cast<bool>(name_value(name));
  auto names_it = [&](std::uint32_t index) {
    Dag predefined = builtin_name_of(index);
    return predefined && std::strcmp(names_symbol_text(predefined), text) == 0;
  };
  std::uint32_t current = builtin_number_of(proc.op(5));
  if (assigned && names_it(current)) return proc;
  for (std::uint32_t index = BUILTIN_NAME_FIRST; assigned && index <= BUILTIN_NAME_LAST; ++index) {
    if (names_it(index)) {
      proc.set_op(5, make_integer(static_cast<std::int32_t>(index)));
      return proc;
    }
  }
  char message[ERROR_MESSAGE_BUFFER];
  std::snprintf(message, sizeof message, MSG_UNKNOWN_BUILTIN, text);
  warning_(context_, reader_offset, message);
  hashtab_set(number, 0, mformat_backref_table);  // later references to it read as null too
  return DAG_NULLREF;
}

Dag Reader::read_backref() {
  std::int32_t number = read_short();
  HashPair pair =
      number > 0 ? hashtab_find(static_cast<Word>(number), mformat_backref_table) : HASH_ABSENT;
  if (pair == HASH_ABSENT || unfinished_.count(static_cast<std::uint32_t>(number)) != 0)
    fail(MSG_BAD_BACKREF);
  return Dag(hashpair_value(pair));
}

Dag Reader::read_object(std::uint32_t depth) {
  if (depth > MFORMAT_MAX_NESTING || error_recursion_limit_reached()) fail(core_messages::recursion_too_deep);
  int letter = next_char();
  int position = READER_LETTERS.position[letter];
  std::uint32_t inner = depth + 1;
  bool attributes =
      position > static_cast<int>(DEBUG) && position < static_cast<int>(CODE_POSITIONS);
  int type = attributes ? position - static_cast<int>(EXTRA_POSITION) : position;
  switch (position) {
    case POS_OLD_PROC:
      return read_proc(7, inner);
    case POS_OLD_LEXICAL:
      return read_indexed(TAG_LEXICAL, static_cast<std::int64_t>(read_short()) - 2);
    case POS_OLD_LOCAL:
      return read_indexed(TAG_LOCAL, decode_signed_index(read_short()));
    case POS_OLD_PARAM:
      return read_indexed(TAG_PARAM, decode_signed_index(read_short()));
    default:
      break;
  }
  Word tag = type > 0 ? dag_tag_of(static_cast<std::uint32_t>(type)) : 0;
  switch (type) {
    case INTNEG:
    case INTPOS:
      return read_integer(tag);
    case RATIONAL: {
      Dag r = read_fixed(tag, 3, inner);
      if (!r.op(1) || !dag_is_integer(r.op(1)) || !r.op(2) || r.op(2).type() != INTPOS ||
          integer_is_zero(r.op(2)))
        fail(MSG_BAD_OBJECT);
      return r;
    }
    case FLOAT: {
      Dag f = read_fixed(tag, attributes ? 4 : 3, inner);
      if (!f.op(1) || !dag_is_integer(f.op(1)) || !f.op(2) || !dag_is_integer(f.op(2)))
        fail(MSG_BAD_OBJECT);
      return f;
    }
    case STRING:
      return read_symbol(tag, false, inner);
    case NAME:
      return read_symbol(tag, attributes, inner);
    case TABLEREF:
    case FUNCTION:
      return read_fixed(tag, attributes ? 4 : 3, inner);
    case LIST:
    case SET:
      return read_list(tag, attributes, inner);
    case PROD:
    case SUM:
    case EXPSEQ:
    case FOR:
    case IF:
    case STATSEQ:
    case DEBUG:
      return read_counted(tag, inner);
    case SERIES:
      return read_series(inner);
    case LOCAL:
    case PARAM:
      return read_indexed(tag, static_cast<std::int64_t>(read_short()) - 2);
    case LEXICAL:
      return read_indexed(tag, decode_signed_index(read_short()));
    case PROC:
      return read_proc(8, inner);
    case HFARRAY:
      return read_hfarray();
    case HASH:  // HASHTAB is written with the code of HASH
      return read_hashtab(inner);
    case HASHTAB:  // and back references with the code of HASHTAB
      return read_backref();
    case GARBAGE:  // and null with the code of GARBAGE
      return DAG_NULLREF;
    case UNEVAL:
    case NOT:
    case READ:
    case SAVE:
    case CONTROL:
      return read_fixed(tag, 2, inner);
    case TABLE:
      return read_fixed(tag, 4, inner);
    case STOP:
    case PROMPT:
      return read_fixed(tag, 1, inner);
    case DCOLON:
    case CATENATE:
    case POWER:
    case EQUATION:
    case INEQUAT:
    case LESSEQ:
    case LESSTHAN:
    case AND:
    case OR:
    case RANGE:
    case ASSIGN:
      return read_fixed(tag, 3, inner);
    default:
      break;
  }
  char message[64];
  std::snprintf(message, sizeof message, MSG_READ_BAD_TYPE, static_cast<long>(type > 0 ? type : 0),
                letter);
  fail(message);
}

// Whether a statement DAG has the shape the statement executor relies on: the lengths the parser
// makes and no absent operand.
bool statement_shape_ok(Dag d) {
  std::uint32_t len = d.length();
  switch (d.type()) {
    case ASSIGN: if (len != 3) return false; break;
    case FOR: if (len != 5 && len != 7) return false; break;
    case IF: if (len < 3) return false; break;
    case READ: case SAVE: if (len != 2) return false; break;
    case STATSEQ: break;
    default: return true;
  }
  for (std::uint32_t i = 1; i < len; ++i)
    if (d[i] == 0) return false;
  return true;
}

bool is_frame_reference(std::uint32_t type) { return type == LOCAL || type == PARAM || type == LEXICAL; }

bool is_number_type(std::uint32_t type) { return type >= INTNEG && type <= FLOAT; }
bool is_integer_type(std::uint32_t type) { return type == INTNEG || type == INTPOS; }

// A table's bounds: `false` for a plain table, else one range or a sequence of ranges, each with
// integer ends and its lower end at most one above its upper one (an empty range).
bool table_bounds_ok(Dag bounds) {
  if (bounds.type() == NAME) return bounds == intern_name("false");
  auto range_ok = [](Dag r) {
    if (!r || r.type() != RANGE || !r.op(1) || !r.op(2)) return false;
    std::int64_t low, high;
    return is_integer_type(r.op(1).type()) && is_integer_type(r.op(2).type()) &&
           integer_to_i64(r.op(1), &low) && integer_to_i64(r.op(2), &high) && low <= high + 1;
  };
  if (bounds.type() == RANGE) return range_ok(bounds);
  if (bounds.type() != EXPSEQ) return false;
  for (std::uint32_t i = 1; i < bounds.length(); ++i)
    if (!range_ok(bounds.op(i))) return false;
  return true;
}

// The lexical table of a procedure: NULL, or pairs of a name and what it stands for.
bool lexical_table_ok(Dag lexical) {
  if (lexical.type() != EXPSEQ || lexical.length() % 2 == 0) return false;
  for (std::uint32_t i = 1; i < lexical.length(); ++i)
    if (lexical[i] == 0 || (i % 2 == 1 && lexical.op(i).type() != NAME)) return false;
  return true;
}

// Whether one object read has the shape the evaluator, simplifier and printer rely on, as DAG
// validation describes it: no absent operand outside a sequence, numbers where a SUM or PROD
// keeps its coefficients and exponents, a FUNCTION's arguments in a sequence, SERIES exponents
// rising, tables with their bounds and entry table, procedures with all their slots. The
// operands themselves are checked on their own visit.
bool object_shape_ok(Dag d) {
  std::uint32_t type = d.type();
  std::uint32_t len = d.length();
  auto present = [&](std::uint32_t first) {
    for (std::uint32_t i = first; i < len; ++i)
      if (d[i] == 0) return false;
    return true;
  };
  switch (type) {
    case INTNEG: case INTPOS: case HFARRAY: case NAME: case STRING: case EXPSEQ: case HASHTAB:
      return true;  // made whole by the reader
    case DEBUG:
      return true;  // a trace record for a front end, with absent words where nothing was known
    case LOCAL: case PARAM: case LEXICAL:
      return true;  // an index beyond the frame is the evaluator's error when it is used
    case SUM:
    case PROD:
      if (!present(1)) return false;
      for (std::uint32_t i = 2; i < len; i += 2)
        if (!is_number_type(d.op(i).type())) return false;
      return true;
    case SERIES: {
      if (d[1] == 0) return false;
      for (std::uint32_t i = 2; i < len; i += 2) {
        if (d[i] == 0) return false;
        if (i > 2 && static_cast<std::int32_t>(d[i + 1]) <= static_cast<std::int32_t>(d[i - 1])) return false;
      }
      return true;
    }
    case FUNCTION:
      return present(1) && d.op(2).type() == EXPSEQ;
    case TABLE:
      return present(1) && table_bounds_ok(d.op(2)) && d.op(3).type() == HASHTAB;
    case PROC:
      return len == 9 && present(1) && lexical_table_ok(d.op(8));
    default:
      return present(1);
  }
}

// After a whole object is read, before anything of it is used: LOCAL, PARAM and LEXICAL only
// inside a procedure (a procedure's lexical table speaks of the procedure around it), statements
// and other objects in their own shapes. An iterative walk, each object once in each of the two
// contexts.
void Reader::check_structure(Dag root, std::size_t first_pending) {
  std::vector<CheckItem> roots{{root.ref, false}};
  // The values read for names and strings are global values.
  for (std::size_t i = first_pending; i < pending_values.size(); ++i)
    if (pending_values[i].value != 0) roots.push_back({pending_values[i].value, false});
  check_objects(std::move(roots), false);
}

// A table key or value is simplified as soon as it is read: its shape is checked first. Tables
// and procedures are left whole to the check of the object around them (the simplifier takes
// them as they are, and a table may be holding itself, still unread), and so are frame
// references.
void Reader::check_table_pair(Dag key, Dag value) {
  check_objects({{key.ref, true}, {value.ref, true}}, true);
}

void Reader::check_objects(std::vector<CheckItem> pending, bool containers_later) {
  // What the pairs of tables reach is finished when it is checked: it is checked once per read.
  std::unordered_set<std::uint64_t> whole_object_seen;
  std::unordered_set<std::uint64_t>& seen = containers_later ? table_pairs_seen_ : whole_object_seen;
  auto push = [&](Word ref, bool in_procedure) {
    if (ref != 0) pending.push_back({ref, in_procedure});
  };
  while (!pending.empty()) {
    CheckItem item = pending.back();
    pending.pop_back();
    if (!seen.insert(static_cast<std::uint64_t>(item.ref) << 1 | (item.in_procedure ? 1 : 0)).second)
      continue;
    Dag d(item.ref);
    std::uint32_t type = d.type();
    std::uint32_t len = d.length();
    if (containers_later && (type == TABLE || type == PROC)) continue;
    if (is_frame_reference(type) && !item.in_procedure) fail(MSG_REFERENCE_OUTSIDE);
    if (!statement_shape_ok(d)) fail(MSG_BAD_STATEMENT);
    if (!object_shape_ok(d)) fail(MSG_BAD_OBJECT);
    switch (type) {
      case INTNEG: case INTPOS: case HFARRAY: case LOCAL: case PARAM: case LEXICAL:
      case NAME: case STRING:  // what they hold now is the kernel's; what was read is pending
        break;
      case SERIES:
        push(d[1], item.in_procedure);
        for (std::uint32_t i = 2; i < len; i += 2) push(d[i], item.in_procedure);
        break;
      case PROC:
        for (std::uint32_t i = 1; i < len && i < 8; ++i) push(d[i], true);
        if (len > 8) push(d[8], item.in_procedure);
        break;
      case HASHTAB:
        for (std::uint32_t i = 1; i < len; ++i) {
          if (d[i] == 0) continue;
          Dag bucket = d.op(i);
          for (std::uint32_t k = 1; k + 1 < bucket.length() && bucket[k] != 0; k += 2) {
            push(bucket[k], item.in_procedure);
            push(bucket[k + 1], item.in_procedure);
          }
        }
        break;
      default:
        for (std::uint32_t i = 1; i < len; ++i) push(d[i], item.in_procedure);
        break;
    }
  }
}

}  // namespace

void mformat_commit_values() {
  for (const PendingValue& p : pending_values) Dag(p.symbol).set_op(p.slot, Dag(p.value));
  pending_values.clear();
}

void mformat_discard_values() { pending_values.clear(); }

void mformat_visit_pending(void (*visit)(Dag d)) {
  for (const PendingValue& p : pending_values) {
    visit(Dag(p.symbol));
    visit(Dag(p.value));
  }
}

void mformat_init() { mformat_backref_table = hashtab_new(MFORMAT_BACKREF_BUCKETS); }

void mformat_backrefs_clear() {
  if (mformat_backref_table) hashtab_clear(mformat_backref_table, true);
}

void mformat_write(Dag object, MformatPutByte put_byte, MformatWriteError error,
                   std::int32_t line_length, std::uint32_t flags, void* context) {
  Writer writer(put_byte ? put_byte : default_put_byte, error ? error : default_write_error,
                line_length, flags, context);
  BackrefScope backrefs((flags & MFORMAT_KEEP_BACKREFS) != 0);
  if ((flags & MFORMAT_CONTINUE) == 0) writer_counter = 0;
  writer_error_capture.captured = false;
  ErrorHookScope hook(writer_error_hook);
  FrameScope frame;
  try {
    writer.write_object(object, 1);
  } catch (const WriteStop&) {
  } catch (const KernelUnwind& unwind) {
    if (unwind.code != UNWIND_ERROR || !writer_error_capture.captured) throw;
    writer.report(writer_error_capture.message);
  }
}

Dag mformat_read(MformatGetByte get_byte, MformatEndOfInput end_of_input, MformatReadError error,
                 MformatWarning warning, std::uint32_t flags, void* context) {
  Reader reader(get_byte ? get_byte : default_get_byte,
                end_of_input ? end_of_input : default_end_of_input,
                error ? error : default_read_error, warning ? warning : default_warning, context);
  BackrefScope backrefs((flags & MFORMAT_KEEP_BACKREFS) != 0);
  if ((flags & MFORMAT_CONTINUE) == 0) {
    reader_offset = 0;
    reader_counter = 0;
  }
  reader_error_capture.captured = false;
  bool deferred = (flags & MFORMAT_DEFER_VALUES) != 0;
  if (!deferred) pending_values.clear();
  std::size_t first_pending = pending_values.size();
  ErrorHookScope hook(reader_error_hook);
  FrameScope frame;
  try {
    Dag object = reader.read_object(1);
    if (object) reader.check_structure(object, first_pending);
    if ((flags & MFORMAT_DROP_VALUES) != 0)
      pending_values.resize(first_pending);
    else if (!deferred)
      mformat_commit_values();
    return object;
  } catch (const ReadStop&) {
  } catch (const KernelUnwind& unwind) {
    pending_values.clear();
    if (unwind.code != UNWIND_ERROR || !reader_error_capture.captured) throw;
    reader.report(reader_error_capture.message);
  }
  pending_values.clear();
  return DAG_NULLREF;
}
