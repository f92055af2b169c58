// The kernel support layer: start-up order, the arena stack, integers and their limits, the
// predefined names, resets and the error exits.
#include "worksheet/app/kernel_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/core/names.h"
#include "kernel/eval/builtins.h"
#include "tests/unit/ws_arena_holds.h"
#include "worksheet/app/error_frames.h"

namespace {

// Exercises the worksheet's kernel layer after its two start-up calls, ws_kernel_init and then
// ws_dag_arena_init, which the suite makes once for all the fixture's cases. Names, constants and
// the arena stack outlive a case, so TearDown pops whatever arenas a case left pushed, until the
// stack answers nullptr. Start-up itself and the exit on a system error are tried in child
// processes, which cannot disturb that state. Kernel errors are mostly read through
// kernel_error_of, which hooks the message and catches the unwind.
class KernelSupport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ws_kernel_init();
    ws_dag_arena_init();
  }
  void TearDown() override {
    while (ws_pop_dag_arena() != nullptr) {
    }
  }
};

// The child gathers its checks in ok and reports them by exit status. Before ws_dag_arena_init,
// allocations and NULL_DAG lie in the arena named sdagArea; afterwards new DAGs go to DAG-DEFAULT.
TEST(KernelSupportDeathTest, AllocationsFollowStartUp) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, before any start-up
  EXPECT_EXIT(
      {
        ws_kernel_init();
        Arena* before = ws_current_dag_arena();
        bool ok = std::strcmp(before->name, "sdagArea") == 0 &&
                  ws_arena_holds(before, ws_dag_alloc(3)) && ws_arena_holds(before, NULL_DAG);
        ws_dag_arena_init();
        Arena* after = ws_current_dag_arena();
        ok = ok && std::strcmp(after->name, "DAG-DEFAULT") == 0 &&
             ws_arena_holds(after, ws_dag_alloc(3));
        ws_dag_arena_init();  // later calls change nothing
        ok = ok && ws_current_dag_arena() == after;
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(KernelSupport, SevenPushesTakeEffectAndTheEighthIsIgnored) {
  Arena* base = ws_current_dag_arena();
  std::vector<Arena*> arenas;
  for (int i = 0; i < 8; ++i) {
    arenas.push_back(arena_create(0, "pushed"));
    ws_push_dag_arena(arenas.back());
  }
  // The eighth push left no trace, so the seventh arena, at index 6, is the current one.
  EXPECT_EQ(ws_current_dag_arena(), arenas[6]);
  EXPECT_TRUE(ws_arena_holds(arenas[6], ws_dag_alloc(2)));
  for (int i = 6; i >= 0; --i) EXPECT_EQ(ws_pop_dag_arena(), arenas[static_cast<std::size_t>(i)]);
  // The base arena is not on the stack: popping an empty stack gives nullptr and leaves the base
  // current.
  EXPECT_EQ(ws_pop_dag_arena(), nullptr);
  EXPECT_EQ(ws_current_dag_arena(), base);
  // Popping only hands an arena back, so the test destroys all eight itself, the ignored one
  // included.
  for (Arena* arena : arenas) arena_destroy(arena);
}

// Word 0 of a DAG is its header and length() counts it, so the digits are words 1 to length() - 1.
std::vector<Word> digits_of(Dag d) {
  return std::vector<Word>(d.words() + 1, d.words() + d.length());
}

// One integer and its expected form. The digits are in base 10000, least significant first:
// 2147483647 is 21 * 10000^2 + 4748 * 10000 + 3647, stored as 3647, 4748, 21. ndigits counts
// decimal digits, here 4 + 4 + 2 = 10. Zero keeps one digit word but counts 0 decimal digits, and
// the sign is in the type alone.
struct IntegerCase {
  std::int32_t value;
  DagType type;
  std::vector<Word> digits;
  std::uint32_t ndigits;
};

TEST_F(KernelSupport, IntegersInBase10000) {
  const IntegerCase cases[] = {
      {0, INTPOS, {0}, 0},
      {9999, INTPOS, {9999}, 4},
      {10000, INTPOS, {0, 1}, 5},
      {-1, INTNEG, {1}, 1},
      {99999999, INTPOS, {9999, 9999}, 8},
      {-100000000, INTNEG, {0, 0, 1}, 9},
      {2147483647, INTPOS, {3647, 4748, 21}, 10},
  };
  for (const IntegerCase& c : cases) {
    SCOPED_TRACE(c.value);
    Dag d = ws_make_integer(c.value);
    EXPECT_EQ(d.type(), c.type);
    EXPECT_EQ(digits_of(d), c.digits);
    EXPECT_EQ(ws_integer_ndigits(d), c.ndigits);
  }
  EXPECT_EQ(ws_make_integer(0), ws_constants.zero);
  EXPECT_EQ(ws_constants.one[1], 1u);
  EXPECT_EQ(ws_constants.ten[1], 10u);
  EXPECT_EQ(ws_constants.minus_one.type(), INTNEG);
  EXPECT_NE(ws_make_integer(5), ws_make_integer(5));  // only zero is shared
}

// The message of the kernel error a call raises, caught by an engine's hook; "" when none.
std::string kernel_error_of(void (*call)()) {
  // Static, so that the hook's lambda can reach it without a capture. Clearing it keeps the
  // message of an earlier call from being returned.
  static std::string message;
  message.clear();
  ErrorHookScope hook([](const char* text) { message = text; });
  try {
    call();
  } catch (const KernelUnwind&) {
  }
  return message;
}

TEST_F(KernelSupport, ConversionsAndTheirLimits) {
  EXPECT_EQ(ws_integer_to_int(integer_from_decimal("2147479999", 10)), 2147479999);
  EXPECT_EQ(ws_integer_to_int(integer_from_decimal("2147479999", 10, true)), -2147479999);
  // Refused although a 32-bit int could hold it. In base 10000 the value is 21, 4748, 0, while 21,
  // 4747, 9999 just below it is still accepted, so the limit falls on a digit boundary and not at
  // the greatest int.
  EXPECT_EQ(kernel_error_of([] { ws_integer_to_int(integer_from_decimal("2147480000", 10)); }),
            "integer too large for M_INT");
  EXPECT_EQ(kernel_error_of([] { ws_integer_to_int(integer_from_decimal("99999999999999", 14)); }),
            "integer too large for M_INT");
  EXPECT_DOUBLE_EQ(dag_to_double(ws_make_integer(-12345678)), -12345678.0);
  EXPECT_DOUBLE_EQ(dag_to_double(new_dag3(TAG_RATIONAL, ws_make_integer(1).ref,
                                                 ws_make_integer(4).ref)),
                   0.25);
  // A float is a mantissa and a power of ten: 25 * 10^-1 is 2.5.
  EXPECT_DOUBLE_EQ(dag_to_double(new_float(ws_make_integer(25), ws_make_integer(-1))), 2.5);
  // 400 nines exceed the greatest double, about 1.8 * 10^308, and must raise an error instead of
  // becoming infinity.
  EXPECT_EQ(kernel_error_of([] {
              std::string digits(400, '9');
              dag_to_double(integer_from_decimal(digits.data(), digits.size()));
            }),
            "integer too large for double");
  EXPECT_EQ(kernel_error_of([] {
              dag_to_double(new_float(ws_make_integer(1), ws_make_integer(400)));
            }),
            "exponent too large");
  // The denominator is 0 * 10^5, a zero in float form, which is caught before the division.
  EXPECT_EQ(kernel_error_of([] {
              Dag zero = new_float(ws_make_integer(0), ws_make_integer(5));
              dag_to_double(new_dag3(TAG_RATIONAL, ws_make_integer(1).ref, zero.ref));
            }),
            "denominator too small");
}

TEST_F(KernelSupport, PredefinedNamesAndResets) {
  for (std::uint32_t i : {0u, 8u, 53u, 72u, 179u, 216u}) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(dag_predefined_names[i]);
    // Interning the text gives back the table's own DAG, so a predefined name can be recognised by
    // comparing handles.
    EXPECT_EQ(dag_predefined_names[i], intern_name(names_symbol_text(dag_predefined_names[i])));
    EXPECT_EQ(dag_predefined_name_of(i), dag_predefined_names[i]);
  }
  EXPECT_STREQ(names_symbol_text(dag_predefined_names[PN_abs]), "abs");
  EXPECT_EQ(name_value(dag_predefined_names[PN_NULL_NAME]), NULL_DAG);
  Dag order = ws_constants.order_one;
  EXPECT_EQ(order.type(), FUNCTION);
  EXPECT_EQ(order.op(1), dag_predefined_names[PN_O]);
  // The constant is the call O(1): operand 1 is the function's name and operand 2 the argument
  // sequence, whose first entry is one.
  EXPECT_EQ(order.op(2).op(1), ws_constants.one);

  Dag before = intern_name("somename");
  EXPECT_EQ(intern_name("somename"), before);
  Dag text = intern_string("sometext");
  gc_protect(before);
  gc_protect(before);
  // Protecting the same DAG twice makes one root, not two.
  EXPECT_EQ(ws_root_count(), 1u);
  ws_reset_names();
  // A reset drops protected roots too. Protection does not carry a DAG across it, so handles taken
  // earlier must be fetched again, as the new "somename" shows.
  EXPECT_EQ(ws_root_count(), 0u);
  Dag after = intern_name("somename");
  EXPECT_NE(after, before);
  EXPECT_STREQ(names_symbol_text(after), "somename");
  EXPECT_NE(intern_string("sometext"), text);
  // Names and strings are interned apart, so equal text does not make them the same DAG.
  EXPECT_NE(intern_name("somename"), intern_string("somename"));
  EXPECT_EQ(dag_predefined_names[PN_abs], intern_name("abs"));
}

TEST_F(KernelSupport, KernelErrorsGoToTheInnermostHook) {
  // Formatted messages are not cut to a buffer.
  std::string long_name(700, 'n');
  static std::string seen;
  {
    // The inner block removes this hook before the second half, which needs to run with none
    // installed.
    ErrorHookScope hook([](const char* text) { seen = text; });
    EXPECT_THROW(ws_kernel_error_fmt("unknown `%s`", long_name.c_str()), KernelUnwind);
  }
  EXPECT_EQ(seen, "unknown `" + long_name + "`");
  // With no hook the error is the worksheet's own failure, its message shown.
  testing::internal::CaptureStderr();
  ZFailure* failure = &memoryFailure;
  EXPECT_FALSE(runInErrorFrame([] { ws_kernel_error("bad thing"); }, &failure));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "bad thing");
  // A kernel error leaves no failure record: the pointer, set to &memoryFailure beforehand, comes
  // back null.
  EXPECT_EQ(failure, nullptr);
}

TEST_F(KernelSupport, DeepWalksAreGuarded) {
  Dag nested = intern_name("x");
  // The chain is built by a loop, so only walking it is deep: each list holds the one before it,
  // 2000000 levels in all.
  for (int i = 0; i < 2000000; ++i) nested = new_dag2(TAG_LIST, nested.ref);
  EXPECT_EQ(kernel_error_of([] {}), "");
  // Static, because the function pointer passed to kernel_error_of cannot capture a local.
  static Dag deep;
  deep = nested;
  EXPECT_EQ(kernel_error_of([] { dag_deep_copy(deep, nullptr, nullptr); }),
            "too many levels of recursion");
  // The next copy starts afresh.
  Dag small = new_dag2(TAG_LIST, intern_name("y").ref);
  // The copied list still holds the interned name itself, so comparing names by handle also works
  // on copies.
  EXPECT_EQ(dag_deep_copy(small, nullptr, nullptr).op(1), intern_name("y"));
  ws_reset_names();
}

TEST(KernelSupportDeathTest, SystemErrorsEndTheProgram) {
  // The anchors make the pattern cover all of standard error, so extra output would fail the test
  // too.
  EXPECT_EXIT(ws_system_error("no region"), testing::ExitedWithCode(1),
              "^orvex: system error, no region\n$");
}

}  // namespace
