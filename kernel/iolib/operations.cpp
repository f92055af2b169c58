// The iolib built-in: its operation codes, and the operations on streams and the system.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <unistd.h>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/core/roots.h"
#include "kernel/files/source_reader.h"
#include "kernel/iolib/iolib.h"
#include "kernel/iolib/iolib_internal.h"
#include "kernel/iolib/messages.h"
#include "kernel/numbers/integer.h"
#include "kernel/parse/printer.h"
#include "kernel/printf/printf.h"
#include "kernel/simpl/simplify.h"
#include "kernel/toplevel/services.h"
#include "kernel/toplevel/toplevel.h"

using namespace iolib_messages;

namespace {

// The first message a printer or the formatting engine reported during the current write;
// raised once the output is done, so what was written stays written.
std::string pending_error;
// Kept apart from the text because a message may be null or empty and still count as an error.
bool error_pending = false;

// Keeps only the first message, since later ones are often consequences of it. It returns
// normally, so the printer or engine carries on and its remaining output is still collected.
void note_error(void*, const char* message) {
  if (error_pending) return;
  pending_error = message != nullptr ? message : "";
  error_pending = true;
}

// The flag is cleared and the text moved to a local before raising, because kernel_error does not
// return and nothing after it could tidy up.
void raise_pending_error() {
  if (!error_pending) return;
  error_pending = false;
  std::string message = std::move(pending_error);
  kernel_error(message.c_str());
}

// The context is the address of a stream number, so the caller's variable must live as long as the
// engine that reads through this callback.
int get_from_stream(void* context) { return stream_getc(*static_cast<int*>(context)); }

void put_to_text(void* context, int ch) { static_cast<std::string*>(context)->push_back(static_cast<char>(ch)); }

// sprintf's text becomes a STRING: past the largest one it fails at once rather than after
// gigabytes of padding.
void put_to_string(void* context, int ch) {
  auto* text = static_cast<std::string*>(context);
  if (text->size() >= STRING_MAX_CHARS) kernel_error(object_too_large);
  text->push_back(static_cast<char>(ch));
}

// The engine formats into text; the arguments after the first `consumed` are the conversions'.
PrintfRequest text_request(std::string& text, const std::string& format, Dag args, std::uint32_t count,
                           std::uint32_t consumed) {
  // The request holds bare pointers to the text and the format, so both must outlive the engine's
  // run. The consumed count includes the operation code: fprintf passes 3 for code, file and
  // format, sprintf 2 for code and format.
  PrintfRequest request;
  request.put = put_to_text;
  request.error = note_error;
  request.context = &text;
  request.format = format.c_str();
  request.args = args;
  request.count = count;
  request.consumed = consumed;
  return request;
}

// A cursor over a string that ends in NUL. The position stops at the NUL and never passes it, so
// asking again after the end gives -1 each time.
struct TextSource {
  const char* text;
  std::size_t position;
};
int get_from_text(void* context) {
  auto* source = static_cast<TextSource*>(context);
  // Without the unsigned cast a byte such as 0xFF could turn into -1 and be taken for the end of
  // input.
  unsigned char c = static_cast<unsigned char>(source->text[source->position]);
  if (c == 0) return -1;
  ++source->position;
  return c;
}

// The size is checked before interning: a text of exactly 524268 characters passes, one more
// raises.
Dag symbol_of_text(const std::string& text) {
  if (text.size() > STRING_MAX_CHARS) kernel_error(object_too_large);
  return intern_string(text.c_str());
}

// The printers are not reentrant and a stream may send interface requests, which the front end
// may answer by printing: their text is made first and written afterwards.
void write_text(int index, const std::string& text) {
  for (char c : text) stream_putc(index, static_cast<unsigned char>(c));
}

// A write to a stream: what the interface channels hold goes out when the operation ends, and
// files written meanwhile keep the broken-pipe signal back.
class WriteScope {
 public:
  // Must be built before any text is formatted, because it clears the error flag that note_error
  // sets; built later, it would wipe out an error just noted. It also zeroes the character count,
  // so the number an operation returns covers that operation alone.
  explicit WriteScope(int index) : index_(index) {
    error_pending = false;
    iolib_characters_written = 0;
    StreamKind kind = iolib_table[index].kind;
    if (kind != KIND_DIRECT && kind != KIND_INTERFACE && iolib_table[index].can_break_pipe)
      guard_.emplace();
  }
  // Called on the normal path: a failed send must not be hidden by a second one.
  void finish() {
    // The order matters: the guard is released, the held line is sent, and only then is a noted
    // error raised. Raising earlier would leave the line unsent. When an exception skips this
    // method, the optional's destructor still releases the guard.
    guard_.reset();
    if (iolib_table[index_].kind == KIND_DIRECT) iolib_direct_line_send();
    raise_pending_error();
  }

 private:
  int index_;
  std::optional<BrokenPipeGuard> guard_;
};

bool is_name_of(Dag d, Dag name) { return d == name; }

// True means reading, false writing; any other name raises, so callers never see a third case.
bool parse_mode(Dag mode) {
  if (is_name_of(mode, iolib_names.read)) return true;
  if (is_name_of(mode, iolib_names.write)) return false;
  kernel_error(bad_mode);
}

bool parse_type(Dag type) {
  if (is_name_of(type, iolib_names.text)) return true;
  if (is_name_of(type, iolib_names.binary)) return false;
  kernel_error(bad_type);
}

bool is_terminal_or_default(Dag name) {
  return name == iolib_names.terminal || name == iolib_names.default_name;
}

// Operations 1 and 14: name, mode, optional type.
Dag open_operation(Dag args, OpenHow how) {
  // The count includes the operation code, so 3 is name and mode, and 4 adds the type. The same
  // offset holds in the other operations: their first real argument is op(2).
  std::uint32_t n = eval_seq_count(args);
  if ((n != 3 && n != 4) || !dag_is_symbol(args.op(2)) || args.op(3).type() != NAME ||
      (n == 4 && args.op(4).type() != NAME))
    kernel_error(name_mode_type);
  bool read = parse_mode(args.op(3));
  // A missing type means TEXT.
  bool text = n == 4 ? parse_type(args.op(4)) : true;
  if (how != OPEN_STREAM && is_terminal_or_default(args.op(2))) kernel_error(only_with_fopen);
  return make_integer(stream_open(args.op(2), read, text, how));
}

Dag open_raw_operation(Dag args) {
  if (eval_seq_count(args) != 3 || !dag_is_symbol(args.op(2)) || args.op(3).type() != NAME)
    kernel_error(name_and_mode);
  bool read = parse_mode(args.op(3));
  if (is_terminal_or_default(args.op(2))) kernel_error(only_with_fopen);
  // Raw files are opened as binary without asking; there is no type argument to say otherwise.
  return make_integer(stream_open(args.op(2), read, false, OPEN_RAW));
}

// The end of input closes a STREAM that was named rather than given by its descriptor.
void close_named_at_end(int index, bool named) {
  // Closing here lets a loop that reads by name end cleanly: it gets 0 at the end, and the next
  // read by that name opens the file again. A caller who passed a descriptor keeps it and has to
  // close it.
  if (named && iolib_table[index].kind == KIND_STREAM) stream_close(index);
}

Dag readline_operation(Dag args) {
  if (eval_seq_count(args) != 2) kernel_error(file_required);
  Dag f = args.op(2);
  // Tested before the general lookup, which accepts only non-negative descriptors and symbols and
  // would refuse -1.
  if (integer_equals_int(f, -1)) {
    // Straight to the user: the statement prompt's kind of line.
    GcRoot answer(toplevel_front_end_request("READLINE", new_dag2(TAG_EXPSEQ, make_integer(0).ref)));
    Dag a = answer;
    // An answer that is not text, or is empty, counts as the end of input and gives 0, as it does
    // for files.
    if (!dag_is_symbol(a) || names_symbol_text(a)[0] == '\0') return make_integer(0);
    std::string text = names_symbol_text(a);
    // Only the first line of the answer is kept, without its newline.
    std::size_t newline = text.find('\n');
    if (newline != std::string::npos) text.resize(newline);
    return symbol_of_text(text);
  }
  bool named = false;
  int index = iolib_file_argument(f, true, true, &named);
  std::string line;
  // The first byte is read apart from the loop so that the end of input differs from an empty
  // line. Input "a\n\nb" gives "a", then "", then "b" although no newline follows it, and then 0.
  int c = stream_getc(index);
  if (c < 0) {
    close_named_at_end(index, named);
    return make_integer(0);
  }
  while (c >= 0 && c != '\n') {
    // A line without end (a device, say) stops where no STRING could hold it.
    if (line.size() >= STRING_MAX_CHARS) kernel_error(object_too_large);
    line.push_back(static_cast<char>(c));
    c = stream_getc(index);
  }
  return symbol_of_text(line);
}

Dag writeline_operation(Dag args) {
  std::uint32_t n = eval_seq_count(args);
  if (n < 2) kernel_error(file_required);
  int index = iolib_file_argument(args.op(2), false, true);
  stream_make_writable(index, true);
  // Copies the values without the code and the file. With n = 5 there are three values: the new
  // sequence has 4 words, its header and words 1 to 3, filled from args words 3 to 5. With n = 2
  // it is empty and only the newline is written.
  Dag values = new_dag_zeroed(n - 1, TAG_EXPSEQ);
  for (std::uint32_t i = 3; i <= n; ++i) values[i - 2] = args[i];
  GcRoot keep(values);
  WriteScope scope(index);
  std::string text;
  print_linear(values, put_to_text, note_error, 0, PRINT_DISPLAY, &text);
  text.push_back('\n');
  write_text(index, text);
  scope.finish();
  return integer_from_i64(static_cast<std::int64_t>(iolib_characters_written));
}

// Grows on demand instead of reserving the requested count, which may be huge or unlimited. The
// destructor frees the bytes also when a kernel error unwinds the read.
struct ByteBuffer {
  unsigned char* bytes = nullptr;
  std::size_t used = 0;
  std::size_t capacity = 0;
  ~ByteBuffer() { std::free(bytes); }
  void push(unsigned char b) {
    if (used == capacity) {
      std::size_t more = capacity == 0 ? initial : READ_BYTES_CHUNK;
      // The old pointer is replaced only after the null check: a failed realloc leaves the old
      // block alive, and the destructor must still free it.
      void* grown = std::realloc(bytes, capacity + more);
      if (grown == nullptr) kernel_error(out_of_memory);
      bytes = static_cast<unsigned char*>(grown);
      capacity += more;
    }
    bytes[used++] = b;
  }
  std::size_t initial = READ_BYTES_CHUNK;
};

Dag readbytes_operation(Dag args) {
  std::uint32_t n = eval_seq_count(args);
  if (n < 2) kernel_error(file_required);
  // The count and `TEXT` may come in either order, each at most once; without a count one byte is
  // read.
  bool count_seen = false, text = false;
  std::int64_t count = 1;  // -1: all
  for (std::uint32_t i = 3; i <= n; ++i) {
    Dag a = args.op(i);
    std::int64_t value = 0;
    if (!count_seen && a == eval_predefined(PN_infinity)) {
      count_seen = true;
      count = -1;
    } else if (!count_seen && a.type() == INTPOS && !integer_is_zero(a)) {
      count_seen = true;
      // A count too large for 64 bits is treated as all, which changes nothing in practice since
      // the size limit below stops the read long before.
      count = integer_to_i64(a, &value) ? value : -1;
    } else if (!text && a == iolib_names.text) {
      text = true;
    } else {
      kernel_error(byte_count_expected);
    }
  }
  bool named = false;
  int index = iolib_file_argument(args.op(2), true, text, &named);
  ByteBuffer buffer;
  // A count of 10 allocates 10 bytes at the first push. A count of 5000 starts at 1024 and grows
  // in steps of 1024 to 5120.
  if (count > 0 && static_cast<std::uint64_t>(count) < READ_BYTES_CHUNK)
    buffer.initial = static_cast<std::size_t>(count);
  bool ended = false;
  // Reading stops where the result could no longer be held, so that a count of all from an
  // endless source ends.
  std::size_t most = text ? STRING_MAX_CHARS : LIST_MAX_ELEMENTS;
  while (count < 0 || buffer.used < static_cast<std::uint64_t>(count)) {
    // Tested only when another byte is still wanted, so a binary count of exactly 131070 succeeds
    // because the loop has already ended, while 131071 raises if the input is that long.
    if (buffer.used >= most) kernel_error(object_too_large);
    int c = stream_getc(index);
    if (c < 0) {
      ended = true;
      break;
    }
    if (text && c == 0) break;  // a NUL ends a text read and is not kept
    buffer.push(static_cast<unsigned char>(c));
  }
  // Zero is returned only when the end came before any byte. A short read returns what it got, and
  // a text read that stops at a leading NUL returns the empty string, since the input has not
  // ended.
  if (ended && buffer.used == 0) {
    close_named_at_end(index, named);
    return make_integer(0);
  }
  if (text) return symbol_of_text(std::string(reinterpret_cast<char*>(buffer.bytes), buffer.used));
  if (buffer.used > LIST_MAX_ELEMENTS) kernel_error(object_too_large);
  // One word more than there are bytes, as word 0 is the header: three bytes fill words 1 to 3.
  Dag seq = new_dag_zeroed(static_cast<std::uint32_t>(buffer.used + 1), TAG_EXPSEQ);
  for (std::size_t i = 0; i < buffer.used; ++i) seq[static_cast<std::uint32_t>(i + 1)] = make_integer(buffer.bytes[i]).ref;
  return simpl_simplify(new_dag2(TAG_LIST, simpl_simplify(seq).ref));
}

Dag writebytes_operation(Dag args) {
  if (eval_seq_count(args) != 3) kernel_error(data_expected);
  Dag data = args.op(3);
  bool text = dag_is_symbol(data);
  if (!text && data.type() != LIST) kernel_error(data_expected);
  // The whole list is checked before the file is touched, so a bad element, even the last, neither
  // opens a file nor leaves part of the data written. The write loop below relies on this when it
  // takes word 1 of each element unchecked.
  if (!text) {
    Dag elements = data.op(1);
    for (std::uint32_t i = 1; i <= eval_seq_count(elements); ++i) {
      Dag b = elements.op(i);
      // The shape test comes first because word 1 is the value only for a one-word non-negative
      // integer. 255 passes; 256 and negative numbers do not.
      if (b.shape() != SHAPE_ONE_WORD_INTPOS || b[1] > 255) kernel_error(byte_out_of_range);
    }
  }
  int index = iolib_file_argument(args.op(2), false, text);
  stream_make_writable(index, text);
  WriteScope scope(index);
  if (text) {
    for (const char* p = names_symbol_text(data); *p != '\0'; ++p) stream_putc(index, static_cast<unsigned char>(*p));
  } else {
    Dag elements = data.op(1);
    for (std::uint32_t i = 1; i <= eval_seq_count(elements); ++i) stream_putc(index, static_cast<int>(elements.op(i)[1]));
  }
  scope.finish();
  return integer_from_i64(static_cast<std::int64_t>(iolib_characters_written));
}

Dag filepos_operation(Dag args) {
  std::uint32_t n = eval_seq_count(args);
  if (n != 2 && n != 3) kernel_error(position_arguments);
  bool to_end = false, move = n == 3;
  std::int64_t position = 0;
  // The position is validated before the file is looked up, so a wrong argument does not open
  // anything.
  if (move) {
    Dag p = args.op(3);
    if (p == eval_predefined(PN_infinity)) {
      to_end = true;
    } else if (!dag_is_integer(p) || !integer_to_i64(p, &position)) {
      kernel_error(position_value);
    }
  }
  int index = iolib_file_argument(args.op(2), true, false);
  IolibEntry& e = iolib_table[index];
  if (e.kind == KIND_STREAM) {
    // Without a position there is no seek and only the current offset is reported. A failed seek
    // or tell closes the stream as it raises.
    if (move && ::fseeko(e.file, static_cast<off_t>(to_end ? 0 : position), to_end ? SEEK_END : SEEK_SET) != 0)
      iolib_fail_closing(index, errno);
    off_t now = ::ftello(e.file);
    if (now < 0) iolib_fail_closing(index, errno);
    return integer_from_i64(now);
  }
  if (e.kind == KIND_RAW) {
    // One lseek both moves and reports. No position is an offset of 0 from the current place,
    // infinity an offset of 0 from the end, which returns the file's size, and 100 an offset of
    // 100 from the start.
    off_t now = ::lseek(e.fd, static_cast<off_t>(to_end ? 0 : position), !move ? SEEK_CUR : to_end ? SEEK_END : SEEK_SET);
    if (now < 0) iolib_fail_closing(index, errno);
    return integer_from_i64(now);
  }
  kernel_error(stream_and_raw_only);
}

Dag close_operation(Dag args, bool remove) {
  std::uint32_t n = eval_seq_count(args);
  if (n < 2) kernel_error(file_required);
  GcRoot keep(args);
  // Files are handled in argument order, and a failure stops the loop: those before it stay closed
  // or removed, those after it are untouched.
  for (std::uint32_t i = 2; i <= n; ++i) {
    // A name that is not open gets opened for reading first, so removing a closed file runs
    // through open, close and unlink, and needs the open to succeed.
    int index = iolib_file_argument(args.op(i), true, false);
    IolibEntry& e = iolib_table[index];
    if (e.kind == KIND_DIRECT) kernel_error(e.fd == TERMINAL_DESCRIPTOR ? not_on_terminal : not_on_default);
    // Files are removed by their absolute name, as the current directory may have changed
    // since the open; pipes, commands and interface streams have no file, and a file that
    // happens to bear their name is not theirs to remove.
    bool has_file = e.kind == KIND_STREAM || e.kind == KIND_RAW;
    // Copied because stream_close frees the entry that e refers to, and unlink needs the path
    // afterwards.
    std::string path = e.path;
    if (int failure = stream_close(index)) iolib_fail_system(failure);
    // The stream is already closed when this raises; only the removal is refused.
    if (remove && !has_file) iolib_fail_system(ENOENT);
    if (remove && ::unlink(path.c_str()) != 0) iolib_fail_system(errno);
  }
  return NULL_DAG;
}

Dag fprintf_operation(Dag args) {
  std::uint32_t n = eval_seq_count(args);
  if (n < 3 || !dag_is_symbol(args.op(3))) kernel_error(format_expected);
  int index = iolib_file_argument(args.op(2), false, true);
  stream_make_writable(index, true);
  std::string format = names_symbol_text(args.op(3));
  WriteScope scope(index);
  std::string text;
  PrintfRequest request = text_request(text, format, args, n, 3);
  // Errors reach this operation in two ways. Those passed to note_error wait for finish(), while
  // those the engine throws land in the handler, which writes the text so far, sends the held line
  // itself because finish() is skipped, and passes the same exception on.
  try {
    printf_engine(request);
  } catch (const KernelUnwind&) {
    // The engine's own error: what it formatted before it stays written.
    write_text(index, text);
    if (iolib_table[index].kind == KIND_DIRECT) iolib_direct_line_send();
    throw;
  }
  write_text(index, text);
  scope.finish();
  return integer_from_i64(static_cast<std::int64_t>(iolib_characters_written));
}

Dag sprintf_operation(Dag args) {
  std::uint32_t n = eval_seq_count(args);
  if (n < 2 || !dag_is_symbol(args.op(2))) kernel_error(format_expected);
  std::string format = names_symbol_text(args.op(2));
  std::string text;
  // No stream is involved, so there is no WriteScope to clear the flag; an error left from an
  // earlier write would otherwise be raised here.
  error_pending = false;
  PrintfRequest request = text_request(text, format, args, n, 2);
  // Replaces the unbounded callback, so a format with an enormous width fails as soon as the text
  // reaches the STRING limit.
  request.put = put_to_string;
  printf_engine(request);
  raise_pending_error();
  return symbol_of_text(text);
}

Dag fscanf_operation(Dag args) {
  if (eval_seq_count(args) != 3 || !dag_is_symbol(args.op(3))) kernel_error(input_and_format);
  int index = iolib_file_argument(args.op(2), true, true);
  std::string format = names_symbol_text(args.op(3));
  // Reaching the end does not close a file given by name here, unlike the line and byte reads.
  return scanf_engine(get_from_stream, &index, format.c_str());
}

Dag sscanf_operation(Dag args) {
  if (eval_seq_count(args) != 3 || !dag_is_symbol(args.op(2)) || !dag_is_symbol(args.op(3))) kernel_error(input_and_format);
  std::string input = names_symbol_text(args.op(2));
  std::string format = names_symbol_text(args.op(3));
  TextSource source{input.c_str(), 0};
  return scanf_engine(get_from_text, &source, format.c_str());
}

// Builds the list [number, name, kind, FP=n or FD=n, direction, type]. A buffered file on
// descriptor 5 shows FP=5, an interface stream FP=0 since it has no file, and the terminal FD=-1.
Dag status_entry(int i) {
  const IolibEntry& e = iolib_table[i];
  bool has_file = e.kind == KIND_STREAM || e.kind == KIND_PROCESS || e.kind == KIND_INTERFACE;
  // The handle of a buffered file is shown as its descriptor: an address would differ from run
  // to run.
  std::int64_t handle = e.file != nullptr ? ::fileno(e.file) : 0;
  Dag where = new_dag3(TAG_EQUATION, intern_name(has_file ? "FP" : "FD").ref,
                       integer_from_i64(has_file ? handle : e.fd).ref);
  // The kind indexes KIND_TEXTS directly, so that table must keep the order and number of the
  // StreamKind values.
  Dag seq = new_dag7(TAG_EXPSEQ, make_integer(i).ref, e.name.ref, intern_name(KIND_TEXTS[e.kind]).ref,
                     simpl_simplify(where).ref, (e.read ? iolib_names.read : iolib_names.write).ref,
                     (e.text_mode ? iolib_names.text : iolib_names.binary).ref);
  return simpl_simplify(new_dag2(TAG_LIST, simpl_simplify(seq).ref));
}

Dag status_operation(Dag args) {
  if (eval_seq_count(args) != 1) kernel_error(unexpected_arguments);
  // Entries are counted first because the sequence is allocated once at its final size: a header,
  // three numbers and one word per stream in use. Two open streams give 6 words, with the entries
  // at positions 4 and 5.
  int in_use = 0;
  for (const IolibEntry& e : iolib_table)
    if (e.kind != KIND_UNUSED) ++in_use;
  Dag seq = new_dag_zeroed(static_cast<std::uint32_t>(4 + in_use), TAG_EXPSEQ);
  GcRoot keep(seq);
  seq.set_op(1, make_integer(in_use));
  // Input files of nested reads are reported beside the streams because they count against the
  // same limit.
  seq.set_op(2, make_integer(files_input_depth()));
  seq.set_op(3, make_integer(IOLIB_STREAMS));
  std::uint32_t k = 4;
  for (int i = 0; i < IOLIB_STREAMS; ++i)
    if (iolib_table[i].kind != KIND_UNUSED) seq.set_op(k++, status_entry(i));
  return simpl_simplify(new_dag2(TAG_LIST, simpl_simplify(seq).ref));
}

Dag feof_operation(Dag args) {
  if (eval_seq_count(args) != 2) kernel_error(file_required);
  int index = iolib_file_argument(args.op(2), true, false);
  IolibEntry& e = iolib_table[index];
  if (e.kind != KIND_STREAM) kernel_error(stream_only);
  // At the end when nothing is left to read, not only once a read has met the end.
  int c = stream_getc(index);
  if (c < 0) return eval_predefined(PN_true_name);
  std::ungetc(c, e.file);
  return eval_predefined(PN_false_name);
}

Dag fflush_operation(Dag args) {
  if (eval_seq_count(args) != 2) kernel_error(file_required);
  int index = iolib_file_argument(args.op(2), true, false);
  // With false, an interface stream that holds no text sends nothing.
  stream_flush(index, false);
  return NULL_DAG;
}

Dag currentdir_operation(Dag args) {
  std::uint32_t n = eval_seq_count(args);
  if (n > 2 || (n == 2 && !dag_is_symbol(args.op(2)))) kernel_error(directory_expected);
  // The directory is read before any change, so the answer is the old one and a caller can pass it
  // back to return there. If it cannot be determined, for instance because it does not fit the
  // buffer with its NUL, the operation raises without moving.
  char here[CURRENT_DIRECTORY_BYTES];
  if (::getcwd(here, sizeof here) == nullptr) kernel_error(no_current_directory);
  Dag old = intern_string(here);
  if (n == 2 && ::chdir(names_symbol_text(args.op(2))) != 0) iolib_fail_system(errno);
  return old;
}

Dag getenv_operation(Dag args) {
  if (eval_seq_count(args) != 2 || !dag_is_symbol(args.op(2))) kernel_error(variable_expected);
  const char* value = std::getenv(names_symbol_text(args.op(2)));
  // An unset variable gives NULL_DAG, while one set to nothing gives the empty string.
  return value != nullptr ? symbol_of_text(value) : NULL_DAG;
}

}  // namespace


// The direction and type matter only when a name has to be opened. A stream already in use is
// returned as it is, whatever its direction, which is why the writing operations call
// stream_make_writable next.
int iolib_file_argument(Dag f, bool read, bool text, bool* named) {
  if (named != nullptr) *named = false;
  if (f.type() == INTPOS) {
    std::int64_t n = 0;
    // The type test above rules out negative numbers, so the upper bound is enough, and it has to
    // come before the table is indexed.
    if (!integer_to_i64(f, &n) || n >= IOLIB_STREAMS || iolib_table[n].kind == KIND_UNUSED)
      kernel_error(descriptor_not_in_use);
    return static_cast<int>(n);
  }
  if (!dag_is_symbol(f)) kernel_error(file_required);
  if (named != nullptr) *named = true;
  int found = iolib_find_entry(iolib_canonical_name(f));
  // The lookup uses the canonical name, but stream_open gets the name as given.
  return found >= 0 ? found : stream_open(f, read, text, OPEN_STREAM);
}

// The arguments are rooted here for the whole call, so operations may hold parts of them across
// allocations, while DAGs they build themselves need roots of their own.
Dag builtin_iolib(BuiltinCall& call) {
  GcRoot keep(call.args);
  Dag args = call.args;
  Dag code_dag = args.op(1);
  if (code_dag.type() != INTPOS) kernel_error(first_argument);
  std::int64_t code = 0;
  // An integer too large for 64 bits is treated like any other unknown code and gives NULL_DAG;
  // only a code that is not a non-negative integer raises.
  if (!integer_to_i64(code_dag, &code)) return NULL_DAG;
  switch (code) {
    case IOLIB_OPEN: return open_operation(args, OPEN_STREAM);
    case IOLIB_READLINE: return readline_operation(args);
    case IOLIB_WRITELINE: return writeline_operation(args);
    case IOLIB_READBYTES: return readbytes_operation(args);
    case IOLIB_WRITEBYTES: return writebytes_operation(args);
    case IOLIB_FILEPOS: return filepos_operation(args);
    case IOLIB_CLOSE: return close_operation(args, false);
    case IOLIB_REMOVE: return close_operation(args, true);
    case IOLIB_FPRINTF: return fprintf_operation(args);
    case IOLIB_SPRINTF: return sprintf_operation(args);
    case IOLIB_FSCANF: return fscanf_operation(args);
    case IOLIB_SSCANF: return sscanf_operation(args);
    case IOLIB_STATUS: return status_operation(args);
    case IOLIB_POPEN: return open_operation(args, OPEN_PROCESS);
    case IOLIB_PIPE: return iolib_pipe(args);
    case IOLIB_FORK: return iolib_fork(args);
    case IOLIB_EXEC: return iolib_exec(args);
    case IOLIB_WAIT: return iolib_wait(args);
    case IOLIB_SELECT: return iolib_select(args);
    case IOLIB_OPEN_RAW: return open_raw_operation(args);
    case IOLIB_FEOF: return feof_operation(args);
    case IOLIB_KILL: return iolib_kill(args);
    case IOLIB_FFLUSH: return fflush_operation(args);
    // Arguments after the code are ignored, unlike in the status operation, which refuses them.
    case IOLIB_TIME: return integer_from_i64(static_cast<std::int64_t>(std::time(nullptr)));
    case IOLIB_CURRENTDIR: return currentdir_operation(args);
    case IOLIB_GETENV: return getenv_operation(args);
    default: return NULL_DAG;  // 0, 24, 26 and the codes above 28
  }
}
