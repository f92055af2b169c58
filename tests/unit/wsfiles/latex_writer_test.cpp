// The LaTeX writer: escaping, the construct stack and the character attribute commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "worksheet/files/latex_writer.h"

namespace {

// The character sink given to the writer; out is the pointer passed along with it at construction,
// here the string that gathers the output.
void collect(void* out, char c) { static_cast<std::string*>(out)->push_back(c); }

// Pairs a writer with the string it writes into. The string is declared first because members are
// built in declaration order and the writer is given its address.
struct Latex {
  std::string text;
  ZLatexWriter writer{collect, &text, TEXT_EXPORT_WIDTH};
  std::string Done() {
    // The writer holds back an unfinished line, so the text is complete only after the flush.
    writer.Flush();
    return text;
  }
};

// Characters with a simple LaTeX escape get a backslash. The tilde and the caret are written by
// their character codes, 126 and 94, because a backslash before them would make an accent command.
TEST(LatexWriter, EscapesSpecialCharacters) {
  const struct {
    const char* input;
    const char* expected;
  } cases[] = {
      {"50% & $x_1$", "50\\% \\& \\$x\\_1\\$"},
      {"a<b~c", "a\\TEXTsymbol{<}b\\symbol{126}c"},
      {"#{}>^\\", "\\#\\{\\}\\TEXTsymbol{>}\\symbol{94}\\TEXTsymbol{\\backslash}"},
      {"tab\there\x7f", "tabhere"},  // non-printing characters are dropped
  };
  for (const auto& c : cases) {
    Latex latex;
    latex.writer.PutText(c.input);
    EXPECT_EQ(latex.Done(), c.expected) << c.input;
  }
  // Verbatim output takes the characters as they are.
  Latex tty;
  tty.writer.BeginEnvironment(LATEX_TTY_OUTPUT, nullptr);
  EXPECT_EQ(tty.writer.InTtyOutput(), 1);
  // The text does not end its line, yet the end command must stand on a line of its own, so ending
  // the environment adds the newline.
  tty.writer.PutText("a<b~c%");
  tty.writer.EndEnvironment(LATEX_TTY_OUTPUT);
  EXPECT_EQ(tty.Done(), "\\begin{orvexttyout}\na<b~c%\n\\end{orvexttyout}\n");
}

// Two begins and two ends of the same name give a single pair in the output. The ends still have
// to match the begins, and the stack is then empty, which Depth reports as -1.
TEST(LatexWriter, EnvironmentOpenFurtherOutIsNotOpenedAgain) {
  Latex latex;
  latex.writer.BeginEnvironment("orvexgroup", nullptr);
  latex.writer.BeginEnvironment("orvexgroup", nullptr);
  EXPECT_STREQ(latex.writer.CurrentEnvironment(), "orvexgroup");
  latex.writer.PutText("x");
  latex.writer.EndEnvironment("orvexgroup");
  latex.writer.EndEnvironment("orvexgroup");
  EXPECT_EQ(latex.writer.Depth(), -1);
  EXPECT_EQ(latex.Done(), "\\begin{orvexgroup}\nx\n\\end{orvexgroup}\n");
}

TEST(LatexWriter, GroupsCloseWhatIsOpenInsideThem) {
  Latex latex;
  latex.writer.BeginGroup("Bullet Item");
  latex.writer.BeginEnvironment("center", "[t]");
  latex.writer.BeginCommand("section", nullptr);
  latex.writer.SetCharAttribute(LATEX_BOLD, 1, nullptr);
  latex.writer.PutText("Title");
  // Closes, innermost first, the bold, the section command, the center environment and the group
  // itself, none of which the caller has ended, and then leaves a blank line.
  latex.writer.EndGroup();
  latex.writer.BeginGroup(nullptr);  // no name: only the blank line after it
  latex.writer.PutText("next");
  latex.writer.EndGroup();
  // An environment asked to end closes the one inside it first.
  latex.writer.BeginEnvironment("outer", nullptr);
  latex.writer.BeginEnvironment("inner", nullptr);
  latex.writer.EndEnvironment("outer");
  EXPECT_EQ(latex.Done(),
            "\\begin{Bullet Item}\n\\begin{center}[t]\n\\section{\\textbf{Title}}\n\\end{center}\n"
            "\\end{Bullet Item}\n\nnext\n\n\\begin{outer}\n\\begin{inner}\n\\end{inner}\n\\end{outer}\n");
  EXPECT_EQ(latex.writer.Depth(), -1);
}

// SetCharAttribute answers 1 when it changed something and 0 when the attribute already had the
// asked state. Attributes share one stack, so turning off an outer one also closes those opened
// inside it.
TEST(LatexWriter, CharacterAttributes) {
  Latex latex;
  EXPECT_EQ(latex.writer.SetCharAttribute(LATEX_BOLD, 1, nullptr), 1);
  EXPECT_EQ(latex.writer.SetCharAttribute(LATEX_ITALIC, 1, nullptr), 1);
  EXPECT_EQ(latex.writer.SetCharAttribute(LATEX_BOLD, 1, nullptr), 0);  // already on: nothing
  latex.writer.PutText("a");
  // Bold off closes italic inside it too; italic is then off.
  EXPECT_EQ(latex.writer.SetCharAttribute(LATEX_BOLD, 0, nullptr), 1);
  // An index of -1 means that the command is nowhere on the stack.
  EXPECT_EQ(latex.writer.FindOpenCommand(LATEX_ITALIC), -1);
  EXPECT_EQ(latex.writer.SetCharAttribute(LATEX_ITALIC, 0, nullptr), 0);
  latex.writer.SetCharAttribute(LATEX_LARGE, 1, nullptr);
  latex.writer.SetCharAttribute(LATEX_UNDERLINE, 1, nullptr);
  latex.writer.PutText("b");
  // Closes the underline along with the large size. Size changes are written as a brace group
  // around a declaration, so the closing brace ends their effect.
  latex.writer.SetCharAttribute(LATEX_LARGE, 0, nullptr);
  latex.writer.SetCharAttribute(LATEX_SMALL, 1, nullptr);
  // The style name becomes a command argument, so its underscore and braces are dropped:
  // "Hyper_link{}" is written as Hyperlink.
  latex.writer.SetCharAttribute(LATEX_NAMED_STYLE, 1, "Hyper_link{}");
  latex.writer.PutText("c");
  // The level is the one to return to, so -1 empties the stack.
  latex.writer.CloseUntil(-1);
  EXPECT_EQ(latex.Done(), "\\textbf{\\textit{a}}{\\large \\underline{b}}{\\small \\QTR{Hyperlink}{c}}");
}

TEST(LatexWriter, NestingBeyondTheStackOpensNothing) {
  Latex latex;
  for (int i = 0; i < LATEX_STACK_LIMIT + 3; ++i) latex.writer.BeginCommand("mbox", nullptr);
  // Depth is the index of the top entry, so a full stack gives the limit minus one. The three
  // begins beyond it write no brace, and the surplus ends below write none either, which keeps the
  // braces balanced.
  EXPECT_EQ(latex.writer.Depth(), LATEX_STACK_LIMIT - 1);
  for (int i = 0; i < LATEX_STACK_LIMIT + 3; ++i) latex.writer.EndCommand();
  const std::string text = latex.Done();
  EXPECT_EQ(std::count(text.begin(), text.end(), '{'), LATEX_STACK_LIMIT);
  EXPECT_EQ(std::count(text.begin(), text.end(), '}'), LATEX_STACK_LIMIT);
}

}  // namespace
