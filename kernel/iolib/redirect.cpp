// writeto and appendto, expressions as text, and the installation of the built-ins.
#include <cstring>
#include <string>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/core/roots.h"
#include "kernel/files/files.h"
#include "kernel/iolib/iolib.h"
#include "kernel/iolib/iolib_internal.h"
#include "kernel/iolib/messages.h"
#include "kernel/numbers/integer.h"
#include "kernel/printf/printf.h"
#include "kernel/toplevel/services.h"
#include "kernel/toplevel/toplevel.h"

using namespace iolib_messages;

namespace {

// Protects the new target before releasing the old one. The path is kept as plain text because
// iolib_init rebuilds the target from it after a restart; an empty path there means the terminal.
void set_output_target(Dag target) {
  Dag old = iolib_output_target;
  iolib_output_target = target;
  gc_protect(iolib_output_target);
  if (old) gc_unprotect(old);
  iolib_output_target_path = target.type() == STRING ? names_symbol_text(target) : "";
}

// The front end switches first and the target is recorded afterwards, so a refused file leaves the
// former target in place.
Dag redirect(BuiltinCall& call, bool append) {
  Dag f = call.args.op(1);
  if (f == iolib_names.terminal) {
    toplevel_front_end_request("REDIRECT", NULL_DAG);
    set_output_target(iolib_names.terminal);
    return NULL_DAG;
  }
  if (!dag_is_symbol(f)) kernel_error_fmt(filename_expected, append ? appendto_name : writeto_name);
  std::string path = qualify_path(names_symbol_text(f));
  // Only STREAM and RAW entries carry a path to compare; stream_open makes the opposite check
  // against the current target.
  for (const IolibEntry& e : iolib_table)
    if ((e.kind == KIND_STREAM || e.kind == KIND_RAW) && e.path == path) kernel_error(file_in_use);
  // Rooted because the allocations and the request below run before set_output_target protects the
  // string.
  GcRoot file(intern_string(path.c_str()));
  Dag args = new_dag3(TAG_EXPSEQ, file.get().ref, make_integer(append ? 1 : 0).ref);
  Dag answer = toplevel_front_end_request("REDIRECT", args);
  if (answer == eval_predefined(PN_false_name))
    kernel_error_fmt(cannot_open_to, path.c_str(), append ? append_word : write_word);
  set_output_target(file);
  return NULL_DAG;
}

}  // namespace

Dag builtin_writeto(BuiltinCall& call) { return redirect(call, false); }

Dag builtin_appendto(BuiltinCall& call) { return redirect(call, true); }

namespace {

// Collects what one printf_engine run emits; an error is only noted here, and expr_to_string
// raises it once the engine has returned.
struct TextSink {
  std::string text;
  std::string error;
  bool failed = false;
};
void sink_put(void* context, int ch) { static_cast<TextSink*>(context)->text.push_back(static_cast<char>(ch)); }
void sink_error(void* context, const char* message) {
  auto* sink = static_cast<TextSink*>(context);
  // The first error wins; later ones are dropped.
  if (sink->failed) return;
  sink->failed = true;
  sink->error = message != nullptr ? message : "";
}

}  // namespace

// With flag 0 a NAME comes back unchanged; anything else is printed through the engine and
// interned as a name, so even the integer 12 yields the name `12`.
Dag expr_to_string(Dag expression, int flag) {
  if (flag == 0 && expression.type() == NAME) return expression;
  GcRoot args(new_dag2(TAG_EXPSEQ, expression.ref));
  TextSink sink;
  PrintfRequest request;
  request.put = sink_put;
  request.error = sink_error;
  request.context = &sink;
  request.format = flag != 0 ? "%a" : "%A";
  request.args = args;
  request.count = 1;
  request.consumed = 0;
  printf_engine(request);
  if (sink.failed) kernel_error(sink.error.c_str());
  return intern_name(sink.text.c_str());
}

