// Interface variables by name, and the routing of requests by stream name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/core/core_init.h"
#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/iface/interface.h"
#include "kernel/iface/streams.h"
#include "kernel/numbers/numbers.h"

namespace {

class IfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel_core_init();
    numbers_init();
  }
};

Dag N(const char* text) { return intern_name(text); }
// Operands start at index 1, so the node is one longer than the item count: two items give length
// 3 and fill slots 1 and 2.
Dag seq(std::initializer_list<Dag> items) {
  Dag s = new_dag_zeroed(static_cast<std::uint32_t>(items.size()) + 1, TAG_EXPSEQ);
  std::uint32_t i = 1;
  for (Dag d : items) s[i++] = d.ref;
  return s;
}
// A LIST node has a single operand, the EXPSEQ that holds the elements.
Dag list_of_ints(int count, int value) {
  Dag s = new_dag_zeroed(count + 1, TAG_EXPSEQ);
  for (int i = 1; i <= count; ++i) s[i] = make_integer(value).ref;
  return new_dag2(TAG_LIST, s.ref);
}
// The text of an answer: "" for the empty EXPSEQ, the NAME's text, or the integer in decimal.
std::string text_of(Dag d) {
  // The empty sequence is recognised by its shape before the type is looked at. The final question
  // mark stands for any other kind of answer, so an unexpected one fails the comparison instead of
  // passing unnoticed.
  if (d.shape() == SHAPE_EMPTY_EXPSEQ) return "";
  if (d.type() == NAME) return names_symbol_text(d);
  if (dag_is_integer(d)) return integer_to_decimal(d);
  return "?";
}
// A successful assignment answers with the empty sequence, so the result is an empty string on
// success and the error text otherwise.
std::string set(InterfaceSettings& r, const char* name, Dag value) {
  return text_of(interface_set(seq({N(name), value}), &r));
}
std::string get(InterfaceSettings& r, const char* name) {
  return text_of(interface_get(seq({N(name)}), &r));
}

TEST_F(IfaceTest, SetThenGetByName) {
  InterfaceSettings r;
  // The cases run in order on one settings object, so each may rely on those before it. After
  // screenwidth is set to 120, the refused 10000 must leave 120 in place, and prettyprint likewise
  // stays 0 after the refused name.
  struct Case {
    const char* name;
    Dag value;
    const char* set_answer;
    const char* got;
  } cases[] = {
      {"screenwidth", make_integer(120), "", "120"},
      {"screenwidth", integer_from_decimal("10000", 5), "Error, unknown interface parameter", "120"},
      {"plotdevice", N("default"), "", "char"},
      {"plotdevice", intern_string("ps"), "", "ps"},
      {"latexwidth", make_integer(4500), "", "4500"},
      {"latexwidth", make_integer(1), "", "1"},
      {"labeling", N("false"), "", "false"},
      {"labelling", N("true"), "", "true"},
      {"prompt", intern_string("orvex> "), "", "orvex> "},
      {"prettyprint", make_integer(0), "", "0"},
      {"prettyprint", N("linear"), "Error, unknown interface parameter", "0"},
      {"nosuchthing", make_integer(1), "Error, unknown interface parameter", "Error, unknown interface parameter"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(set(r, c.name, c.value), c.set_answer) << c.name;
    EXPECT_EQ(get(r, c.name), c.got) << c.name;
  }
  // The field itself holds the last accepted value as a C string, not only the answer of the
  // getter.
  EXPECT_EQ(std::string(r.plotdevice), "ps");
}

TEST_F(IfaceTest, EndcolonFollowsTheDisplayFlagAndCannotBeSet) {
  // The value is computed from display on each query: it is false with the default settings, turns
  // true once display is 0, and a direct assignment is refused.
  InterfaceSettings r;
  EXPECT_EQ(get(r, "endcolon"), "false");
  r.display = 0;
  EXPECT_EQ(get(r, "endcolon"), "true");
  EXPECT_EQ(set(r, "endcolon", N("true")), "Error, unknown interface parameter");
}

TEST_F(IfaceTest, PlotCodeLists) {
  InterfaceSettings r;
  EXPECT_EQ(set(r, "preplot", list_of_ints(3, 300)), "");
  EXPECT_EQ(r.preplot.count, 3);
  // Codes are kept as bytes, so 300 is accepted and stored as 300 - 256 = 44.
  EXPECT_EQ(r.preplot.bytes[0], 300 - 256);
  EXPECT_EQ(set(r, "preplot", list_of_ints(81, 1)), "Error, parameter list is too long");
  // The refused list of 81 elements must not disturb the three codes stored before.
  EXPECT_EQ(r.preplot.count, 3);
  // A bad element leaves the old list whole.
  Dag bad = new_dag2(TAG_LIST, seq({make_integer(7), N("x")}).ref);
  EXPECT_EQ(set(r, "postplot", bad), "Error, invalid list value");
  // The 7 before the bad element was valid, yet it must not be stored either.
  EXPECT_EQ(r.postplot.count, 0);
  EXPECT_EQ(set(r, "screenwidth", list_of_ints(1, 1)), "Error, invalid list assignment");
  // Setting needs a name as the first operand, and getting takes exactly one name; both violations
  // give the same error.
  EXPECT_EQ(text_of(interface_set(seq({make_integer(1), N("x")}), &r)), "Error, invalid structure");
  EXPECT_EQ(text_of(interface_get(seq({N("a"), N("b")}), &r)), "Error, invalid structure");
}

// Records which handler saw what.
std::vector<std::string> seen;
// Writes a call as text, for instance PRINT(a,b), so that the order of calls and their arguments
// can be compared as strings. Operands that are not names appear as a question mark.
Dag record(const char* who, Dag args) {
  std::string s = who;
  s += "(";
  if (args.type() != EXPSEQ) args = seq({args});  // a plain DAG arrives as itself
  for (std::uint32_t i = 1; i < args.length(); ++i) {
    if (i > 1) s += ",";
    Dag a = args.op(i);
    s += a.type() == NAME ? names_symbol_text(a) : "?";
  }
  seen.push_back(s + ")");
  return NULL_DAG;
}
Dag on_print(void*, Dag a) { return record("PRINT", a); }
Dag on_plot(void*, Dag a) { return record("PLOT", a); }
Dag on_plot_second(void*, Dag a) { return record("PLOT2", a); }
Dag on_result(void*, Dag a) { return record("RESULT", a); }
Dag on_default(void*, Dag a) { return record("DEFAULT", a); }

// Builds a call of the function INTERFACE_ plus the stream name, the form in which the dispatcher
// recognises a stream.
Dag request(const char* stream, std::initializer_list<Dag> args) {
  std::string head = std::string("INTERFACE_") + stream;
  return new_dag3(TAG_FUNCTION, N(head.c_str()).ref, seq(args).ref);
}

TEST_F(IfaceTest, DispatchUnwrapsAndRoutes) {
  StreamHandlerTable* t = stream_table_new(4);
  stream_install(t, "PRINT", on_print);
  stream_install(t, "PLOT", on_plot);
  // The second handler for PLOT takes up a table entry, but the expected calls show that the first
  // one installed answers.
  stream_install(t, "PLOT", on_plot_second);
  stream_install(t, "RESULT", on_result);
  seen.clear();
  Dag p = N("p"), x = N("x");
  // A PRINT request whose only argument is itself a request is unwrapped, so PLOT sees p and PRINT
  // sees nothing. With the two arguments a and b further down, PRINT gets them as they are.
  stream_dispatch(t, request("PRINT", {request("PLOT", {p})}), nullptr);
  stream_dispatch(t, request("RESULT", {x}), nullptr);
  stream_dispatch(t, request("PRINT", {N("a"), N("b")}), nullptr);
  // An expression that is no request goes to PRINT, and so does the unknown stream FOO as long as
  // no default handler is set. After that the default handler takes FOO.
  stream_dispatch(t, x, nullptr);
  stream_dispatch(t, request("FOO", {p}), nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"PLOT(p)", "RESULT(x)", "PRINT(a,b)", "PRINT(x)",
                                            "PRINT(p)"}));
  stream_set_default_handler(t, on_default);
  seen.clear();
  stream_dispatch(t, request("FOO", {p}), nullptr);
  EXPECT_EQ(seen, std::vector<std::string>{"DEFAULT(p)"});

  FrameScope scope;
  try {
    // The four installs above used up the room given to stream_table_new, so a fifth must raise an
    // error. Kernel errors arrive as a KernelUnwind exception, which the tests must catch
    // themselves.
    stream_install(t, "EXTRA", on_print);
    ADD_FAILURE() << "a full table took another handler";
  } catch (const KernelUnwind& u) {
    EXPECT_EQ(u.code, UNWIND_ERROR);
    // The exception is checked for its code; the message is read from operand 1 of the last-error
    // name.
    EXPECT_STREQ(names_symbol_text(error_lasterror_name.op(1)), "stream handler table is full");
  }
  stream_table_free(t);
}

TEST_F(IfaceTest, NoPrintHandlerIsAnError) {
  StreamHandlerTable* t = stream_table_new(1);
  FrameScope scope;
  try {
    // A plain name falls back to PRINT, and with no handler there either the dispatcher raises an
    // error instead of dropping the output.
    stream_dispatch(t, N("x"), nullptr);
    ADD_FAILURE() << "dispatch without handlers returned";
  } catch (const KernelUnwind&) {
    EXPECT_STREQ(names_symbol_text(error_lasterror_name.op(1)), "no PRINT stream handler installed");
  }
  stream_table_free(t);
}

}  // namespace
