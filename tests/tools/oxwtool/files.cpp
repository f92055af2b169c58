// oxwtool's file commands: roundtrip (read, then a full save), load-report (what loading
// showed and made) and bookmarks (the document's list and what Find answers).
#include <cstdio>
#include <string>

#include "tests/tools/oxwtool/oxwtool.h"
#include "worksheet/model/document.h"
#include "worksheet/model/element.h"
#include "worksheet/model/element_path.h"
#include "worksheet/model/mark.h"
#include "worksheet/model/paragraph.h"
#include "worksheet/model/worksheet_reader.h"

namespace {

// Opens a worksheet through the session and either saves it again, prints what loading produced,
// or lists and looks up its bookmarks. The two printing commands share one way of writing an
// element's place, child indexes joined by dots from the root down, which is the form oxwElementAt
// reads. Each command clears the loaded worksheet only after its last use of the document, and a
// failed open returns 1.
constexpr int TREE_DEPTH_LIMIT = 64;

// A type the reader has no tag for is still reported, by its number, so the tree has a line for
// it.
std::string tagOf(const ZElement* element) {
  ZString tag;
  if (!ZWorksheetReader::Instance().TagOfType(element->GetType(), tag)) return "type " + std::to_string(element->GetType());
  return tag.Chars();
}

// One line an element: its tag and what tells it apart, children indented below.
void printTree(const ZElement* element, int depth) {
  std::string line(static_cast<std::size_t>(2 * depth), ' ');
  line += tagOf(element);
  // The first test that matches decides the line: a section that is not collapsed adds nothing and
  // is not tried as a paragraph or as text.
  if (const auto* section = dynamic_cast<const ZSectionFacts*>(element)) {
    if (section->IsCollapsed()) line += " collapsed";
  } else if (const auto* paragraph = dynamic_cast<const ZParagraph*>(element)) {
    line += " style " + std::to_string(paragraph->StyleNumber());
  } else if (element->GetTextChars() != nullptr) {
    line += " style " + std::to_string(element->GetCharStyle()) + " \"" +
            std::string(element->GetTextChars(), static_cast<std::size_t>(element->GetTextLength())) + "\"";
  }
  std::printf("%s\n", line.c_str());
  // An element at depth 64 still gets its own line, but its children are left out, which bounds
  // the recursion.
  if (depth >= TREE_DEPTH_LIMIT) return;
  for (int i = 0; i < element->ChildCount(); ++i)
    if (const ZElement* child = element->ChildAt(i)) printTree(child, depth + 1);
}

std::string pathOf(ZElement* element) {
  std::string path;
  const ZElementPath place(element);
  const auto& indexes = place.Indexes();
  // The indexes are walked from the last to the first, so a list holding 3, 0 is printed as "0.3".
  // An empty list gives "root".
  for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) path += (path.empty() ? "" : ".") + std::to_string(*it);
  return path.empty() ? "root" : path;
}

}  // namespace

int oxwRoundtrip(OxwSession& session, char** arguments, int) {
  ZLoadedWorksheet loaded;
  if (!session.Open(arguments[0], &loaded)) return 1;
  // The document, mark and view all come from the loaded worksheet, so the save has to come before
  // Clear.
  const bool saved = session.Save(loaded.document, arguments[1], loaded.mark.get(), loaded.view.get());
  loaded.Clear();
  return saved ? 0 : 1;
}

int oxwLoadReport(OxwSession& session, char** arguments, int) {
  ZLoadedWorksheet loaded;
  if (!session.Open(arguments[0], &loaded)) {
    // A failed open is also told on standard output, so the report is not empty.
    std::printf("document: none\n");
    return 1;
  }
  ZDocument* document = loaded.document;
  std::printf("document: %s\n", document->GetTitle());
  std::printf("version: %d %d\n", document->FileMajor(), document->FileMinor());
  if (loaded.mark != nullptr)
    std::printf("mark: %s %d\n", pathOf(loaded.mark->Element()).c_str(), loaded.mark->Offset());
  else
    std::printf("mark: none\n");
  if (const ZViewOptions* v = loaded.view.get())
    std::printf("view: %d %d %d %d %d %d\n", v->showSections, v->showGroups, v->showInvisible, v->zoomNumerator,
                v->zoomDenominator, v->zoomCommand);
  else
    std::printf("view: none\n");
  if (document->GetRoot() != nullptr) printTree(document->GetRoot(), 0);
  loaded.Clear();
  return 0;
}

int oxwBookmarks(OxwSession& session, char** arguments, int count) {
  ZLoadedWorksheet loaded;
  if (!session.Open(arguments[0], &loaded)) return 1;
  ZBookmarkList* bookmarks = loaded.document->GetBookmarkList();
  const int listed = bookmarks->Count();
  std::printf("bookmarks: %d\n", listed);
  for (int i = 0; i < listed; ++i) std::printf("%s %s\n", bookmarks->GetName(i), pathOf(bookmarks->GetParagraph(i)).c_str());
  // The names to find start at 1, since argument 0 is the worksheet; with no names only the list
  // is printed.
  for (int i = 1; i < count; ++i) {
    ZElement* found = bookmarks->Find(arguments[i]);
    std::printf("find %s: %s\n", arguments[i], found != nullptr ? pathOf(found).c_str() : "none");
  }
  loaded.Clear();
  return 0;
}
