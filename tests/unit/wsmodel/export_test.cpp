// The document's LaTeX and text exports over real paragraphs and text: the preamble and style
// definitions, headings, groups and environments, character attributes, prefixes and wrapping.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/unit/wsmodel/paragraph_fixture.h"
#include "worksheet/files/latex_writer.h"
#include "worksheet/model/plot_services.h"

namespace {

// Builds small worksheets in memory, exports them as LaTeX or plain text, and compares the result
// with the exact characters expected. The writers pass their output one character at a time to the
// callback below, which appends to the string behind the opaque pointer, so that string must
// outlive the writer. Most tests go through ExportDoc, which exports the whole document; one walks
// the tree with its own visit record to reach the writer's group state. LaTeX output carries a
// date, so a test that compares it whole fixes the clock before exporting.
void collect(void* out, char c) { static_cast<std::string*>(out)->push_back(c); }

// An input region's stand-in: active input of its own type, whose text form is its characters.
class InputText : public ActiveText {
 public:
  using ActiveText::ActiveText;
  int GetType() const override { return ELEMENT_INPUT_REGION; }
  void WriteText(ZVisitRecord* record) override {
    // The cast is unchecked: the walk that calls this has to pass a ZVisitTextExport.
    static_cast<ZVisitTextExport*>(record)->writer->PutString(GetText());
  }
};

// A paragraph holding the given children, made before it enters the tree.
template <class... Children>
std::unique_ptr<ZParagraph> paragraphOf(int style, std::unique_ptr<Children>... children) {
  // The fold below runs left to right, and a null reference with INSERT_AFTER appends, so children
  // keep the order of the arguments.
  auto made = std::make_unique<ZParagraph>(style);
  (made->InsertChild(std::move(children), nullptr, INSERT_AFTER), ...);
  return made;
}

// SOURCE_DATE_EPOCH for one test.
struct FixedTime {
  // The final 1 replaces a value already in the environment. The destructor removes the variable
  // instead of restoring that value.
  explicit FixedTime(const char* value) { setenv("SOURCE_DATE_EPOCH", value, 1); }
  ~FixedTime() { unsetenv("SOURCE_DATE_EPOCH"); }
};

struct ExportDoc : ParagraphDoc {
  // A worksheet with a section of every paragraph kind the export tells apart, and headings
  // at three depths.
  void Build() {
    document.SetTitle("demo.oxw");
    Add(0, {{-1, "Plain 50% & more"}});
    ZElement* s1 = tree.Add(tree.root, std::make_unique<TestSection>("s1"));
    Add(3, {{-1, "Intro_1"}}, nullptr, s1);
    // Italic comes out as \textit, while the named style 17 used below comes out as \QTR with its
    // name.
    const int italic = CharStyle([](ZCharStyle& s) { s.italic = STYLE_ON; });
    Add(0, {{-1, "Some "}, {italic, "slanted"}, {-1, " and "}, {17, "a link"}}, nullptr, s1);
    const int centred = ParaStyle([](ZParaStyle& s) { s.alignment = ALIGN_CENTRE; });
    Add(centred, {{-1, "Middle"}}, nullptr, s1);
    Add(15, {{-1, "Point"}}, nullptr, s1);
    // Character style 32 passes its text through raw: the dollars and backslash survive, whereas
    // the % and & of the first paragraph are escaped.
    Add(0, {{32, "$\\alpha$ raw"}}, nullptr, s1);
    ZElement* s2 = tree.Add(s1, std::make_unique<TestSection>("s2"));
    Add(4, {{-1, "Deeper"}}, nullptr, s2);
    // This section gets no heading of its own, so "Deepest" lies four sections down yet is still
    // written as \subsubsection.
    ZElement* s3 = tree.Add(s2, std::make_unique<TestSection>("s3"));
    ZElement* s4 = tree.Add(s3, std::make_unique<TestSection>("s4"));
    Add(20, {{-1, "Deepest"}}, nullptr, s4);
  }
  std::string Latex() {
    std::string text;
    ZLatexWriter writer(collect, &text, TEXT_EXPORT_WIDTH);
    // The text is returned before the writer is destroyed, so the export itself must have pushed
    // out whatever the writer buffers.
    EXPECT_EQ(document.ExportLatex(&writer, 432, 1, "/tmp", "demo"), 1);
    EXPECT_EQ(writer.Depth(), -1);
    return text;
  }
  std::string Text(int width, bool plainPrefixes = false) {
    std::string text;
    ZTextWriter writer(collect, &text, width);
    if (plainPrefixes) {
      // Prefixes must be replaced before the export starts. The "> " before input is left as it
      // is.
      writer.SetPrefix(TEXT_PREFIX_COMMENT, "");
      writer.SetPrefix(TEXT_PREFIX_OTHER, "");
    }
    EXPECT_EQ(document.ExportText(&writer), 1);
    return text;
  }
};

// Paragraph styles are defined before character styles. The italic and centred styles made in
// Build have no definition line, since \textit and center express them.
const char* const DEMO_LATEX =
    "%% Created by Orvex V Release 5 (IBM INTEL LINUX)\n"
    "%% Source Worksheet: demo.oxw\n"
    "%% Generated: Thu Jan  1 00:00:00 1970\n"
    "\\documentclass{article}\n"
    "\\usepackage{orvex2e}\n"
    "\\DefineParaStyle{Bullet Item}\n"
    "\\DefineParaStyle{Heading 1}\n"
    "\\DefineParaStyle{Heading 2}\n"
    "\\DefineParaStyle{Heading 3}\n"
    "\\DefineParaStyle{Heading 4}\n"
    "\\DefineCharStyle{Hyperlink}\n"
    "\\DefineCharStyle{LaTeX}\n"
    "\\begin{document}\n"
    "Plain 50\\% \\& more\n\n"
    "\\section{Intro\\_1}\n\n"
    "Some \\textit{slanted} and \\QTR{Hyperlink}{a link}\n\n"
    "\\begin{center}\nMiddle\n\\end{center}\n\n"
    "\\begin{Bullet Item}\nPoint\n\\end{Bullet Item}\n\n"
    "$\\alpha$ raw\n\n"
    "\\subsection{Deeper}\n\n"
    "\\subsubsection{Deepest}\n\n"
    "\\end{document}\n"
    "%% End of Orvex V Output\n";

TEST(Export, LatexDocument) {
  FixedTime epoch("0");
  ExportDoc doc;
  doc.Build();
  EXPECT_EQ(doc.Latex(), DEMO_LATEX);
}

TEST(Export, LatexDefinesNoBuiltInDefaultStyles) {
  // 86400 seconds is one day after the epoch, hence Jan 2 in the expected line.
  FixedTime epoch("86400");
  ExportDoc doc;
  doc.Add(0, {{-1, "a"}});
  doc.Add(2, {{0, "b"}});  // "Text Output" with "Orvex Input" text
  const std::string text = doc.Latex();
  EXPECT_EQ(text.find("Define"), std::string::npos) << text;
  EXPECT_NE(text.find("%% Generated: Fri Jan  2 00:00:00 1970\n"), std::string::npos) << text;
}

TEST(Export, LatexGeneratedLineFallsBackOnTheTimeNow) {
  // Empty, not a number, negative, and too large for 64 bits.
  for (const char* bad : {"", "soon", "-5", "99999999999999999999999"}) {
    FixedTime epoch(bad);
    ExportDoc doc;
    const std::string text = doc.Latex();
    const std::size_t at = text.find("%% Generated: ");
    ASSERT_NE(at, std::string::npos) << bad;
    const std::string line = text.substr(at, text.find('\n', at) - at);
    // The date has a fixed width because the day is padded with a blank, so any current date gives
    // the same length.
    EXPECT_EQ(line.size(), std::string("%% Generated: Thu Jan  1 00:00:00 1970").size()) << bad << ": " << line;
    // A bad value read as 0 would show up here as 1970.
    EXPECT_EQ(line.find("1970"), std::string::npos) << bad;
  }
}

TEST(Export, LatexOutputAndInputParagraphs) {
  FixedTime epoch("0");
  ExportDoc doc;
  // An output paragraph of the kernel's text, one with a plot, and an input paragraph.
  ZParagraph* text = doc.Add(2, {{-1, "x := 2 <3>"}});
  text->SetOutput(1);
  auto plot = paragraphOf(11, std::make_unique<ZFixedPlotElement>());
  plot->SetOutput(1);
  doc.tree.Add(doc.tree.root, std::move(plot));
  // The paragraph has the plain style 0; its input region child is what earns it the orvexinput
  // environment.
  doc.tree.Add(doc.tree.root, paragraphOf(0, std::make_unique<InputText>(-1, "y := 3;")));
  std::string out;
  ZLatexWriter writer(collect, &out, TEXT_EXPORT_WIDTH);
  // Inside an execution group the mark before the results is written once. The plot takes no
  // verbatim environment; its centred style still centres it.
  writer.SetInGroup(1);
  ZVisitLatexExport record;
  // Both phases are needed: an environment opens before an element's children and closes after
  // them.
  record.mode = VISIT_BEFORE | VISIT_AFTER;
  record.writer = &writer;
  doc.tree.root->ForEach(&ZElement::WriteLatex, &record);
  // Walking the tree directly bypasses ExportLatex, so buffered output has to be flushed here
  // before comparing.
  writer.Flush();
  EXPECT_EQ(out,
            "\\orvexresult\n\\begin{orvexttyout}\nx := 2 <3>\n\\end{orvexttyout}\n\n"
            "\\begin{center}\n\\end{center}\n\n"
            "\\begin{orvexinput}\ny := 3;\n\\end{orvexinput}\n\n");
}

TEST(Export, TextPrefixesAndWrapping) {
  ExportDoc doc;
  doc.Build();
  // With its "# " the line up to "seventy" is 62 characters; adding " characters" would make 73,
  // so it breaks there.
  doc.Add(0, {{-1, "A comment long enough to be broken at a blank before seventy characters end."}});
  doc.Add(2, {{-1, "output"}})->SetOutput(1);
  // The prefix changes within one line: "> " for the input, then "# " before " why", which gives
  // the two blanks in "#  why".
  doc.tree.Add(doc.tree.root, paragraphOf(0, std::make_unique<InputText>(-1, "y := 3;"),
                                           std::make_unique<ZText>(-1, " why")));
  EXPECT_EQ(doc.Text(TEXT_EXPORT_WIDTH),
            "# Plain 50% & more\n# Intro_1\n# Some slanted and a link\n# Middle\n# Point\n"
            "# $\\alpha$ raw\n# Deeper\n# Deepest\n"
            "# A comment long enough to be broken at a blank before seventy\n# characters end.\n"
            "output\n> y := 3;#  why\n");
  // Unwrapped with plain prefixes, as the second text export writes.
  const std::string plain = doc.Text(0, true);
  // The newline at the start of the searched text proves that no prefix precedes the comment.
  EXPECT_NE(plain.find("\nA comment long enough to be broken at a blank before seventy characters end.\n"
                       "output\n"),
            std::string::npos)
      << plain;
}

// The exported document is one that pdflatex compiles with the installation's package.
TEST(Export, LatexCompilesWithPdflatex) {
  FixedTime epoch("0");
  ExportDoc doc;
  doc.Build();
  // The underscore, braces and percent sign are dropped from the environment name, leaving
  // OddName.
  doc.Add(doc.ParaStyle([](ZParaStyle& s) { s.SetName("Odd_Name{%}"); }), {{-1, "odd ~^\\ <>"}});
  ZParagraph* output = doc.Add(2, {{-1, "a<b~c%"}});
  output->SetOutput(1);
  const std::string text = doc.Latex();
  EXPECT_NE(text.find("\\begin{OddName}"), std::string::npos) << text;
  const std::string dir = ::testing::TempDir() + "orvex_export_test";
  // Starting from an empty directory keeps files of an earlier run from affecting this one.
  ASSERT_EQ(std::system(("rm -rf " + dir + " && mkdir -p " + dir).c_str()), 0);
  std::FILE* f = std::fopen((dir + "/demo.tex").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(text.c_str(), f);
  // Closing writes out the buffered text, which pdflatex must find complete on disk.
  std::fclose(f);
  // The colon ending TEXINPUTS adds the default search path, without which article.cls would not
  // be found. The options make pdflatex stop with a failure status at the first error instead of
  // waiting for input.
  const std::string command = "cd " + dir + " && TEXINPUTS='" ORVEX_TEST_TEX_DIR
                              ":' pdflatex -interaction=nonstopmode -halt-on-error demo.tex >demo.out 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << "pdflatex (texlive-latex-base) refused:\n" << text;
}

}  // namespace
