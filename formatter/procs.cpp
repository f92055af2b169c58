// Procedures and the statements inside them: full displays, arrow forms, remember tables,
// parameters, locals and lexicals, statement sequences, if statements and loops.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "formatter/layout.h"
#include "kernel/core/dag_services.h"
#include "kernel/parse/parse_dags.h"

namespace {

// Lays out procedures and statements as rows: keywords and punctuation go into a box's
// decorations, operands into its parts, and a running x places both. fmt_layout_proc picks the
// arrow or the full form and records the procedure in the context, so that parameters, locals and
// lexicals inside it can be shown by name. Each layout must reserve its children before filling
// them, because Row writes to slots without checking bounds. State changed for nested content is
// saved and put back afterwards.
constexpr int FONT_ROMAN = 0;

// Lets callers treat a null handle and a stored null value alike.
bool is_absent(Dag d) { return !d || dag_is_null_value(d); }

// A sequence's length includes its header word, so a length of 4 means 3 elements. Anything that
// is not a sequence counts as one element.
std::uint32_t element_count(Dag seq) {
  if (is_absent(seq)) return 0;
  return seq.type() == EXPSEQ ? seq.length() - 1 : 1;
}

// Elements count from 1. For a single value outside a sequence the index is ignored, so the caller
// must check it against element_count first.
Dag element(Dag seq, std::uint32_t i) { return seq.type() == EXPSEQ ? seq.op(i) : seq; }

// Locals may come wrapped in a list with a single operand; this returns the operand, so that
// counting and indexing work on the sequence itself.
Dag proc_locals(Dag proc) {
  Dag locals = proc.op(PROC_LOCALS);
  if (locals && locals.type() == LIST && locals.length() == 2) return locals.op(1);
  return locals;
}

// Used to keep procedures whose body is a statement out of the arrow form.
bool is_statement(Dag d) {
  switch (d.type()) {
    case ASSIGN: case FOR: case IF: case READ: case SAVE: case STATSEQ: return true;
    default: return false;
  }
}

bool is_name(Dag d, const char* text) { return d.type() == NAME && std::strcmp(names_symbol_text(d), text) == 0; }

std::int32_t space(FmtContext* ctx, int level) { return fmt_property(ctx, 0, level, FP_SPACE); }

// A row built at a running x: glyphs into the decorations, operands into the parts.
struct Row {
  FmtContext* ctx;
  FmtBox* box;
  int level;
  // Index of the next decoration to fill. layout_full sets it by hand to keep fixed places for
  // certain glyphs.
  int decor = 0;
  std::int32_t x = 0;

  FmtChild* glyph(std::uint32_t code) { return glyph_box(fmt_glyph(ctx, code, level)); }
  FmtChild* glyph_box(FmtBox* b) {
    // The box must have enough decorations reserved by fmt_set_children before this is called.
    FmtChild* slot = &box->decor[decor++];
    slot->box = b;
    slot->x = x;
    x = fmt_extent(x, b->width);
    return slot;
  }
  void gap() { x = fmt_extent(x, space(ctx, level)); }
  // The part index is separate from the drawing order: the arrow form draws part 2 before part 1.
  // The position depends on x at the time of the call, so calls must run from left to right.
  std::int32_t operand(int part, Dag dag, std::int32_t context, int index) {
    FmtChild* slot = &box->parts[part];
    std::int32_t p = fmt_layout_dag(ctx, dag, context, level, slot, index);
    slot->x = x;
    // The slot's box exists only after the layout call, so its width is read last.
    x = fmt_extent(x, slot->box->width);
    return p;
  }
  // The final x becomes the row's width, so this must follow the last glyph or operand.
  void finish() { fmt_finish_row(box, x); }
};

// fmt_keyword_at and fmt_operand_at: a glyph or an operand at the running x, then a gap.
void keyword_at(Row* row, std::uint32_t code) {
  row->glyph(code);
  row->gap();
}

void operand_at(Row* row, int part, Dag dag, int index) {
  row->operand(part, dag, PREC_NONE, index);
  row->gap();
}

// Declared ahead because layout_full calls it, while values in the table can themselves be
// procedures that lead back to layout_full.
void layout_remember(FmtContext* ctx, Dag table, FmtChild* slot, int level);

}  // namespace

// Builds a box with a keyword, the clause's content and, if asked, a semicolon. It does not set
// the slot's x or advance the caller's row; the caller does both.
void fmt_layout_clause(FmtContext* ctx, Dag clause, int level, FmtChild* slot, std::uint32_t keyword,
                       bool terminator, int operand_index) {
  Dag seq = clause;
  // A list with one operand is unwrapped for display, while the box keeps the clause itself as its
  // source.
  if (seq.type() == LIST && seq.length() == 2) seq = seq.op(1);
  FmtBox* box = fmt_new_box(ctx, clause.type(), fmt_clip_level(ctx, level));
  box->dag = clause;
  fmt_set_children(ctx, box, 1, terminator ? 2 : 1);
  // The level is read back from the box, since it was clipped there and may differ from the one
  // passed in.
  Row row{ctx, box, fmt_box_level(box)};
  row.glyph(keyword);
  row.gap();
  row.operand(0, seq, PREC_NONE, 0);
  if (terminator) row.glyph(G_SEMICOLON);
  row.finish();
  slot->box = box;
  fmt_slot_path1(ctx, slot, operand_index);
}

namespace {

// Part 0 holds the parameters, part 1 the body and part 2 the locals, if there are some. The body
// keeps its index whether or not locals are shown.
bool layout_arrow(FmtContext* ctx, FmtBox* box, Dag proc, int level) {
  Dag params = proc.op(PROC_PARAMS);
  Dag locals = proc_locals(proc);
  bool has_locals = !is_absent(locals);
  // With locals there are three decorations: the arrow, the word "local" and the semicolon.
  // Without them there is just the arrow.
  fmt_set_children(ctx, box, has_locals ? 3 : 2, has_locals ? 3 : 1);
  Row row{ctx, box, level};
  // An empty or longer parameter sequence gets a different context from a single parameter.
  std::int32_t param_context = element_count(params) == 1 ? PREC_NONE : 1;
  row.operand(0, params, param_context, PROC_PARAMS);
  row.glyph(G_ARROW);
  if (has_locals) {
    row.glyph_box(fmt_text_box(ctx, "local ", FONT_ROMAN, level, false));
    row.operand(2, locals, PREC_NONE, PROC_LOCALS);
    row.glyph(G_SEMICOLON);
    row.gap();
  }
  Dag body = proc.op(PROC_BODY);
  row.operand(1, body, body.type() == EXPSEQ ? 1 : PREC_NONE, PROC_BODY);
  row.finish();
  // Replaces the kind the box came with, so that later passes can tell this form from the full
  // one.
  box->kind = FMT_KIND_ARROW;
  return true;
}

bool remember_table_has_entries(Dag table) {
  if (!table || table.type() != HASHTAB) return false;
  // Each non-zero bucket is an index into dag_base. Its pairs start one word further on and end at
  // a zero key, so a zero first key means an empty bucket.
  for (std::uint32_t b = 1; b < table.length(); ++b)
    if (table[b] != 0 && dag_base[table[b] + 1] != 0) return true;
  return false;
}

void layout_full(FmtContext* ctx, FmtBox* box, Dag proc, int level) {
  Dag options = proc.op(PROC_OPTIONS);
  bool elided = options && ctx->verboseproc <= 1 && fmt_seq_has_prefix(options, "Copyright", 9);
  // The places are fixed. Parts are parameters, four clauses, body and remember table; decorations
  // are "proc", the two parentheses, the ellipsis and "end". Those not used stay empty.
  fmt_set_children(ctx, box, 7, 5);
  Row row{ctx, box, level};
  row.glyph(G_KW_PROC);
  row.glyph(G_LPAREN);
  Dag params = proc.op(PROC_PARAMS);
  if (!is_absent(params)) row.operand(0, params, PREC_NONE, PROC_PARAMS);
  row.glyph(G_RPAREN);
  struct Clause {
    int part;
    std::uint32_t slot;
    std::uint32_t keyword;
  };
  const Clause clauses[] = {
      {1, PROC_LOCALS, G_KW_LOCAL},
      {2, PROC_GLOBALS, G_KW_GLOBAL},
      {3, PROC_OPTIONS, G_KW_OPTION},
      {4, PROC_DESCRIPTION, G_KW_DESCRIPTION},
  };
  for (const Clause& c : clauses) {
    Dag clause = proc.op(c.slot);
    if (c.slot == PROC_LOCALS) clause = proc_locals(proc);
    // The shortened form keeps only the description, and without a semicolon.
    if (is_absent(clause) || (elided && c.slot != PROC_DESCRIPTION)) continue;
    row.gap();
    FmtChild* slot = &box->parts[c.part];
    fmt_layout_clause(ctx, clause, level, slot, c.keyword, !elided, static_cast<int>(c.slot));
    // The clause has a box and decorations of its own, so this row's decoration counter is
    // untouched and only x is moved on by hand.
    slot->x = row.x;
    row.x = fmt_extent(row.x, slot->box->width);
  }
  row.gap();
  Dag body = proc.op(PROC_BODY);
  if (elided) {
    row.decor = 3;
    row.glyph(G_ELLIPSIS);
    row.gap();
  } else if (!is_absent(body)) {
    row.operand(5, body, PREC_NONE, PROC_BODY);
    row.gap();
  }
  // Skips the ellipsis place when there was none, so "end" is decoration 4 in both forms.
  row.decor = 4;
  row.glyph(G_KW_END);
  Dag remember = proc.op(PROC_REMEMBER);
  // Shown only at verboseproc 3 or more and not from within another remember table, which keeps
  // tables from nesting.
  if (ctx->verboseproc >= 3 && !ctx->in_remember_table && remember_table_has_entries(remember)) {
    row.gap();
    FmtChild* slot = &box->parts[6];
    layout_remember(ctx, remember, slot, level);
    slot->x = row.x;
    row.x = fmt_extent(row.x, slot->box->width);
  }
  row.finish();
  // The line breaker gives the clauses, the body and "end" lines of their own.
  if (!elided) box->flags |= FMT_MUST_BREAK;
}

void layout_remember(FmtContext* ctx, Dag table, FmtChild* slot, int level) {
  int entries = 0;
  // Counted in a first pass because the children must be reserved before entries are laid out.
  // Both passes have to walk the pairs in the same way.
  for (std::uint32_t b = 1; b < table.length(); ++b)
    if (table[b] != 0)
      for (Word pair = table[b] + 1; dag_base[pair] != 0; pair += 2) ++entries;
  FmtBox* box = fmt_new_box(ctx, FMT_KIND_REMEMBER, fmt_clip_level(ctx, level));
  box->dag = table;
  fmt_set_children(ctx, box, entries, 0);
  slot->box = box;
  // The old value is put back at the end; while the flag is set, procedures among the keys and
  // values leave out their own tables.
  std::int32_t saved = ctx->in_remember_table;
  ctx->in_remember_table = 1;
  std::int32_t x = 0;
  int k = 0;
  for (std::uint32_t b = 1; b < table.length(); ++b) {
    if (table[b] == 0) continue;
    for (Word pair = table[b] + 1; dag_base[pair] != 0; pair += 2) {
      Dag key(dag_base[pair]), value(dag_base[pair + 1]);
      // Such a key holds two operands: the first is shown in brackets and the second after them,
      // so the entry needs a third part and two more glyphs.
      bool indexed = key.type() == DCOLON;
      FmtBox* entry = fmt_new_box(ctx, FMT_KIND_REMEMBER_ENTRY, fmt_box_level(box));
      fmt_set_children(ctx, entry, indexed ? 3 : 2, indexed ? 4 : 2);
      Row row{ctx, entry, fmt_box_level(box)};
      row.glyph(G_HASH);
      row.gap();
      if (indexed) {
        row.glyph(G_LBRACKET);
        row.operand(2, key.op(1), PREC_NONE, -1);
        row.glyph(G_RBRACKET);
        row.operand(0, key.op(2), PREC_KEY, -1);
      } else {
        row.operand(0, key, PREC_KEY, -1);
      }
      row.glyph(G_EQUALS);
      // An absent value would leave nothing to show after the equals sign, so the name NULL stands
      // in.
      row.operand(1, is_absent(value) ? intern_name("NULL") : value, PREC_NONE, -1);
      row.gap();
      row.finish();
      box->parts[k].box = entry;
      box->parts[k].x = x;
      x = fmt_extent(x, entry->width);
      ++k;
    }
  }
  ctx->in_remember_table = saved;
  fmt_finish_row(box, x);
}

void indexed_text(FmtContext* ctx, FmtBox* box, const char* format, std::int64_t index, int level) {
  // Long enough for the formats used here: "args[" with a 64-bit number of up to 20 characters,
  // "]" and the terminator takes 27 bytes.
  char text[32];
  std::snprintf(text, sizeof text, format, static_cast<long long>(index));
  fmt_measure_text(ctx, box, text, FONT_ROMAN, level, true);
}

// A name from a procedure's parameter, local or lexical list, shown as a variable.
void proc_name(FmtContext* ctx, FmtBox* box, Dag name, int level) {
  // A typed entry keeps its name in the first operand; the type is not shown where the name is
  // used.
  if (name.type() == DCOLON) name = name.op(1);
  if (name.type() == NAME) {
    fmt_layout_name(ctx, box, name, level);
  } else {
    // An entry that is not a plain name is written out as linear text.
    fmt_measure_text(ctx, box, fmt_linear_text(ctx, name), 1, level, false);
  }
}

}  // namespace

void fmt_layout_proc(FmtContext* ctx, FmtBox* box, Dag proc, int level) {
  if (proc.length() <= PROC_LEXICAL) return;  // malformed: linear text
  // Kept for nested procedures: parameters and locals are looked up in the innermost one, and the
  // outer one must be current again afterwards.
  Dag outer = ctx->current_proc;
  ctx->current_proc = proc;
  ++ctx->proc_depth;
  Dag options = proc.op(PROC_OPTIONS);
  bool taken = false;
  // The arrow form needs both options, a body, and a body that is an expression. Anything else
  // gets the full form.
  if (options && proc.op(PROC_BODY) && fmt_seq_has_name(options, "operator") &&
      !is_statement(proc.op(PROC_BODY)) &&
      fmt_seq_has_name(options, "arrow"))
    taken = layout_arrow(ctx, box, proc, level);
  if (!taken) {
    // Content of the full form is laid out with the linear setting on. The arrow form leaves the
    // setting as it was.
    std::int32_t linear = ctx->linear;
    ctx->linear = 1;
    layout_full(ctx, box, proc, level);
    ctx->linear = linear;
  }
  --ctx->proc_depth;
  ctx->current_proc = outer;
  box->flags |= FMT_ATOMIC;
}

void fmt_layout_param(FmtContext* ctx, FmtBox* box, Dag param, int level) {
  // The word is read as a signed number, since 0, -1 and -2 select special names.
  std::int32_t i = static_cast<std::int32_t>(param[1]);
  if (ctx->current_proc) {
    Dag params = ctx->current_proc.op(PROC_PARAMS);
    // Shows the declared name if the index fits the parameter list. With two parameters, index 3
    // fails here and appears as "args[3]".
    if (i >= 1 && static_cast<std::uint32_t>(i) <= element_count(params)) {
      proc_name(ctx, box, element(params, static_cast<std::uint32_t>(i)), level);
      return;
    }
  }
  switch (i) {
    case 0: fmt_measure_text(ctx, box, "nargs", FONT_ROMAN, level, false); return;
    case -1: fmt_measure_text(ctx, box, "args", FONT_ROMAN, level, false); return;
    case -2: fmt_measure_text(ctx, box, "procname", FONT_ROMAN, level, false); return;
    default: indexed_text(ctx, box, "args[%lld]", i, level); return;
  }
}

// Shows the declared name, or "LOC[i]" when there is no current procedure or the index is outside
// its list.
void fmt_layout_local(FmtContext* ctx, FmtBox* box, Dag local, int level) {
  std::int32_t i = static_cast<std::int32_t>(local[1]);
  if (ctx->current_proc) {
    Dag locals = proc_locals(ctx->current_proc);
    if (i >= 1 && static_cast<std::uint32_t>(i) <= element_count(locals)) {
      proc_name(ctx, box, element(locals, static_cast<std::uint32_t>(i)), level);
      return;
    }
  }
  indexed_text(ctx, box, "LOC[%lld]", i, level);
}

// May return a value instead of filling the box; the caller then has that value to lay out in
// place of the reference.
Dag fmt_layout_lexical(FmtContext* ctx, FmtBox* box, Dag lexical, int level) {
  std::int64_t n = static_cast<std::int32_t>(lexical[1]);
  // The sign is ignored. The number was widened to 64 bits first, so even the smallest 32-bit
  // value can be negated.
  if (n < 0) n = -n;
  if (ctx->current_proc) {
    Dag table = ctx->current_proc.op(PROC_LEXICAL);
    // The table holds pairs, a name followed by its value: reference 2 has its name at operand 3
    // and its value at operand 4, which requires a length of at least 5.
    std::uint64_t position = 2 * static_cast<std::uint64_t>(n);
    if (table && table.type() == EXPSEQ && position >= 2 && position < table.length()) {
      Dag value = table.op(static_cast<std::uint32_t>(position));
      if (!value) return DAG_NULLREF;
      std::uint32_t t = value.type();
      // A value that is itself a reference is shown by the name in the pair; any other value is
      // handed back with the box untouched.
      if (t != LOCAL && t != PARAM && t != LEXICAL) return value;
      proc_name(ctx, box, table.op(static_cast<std::uint32_t>(position - 1)), level);
      return DAG_NULLREF;
    }
  }
  indexed_text(ctx, box, "LEX[%lld]", n, level);
  return DAG_NULLREF;
}

// n statements take n parts and n - 1 semicolons, so nothing follows the last one. An empty
// sequence leaves the box as it came.
void fmt_layout_statements(FmtContext* ctx, FmtBox* box, Dag seq, int level) {
  int n = static_cast<int>(seq.length()) - 1;
  if (n <= 0) return;
  fmt_set_children(ctx, box, n, n - 1);
  Row row{ctx, box, level};
  // A quarter space goes before each semicolon and a full one after it.
  std::int32_t quarter = space(ctx, level) / 4;
  for (int i = 0; i < n; ++i) {
    row.operand(i, seq.op(static_cast<std::uint32_t>(i + 1)), PREC_NONE, i + 1);
    if (i + 1 == n) break;
    row.x = fmt_extent(row.x, quarter);
    row.glyph(G_SEMICOLON);
    row.gap();
  }
  row.finish();
  // Breaks are forced only inside a procedure and for more than one statement; elsewhere a
  // sequence can stay on one line.
  if (ctx->proc_depth > 0 && n > 1) box->flags |= FMT_MUST_BREAK;
}

void fmt_layout_if(FmtContext* ctx, FmtBox* box, Dag statement, int level) {
  int n = static_cast<int>(statement.length()) - 1;
  if (n < 2) return;
  // One keyword for each operand plus the closing "fi".
  fmt_set_children(ctx, box, n, n + 1);
  Row row{ctx, box, level};
  for (int i = 0; i < n; ++i) {
    std::uint32_t keyword;
    // Conditions and branches alternate, and a condition at the last place is really the else
    // branch. Five operands give if, then, elif, then, else; four give if, then, elif, then.
    if (i == 0) keyword = G_KW_IF;
    else if (i % 2 == 1) keyword = G_KW_THEN;
    else if (i < n - 1) keyword = G_KW_ELIF;
    else keyword = G_KW_ELSE;
    keyword_at(&row, keyword);
    operand_at(&row, i, statement.op(static_cast<std::uint32_t>(i + 1)), i + 1);
  }
  row.glyph(G_KW_FI);
  row.finish();
}

void fmt_layout_for(FmtContext* ctx, FmtBox* box, Dag loop, int level) {
  bool in_form = loop.length() == FOR_IN_LENGTH;
  // The two loop forms are told apart by length alone; any other length leaves the box without a
  // layout.
  if (!in_form && loop.length() != FOR_LENGTH) return;
  int n = static_cast<int>(loop.length()) - 1;
  // An upper limit: one keyword per operand plus "od". Omitted clauses leave their places empty.
  fmt_set_children(ctx, box, n, n + 1);
  Row row{ctx, box, level};
  // Operand numbers start at 1 and parts at 0, hence the slot minus 1. The keyword appears even
  // when the operand is absent, so an empty body still gives "do od".
  auto part = [&](std::uint32_t keyword, std::uint32_t slot) {
    keyword_at(&row, keyword);
    Dag operand = loop.op(slot);
    if (!is_absent(operand)) operand_at(&row, static_cast<int>(slot) - 1, operand, static_cast<int>(slot));
  };
  if (!is_absent(loop.op(FOR_VARIABLE))) part(G_KW_FOR, FOR_VARIABLE);
  std::uint32_t condition, body;
  if (in_form) {
    part(G_KW_IN, FOR_IN_EXPR);
    condition = FOR_IN_WHILE;
    body = FOR_IN_BODY;
  } else {
    for (std::uint32_t slot : {FOR_FROM, FOR_BY}) {
      Dag value = loop.op(slot);
      // A start or step of 1 is the default and is left out, so a loop from 1 to n by 1 shows just
      // its "to" clause.
      if (!is_absent(value) && !fmt_is_integer_one(value)) part(slot == FOR_FROM ? G_KW_FROM : G_KW_BY, slot);
    }
    if (!is_absent(loop.op(FOR_TO))) part(G_KW_TO, FOR_TO);
    condition = FOR_WHILE;
    body = FOR_BODY;
  }
  // A condition that is the name "true" adds nothing and is not shown.
  if (!is_absent(loop.op(condition)) && !is_name(loop.op(condition), "true"))
    part(G_KW_WHILE, condition);
  part(G_KW_DO, body);
  row.glyph(G_KW_OD);
  row.finish();
}
