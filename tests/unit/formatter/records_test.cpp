// Formatter records, storage, the character-cell device and name classes.
#include <cstdlib>
#include <limits>
#include <cstring>
#include <string>

#include "formatter/device.h"
#include "formatter/layout.h"
#include "formatter/name_classes.h"
#include "formatter/run.h"
#include "formatter/storage.h"
#include "kernel/iface/interface.h"
#include "tests/unit/formatter/formatter_fixture.h"

namespace {

using Records = FormatterTest;

// Checks the formatter's supporting parts directly, without comparing whole displays: status
// texts, default settings, allocation, box sharing, integer vectors, operand paths, glyph drawing
// and the name table. The drawing tests share a fixture that attaches a small character grid to an
// opened context, and they read the drawn rows back as one string. The later tests run layout and
// line breaking on a context in that order, then look at the records left behind. The allocation
// hook and the name table outlive a single call, so the tests that set them also clear them.
TEST_F(Records, ErrorTexts) {
  // Status 0 has no text at all, so a caller has to test for null before printing the result.
  EXPECT_EQ(fmt_error_text(0), nullptr);
  EXPECT_STREQ(fmt_error_text(3), "out of memory");
  EXPECT_STREQ(fmt_error_text(6), "interrupted");
  EXPECT_STREQ(fmt_error_text(7), "unknown error");
  EXPECT_STREQ(fmt_error_text(-1), "unknown error");
}

TEST_F(Records, DefaultSettingsByDeviceKind) {
  FmtSettings s;
  // With no interface settings given, the labelling, verboseproc, showassumed and indent values
  // below are built-in defaults.
  fmt_default_settings(3, &s, nullptr);
  EXPECT_EQ(s.width, 432);
  EXPECT_EQ(s.height, 576);
  EXPECT_EQ(s.first_margin, 0);
  EXPECT_EQ(s.rest_margin, 36);
  EXPECT_EQ(s.line_gap, 8);
  EXPECT_EQ(s.float_digits, -1);
  EXPECT_EQ(s.label_sink, nullptr);
  EXPECT_EQ(s.labelling, 1);
  EXPECT_EQ(s.label_width, 20);
  EXPECT_EQ(s.verboseproc, 1);
  EXPECT_EQ(s.showassumed, 1);
  EXPECT_EQ(s.indent_amount, 4);
  fmt_default_settings(6, &s, nullptr);
  // The OR is 0 only if all five fields are 0. The same record held 432 and 576 before the call,
  // so the zeros must have been written by it.
  EXPECT_EQ(s.width | s.height | s.first_margin | s.rest_margin | s.line_gap, 0);
  InterfaceSettings iface;
  iface.labelling = 0;
  iface.labelwidth = 7;
  iface.verboseproc = 2;
  iface.showassumed = 0;
  iface.indentamount = 3;
  // The device kind still decides the page size and margins, while the interface record replaces
  // the defaults for labelling, label width, verboseproc and indentation.
  fmt_default_settings(1, &s, &iface);
  EXPECT_EQ(s.width, 79);
  EXPECT_EQ(s.height, 24);
  EXPECT_EQ(s.first_margin, 2);
  EXPECT_EQ(s.rest_margin, 8);
  EXPECT_EQ(s.labelling, 0);
  EXPECT_EQ(s.label_width, 7);
  EXPECT_EQ(s.verboseproc, 2);
  EXPECT_EQ(s.indent_amount, 3);
  fmt_default_settings(0, nullptr, nullptr);  // nothing to fill
}

// The hook is a plain function pointer and cannot capture a local, so the status it receives is
// kept at namespace scope.
int last_hook_status = 0;
void record_status(int status) { last_hook_status = status; }

// A request for zero bytes counts as a failure: it returns null and reports through the hook. A
// request for one byte must still give a zeroed block, aligned to 8, that is large enough to be
// read as a 32-bit word.
TEST_F(Records, AllocationAndTheFailureHook) {
  fmt_set_alloc_hook(record_status);
  EXPECT_EQ(fmt_alloc(0), nullptr);
  EXPECT_EQ(last_hook_status, FMT_INTERNAL_ERROR);
  auto* word = static_cast<std::uint32_t*>(fmt_alloc(1));
  ASSERT_NE(word, nullptr);
  EXPECT_EQ(*word, 0u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(word) % 8, 0u);
  fmt_free(word);
  fmt_free(nullptr);
  // The hook is global, so it is removed here to keep later tests from reporting into this one's
  // status.
  fmt_set_alloc_hook(nullptr);
}

// An entry is found by the DAG together with the number after it, so asking for x with 1 misses
// although x with 0 is stored. A second put under the same key changes neither the box nor its
// precedence, which stays 5. Forgetting takes the DAG alone.
TEST_F(Records, SharingKeepsTheFirstBox) {
  FmtContext* ctx = fmt_context_new(nullptr);
  fmt_share_begin(ctx);
  Dag x = N("x");
  FmtBox* first = fmt_new_box(ctx, NAME, 0);
  FmtBox* second = fmt_new_box(ctx, NAME, 0);
  fmt_share_put(ctx, x, 0, first, 5);
  fmt_share_put(ctx, x, 0, second, 6);
  std::int32_t precedence = 0;
  EXPECT_EQ(fmt_share_get(ctx, x, 0, &precedence), first);
  EXPECT_EQ(precedence, 5);
  EXPECT_EQ(fmt_share_get(ctx, x, 1, &precedence), nullptr);
  EXPECT_EQ(fmt_share_get(ctx, N("y"), 0, &precedence), nullptr);
  fmt_share_forget(ctx, x);
  EXPECT_EQ(fmt_share_find(ctx, x), nullptr);
  fmt_share_end(ctx);
  fmt_context_free(ctx);
}

// A full vector grows to its count plus 16: the first push takes it from 0 to 16, and the
// seventeenth to 16 + 16 = 32. A copy is allocated for just its 5 items, so its next push gives 5
// + 16 = 21.
TEST_F(Records, VectorsGrowByCountPlusSixteen) {
  FmtIntVector* v = fmt_vector_new();
  for (int i = 0; i < 16; ++i) ASSERT_EQ(fmt_vector_push(v, i), 1);
  EXPECT_EQ(v->capacity, 16);
  fmt_vector_push(v, 16);
  EXPECT_EQ(v->capacity, 32);
  fmt_vector_clear(v);
  for (int i = 0; i < 5; ++i) fmt_vector_push(v, i);
  FmtIntVector* copy = fmt_vector_copy(v);
  EXPECT_EQ(copy->capacity, 5);
  fmt_vector_push(copy, 5);
  EXPECT_EQ(copy->capacity, 21);
  EXPECT_EQ(fmt_vector_get(copy, 5), 5);
  // The copy holds 6 items, so index 6 is the first one out of range. It yields -1, which a caller
  // cannot tell from a stored -1.
  EXPECT_EQ(fmt_vector_get(copy, 6), -1);
  fmt_vector_pop(copy);
  EXPECT_EQ(copy->count, 5);
  fmt_vector_free(copy);
  fmt_vector_free(v);
}

TEST_F(Records, PathsOfSlots) {
  FmtContext* ctx = fmt_context_new(nullptr);
  FmtChild bare{};
  EXPECT_EQ(fmt_path_get(&bare, 0), -1);
  EXPECT_EQ(fmt_path_count(&bare), 0);
  fmt_slot_path1(ctx, &bare, 4);  // paths are kept only while the context tracks them
  EXPECT_EQ(fmt_path_count(&bare), 0);
  ctx->track_paths = 1;
  FmtBox* box = fmt_new_box(ctx, SUM, 0);
  fmt_set_children(ctx, box, 3, 0);
  fmt_slot_path1(ctx, &box->parts[0], 3);
  fmt_slot_path1(ctx, &box->parts[1], 1);
  fmt_slot_path1(ctx, &box->parts[2], 5);
  // This slot has no path of its own, so the operand index comes from the box's parts, whose paths
  // are 3, 1 and 5: selector 0 gives the lowest and selector 1 the highest. Once the slot gets the
  // path 2, 7, its last entry answers instead.
  FmtChild slot{0, 0, nullptr, box};
  EXPECT_EQ(fmt_slot_operand_index(&slot, 0), 1);
  EXPECT_EQ(fmt_slot_operand_index(&slot, 1), 5);
  fmt_slot_path2(ctx, &slot, 2, 7);
  EXPECT_EQ(fmt_path_count(&slot), 2);
  EXPECT_EQ(fmt_slot_operand_index(&slot, 0), 7);
  // Walking a path through a DAG, out-of-range indices giving no DAG.
  Dag sum = SUM_({N("a"), I(1), PROD_({N("b"), I(2)}), I(3)});
  FmtIntVector* v = fmt_vector_new();
  fmt_vector_push(v, 3);
  fmt_vector_push(v, 1);
  // Path entries count operands from 1: entry 3 picks the product and entry 1 its b. The last
  // argument is how many entries to leave off the end, so 1 stops at the product.
  EXPECT_EQ(fmt_path_walk(v, sum, 0), N("b"));
  EXPECT_EQ(fmt_path_walk(v, sum, 1), sum.op(3));
  fmt_vector_push(v, 9);
  EXPECT_FALSE(fmt_path_walk(v, sum, 0));
  fmt_vector_free(v);
  fmt_context_free(ctx);
}

TEST_F(Records, DagTests) {
  EXPECT_FALSE(fmt_is_nonnegative_number(I(-2)));
  EXPECT_FALSE(fmt_is_nonnegative_number(Q(-1, 2)));
  EXPECT_FALSE(fmt_is_nonnegative_number(F(-15, 1)));
  EXPECT_TRUE(fmt_is_nonnegative_number(Q(1, 2)));
  // A name passes as well, so a true result means only that the operand is not a negative number.
  EXPECT_TRUE(fmt_is_nonnegative_number(N("x")));
  EXPECT_TRUE(fmt_is_order_one(make(TAG_FUNCTION, {N("O"), make(TAG_EXPSEQ, {I(1)})})));
  EXPECT_FALSE(fmt_is_order_one(make(TAG_FUNCTION, {N("O"), make(TAG_EXPSEQ, {I(2)})})));
  Dag seq = make(TAG_EXPSEQ, {N("remember"), N("operator")});
  EXPECT_TRUE(fmt_seq_has_name(seq, "operator"));
  EXPECT_FALSE(fmt_seq_has_name(seq, "oper"));
  EXPECT_TRUE(fmt_seq_has_prefix(seq, "oper", 4));
  // In a series, operand 3 is the exponent belonging to the coefficient in operand 2. The exponent
  // is fixed, the coefficient is not.
  EXPECT_TRUE(fmt_operand_is_fixed(make(TAG_SERIES, {N("x"), I(1), I(0)}), 3));
  EXPECT_FALSE(fmt_operand_is_fixed(make(TAG_SERIES, {N("x"), I(1), I(0)}), 2));
}

// ---- The character-cell device ----

class CharCells : public FormatterTest {
 protected:
  // The device is opened before the grid is attached as its state. The grid has 12 columns and 6
  // rows, and the limits of 100 and -100 lie well outside it, so clipping at a limit happens only
  // where a test narrows one.
  void SetUp() override {
    FormatterTest::SetUp();
    ctx = fmt_context_new(nullptr);
    char_cell_device.open(ctx, nullptr);
    fmt_grid_reset(&grid, 12, 6);
    ctx->device_state = &grid;
    state = FmtRenderState{ctx, 100, -100, 0, 0, {}};
  }
  void TearDown() override {
    fmt_grid_free(&grid);
    fmt_context_free(ctx);
  }
  // Rows are joined with a closing "|", and glyphs may draw the same character, so expected
  // strings have to be read row by row. Trailing blanks are trimmed, but empty rows still count,
  // which is why the results end in a run of bars.
  std::string drawn() {
    fmt_grid_trim(&grid);
    std::string out;
    for (int i = 0; i < grid.used_rows; ++i) out += std::string(grid.rows[i]) + "|";
    return out;
  }
  FmtBox* stretched(std::uint32_t code, int size) {
    FmtBox* box = char_cell_device.glyph_box(ctx, code, 0);
    char_cell_device.stretch_size(ctx, box, 0, size);
    return box;
  }

  FmtContext* ctx = nullptr;
  FmtCharGrid grid{};
  FmtRenderState state{};
};

TEST_F(CharCells, OpenCopiesTheSettings) {
  EXPECT_EQ(ctx->width, 79);
  EXPECT_EQ(ctx->size_levels, 1);
  EXPECT_EQ(ctx->split_reserve, 3);
  // 79 columns less the 8 of the continuation margin and the 3 held back for splitting leaves 68.
  EXPECT_EQ(ctx->break_width, 79 - 8 - 3);
  EXPECT_EQ(char_cell_device.font_property(ctx, 0, 0, FP_SUPER_RAISE), 1);
  EXPECT_EQ(char_cell_device.font_property(ctx, 0, 0, FP_DELIMITER_GAP), 0);
}

TEST_F(CharCells, StretchedParentheses) {
  char_cell_device.draw_big_glyph(&state, stretched(G_BIG_LPAREN, 3), 0, 0, 0);
  char_cell_device.draw_big_glyph(&state, stretched(G_BIG_RPAREN, 2), 2, 0, 0);
  // The rows are "/ \", "| /" and "\", followed by three empty ones: the left parenthesis fills
  // three rows in column 0 and the right one two rows in column 2.
  EXPECT_EQ(drawn(), "/ \\|| /|\\||||");
}

TEST_F(CharCells, SummationSign) {
  FmtBox* sigma = stretched(G_SUMMATION, 5);
  EXPECT_EQ(sigma->width, 5);
  char_cell_device.draw_big_glyph(&state, sigma, 0, 0, 0);
  EXPECT_EQ(drawn(), "-----| \\|  )| /|-----||");
}

TEST_F(CharCells, GlyphBoxes) {
  FmtBox* slash = stretched(G_BIG_SLASH, 4);
  EXPECT_EQ(slash->width, 5);
  // A requested size of 4 gives a height of 3, so layout has to read the size from the box and not
  // assume the request was met exactly.
  EXPECT_EQ(slash->height, 3);
  EXPECT_EQ(slash->ascent, 2);
  // Text glyphs get a new box per call, whereas the plus sign below is one box returned again.
  // Changing that shared box would alter the sign wherever it is used.
  EXPECT_NE(char_cell_device.glyph_box(ctx, G_TEXT, 0), char_cell_device.glyph_box(ctx, G_TEXT, 0));
  FmtBox* plus = char_cell_device.glyph_box(ctx, G_PLUS, 0);
  EXPECT_EQ(plus, char_cell_device.glyph_box(ctx, G_PLUS, 0));
  EXPECT_EQ(plus->width, 3);
  EXPECT_EQ(plus->height, 1);
  EXPECT_EQ(plus->ascent, 1);
}

// With the limit at 3, "abcdef" keeps three characters and gets a backslash in column 3. In the
// last run the newline ends the text after two characters, before the limit, so no mark appears
// and "cd" is not carried to the next row.
TEST_F(CharCells, TextRunsCutAtTheRightLimitGetAMark) {
  FmtBox* leaf = fmt_new_box(ctx, NAME, 0);
  leaf->text = "abcdef";
  state.right = 3;
  char_cell_device.draw_text_run(&state, leaf, 0, 0, 0);
  state.right = 100;
  char_cell_device.draw_text_run(&state, leaf, 0, 1, 0);
  leaf->text = "ab\ncd";
  state.right = 3;
  char_cell_device.draw_text_run(&state, leaf, 0, 2, 0);
  EXPECT_EQ(drawn(), "abc\\|abcdef|ab||||");
}

// A piece is drawn whole or not at all. Two characters at column 9 fill columns 9 and 10 and stay,
// while at column 10 they would need column 11, the last of the 12. A negative column or row 6,
// one past the bottom, also drops the piece.
TEST_F(CharCells, PiecesReachingTheLastColumnAreDropped) {
  fmt_grid_put(&grid, 9, 0, "ab", 2, 0);   // ends before the last column
  fmt_grid_put(&grid, 10, 1, "ab", 2, 0);  // would reach it
  fmt_grid_put(&grid, -1, 2, "ab", 2, 0);
  fmt_grid_put(&grid, 0, 6, "ab", 2, 0);
  EXPECT_EQ(drawn(), "         ab||||||");
}

TEST_F(CharCells, HardwareFloats) {
  FmtBox* box = fmt_new_box(ctx, FLOAT, 0);
  // The text is copied into a string because the same box is laid out again by the next call.
  auto text_of = [&](double v) {
    fmt_layout_hw_float(ctx, box, v, 0);
    return std::string(box->text);
  };
  EXPECT_EQ(text_of(0.1), "0.1");
  EXPECT_EQ(text_of(-2.5e-20), "-2.5e-20");
  // Fifteen significant digits are shown. That hides the binary rounding error of 0.1, which would
  // appear at seventeen.
  EXPECT_EQ(text_of(1.0 / 3.0), "0.333333333333333");
  EXPECT_EQ(text_of(std::numeric_limits<double>::infinity()), "infinity");
  EXPECT_EQ(text_of(-std::numeric_limits<double>::infinity()), "-infinity");
  EXPECT_EQ(text_of(std::numeric_limits<double>::quiet_NaN()), "undefined");
}

// ---- Runs ----

TEST_F(Records, TrackedPathsSwitchLabellingOff) {
  Dag s = SUM_({N("a"), I(1), N("b"), I(1), N("c"), I(1), N("d"), I(1), N("e"), I(1), N("f"),
                I(1), N("g"), I(1)});
  // The same 25-column sum occurs four times, which makes it a natural candidate for a label, and
  // the list is too wide for one line, so breaking is exercised too.
  Dag list = make(TAG_LIST, {make(TAG_EXPSEQ, {s, s, s, s})});
  FmtLabelList sink{};
  settings.label_sink = &sink;
  FmtContext* ctx = fmt_context_new(nullptr);
  // Tracking has to be switched on before layout, because paths are recorded while the boxes are
  // built.
  ctx->track_paths = 1;
  ASSERT_EQ(fmt_layout(ctx, list, &settings), FMT_OK);
  EXPECT_EQ(sink.any, 0);
  EXPECT_EQ(fmt_label_count(ctx), 0);
  EXPECT_EQ(ctx->selection_status, 0);
  // The list's part records its operand path.
  FmtBox* root = ctx->lines->root.box;
  EXPECT_EQ(fmt_path_get(&root->parts[0], 0), 1);
  ASSERT_EQ(fmt_break_lines(ctx), FMT_OK);
  EXPECT_GT(ctx->lines->count, 1);
  fmt_context_free(ctx);
}

TEST_F(Records, FormattedExpressionHoldsItsOwnCopy) {
  Dag sum = SUM_({PROD_({N("x"), I(2)}), I(1), N("y"), I(3)});
  FmtExpr* holder = fmt_expr_new(sum);
  ASSERT_NE(holder, nullptr);
  EXPECT_NE(holder->copy, sum);
  EXPECT_EQ(print2d(holder->copy, settings), print2d(sum, settings));
  // Two contexts are chained to the holder and only the first is laid out. The test frees neither
  // of them itself: they go with the holder, so freeing it must also cope with a context that was
  // never used.
  holder->contexts = fmt_context_new(nullptr);
  holder->contexts->next = fmt_context_new(nullptr);
  ASSERT_EQ(fmt_layout(holder->contexts, holder->copy, &settings), FMT_OK);
  fmt_expr_free(holder);
}

// ---- Name classes ----

TEST_F(Records, NameClasses) {
  EXPECT_EQ(fmt_init_name_classes(), 0);
  const char* text = nullptr;
  int cls = -1;
  ASSERT_EQ(fmt_name_display(nullptr, "alpha1", FMT_USE_VARIABLE, &text, &cls), 0);
  EXPECT_STREQ(text, "a1");
  EXPECT_EQ(cls, 2);
  // Only the letter name in the middle is replaced; the leading underscore and the trailing tilde
  // are kept, as is the digit in "alpha1".
  ASSERT_EQ(fmt_name_display(nullptr, "_beta~", FMT_USE_VARIABLE, &text, &cls), 0);
  EXPECT_STREQ(text, "_b~");
  ASSERT_EQ(fmt_name_display(nullptr, "sin", FMT_USE_FUNCTION, &text, &cls), 0);
  EXPECT_STREQ(text, "sin");
  EXPECT_EQ(cls, 0);
  ASSERT_EQ(fmt_name_display(nullptr, "infinity", FMT_USE_VARIABLE, &text, &cls), 0);
  EXPECT_STREQ(text, "\245");
  ASSERT_EQ(fmt_name_display(nullptr, "INTERFACE_PLOT3D", FMT_USE_FUNCTION, &text, &cls), 0);
  EXPECT_STREQ(text, "PLOT3D");
  EXPECT_EQ(fmt_name_display(nullptr, "nothing", FMT_USE_VARIABLE, &text, &cls), -1);
  // On the character cells no name has a class.
  FmtContext* ctx = fmt_context_new(nullptr);
  EXPECT_EQ(fmt_name_display(ctx, "alpha", FMT_USE_VARIABLE, &text, &cls), -1);
  fmt_context_free(ctx);

  // The ",fn" suffix limits the entry to function use, so looking up foo as a variable fails. An
  // unknown suffix such as ",xyz" is refused.
  EXPECT_EQ(fmt_add_name_class("foo,fn BOLD"), 0);
  EXPECT_EQ(fmt_name_display(nullptr, "foo", FMT_USE_FUNCTION, &text, &cls), 0);
  EXPECT_EQ(cls, 3);
  EXPECT_EQ(fmt_name_display(nullptr, "foo", FMT_USE_VARIABLE, &text, &cls), -1);
  EXPECT_EQ(fmt_add_name_class("foo,xyz BOLD"), -1);
  // The doubled backslash passes the four characters \141 to the parser, which reads them as an
  // octal code: 64 + 32 + 1 = 97, the letter a.
  EXPECT_EQ(fmt_add_name_class("bar SYMBOL \\141"), 0);
  ASSERT_EQ(fmt_name_display(nullptr, "bar", FMT_USE_VARIABLE, &text, &cls), 0);
  EXPECT_STREQ(text, "a");
  EXPECT_EQ(cls, 2);
  EXPECT_EQ(fmt_add_name_class("lonely"), -1);
  EXPECT_EQ(fmt_add_name_class("baz WRONG"), -1);
  // Comment lines and empty lines succeed without adding a name, unlike a line with a missing or
  // unknown class, which gives -1.
  EXPECT_EQ(fmt_add_name_class("  # a comment"), 0);
  EXPECT_EQ(fmt_add_name_class(""), 0);
  std::string long_name(65, 'q');
  // A name of 65 characters is accepted with status 0 but cannot be found afterwards, so a zero
  // status does not prove that an entry was added.
  EXPECT_EQ(fmt_add_name_class((long_name + " BOLD").c_str()), 0);
  EXPECT_EQ(fmt_name_display(nullptr, long_name.c_str(), FMT_USE_VARIABLE, &text, &cls), -1);
  fmt_free_name_classes();
  // Once the table is freed even a built-in name has no class, so lookups depend on
  // fmt_init_name_classes having run first.
  EXPECT_EQ(fmt_name_display(nullptr, "alpha", FMT_USE_VARIABLE, &text, &cls), -1);
}

}  // namespace
