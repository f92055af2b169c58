// Interface variables: the rules by which SET and GET read and write the settings record.
#include "kernel/iface/interface.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kernel/core/names.h"
#include "kernel/numbers/integer.h"

namespace {

// Reads and writes fields of a settings record by the text of a variable's name, taking an EXPSEQ
// of name and value to set and of name alone to get. A set checks the name together with the kind
// of the value before it stores, and answers an empty EXPSEQ on success. A refused request comes
// back as an error NAME, so the caller has to inspect the result. Plot codes pass through a list
// conversion in each direction.
constexpr const char* ERR_STRUCTURE = "Error, invalid structure";
constexpr const char* ERR_UNKNOWN = "Error, unknown interface parameter";
constexpr const char* ERR_LIST_ASSIGN = "Error, invalid list assignment";
constexpr const char* ERR_LIST_LONG = "Error, parameter list is too long";
constexpr const char* ERR_LIST_VALUE = "Error, invalid list value";

const char* no_version() { return ""; }

bool is_text(Dag d) { return d.type() == NAME || d.type() == STRING; }
// The shape packs tag and length, and the length counts the header, so 2 means exactly one digit
// word; a larger integer fails the test rather than being cut.
bool is_one_word_intpos(Dag d) { return d.shape() == (TAG_INTPOS | 2); }
bool is_one_word_integer(Dag d) {
  return d.shape() == (TAG_INTPOS | 2) || d.shape() == (TAG_INTNEG | 2);
}
// Interned names are compared by identity, so any NAME other than true, even a misspelt one,
// counts as false.
bool is_true(Dag d) { return d == intern_name("true"); }
Dag boolean(std::int32_t flag) { return intern_name(flag ? "true" : "false"); }
Dag answer(const char* text) { return intern_name(text); }

// An INTPOS of any size read as a setting; values beyond int32 are clamped.
std::int32_t setting_integer(Dag d) {
  return static_cast<std::int32_t>(integer_to_i64_saturating(d, INT32_MAX));
}

Dag list_elements(Dag list) { return list.op(1); }

// Slot 0 holds the header, so code i lands in slot i + 1, and a count of 0 gives a list around an
// empty sequence.
Dag codes_to_list(const PlotCodes& codes) {
  Dag seq = new_dag_zeroed(codes.count + 1u, TAG_EXPSEQ);
  for (std::uint32_t i = 0; i < codes.count; ++i) seq[i + 1] = make_integer(codes.bytes[i]).ref;
  return new_dag2(TAG_LIST, seq.ref);
}

// A bad list leaves the old codes as they were: the settings are never half written.
const char* set_codes(PlotCodes* codes, Dag list) {
  Dag elements = list_elements(list);
  std::uint32_t count = elements.length() - 1;
  // Checked before the count is narrowed to eight bits, and it also bounds the writes into
  // fresh.bytes. An empty list passes with 0 and clears the codes.
  if (count > PLOT_CODE_BYTES) return ERR_LIST_LONG;
  PlotCodes fresh;
  fresh.count = static_cast<std::uint8_t>(count);
  for (std::uint32_t i = count; i >= 1; --i) {
    Dag e = elements.op(i);
    if (!is_one_word_integer(e)) return ERR_LIST_VALUE;
    std::int32_t v = static_cast<std::int32_t>(e[1]);
    if (e.type() == INTNEG) v = -v;
    // Keeps the low eight bits as a signed byte: 200 is 0xc8 and reads back as -56, 300 reads back
    // as 44, and -1 stays -1.
    fresh.bytes[i - 1] = static_cast<std::int8_t>(static_cast<std::uint8_t>(v & 0xff));
  }
  *codes = fresh;
  return nullptr;
}

}  // namespace

InterfaceSettings kernel_settings;
const char* (*interface_version_text)() = no_version;

InterfaceSettings::~InterfaceSettings() { std::free(plotoptions); }

void copy_text_bounded(char* destination, const char* source, std::size_t size) {
  if (size == 0) return;
  std::size_t n = std::strlen(source);
  // One byte is kept for the terminator: with a size of 128, a text of 200 bytes is cut to 127.
  if (n > size - 1) n = size - 1;
  std::memcpy(destination, source, n);
  destination[n] = '\0';
}

// Copies before it frees, so a failed copy leaves the old text in place, and text may even point
// into the old contents of the slot. Null text empties the slot. Answers 0, or -1 for a null slot
// or a failed copy.
int set_owned_text(char** slot, const char* text) {
  if (slot == nullptr) return -1;
  char* copy = nullptr;
  if (text != nullptr) {
    copy = strdup(text);
    if (copy == nullptr) return -1;
  }
  std::free(*slot);
  *slot = copy;
  return 0;
}

// The branches test name and value kind together, so a known name with the wrong kind of value
// falls through to the errors at the end and the record stays unchanged. A new variable needs its
// branch before those two.
Dag interface_set(Dag args, InterfaceSettings* r) {
  if (args.type() != EXPSEQ || args.length() != 3 || args.op(1).type() != NAME)
    return answer(ERR_STRUCTURE);
  const char* name = names_symbol_text(args.op(1));
  Dag v = args.op(2);
  auto is = [name](const char* n) { return std::strcmp(name, n) == 0; };
  const bool intpos = v.type() == INTPOS;
  const bool oneword = is_one_word_intpos(v);
  const bool nameval = v.type() == NAME;

  if (is("echo") && intpos) {
    r->echo = static_cast<std::int32_t>(v[1]);
  } else if (is("quiet") && nameval) {
    r->quiet = is_true(v);
  } else if (is("prompt") && is_text(v)) {
    copy_text_bounded(r->prompt, names_symbol_text(v), PROMPT_BYTES);
  } else if (is("errorbreak") && intpos) {
    r->errorbreak = setting_integer(v);
  } else if (is("warnlevel") && intpos) {
    r->warnlevel = setting_integer(v);
  } else if (is("errorcursor") && nameval) {
    r->errorcursor = is_true(v);
  } else if (is("indentamount") && oneword) {
    r->indentamount = static_cast<std::int32_t>(v[1]);
  } else if ((is("labelling") || is("labeling")) && nameval) {
    r->labelling = is_true(v);
  } else if (is("labelwidth") && oneword) {
    r->labelwidth = static_cast<std::int32_t>(v[1]);
  } else if (is("prettyprint") && intpos) {
    r->prettyprint = setting_integer(v);
  } else if (is("screenheight") && oneword) {
    r->screenheight = static_cast<std::int32_t>(v[1]);
  } else if (is("screenwidth") && oneword) {
    r->screenwidth = static_cast<std::int32_t>(v[1]);
  } else if (is("verboseproc") && intpos) {
    r->verboseproc = setting_integer(v);
  } else if (is("ansi") && nameval) {
    r->ansi = is_true(v);
  } else if (is("showassumed") && oneword) {
    r->showassumed = static_cast<std::int32_t>(v[1]);
  } else if (is("latexwidth") && intpos) {
    // The language gives thousandths, so 5000 is stored as 5.0.
    r->latexwidth = setting_integer(v) / 1000.0;
  } else if (is("plotdevice") && is_text(v)) {
    const char* text = names_symbol_text(v);
    copy_text_bounded(r->plotdevice, std::strcmp(text, "default") == 0 ? "char" : text,
                      PLOTDEVICE_BYTES);
  } else if (is("plotoptions") && is_text(v)) {
    if (set_owned_text(&r->plotoptions, names_symbol_text(v)) != 0) return answer(ERR_UNKNOWN);
  } else if (is("plotoutput") && is_text(v)) {
    copy_text_bounded(r->plotoutput, names_symbol_text(v), PLOTOUTPUT_BYTES);
  } else if ((is("preplot") || is("postplot")) && v.type() == LIST) {
    const char* error = set_codes(is("preplot") ? &r->preplot : &r->postplot, v);
    if (error != nullptr) return answer(error);
  } else if (v.type() != LIST) {
    return answer(ERR_UNKNOWN);
  } else {
    // Reached by a list given to any name but preplot and postplot, unknown names included.
    return answer(ERR_LIST_ASSIGN);
  }
  return new_dag1(TAG_EXPSEQ);
}

Dag interface_get(Dag args, InterfaceSettings* r) {
  if (args.type() != EXPSEQ || args.length() != 2 || args.op(1).type() != NAME)
    return answer(ERR_STRUCTURE);
  const char* name = names_symbol_text(args.op(1));
  auto is = [name](const char* n) { return std::strcmp(name, n) == 0; };

  struct IntField {
    const char* name;
    std::int32_t InterfaceSettings::*field;
  };
  static constexpr IntField integers[] = {
      {"echo", &InterfaceSettings::echo},
      {"errorbreak", &InterfaceSettings::errorbreak},
      {"warnlevel", &InterfaceSettings::warnlevel},
      {"indentamount", &InterfaceSettings::indentamount},
      {"labelwidth", &InterfaceSettings::labelwidth},
      {"prettyprint", &InterfaceSettings::prettyprint},
      {"screenheight", &InterfaceSettings::screenheight},
      {"screenwidth", &InterfaceSettings::screenwidth},
      {"verboseproc", &InterfaceSettings::verboseproc},
      {"showassumed", &InterfaceSettings::showassumed},
  };
  for (const IntField& f : integers)
    if (is(f.name)) return make_integer(r->*f.field);

  if (is("quiet")) return boolean(r->quiet);
  if (is("errorcursor")) return boolean(r->errorcursor);
  if (is("labelling") || is("labeling")) return boolean(r->labelling);
  if (is("ansi")) return boolean(r->ansi);
  // Derived from display, which no branch of interface_set stores.
  if (is("endcolon")) return boolean(r->display == 0);
  if (is("prompt")) return intern_name(r->prompt);
  if (is("version")) return intern_name(interface_version_text());
  if (is("latexwidth")) {
    // The small addend keeps a product that rounding left just under a whole number from being
    // floored to the one below.
    double thousandths = std::floor(r->latexwidth * 1000.0 + 1e-9);
    // Written as a negated range test so that NaN fails it too; such values answer 0, and the cast
    // stays within int32.
    if (!(thousandths >= 0 && thousandths <= INT32_MAX)) thousandths = 0;
    return make_integer(static_cast<std::int32_t>(thousandths));
  }
  if (is("plotdevice")) return intern_name(r->plotdevice);
  if (is("plotoutput")) return intern_name(r->plotoutput);
  if (is("plotoptions")) return intern_name(r->plotoptions ? r->plotoptions : "");
  if (is("preplot")) return codes_to_list(r->preplot);
  if (is("postplot")) return codes_to_list(r->postplot);
  return answer(ERR_UNKNOWN);
}
