// Paragraph lines and text flow on the test device (characters 6 wide, lines 12 high, ascent 9):
// widths, indents, prompts, alignment, spacing, the break rules, drawing, and caret places.
#include <gtest/gtest.h>

#include "tests/unit/wsmodel/paragraph_fixture.h"

namespace {

// Lays the paragraph out afresh for a width.
void layOut(ZParagraph* p, int width) {
  p->SetFlags(LAYOUT_SELF);
  ZRect size;
  p->Measure(&size, width);
}

TEST(ParagraphLayout, NarrowWidthEmptyParagraphAndTrailingLine) {
  ParagraphDoc d;
  ZParagraph* p = d.Add(0, {{NO_STYLE, "aaaa bbbb cccc"}});
  layOut(p, 40);
  EXPECT_EQ(p->GetChildWidth(), PARA_MIN_WIDTH);
  EXPECT_EQ(runsOf(d.Text(p, 0)), "0+5@0 5+5@1 10+4@2");
  EXPECT_EQ(linesOf(p), "0,0 30/12 0,12 30/12 0,24 24/12");

  // No children: an empty text at the first layout, one line as high as the font.
  ZParagraph* empty = d.Add(0, {});
  ASSERT_EQ(empty->ChildCount(), 1);
  EXPECT_EQ(empty->ChildAt(0)->GetType(), ELEMENT_TEXT);
  EXPECT_EQ(linesOf(empty), "0,0 0/12");
  EXPECT_EQ(empty->Height(), 12);
}

TEST(ParagraphLayout, IndentsAndRightAlignment) {
  struct Case {
    const char* name;
    int firstIndent;
    int alignment;
    const char* lines;
  } cases[] = {
      {"hanging", -12, ALIGN_LEFT, "0,0 60/12 12,12 24/12"},
      {"first line", 12, ALIGN_LEFT, "12,0 30/12 0,12 54/12"},
      // Right and centred lines replace the indents the lines were started with.
      {"right", -12, ALIGN_RIGHT, "0,0 60/12 36,12 24/12"},
      {"centred", 12, ALIGN_CENTRE, "15,0 30/12 3,12 54/12"},
  };
  for (const Case& c : cases) {
    ParagraphDoc d;
    const int style = d.ParaStyle([&](ZParaStyle& s) {
      s.firstIndent = c.firstIndent;
      s.alignment = c.alignment;
    });
    ZParagraph* p = d.Add(style, {{NO_STYLE, "aaaa bbbb cccc"}});
    layOut(p, 60);
    EXPECT_EQ(linesOf(p), c.lines) << c.name;
  }
}

TEST(ParagraphLayout, SpacingAndMargins) {
  struct Case {
    int spacing;
    const char* lines;
    int height;
  } cases[] = {
      {SPACING_SINGLE, "0,0 30/12 0,12 24/12", 24},
      // Half a line height between lines and a quarter at the top and the bottom.
      {SPACING_DOUBLE, "0,3 30/12 0,21 24/12", 36},
      {SPACING_ONE_AND_A_HALF, "0,1 30/12 0,16 24/12", 29},
  };
  for (const Case& c : cases) {
    ParagraphDoc d;
    const int style = d.ParaStyle([&](ZParaStyle& s) { s.spacing = c.spacing; });
    ZParagraph* p = d.Add(style, {{NO_STYLE, "aaaa bbbb"}});
    layOut(p, 50);
    EXPECT_EQ(linesOf(p), c.lines) << c.spacing;
    EXPECT_EQ(p->Height(), c.height) << c.spacing;
  }
  // Margins narrow the width and move every line right by the left one.
  ParagraphDoc d;
  const int style = d.ParaStyle([](ZParaStyle& s) {
    s.leftMarginKind = MARGIN_POINTS;
    s.leftMargin = 10;
    s.rightMarginKind = MARGIN_POINTS;
    s.rightMargin = 20;
  });
  ZParagraph* p = d.Add(style, {{NO_STYLE, "aaaa bbbb cccc"}});
  layOut(p, 90);
  EXPECT_EQ(p->GetChildWidth(), 60);
  EXPECT_EQ(linesOf(p), "10,0 60/12 10,12 24/12");
}

TEST(ParagraphLayout, PromptOnTheFirstLineAndItsShareOfContinuationLines) {
  ParagraphDoc d;
  auto made = std::make_unique<ZParagraph>(0, "abcdefgh");
  made->InsertChild(std::make_unique<ActiveText>(NO_STYLE, "aaaa bbbb cccc dddd"), nullptr, INSERT_AFTER);
  auto* p = static_cast<ZParagraph*>(d.tree.Add(d.tree.root, std::move(made)));
  layOut(p, 90);
  // The first line starts after the whole prompt (48); later lines take a third of 90.
  EXPECT_EQ(p->PromptBox().width, 48);
  EXPECT_EQ(p->ContinuationIndent(), 30);
  EXPECT_EQ(linesOf(p), "0,0 78/12 30,12 60/12 30,24 24/12");
  // A paragraph that is not input loses its prompt at layout.
  ZParagraph* plain = d.Add(0, {{NO_STYLE, "x"}}, "> ");
  EXPECT_EQ(plain->Prompt(), nullptr);
  EXPECT_EQ(plain->PromptBox().width, 0);
}

TEST(ParagraphLayout, DrawsPromptBulletItemsAndTheParagraphMark) {
  ParagraphDoc d;
  auto made = std::make_unique<ZParagraph>(PARA_BULLET_ITEM, "> ");
  made->InsertChild(std::make_unique<ActiveText>(NO_STYLE, "ab"), nullptr, INSERT_AFTER);
  made->InsertChild(std::make_unique<ZText>(5, "cd"), nullptr, INSERT_AFTER);
  auto* p = static_cast<ZParagraph*>(d.tree.Add(d.tree.root, std::move(made)));
  TestDevice& device = *d.tree.doc.device;
  device.SetShowsInvisible(1);
  device.log.clear();
  p->Draw(0, 100, ZRect{0, 0, 600, 400});
  // "Bullet Item" leaves 3 points before the paragraph; the bullet is its first character.
  EXPECT_EQ(device.Trace(),
            "font 1,15,-1\ntext 18,103 \"> \" blank\n"
            "font 16,15,-1\ntext 0,103 \"\xB7\"\n"
            "font -1,15,-1\ntext 30,103 \"ab\" blank\n"
            "font 5,15,-1\ntext 42,103 \"cd\" blank\n"
            "font -1,15,-1\ntext 54,103 \"\xB6\"\n");
  // Lines outside the clip draw nothing.
  device.log.clear();
  p->Draw(0, 100, ZRect{0, 0, 600, 50});
  EXPECT_EQ(device.Trace(), "font -1,15,-1\ntext 54,103 \"\xB6\"\n");
}

TEST(TextFlow, BreakRules) {
  struct Case {
    const char* name;
    int lineBreak;
    const char* text;
    const char* runs;
  } cases[] = {
      // A word longer than the width goes to a line of its own, then breaks inside.
      {"long word", BREAK_AT_SPACES, "ab cdefghijklmnop", "0+3@0 3+8@1 11+6@2"},
      {"anywhere", BREAK_ANYWHERE, "ab cdefghijkl", "0+8@0 8+5@1"},
      {"carriage returns only", BREAK_AT_RETURNS, "aaaa bbbb cccc\ndd", "0+15@0 15+2@1"},
      {"ends in a newline", BREAK_AT_SPACES, "ab\n", "0+3@0 3+0@1"},
      // Blanks at the line end hang past the width.
      {"hanging blanks", BREAK_AT_SPACES, "abcdefg    x", "0+11@0 11+1@1"},
  };
  for (const Case& c : cases) {
    ParagraphDoc d;
    const int style = d.CharStyle([&](ZCharStyle& s) { s.lineBreak = c.lineBreak; });
    ZParagraph* p = d.Add(0, {{style, c.text}});
    layOut(p, 50);
    EXPECT_EQ(runsOf(d.Text(p, 0)), c.runs) << c.name;
    if (std::string(c.name) == "hanging blanks") {
      EXPECT_EQ(p->LineAt(0)->usedWidth, 50);
    }
    if (std::string(c.name) == "ends in a newline") {
      EXPECT_EQ(p->LineCount(), 2);
      EXPECT_EQ(p->LineAt(1)->height, TEST_FONT_HEIGHT);
    }
  }
}

TEST(TextFlow, FirstWordThatDoesNotFitMovesWhole) {
  ParagraphDoc d;
  ZParagraph* p = d.Add(0, {{NO_STYLE, "aaaa"}, {5, "bbbbbbb cc"}});
  layOut(p, 50);
  EXPECT_EQ(runsOf(d.Text(p, 1)), "0+8@1 8+2@2");
  EXPECT_EQ(linesOf(p), "0,0 24/12 0,12 48/12 0,24 12/12");
}

TEST(TextCaret, RightArrowAcrossElementsWithAndWithoutALeader) {
  struct Case {
    const char* name;
    int style;
    const char* prompt;
    int offset;
  } cases[] = {{"plain", 0, nullptr, 0}, {"bullet", PARA_BULLET_ITEM, nullptr, 1}, {"prompt", 0, "> ", 1}};
  for (const Case& c : cases) {
    ParagraphDoc d;
    auto made = std::make_unique<ZParagraph>(c.style, c.prompt);
    if (c.prompt != nullptr)  // a prompt stays only on input
      made->InsertChild(std::make_unique<ActiveText>(NO_STYLE, "ab"), nullptr, INSERT_AFTER);
    else
      made->InsertChild(std::make_unique<ZText>(NO_STYLE, "ab"), nullptr, INSERT_AFTER);
    made->InsertChild(std::make_unique<ZText>(5, "cd"), nullptr, INSERT_AFTER);
    auto* p = static_cast<ZParagraph*>(d.tree.Add(d.tree.root, std::move(made)));
    d.caret.Set(p->ChildAt(0), 2);
    EXPECT_EQ(p->ChildAt(0)->MoveMark(&d.caret, MOVE_CHAR_RIGHT, nullptr, 0), 1);
    EXPECT_EQ(d.caret.Element(), p->ChildAt(1)) << c.name;
    EXPECT_EQ(d.caret.Offset(), c.offset) << c.name;
  }
  // Left from offset 1 of an element that is not first on its line: the end of the one before.
  ParagraphDoc d;
  ZParagraph* p = d.Add(0, {{NO_STYLE, "ab"}, {5, "cd"}});
  d.caret.Set(p->ChildAt(1), 1);
  p->ChildAt(1)->GetMarkRect(&d.caret);
  p->ChildAt(1)->MoveMark(&d.caret, 0, nullptr, 0);
  EXPECT_EQ(d.caret.Element(), p->ChildAt(0));
  EXPECT_EQ(d.caret.Offset(), 2);
}

TEST(TextCaret, RectanglesAndPoints) {
  ParagraphDoc d;
  d.Add(0, {{NO_STYLE, "top"}});
  ZParagraph* p = d.Add(0, {{NO_STYLE, "aaaa bbbb "}, {5, "cc"}}, nullptr);
  layOut(p, 60);
  p->GetParent()->Layout(nullptr);
  d.caret.Set(p->ChildAt(1), 1);
  p->ChildAt(1)->GetMarkRect(&d.caret);
  EXPECT_EQ(d.caret.rect.x, 6);   // "cc" starts the second line
  EXPECT_EQ(d.caret.rect.y, 24);  // below the first paragraph and its first line
  EXPECT_EQ(d.caret.rect.height, TEST_FONT_HEIGHT);
  // A point lands on the nearer character boundary.
  p->PlaceMarkAtPoint(&d.caret, 8, 3);
  EXPECT_EQ(d.caret.Element(), p->ChildAt(0));
  EXPECT_EQ(d.caret.Offset(), 1);
  p->PlaceMarkAtPoint(&d.caret, 10, 13);
  EXPECT_EQ(d.caret.Element(), p->ChildAt(1));
  EXPECT_EQ(d.caret.Offset(), 2);
  // The paragraph's own places: its end, and an empty paragraph 3 left of its origin.
  d.caret.Set(p, p->ChildCount());
  p->GetMarkRect(&d.caret);
  EXPECT_EQ(d.caret.rect.x, 12);
  EXPECT_EQ(d.caret.rect.y, 24);
  EXPECT_EQ(p->GetLineAt(&d.caret), p->LineAt(1));
  EXPECT_EQ(d.tree.root->GetLineAt(&d.caret), nullptr);  // offset 2: no child there
  d.caret.Set(d.tree.root, 1);
  EXPECT_EQ(d.tree.root->GetLineAt(&d.caret), p->LineAt(0));
}

}  // namespace
