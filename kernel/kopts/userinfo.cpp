// userinfo: informational messages of library procedures, sent as INTERFACE_INFO when the
// user's infolevel table asks for them.
#include <list>
#include <string>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/core/roots.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/kopts/kopts.h"
#include "kernel/kopts/kopts_internal.h"
#include "kernel/kopts/messages.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/rational.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/struct.h"
#include "kernel/toplevel/services.h"
#include "kernel/toplevel/toplevel.h"

namespace {

using namespace kopts_messages;

// infolevel[key], or null when the table has no such entry.
Dag info_entry(Dag table, Dag key) {
  bool from_procedure = false;
  Dag index = simpl_simplify(new_dag2(TAG_EXPSEQ, key.ref));
  return table_index(index, eval_predefined(PN_infolevel), table, DAG_NULLREF, &from_procedure);
}

// A missing entry and one that is not a number both count as not reached. Equality passes, so an
// entry of 3 admits levels 1 to 3 and stops 4.
bool entry_reaches(Dag table, Dag key, Dag level) {
  Dag entry = info_entry(table, key);
  return entry && dag_is_number(entry) && number_compare(entry, level) >= 0;
}

bool enabled(Dag table, Dag level, Dag which) {
  if (entry_reaches(table, eval_predefined(PN_all), level)) return true;
  // One element reaching the level is enough; an empty set can be enabled only by the entry for
  // all, tested above.
  if (which.type() == SET) {
    Dag elements = which.op(1);
    for (std::uint32_t i = 1; i <= eval_seq_count(elements); ++i)
      if (entry_reaches(table, elements.op(i), level)) return true;
    return false;
  }
  return is_name(which) && entry_reaches(table, which, level);
}

// The message so far; each item stays protected while later items are evaluated.
class Message {
 public:
  void add(Dag item) {
    if (item.type() != EXPSEQ) {
      items_.emplace_back(item);
      return;
    }
    // A sequence is spliced in element by element, so an empty one adds nothing.
    for (std::uint32_t i = 1; i <= eval_seq_count(item); ++i) items_.emplace_back(item.op(i));
  }
  // INTERFACE_INFO with the items, when there are any; the message starts again empty.
  void send() {
    if (items_.empty()) return;
    // The length counts the header word too: two items need length 3, with operands numbered from
    // 1.
    Dag args = new_dag_zeroed(dag_checked_length(items_.size() + 1), TAG_EXPSEQ);
    std::uint32_t k = 1;
    for (const GcRoot& item : items_) args.set_op(k++, item.get());
    // Rooted before the list is cleared, because clearing drops the roots that protected the
    // items.
    GcRoot held(args);
    items_.clear();
    toplevel_front_end_request("INFO", args);
  }

 private:
  std::list<GcRoot> items_;
};

}  // namespace

Dag builtin_userinfo(BuiltinCall& call) {
  // Only the first two arguments are evaluated here; the others stay as written until the message
  // is known to be enabled.
  Dag level = simpl_simplify(eval_dag(call.args.op(1)));
  if (level.type() != INTPOS) builtin_argument_error(call);
  GcRoot held_level(level);
  Dag which = simpl_simplify(eval_dag(call.args.op(2)));
  bool names = is_name(which);
  if (which.type() == SET) {
    // An empty set leaves this true and is accepted; a single element that is not a name rejects
    // the whole set.
    names = true;
    Dag elements = which.op(1);
    for (std::uint32_t i = 1; i <= eval_seq_count(elements); ++i)
      if (!is_name(elements.op(i))) names = false;
  }
  if (!names) builtin_argument_error(call);
  GcRoot held_which(which);
  userinfo_builtin(level, which, call.args);
  return NULL_DAG;
}

void userinfo_builtin(Dag level, Dag which, Dag written) {
  Dag table = name_value(eval_predefined(PN_infolevel));
  // Leaving here means the message parts are never evaluated, so their side effects do not happen
  // either.
  if (!table || table.type() != TABLE || !enabled(table, level, which)) return;
  GcRoot held(written);
  Message message;
  // Operands 1 and 2 are the level and the names, already evaluated by the caller.
  std::uint32_t first = 3;
  Dag procname = eval_current_activation() != 0 ? eval_current_dag(ACT_PROCNAME) : Dag();
  if (procname && !dag_is_null_value(procname)) {
    if (procname.type() != NAME) {
      message.add(procname);
    } else if (eval_seq_count(written) >= first && is_name_text(written.op(first), no_name)) {
      // The marker is stepped over, so it is neither sent nor evaluated, and no procedure name is
      // put in front.
      ++first;
    } else {
      std::string text = names_symbol_text(procname);
      text += procname_suffix;
      message.add(intern_name(text.c_str()));
    }
  }
  for (std::uint32_t i = first; i <= eval_seq_count(written); ++i) {
    Dag item = written.op(i);
    // Tested on the unevaluated item. For a, print(b), c the order is: a is sent, print runs and
    // its result is dropped, then c goes out with the last send.
    if (is_call_of(item, "print") || is_call_of(item, "lprint")) {
      // It prints at its own place among the message's parts.
      message.send();
      eval_dag(item);
      continue;
    }
    message.add(simpl_simplify(eval_dag(item)));
  }
  message.send();
}

