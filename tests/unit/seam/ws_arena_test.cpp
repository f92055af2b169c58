// The worksheet's storage only: engines working in a pushed arena, copies out of it, and the .m
// reader keeping built-in procedures as read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kernel/core/names.h"
#include "kernel/io/mformat.h"
#include "kernel/parse/parser.h"
#include "kernel/parse/printer.h"
#include "tests/unit/seam/seam_storage.h"
#include "tests/unit/ws_arena_holds.h"
#include "worksheet/app/kernel_support.h"

namespace {

// Runs the parser, printer and .m codec while a caller's arena is pushed as DAG storage, and
// checks where the results lie and what outlives that arena. Further tests cover deep copies into
// an arena and built-in procedures passing through the codec. A Bytes object is the context of the
// engine callbacks, serving as input, output and error holder. DAGs made in a pushed arena must
// not be used once it is released.
struct Bytes {
  std::string text;
  std::size_t next = 0;
  std::string error;
};
void put(void* c, int b) { static_cast<Bytes*>(c)->text.push_back(static_cast<char>(b)); }
int get(void* c) {
  auto* b = static_cast<Bytes*>(c);
  return b->next < b->text.size() ? static_cast<unsigned char>(b->text[b->next++]) : -1;
}
void write_error(void* c, const char* m) { static_cast<Bytes*>(c)->error = m; }
void read_error(void* c, std::int64_t, const char* m) { static_cast<Bytes*>(c)->error = m; }

std::string linear(Dag d) {
  Bytes out;
  print_linear(d, put, write_error, 0, 0, &out);
  return out.text;
}
std::string encoded(Dag d) {
  Bytes out;
  mformat_write(d, put, write_error, 0, 0, &out);
  return out.text;
}
Dag decoded(const std::string& text, std::string* warning = nullptr) {
  Bytes in;
  in.text = text;
  // read_error is passed for both message callbacks, so an empty warning means that neither was
  // called with a message.
  Dag d = mformat_read(get, nullptr, read_error, read_error, 0, &in);
  if (warning) *warning = in.error;
  return d;
}

class WsArenas : public ::testing::Test {
 protected:
  void SetUp() override { seam_storage_start(); }
};

TEST_F(WsArenas, EnginesWorkInAPushedArenaReleasedAfter) {
  Arena* document = arena_create(0, "document");
  ws_push_dag_arena(document);
  Dag statement = parse_string("f := [x^2, \"s\", 2.5, g(y)];", 1);
  ASSERT_TRUE(statement);
  EXPECT_TRUE(ws_arena_holds(document, statement));
  std::string printed = linear(statement);
  EXPECT_EQ(printed, "f := [x^2, \"s\", 2.5, g(y)]");
  std::string text = encoded(statement);
  Dag back = decoded(text);
  ASSERT_TRUE(back);
  EXPECT_TRUE(ws_arena_holds(document, back));
  EXPECT_EQ(linear(back), printed);
  // The pop comes before the release, so that later DAGs are no longer placed in this arena. The
  // printed text was kept as a string because statement and back are lost with the release.
  EXPECT_EQ(ws_pop_dag_arena(), document);
  arena_release(document);
  // Releasing drops the chunks but keeps the Arena object, which is why it can still be inspected
  // here and needs arena_destroy at the end.
  EXPECT_EQ(document->chunks, nullptr);
  // The names interned meanwhile stayed with the name tables and outlive the arena.
  EXPECT_STREQ(names_symbol_text(intern_name("f")), "f");
  EXPECT_EQ(linear(parse_string("f(x);", 1)), "f(x)");
  arena_destroy(document);
}

TEST_F(WsArenas, DeepCopyKeepsARepeatedSubexpressionShared) {
  Dag sum = new_dag5(TAG_SUM, intern_name("a").ref, make_integer(1).ref, intern_name("b").ref,
                     make_integer(1).ref);
  Dag call = new_dag3(TAG_FUNCTION, intern_name("f").ref, new_dag3(TAG_EXPSEQ, sum.ref, sum.ref).ref);
  Arena* owner = arena_create(0, "owner");
  // ws_arena_words supplies the memory and owner is the argument it works with.
  Dag copy = dag_deep_copy(call, ws_arena_words, owner);
  ASSERT_NE(copy, DEEP_COPY_FAILED);
  EXPECT_TRUE(ws_arena_holds(owner, copy));
  Dag args = copy.op(2);
  // Both arguments were the same DAG before the copy and must be one DAG after it. The next check
  // rules out that the original was simply reused.
  EXPECT_EQ(args.op(1), args.op(2));
  EXPECT_NE(args.op(1), sum);
  EXPECT_EQ(linear(copy), "f(a+b,a+b)");
  // Without an allocator the copy's names are the interned ones.
  Dag plain = dag_deep_copy(call, nullptr, nullptr);
  EXPECT_EQ(plain.op(1), intern_name("f"));
  EXPECT_EQ(plain.op(2).op(1), plain.op(2).op(2));
  arena_destroy(owner);
}

// A built-in procedure: option builtin, the number in the body slot.
Dag builtin_proc(std::int32_t number) {
  Dag options = new_dag2(TAG_EXPSEQ, intern_name("builtin").ref);
  Dag proc = new_dag_zeroed(9, TAG_PROC);
  // The remaining slots are set to NULL explicitly, because new_dag_zeroed leaves zero words there
  // and a zero reference is not NULL_DAG.
  for (std::uint32_t i : {1u, 2u, 4u, 6u, 7u, 8u}) proc.set_op(i, NULL_DAG);
  proc.set_op(3, options);
  proc.set_op(5, make_integer(number));
  return proc;
}

TEST_F(WsArenas, TheReaderKeepsBuiltinProceduresAsRead) {
  // abs (72) is written with its name; 5 is no built-in and is written as FAIL.
  for (std::int32_t number : {72, 5}) {
    SCOPED_TRACE(number);
    std::string warning;
    Dag back = decoded(encoded(builtin_proc(number)), &warning);
    ASSERT_TRUE(back) << warning;
    EXPECT_EQ(warning, "");
    EXPECT_EQ(back.type(), PROC);
    // The number has to come back in both cases, including 5, for which the written name says
    // nothing.
    EXPECT_EQ(integer_to_int(back.op(5)), number);
  }
}

}  // namespace
