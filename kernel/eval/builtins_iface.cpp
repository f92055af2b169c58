// The interface and object built-ins: print, lprint, get/setuserinterface, parse, setattribute
// and addressof.
#include <cstdint>
#include <cstring>
#include <string>

#include "kernel/core/names.h"
#include "kernel/core/roots.h"
#include "kernel/core/storage.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/eval/internal.h"
#include "kernel/eval/messages.h"
#include "kernel/iface/interface.h"
#include "kernel/numbers/integer.h"
#include "kernel/parse/parser.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/struct.h"
#include "kernel/toplevel/services.h"
#include "kernel/toplevel/toplevel.h"

namespace {

using namespace eval_messages;

constexpr char FRONT_END_ERROR[] = "Error, ";

// Whether the last statement parse read ended with a colon.
bool parse_ended_with_colon = false;

Dag arg(const BuiltinCall& c, std::uint32_t i) { return c.args.op(i); }
std::uint32_t nargs(const BuiltinCall& c) { return eval_seq_count(c.args); }

// The front end refuses a setting with an answer "Error, ...": that becomes the kernel's error.
Dag checked_request(const char* stream, Dag args) {
  Dag answer = toplevel_front_end_request(stream, args);
  // Only a name can carry the error prefix; a null answer or another type is returned as it is.
  if (answer && answer.type() == NAME &&
      std::strncmp(names_symbol_text(answer), FRONT_END_ERROR, sizeof FRONT_END_ERROR - 1) == 0) {
    // sizeof includes the terminating zero, hence the minus one: the 7 characters of the prefix
    // are skipped and the rest becomes the message.
    std::string text = names_symbol_text(answer) + (sizeof FRONT_END_ERROR - 1);
    // The text is passed as an argument, not as the format, so a percent sign in it is printed
    // literally.
    kernel_error_fmt("%s", text.c_str());
  }
  return answer;
}

}  // namespace

// print and lprint return the front end's answer directly, without the error check that the
// interface settings go through.
Dag builtin_print(BuiltinCall& c) { return toplevel_front_end_request("PRINT", c.args); }

Dag builtin_lprint(BuiltinCall& c) { return toplevel_front_end_request("LPRINT", c.args); }

Dag builtin_getuserinterface(BuiltinCall& c) { return checked_request("GET", c.args); }

Dag builtin_setuserinterface(BuiltinCall& c) { return checked_request("SET", c.args); }

namespace {

void set_warnlevel(std::int32_t level) {
  toplevel_front_end_request("SET", new_dag3(TAG_EXPSEQ, intern_name("warnlevel").ref, make_integer(level).ref));
}

// The parsed text with the aliases put in, warnings silenced meanwhile and the level put back
// however the substitution ends.
Dag with_aliases(Dag parsed) {
  Dag table = eval_alias_input_table();
  // Without an alias table there is nothing to substitute, and the warning level is left alone.
  if (!table || dag_is_null_value(table)) return simpl_simplify(parsed);
  std::int32_t saved = kernel_settings.warnlevel;
  set_warnlevel(0);
  Dag result;
  try {
    result = simpl_simplify(subs_memo(table, simpl_simplify(parsed), true));
  } catch (const KernelUnwind&) {
    // The level is put back first, then the same unwind continues to its own handler.
    set_warnlevel(saved);
    throw;
  }
  set_warnlevel(saved);
  return result;
}

bool is_statement(Dag d) {
  switch (d.type()) {
    case STATSEQ: case IF: case FOR: case ASSIGN: case SAVE: case READ: case STOP:
      return true;
    default:
      return false;
  }
}

}  // namespace

Dag builtin_parse(BuiltinCall& c) {
  // Without arguments, parse reads nothing and reports how the previous parse ended: true for a
  // colon.
  if (nargs(c) == 0) return eval_predefined(parse_ended_with_colon ? PN_true_name : PN_false_name);
  bool run = false;
  bool terminate = true;
  // Options may come in any order or be repeated, but an unknown one is refused before any text is
  // parsed.
  for (std::uint32_t i = 2; i <= nargs(c); ++i) {
    Dag option = arg(c, i);
    if (is_name_text(option, "statement")) {
      run = true;
    } else if (is_name_text(option, "nosemicolon")) {
      terminate = false;
    } else {
      builtin_argument_error(c);
    }
  }
  Dag text = arg(c, 1);
  if (!dag_is_symbol(text)) builtin_argument_error(c);
  std::string source = names_symbol_text(text);  // the text may go while the statement runs
  // Starts at 1 and counts as a colon only if it is 0 after parsing.
  int print_flag = 1;
  GcRoot parsed(eval_frame_refs(parse_string(source.c_str(), terminate ? 1 : 0, &print_flag)));
  parsed = with_aliases(parsed);
  // Recorded before the statement runs, so if that statement itself calls parse, the inner call's
  // ending is the one reported afterwards.
  parse_ended_with_colon = print_flag == 0;
  if (run) return eval_statement(parsed, MODE_PARSE);
  // Without the "statement" option only expressions are accepted, and the parsed expression is
  // returned without being evaluated here.
  if (is_statement(parsed)) kernel_error(invalid_expression);
  return parsed;
}

namespace {

// The attribute word: its position and the length of the DAG without it.
bool attribute_slot(std::uint32_t type, std::uint32_t* plain_length) {
  // The length counts the tag word and is also the index of the attribute word. A FLOAT has tag,
  // mantissa and exponent, so its length is 3 and its attributes sit in word 3.
  switch (type) {
    case FLOAT: case TABLEREF: case FUNCTION:
      *plain_length = 3;
      return true;
    case LIST: case SET:
      *plain_length = 2;
      return true;
    default:
      return false;
  }
}

}  // namespace

// Names, strings and procedures are changed in place, so every holder of the object sees the new
// attributes. The other accepted types are copied, and the original keeps its own. With only one
// argument the attributes are cleared.
Dag builtin_setattribute(BuiltinCall& c) {
  Dag x = arg(c, 1);
  Dag attributes = NULL_DAG;
  // Gathers arguments 2 onwards; a single attribute is stored bare, several as a sequence.
  if (nargs(c) > 1) attributes = eval_unwrap_single(simpl_simplify(dag_slice(c.args, 2, nargs(c) - 1)));
  std::uint32_t type = x.type();
  if (type == NAME || type == STRING) {
    x[2] = attributes.ref;  // the unique object carries its attributes everywhere
    dag_write_barrier(x);
    return x;
  }
  if (type == PROC) {
    // A procedure keeps its attributes as a sequence, so a single one is wrapped again.
    x[3] = (attributes.type() == EXPSEQ ? attributes : new_dag2(TAG_EXPSEQ, attributes.ref)).ref;
    return x;
  }
  std::uint32_t plain;
  if (!attribute_slot(type, &plain)) builtin_argument_error(c);
  bool with = !dag_is_null_value(attributes);
  // The copy has an attribute word only when there is something to store: a list takes 3 words
  // with attributes and 2 without.
  Dag copy = new_dag_zeroed(with ? plain + 1 : plain, x.tag());
  if (!copy) kernel_error(object_too_large);
  // Copying stops before word plain, which leaves any old attributes behind.
  for (std::uint32_t i = 1; i < plain; ++i) copy[i] = x[i];
  if (with) copy[plain] = attributes.ref;
  return simpl_simplify(copy);
}

Dag builtin_addressof(BuiltinCall& c) {
  // With any number of arguments other than one, the answer is the reference of the argument
  // sequence itself.
  Dag x = nargs(c) == 1 ? arg(c, 1) : c.args;
  return integer_from_u64(x.ref);
}

