// oxwtool paste: worksheet-format text put on the clipboard, read back as a paste reads it into
// rows of elements, and its styles merged into a worksheet's style table. Prints the rows, each
// element as the record it writes after the merge, then the worksheet's run-time styles.
//   paste IN TARGET
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/tools/oxwtool/oxwtool.h"
#include "worksheet/files/record_stream.h"
#include "worksheet/files/style_table.h"
#include "worksheet/model/clipboard_list.h"
#include "worksheet/model/document.h"
#include "worksheet/model/export_writers.h"

namespace {

class LineOutput : public ZWorksheetOutput {
 public:
  LineOutput() { out_.OpenBuffer(nullptr, 0); }
  void PutChars(const char* text) override { out_.WriteChars(text); }
  void PutInt(int value) override { out_.WriteInt(value); }
  void PutQuoted(const char* text) override { out_.WriteQuoted(text); }
  void PutDouble(double value) override { out_.WriteDouble(value); }
  void PutExpr(Dag expression) override { out_.WriteExpr(expression); }
  // What was written, on one line: the stream breaks long lines anywhere.
  std::string Line() {
    char* data = nullptr;
    std::size_t length = 0;
    out_.GetContents(&data, &length);
    std::string text(data != nullptr ? data : "", length);
    delete[] data;
    std::erase(text, '\n');
    return text;
  }

 private:
  ZOutStream out_;
};

std::string recordOf(ZElement* element) {
  LineOutput output;
  ZVisitWrite record;
  record.mode = VISIT_BEFORE | VISIT_AFTER;
  record.stream = &output;
  element->ForEach(&ZElement::Write, &record);
  return output.Line();
}

void printStyles(const ZStyleTable& table) {
  for (int n = FIRST_RUNTIME_STYLE; n < table.CharStyleCount(); ++n)
    if (const ZCharStyle* style = table.GetCharStyle(n))
      std::printf("character style %d \"%s\"\n", n, style->name != nullptr ? style->name : "");
  for (int n = FIRST_RUNTIME_STYLE; n < table.ParaStyleCount(); ++n)
    if (const ZParaStyle* style = table.GetParaStyle(n))
      std::printf("paragraph style %d \"%s\"\n", n, style->name != nullptr ? style->name : "");
}

}  // namespace

int oxwPaste(OxwSession& session, char** arguments, int) {
  std::ifstream in(arguments[0], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "oxwtool: cannot read %s\n", arguments[0]);
    return 2;
  }
  const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  applicationServices().clipboard->SetData(false, data);
  ZLoadedWorksheet target;
  if (!session.Open(arguments[1], &target)) return 1;
  std::unique_ptr<ZElementVectorList> list = ZElementVectorList::FromClipboard();
  if (list == nullptr) {
    std::printf("no list\n");
    target.Clear();
    return 1;
  }
  std::printf("merged %d\n", list->MergeStylesInto(target.document->GetStyleTable()));
  for (int r = 0; r < list->RowCount(); ++r) {
    std::printf("row %d: %d\n", r, list->RowLength(r));
    for (int i = 0; i < list->RowLength(r); ++i)
      if (ZElement* element = list->At(r, i)) std::printf("  %s\n", recordOf(element).c_str());
  }
  printStyles(*target.document->GetStyleTable());
  list.reset();
  target.Clear();
  return 0;
}
