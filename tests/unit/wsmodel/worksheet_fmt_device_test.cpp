// The formatter's worksheet device on the test device: fonts per size row, glyph measuring and
// caching, blank-led symbols, continuation marks, size rows, and the region glue that lays out,
// draws and inverts lines.
#include <gtest/gtest.h>

#include <algorithm>

#include "formatter/render.h"
#include "tests/unit/wsmodel/math_fixture.h"

namespace {

// The drawing calls of the log, without the font selections.
std::string drawing(const TestDevice& device) {
  std::string text;
  for (const std::string& line : device.log)
    if (line.rfind("font ", 0) != 0) text += line + "\n";
  return text;
}

TEST(WorksheetFmtDevice, RowsGlyphsAndSizeRows) {
  MathDoc doc;
  doc.settings.size_levels = 3;  // more rows than the device has
  ASSERT_EQ(doc.Layout("a+b;"), FMT_OK);
  FmtContext* ctx = doc.Context();
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->device, &worksheet_fmt_device);
  EXPECT_EQ(ctx->size_levels, 2);
  // Test fonts: 12 high, 9 ascent, 6 wide; the indent is counted in widths of "x".
  EXPECT_EQ(worksheet_fmt_device.font_property(ctx, 0, 0, FP_LINE_HEIGHT), 12);
  EXPECT_EQ(worksheet_fmt_device.font_property(ctx, 2, 1, FP_HALF_LINE), 6);
  EXPECT_EQ(worksheet_fmt_device.font_property(ctx, 0, 0, FP_RULE_THICKNESS), 1);
  EXPECT_EQ(worksheet_fmt_device.font_property(ctx, 0, 0, FP_SUB_DROP), -4);
  EXPECT_EQ(ctx->indent_amount, 4 * TEST_CHAR_WIDTH);
  // Code 130 is measured once per row, code 157 on every request.
  FmtBox* minus = worksheet_fmt_device.glyph_box(ctx, G_MINUS, 0);
  EXPECT_EQ(worksheet_fmt_device.glyph_box(ctx, G_MINUS, 0), minus);
  EXPECT_NE(worksheet_fmt_device.glyph_box(ctx, G_MINUS, 1), minus);
  EXPECT_EQ(minus->width, 3 * TEST_CHAR_WIDTH);  // " - " with its blanks
  EXPECT_EQ(fmt_box_font(minus), 2);
  FmtBox* partial = worksheet_fmt_device.glyph_box(ctx, G_PARTIAL, 0);
  EXPECT_NE(worksheet_fmt_device.glyph_box(ctx, G_PARTIAL, 0), partial);
  EXPECT_EQ(partial->width, TEST_CHAR_WIDTH);
  FmtBox* big = worksheet_fmt_device.glyph_box(ctx, G_BIG_LPAREN, 0);
  EXPECT_EQ(big->width, 1);
  EXPECT_EQ(worksheet_fmt_device.stretch_kind(ctx, G_BIG_LBRACE, 0), 3 * 12);  // top, middle, bottom
  EXPECT_EQ(worksheet_fmt_device.stretch_kind(ctx, G_BIG_LPAREN, 0), 2 * 12);

  doc.settings.size_levels = 1;
  ASSERT_EQ(doc.Layout("a+b;"), FMT_OK);
  EXPECT_EQ(doc.Context()->size_levels, 2) << "the region asks for all rows on a screen";
}

TEST(WorksheetFmtDevice, SmallTypeOnAWindowKeepsScriptsInOneSize) {
  MathDoc doc;
  doc.Device().SetKind(DEVICE_WINDOW);
  ASSERT_EQ(doc.Layout("x^2;"), FMT_OK);
  EXPECT_EQ(doc.settings.size_levels, 1);
  EXPECT_EQ(doc.Context()->size_levels, 1);
  doc.Device().SetZoom(4, 1);
  ASSERT_EQ(doc.Layout("x^2;"), FMT_OK);
  EXPECT_EQ(doc.settings.size_levels, 0);
  EXPECT_EQ(doc.Context()->size_levels, 2);
}

TEST(WorksheetFmtDevice, BlankLedSymbolsAreDrawnAsTheSymbolAfterABlank) {
  MathDoc doc;
  ASSERT_EQ(doc.Layout("a;"), FMT_OK);
  FmtContext* ctx = doc.Context();
  FmtRenderState state{ctx, 1000, 0, 0, 0, {}};
  struct Case {
    std::uint32_t code;
    const char* drawn;
  } cases[] = {
      {G_PLUS, "text 106,50 \"+\"\n"},
      {G_NOT_EQUAL, "text 106,50 \"\xB9\"\n"},
      {G_PARTIAL, "text 100,50 \"\xB6\"\n"},
      {G_ASSIGN, "text 100,50 \" := \"\n"},  // a text-column operator keeps its blanks
  };
  for (const Case& c : cases) {
    doc.Device().log.clear();
    worksheet_fmt_device.draw_big_glyph(&state, worksheet_fmt_device.glyph_box(ctx, c.code, 0), 100, 50, 0);
    EXPECT_EQ(drawing(doc.Device()), c.drawn) << c.code;
  }
}

TEST(WorksheetFmtDevice, StretchedSignsAreDrawnFromPiecesAndLines) {
  MathDoc doc;
  ASSERT_EQ(doc.Layout("a;"), FMT_OK);
  FmtContext* ctx = doc.Context();
  FmtRenderState state{ctx, 1000, 0, 0, 0, {}};
  FmtBox* brace = worksheet_fmt_device.glyph_box(ctx, G_BIG_LBRACE, 0);
  EXPECT_EQ(worksheet_fmt_device.stretch_size(ctx, brace, 0, 48), TEST_CHAR_WIDTH);
  FmtBox* radical = worksheet_fmt_device.glyph_box(ctx, G_RADICAL, 0);
  radical->stretched = 30;
  radical->n_parts = 4;  // the hook's width
  radical->height = 20;
  radical->ascent = 15;
  FmtBox* slash = worksheet_fmt_device.glyph_box(ctx, G_BIG_SLASH, 0);
  worksheet_fmt_device.stretch_size(ctx, slash, 0, 10);
  struct Case {
    FmtBox* box;
    const char* drawn;
  } cases[] = {
      // Top and bottom, extenders every half piece from half a piece down, one last extender,
      // the middle.
      {brace,
       "text 0,0 \"\xEC\"\ntext 0,36 \"\xEE\"\ntext 0,6 \"\xEF\"\ntext 0,12 \"\xEF\"\n"
       "text 0,18 \"\xEF\"\ntext 0,30 \"\xEF\"\ntext 0,18 \"\xED\"\n"},
      {radical, "push ff0000/0 w1 s1 c0\npolyline 5: 30,0 8,0 4,20 2,15 0,17\npop\n"},
      {slash, "push ff0000/0 w1 s1 c0\nline 2,10 8,0 w1\npop\n"},
  };
  for (const Case& c : cases) {
    doc.Device().log.clear();
    worksheet_fmt_device.draw_big_glyph(&state, c.box, 0, 0, 0);
    EXPECT_EQ(drawing(doc.Device()), c.drawn) << c.box->kind;
  }
}

TEST(WorksheetFmtDevice, ATextRunCutByTheRightClipEndsWithABackslash) {
  MathDoc doc;
  ASSERT_EQ(doc.Layout("a;"), FMT_OK);
  FmtContext* ctx = doc.Context();
  FmtBox run{};
  run.kind = FMT_KIND_TEXT_VERBATIM;
  run.text = "abcdefgh";
  struct Case {
    std::int32_t left, right;
    const char* drawn;
  } cases[] = {
      {0, 1000, "text 0,0 \"abcdefgh\"\n"},
      // Three characters fit; the mark follows the last.
      {0, 20, "text 0,0 \"abc\"\ntext 18,0 \"\\\"\n"},
      // Two are skipped left of the clip, then three taken.
      {12, 30, "text 12,0 \"cde\"\ntext 30,0 \"\\\"\n"},
      {42, 1000, "text 42,0 \"h\"\n"},
  };
  for (const Case& c : cases) {
    FmtRenderState state{ctx, c.right, c.left, 0, 0, {}};
    doc.Device().log.clear();
    worksheet_fmt_device.draw_text_run(&state, &run, 0, 0, 0);
    EXPECT_EQ(drawing(doc.Device()), c.drawn) << c.left << ".." << c.right;
  }
  // A piece ended by a newline draws no newline and no mark.
  run.text = "ab\ncd";
  FmtRenderState state{ctx, 1000, 0, 0, 0, {&run, 0, 3, 0, 18}};
  doc.Device().log.clear();
  worksheet_fmt_device.draw_text_run(&state, &run, 0, 0, 0);
  EXPECT_EQ(drawing(doc.Device()), "text 0,0 \"ab\"\n");
}

TEST(WorksheetFmtDevice, AFractionIsDrawnWithItsRuleInTheStyleColour) {
  MathDoc doc;
  ASSERT_EQ(doc.Layout("a/b;"), FMT_OK);
  FmtContext* ctx = doc.Context();
  ASSERT_EQ(SetFormatOrigin(ctx, 400, 400), 1);
  ASSERT_EQ(ctx->lines->count, 1);
  doc.Device().log.clear();
  DrawFormatBox(ctx, 0, 100, 200);
  // Numerator and denominator centred over and under the rule; "2D Output" is blue.
  EXPECT_EQ(drawing(doc.Device()),
            "push ff0000/0 w1 s1 c0\nline 100,213 112,213 w1\npop\ntext 103,200 \"a\"\ntext 103,215 \"b\"\n");
}

TEST(WorksheetFmtDevice, TheSelectionOnALineIsInvertedInDeviceCoordinates) {
  MathDoc doc;
  ASSERT_EQ(doc.Layout("a+b;"), FMT_OK);
  FmtContext* ctx = doc.Context();
  ASSERT_EQ(SetFormatOrigin(ctx, 400, 400), 1);
  ZRect rect;
  EXPECT_EQ(FormatBoxVisibleRect(ctx, 0, 100, 200, &rect), 0) << "no selection shown";
  ctx->selection_box[1] = 6;
  ctx->selection_box[2] = -5;
  ctx->selection_box[3] = 100;
  ctx->selection_box[4] = 100;
  doc.Device().log.clear();
  ForceInvertFormatBox(ctx, 0, 100, 200);
  EXPECT_EQ(ctx->selection_box[0], 0);
  ASSERT_EQ(doc.Device().log.size(), 1u);
  EXPECT_EQ(doc.Device().log[0], "invert 106,200 24x12");
  ctx->selection_box[0] = 1;
  ASSERT_EQ(FormatBoxVisibleRect(ctx, 0, 100, 200, &rect), 1);
  EXPECT_EQ(rect.x, 106);
  ctx->selection_box[1] = 500;  // right of the line
  EXPECT_EQ(FormatBoxVisibleRect(ctx, 0, 100, 200, &rect), 0);
}

// A device whose measuring runs out of memory while asked to.
class ExhaustedDevice : public TestDevice {
 public:
  using TestDevice::TestDevice;
  int StringWidth(const char* characters, int count) override {
    if (exhausted) raiseFailure(&memoryFailure);
    return TestDevice::StringWidth(characters, count);
  }
  bool exhausted = false;
};

TEST(WorksheetFmtDevice, AnErrorDuringTheLayoutLeavesNoLinesAndNoTrace) {
  MathDoc doc;
  ExhaustedDevice device(&doc.document);
  ZRect extent;
  doc.document.Format(&device, 600, &extent);
  ASSERT_EQ(doc.document.GetCurrentDevice(), &device);
  device.exhausted = true;
  Arena* arena = ws_current_dag_arena();
  EXPECT_EQ(doc.Layout("a+b;"), FMT_OUT_OF_MEMORY);
  EXPECT_EQ(doc.Context()->lines, nullptr);
  EXPECT_EQ(ws_current_dag_arena(), arena);
  EXPECT_EQ(fmt_get_alloc_hook(), nullptr);
  EXPECT_FALSE(hasFailed());
  EXPECT_FALSE(isOutOfMemory());
  // The same context lays out again once the memory is there.
  FmtContext* ctx = doc.Context();
  device.exhausted = false;
  EXPECT_EQ(FormatRegion(doc.holder, &doc.settings, doc.paragraph, MATH_OUTPUT_STYLE, 1), FMT_OK);
  EXPECT_EQ(doc.Context(), ctx);
  EXPECT_NE(ctx->lines, nullptr);
  doc.Drop();
  doc.document.Format(&doc.Device(), 600, &extent);
}

TEST(WorksheetFmtDevice, AParagraphOutsideADocumentIsRefused) {
  MathDoc doc;
  ZParagraph loose(PARA_NORMAL);
  doc.holder = fmt_expr_new(ZInputParser::ParseAll("a;"));
  EXPECT_EQ(FormatRegion(doc.holder, &doc.settings, &loose, MATH_OUTPUT_STYLE, 1), FMT_INVALID_ARGUMENTS);
  EXPECT_EQ(doc.Context()->lines, nullptr);
}

}  // namespace
