// Interface requests: the connection to the front end, the sending of requests, raw character
// output, the `callback` built-in and the error, interrupt and system-error records.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/core/util.h"
#include "kernel/eval/eval.h"
#include "kernel/iface/interface.h"
#include "kernel/numbers/integer.h"
#include "kernel/simpl/simplify.h"
#include "kernel/toplevel/messages.h"
#include "kernel/toplevel/services.h"

// Carries requests from the kernel to the front end and brings the answers back. A request is a
// FUNCTION node whose head is the name INTERFACE_ plus a stream and whose operand is the argument
// sequence. interface_request is the full path: it prepares the request by its stream, reverses
// aliases, calls the installed callback and copies the answer if asked. toplevel_send and
// interface_char go straight to the callback. DEBUG records are first turned into text requests by
// record_request. All of these paths share the connection object defined here, which
// toplevel_connection_install fills.
FrontEndConnection toplevel_connection;

namespace {

using namespace toplevel_messages;

constexpr char REQUEST_PREFIX[] = "INTERFACE_";
// The terminating zero is taken off, so this is 10, the offset at which the stream name starts.
constexpr std::size_t REQUEST_PREFIX_LENGTH = sizeof REQUEST_PREFIX - 1;
constexpr std::size_t TEXT_OUT_BYTES = 512;

// Before the first top-level call: warnings go to standard error, everything else is dropped.
Dag startup_callback(void*, Dag request) {
  if (request.type() == FUNCTION && request.op(1).type() == NAME &&
      std::strcmp(names_symbol_text(request.op(1)), "INTERFACE_WARN") == 0) {
    Dag args = request.op(2);
    // The text is the second operand, after the level, as interface_warning builds it; a length of
    // 3 is the header plus these two. A request of another shape is dropped in silence.
    if (args.type() == EXPSEQ && args.length() >= 3 && args.op(2).type() == NAME) {
      std::fprintf(stderr, "Warning, %s\n", names_symbol_text(args.op(2)));
      std::fflush(stderr);
    }
  }
  return NULL_DAG;
}

Dag silent_callback(void*, Dag) { return NULL_DAG; }
int silent_poll(void*) { return 0; }

// The callback is null only until the first install, because installing replaces a null one with
// silent_callback.
InterfaceCallback current_callback() {
  return toplevel_connection.callback != nullptr ? toplevel_connection.callback : startup_callback;
}

// Turns a null answer into NULL, so callers can inspect the result without a null test.
Dag send_to_front_end(Dag request) {
  Dag answer = current_callback()(toplevel_connection.cookie, request);
  return answer ? answer : NULL_DAG;
}

// With the copy flag set, the caller gets a DAG of its own instead of the front end's; a copy that
// fails becomes NULL and raises no error here.
Dag copied_answer(Dag answer) {
  if (toplevel_connection.copy_flag == 0 || !answer) return answer;
  Dag copy = dag_deep_copy(answer, nullptr, nullptr);
  return copy == DEEP_COPY_FAILED || !copy ? NULL_DAG : copy;
}

// The stream name of a request head "INTERFACE_<stream>", or null for another head.
const char* stream_of(Dag head) {
  if (head.type() != NAME) return nullptr;
  const char* text = names_symbol_text(head);
  return std::strncmp(text, REQUEST_PREFIX, REQUEST_PREFIX_LENGTH) == 0 ? text + REQUEST_PREFIX_LENGTH
                                                                         : nullptr;
}

bool is_request_of(Dag d, const char* stream) {
  if (d.type() != FUNCTION) return false;
  const char* s = stream_of(d.op(1));
  return s != nullptr && std::strcmp(s, stream) == 0;
}

// PRINT and RESULT: redirection checks, then the display rewriting of the arguments (PRINT
// shows what a name at the top stands for, RESULT the name).
Dag prepared_print(Dag request, bool top) {
  Dag args = request.op(2);
  if (toplevel_startup_options.restricted && args.type() == EXPSEQ && args.length() >= 2 &&
      is_request_of(args.op(1), "REDIRECT"))
    kernel_error(redirection_disabled);
  // A request shown as a value (a plot) goes to the front end as data: its hfarrays and tables
  // must not be rewritten for display.
  if (args.type() == FUNCTION && stream_of(args.op(1)) != nullptr) return request;
  // The same exemption for a request wrapped in a one-element sequence, which is how
  // interface_request wraps a printed value; length 2 is the header and one operand.
  if (args.type() == EXPSEQ && args.length() == 2 && args.op(1).type() == FUNCTION &&
      stream_of(args.op(1).op(1)) != nullptr)
    return request;
  Dag shown = print_preprocess(args, top);
  return shown == args ? request : new_dag3(TAG_FUNCTION, request[1], shown.ref);
}

// Only the start of the name is compared, since the refusal text goes on after the prefix.
bool is_error_answer(Dag d) {
  return d.type() == NAME && std::strncmp(names_symbol_text(d), error_prefix, sizeof error_prefix - 1) == 0;
}

// Such a message holds the error code, procedure, position and parameter declaration, and may hold
// the received value as a fifth operand. The four required ones plus the header give the minimum
// length of 5.
bool is_argument_error(Dag message) {
  return message.type() == EXPSEQ && message.length() >= 5 &&
         integer_equals_int(message.op(1), ARGUMENT_ERROR_CODE) && dag_is_integer(message.op(3));
}

const char* ordinal_suffix(std::int32_t n) {
  if (n == 1) return "st";
  if (n == 3) return "rd";
  if (n > 3) return "th";
  return "nd";  // 2, and below 1
}

bool is_call_named(Dag d, const char* name) {
  return d.type() == FUNCTION && d.op(1).type() == NAME && std::strcmp(names_symbol_text(d.op(1)), name) == 0;
}

// The argument-type error told in words: the procedure, the position, the parameter and its type,
// and what it received (or that it is missing).
void append_argument_error(std::vector<Dag>& fragments, Dag message) {
  Dag procedure = message.op(2);
  std::int32_t position = 0;
  // Only a position that fits one data word is read, and the sign comes from the node type; a
  // longer one leaves the position at 0.
  if (message.op(3).length() == 2) {
    position = static_cast<std::int32_t>(message.op(3)[1]);
    if (message.op(3).type() == INTNEG) position = -position;
  }
  Dag declaration = message.op(4);
  bool typed = declaration.type() == DCOLON;
  Dag parameter = typed ? declaration.op(1) : declaration;
  char text[64];
  fragments.push_back(procedure);
  // A length below 6 means there is no fifth operand, so no value was received and the
  // missing-argument wording is used.
  if (message.length() < 6) {
    std::snprintf(text, sizeof text, argument_uses, position, ordinal_suffix(position));
    fragments.push_back(intern_name(text));
    fragments.push_back(parameter);
    if (typed) {
      fragments.push_back(intern_name(argument_of_type));
      fragments.push_back(declaration.op(2));
      fragments.push_back(intern_name(argument_of_type_end));
    }
    fragments.push_back(intern_name(element_separator));
    fragments.push_back(intern_name(argument_missing));
    return;
  }
  Dag value = message.op(5);
  std::snprintf(text, sizeof text, argument_expects, position, ordinal_suffix(position));
  fragments.push_back(intern_name(text));
  fragments.push_back(parameter);
  fragments.push_back(intern_name(element_separator));
  fragments.push_back(intern_name(argument_type_wanted));
  // An undeclared type stays null, which leaves it out of the text and also switches off the
  // special case for names below.
  Dag type = typed ? declaration.op(2) : Dag();
  if (type) fragments.push_back(type);
  fragments.push_back(intern_name(element_separator));
  fragments.push_back(intern_name(argument_received));
  // For a parameter of type evaln or name, a bare name would hide why it was refused, so it is
  // shown with its value: a name x holding 5 becomes an ASSIGN of x and 5. A name without a value
  // is paired with itself.
  if (type && value.type() == NAME && (is_call_named(type, "evaln") || is_call_named(type, "name")))
    value = new_dag3(TAG_ASSIGN, value.ref, value.op(1) ? value[1] : value.ref);
  fragments.push_back(value);
}

// The argument sequence of an error line: the prefix texts, then the message's elements with
// ", " between them.
Dag error_line(std::vector<Dag> fragments, Dag message) {
  if (!message) message = intern_name(unknown_error);
  if (is_argument_error(message)) {
    append_argument_error(fragments, message);
    // The wording already carries the message's operands, so NULL is left in its place and the
    // code below adds nothing more to the text.
    message = NULL_DAG;
  }
  Dag separator = intern_name(element_separator);
  if (message.type() == EXPSEQ) {
    for (std::uint32_t i = 1; i < message.length(); ++i) {
      if (i > 1) fragments.push_back(separator);
      fragments.push_back(message.op(i));
    }
  } else {
    fragments.push_back(message);
  }
  // One extra word for the header; fragment 0 goes to operand 1, so three fragments need a length
  // of 4.
  Dag seq = new_dag_zeroed(dag_checked_length(fragments.size() + 1), TAG_EXPSEQ);
  for (std::size_t i = 0; i < fragments.size(); ++i) seq.set_op(static_cast<std::uint32_t>(i + 1), fragments[i]);
  return simpl_simplify(seq);
}

// The elements of a sequence one by one with ", " between them; anything else as one part.
void append_parts(std::vector<Dag>& fragments, Dag parts) {
  if (!parts) return;
  if (parts.type() != EXPSEQ) {
    fragments.push_back(parts);
    return;
  }
  for (std::uint32_t i = 1; i < parts.length(); ++i) {
    if (i > 1) fragments.push_back(intern_name(element_separator));
    fragments.push_back(parts.op(i));
  }
}

// Null fragments are allowed and become NULL, because record_request passes on operands that a
// short record may lack.
Dag text_request(const char* stream, const std::vector<Dag>& fragments) {
  Dag seq = new_dag_zeroed(dag_checked_length(fragments.size() + 1), TAG_EXPSEQ);
  for (std::size_t i = 0; i < fragments.size(); ++i)
    seq.set_op(static_cast<std::uint32_t>(i + 1), fragments[i] ? fragments[i] : NULL_DAG);
  return toplevel_make_request(stream, simpl_simplify(seq));
}

bool is_absent(Dag d) { return !d || dag_is_null_value(d); }

// Exit traces: "<-- exit f (now in g) = values}" and the same after an error.
Dag exit_trace(const char* opening, Dag name, Dag values, Dag caller) {
  std::vector<Dag> parts{intern_name(opening), name};
  if (is_absent(caller)) {
    parts.push_back(intern_name(trace_now_at_top));
  } else {
    parts.push_back(intern_name(trace_now_in));
    parts.push_back(caller);
  }
  parts.push_back(intern_name(trace_values));
  append_parts(parts, values);
  parts.push_back(intern_name(trace_close));
  return text_request("DIAG", parts);
}

// Picks the wording by the record's kind. A first operand that is missing, not an integer or
// longer than one data word gives kind -1, which falls to the default case.
Dag record_request(Dag record) {
  std::int32_t kind = record.length() >= 2 && dag_is_integer(record.op(1)) && record.op(1).length() == 2
                          ? static_cast<std::int32_t>(record.op(1)[1]) * (record.op(1).type() == INTNEG ? -1 : 1)
                          : -1;
  // Counts from the first operand after the kind, so operand(1) is word 2 of the record. In a
  // record of length 3 operand(1) exists and operand(2) is null, which spares the cases their own
  // length checks.
  auto operand = [record](std::uint32_t i) { return record.length() > i + 1 ? record.op(i + 1) : Dag(); };
  switch (kind) {
    case DEBUG_KIND_REMEMBERED: {
      std::vector<Dag> parts;
      if (is_absent(operand(1))) {
        parts.push_back(intern_name(remembered_at_top));
      } else {
        parts = {intern_name(remembered_in), operand(1), intern_name(remembered_in_end)};
      }
      parts.push_back(operand(2));
      parts.push_back(intern_name("("));
      append_parts(parts, operand(3));
      parts.push_back(intern_name(remembered_arrow));
      append_parts(parts, operand(4));
      return text_request("DIAG", parts);
    }
    case DEBUG_KIND_ENTER:
    // Entering and executing differ only in the opening text.
    case DEBUG_KIND_EXECUTE: {
      std::vector<Dag> parts{intern_name(kind == DEBUG_KIND_ENTER ? trace_enter : trace_execute), operand(1),
                             intern_name(trace_args)};
      append_parts(parts, operand(2));
      return text_request("DIAG", parts);
    }
    case DEBUG_KIND_EXIT:
      return exit_trace(trace_exit, operand(1), operand(2), operand(3));
    case DEBUG_KIND_ERROR_EXIT:
      return exit_trace(trace_error_exit, operand(1), operand(2), operand(3));
    // With a procedure name the line opens with the text that names it; at the top level the plain
    // error prefix is used, which is also what is_error_answer looks for.
    case DEBUG_KIND_ERROR: {
      std::vector<Dag> fragments;
      if (!is_absent(operand(1))) {
        fragments = {intern_name(error_in_prefix), operand(1), intern_name(error_in_suffix)};
      } else {
        fragments = {intern_name(error_prefix)};
      }
      return toplevel_make_request("ERROR", error_line(fragments, operand(2)));
    }
    case DEBUG_KIND_INTERRUPT:
      return toplevel_make_request("INTR", NULL_DAG);
    case DEBUG_KIND_STATEMENT:
      return text_request("DIAG", {intern_name(trace_executing), operand(1)});
    case DEBUG_KIND_LOCALS: {
      std::vector<Dag> parts{intern_name(trace_locals)};
      append_parts(parts, operand(1));
      return text_request("DIAG", parts);
    }
    case DEBUG_KIND_CALLED: {
      std::vector<Dag> parts{intern_name(" "), operand(1), intern_name(trace_called)};
      append_parts(parts, operand(2));
      // The statement text is optional and goes on a line of its own.
      if (!is_absent(operand(3))) {
        parts.push_back(intern_name("\n"));
        parts.push_back(operand(3));
      }
      return text_request("DIAG", parts);
    }
    case DEBUG_KIND_SYSTEM_ERROR:
      return toplevel_make_request("ERROR", error_line({intern_name(system_error_prefix)}, operand(1)));
    // An unknown kind sends its operands as they are. The header and the kind are left out of the
    // count, so a record of length 4 gives n = 2 and its words 2 and 3 become operands 1 and 2.
    default: {
      std::uint32_t n = record.length() >= 2 ? record.length() - 2 : 0;
      Dag seq = new_dag_zeroed(n + 1, TAG_EXPSEQ);
      for (std::uint32_t i = 0; i < n; ++i) seq[i + 1] = record[i + 2];
      return toplevel_make_request("DIAG", simpl_simplify(seq));
    }
  }
}

}  // namespace

// Null callbacks are replaced by silent ones, so later calls need no null test. The poll is also
// registered with the error module under the same cookie; the print and copy flags keep their
// values.
void toplevel_connection_install(InterfaceCallback callback, InterruptPoll poll, void* cookie) {
  toplevel_connection.callback = callback != nullptr ? callback : silent_callback;
  toplevel_connection.poll = poll != nullptr ? poll : silent_poll;
  toplevel_connection.cookie = cookie;
  error_set_interrupt_poll(toplevel_connection.poll, cookie);
}

Dag toplevel_make_request(const char* stream, Dag args) {
  std::size_t n = std::strlen(stream);
  // Room for the prefix, the stream and the terminating zero: PRINT needs 10 + 5 + 1 = 16 bytes.
  // The second copy takes n + 1 bytes to bring the zero along.
  std::vector<char> name(REQUEST_PREFIX_LENGTH + n + 1);
  std::memcpy(name.data(), REQUEST_PREFIX, REQUEST_PREFIX_LENGTH);
  std::memcpy(name.data() + REQUEST_PREFIX_LENGTH, stream, n + 1);
  return new_dag3(TAG_FUNCTION, intern_name(name.data()).ref, (args ? args : NULL_DAG).ref);
}

void toplevel_send(Dag request) { send_to_front_end(request); }

// The operands must come as an expression sequence; null or any other type gives a record with the
// kind alone. Two operands make a length of 4: header, kind, then the operands at words 2 and 3.
Dag toplevel_make_debug_record(std::int32_t kind, Dag operands) {
  std::uint32_t n = operands && operands.type() == EXPSEQ ? operands.length() - 1 : 0;
  Dag record = new_dag_zeroed(n + 2, TAG_DEBUG);
  record.set_op(1, make_integer(kind));
  for (std::uint32_t i = 1; i <= n; ++i) record[i + 1] = operands[i];
  return record;
}

namespace {
DebugRecordHook debug_record_hook = nullptr;
}  // namespace

// Holds one hook at a time: setting another replaces it, and null removes it.
void toplevel_set_debug_record_hook(DebugRecordHook hook) { debug_record_hook = hook; }

Dag debug_record_to_request(Dag record) {
  // The hook sees the raw record, before it is reduced to text parts and its kind can no longer be
  // read.
  if (debug_record_hook != nullptr) debug_record_hook(record);
  return record_request(record);
}

// The type of d decides the path. STOP unwinds out of the kernel, a DEBUG record is sent as text,
// and a value that is no call is wrapped in a PRINT request; the last two answer NULL. Only a
// FUNCTION is taken as a request whose answer the caller gets.
Dag interface_request(Dag d) {
  if (!d) return NULL_DAG;
  switch (d.type()) {
    case STOP:
      error_raise_unwind(UNWIND_QUIT);
    case DEBUG:
      send_to_front_end(debug_record_to_request(d));
      return NULL_DAG;
    case FUNCTION:
      break;
    default: {
      // A sequence already is an argument list; another value is wrapped as its single operand.
      Dag args = d.type() == EXPSEQ ? d : new_dag2(TAG_EXPSEQ, d.ref);
      send_to_front_end(reverse_aliases(prepared_print(toplevel_make_request("PRINT", args), true)));
      return NULL_DAG;
    }
  }
  Dag request = d;
  if (d.op(1).type() == NAME) {
    const char* stream = stream_of(d.op(1));
    auto is = [stream](const char* s) { return stream != nullptr && std::strcmp(stream, s) == 0; };
    if (is("PRINT")) {
      request = prepared_print(d, true);
    } else if (is("RESULT")) {
      // Tested before the display rewriting, so a suppressed result runs no print procedures.
      if (toplevel_connection.print_flag == 0) return NULL_DAG;
      request = prepared_print(d, false);
    } else if (is("SET")) {
      // The kernel's own record first; a setting it refuses goes no further.
      Dag refused = interface_set(d.op(2), &kernel_settings);
      if (is_error_answer(refused)) return refused;
    } else if (is("REDIRECT")) {
      if (toplevel_startup_options.restricted) kernel_error(redirection_disabled);
    }
    error_interrupt_poll_soon();
  }
  // Aliases are reversed after the display rewriting, so names brought in by print procedures are
  // covered too. The answer is copied last, and only when the copy flag is set.
  return copied_answer(send_to_front_end(reverse_aliases(request)));
}

Dag toplevel_front_end_request(const char* stream, Dag args) { return interface_request(toplevel_make_request(stream, args)); }

// The level goes first and the text second, the order in which startup_callback reads them.
void interface_warning(std::int32_t level, const char* message) {
  toplevel_front_end_request("WARN", new_dag3(TAG_EXPSEQ, make_integer(level).ref, intern_name(message).ref));
}

// Skips interface_request, so the text is sent without display rewriting or alias reversal.
int interface_char(const char* text) {
  send_to_front_end(toplevel_make_request("CHAR", new_dag2(TAG_EXPSEQ, intern_string(text).ref)));
  return 1;
}

int interface_flush() { return 1; }

void text_outf(const char* format, ...) {
  char buffer[TEXT_OUT_BYTES];
  va_list args;
  va_start(args, format);
  // Output longer than the buffer is cut: a text of 600 characters goes out as its first 511, as
  // one byte is kept for the terminating zero.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  interface_char(buffer);
}

Dag callback_builtin(Dag args) { return toplevel_front_end_request("CALLBACK", args); }
