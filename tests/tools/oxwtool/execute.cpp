// oxwtool execute: a worksheet run against a kernel server as Enter runs each group, then a full
// save with the caret as the mark. The server is the installation's kserver, or the program
// named, started behind two pipes through the worksheet's own kernel connection; results are
// printed in linear form (pretty-printing 0) unless OXW_PRETTYPRINT names another level (3:
// typeset results in math output regions, numbered with labels). Math objects, which executing a
// worksheet leaves alone, are then executed one by one as their Edit Math Object command does;
// one the kernel gives no answer for is reported.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/tools/oxwtool/oxwtool.h"
#include "tests/tools/oxwtool/shown_document.h"
#include "tests/tools/wsconnect/test_kernel_connection.h"
#include "worksheet/app/session_document.h"
#include "worksheet/model/exec_group.h"
#include "worksheet/model/math_object.h"

namespace {

constexpr int TREE_DEPTH_LIMIT = 64;
constexpr int PRETTY_PRINT_LINEAR = 0;

// The execution groups under the element in document order; a group's own children are not
// searched, as the execute broadcast skips them.
void collectGroups(ZElement* element, int depth, std::vector<ZExecGroup*>* groups) {
  if (auto* group = dynamic_cast<ZExecGroup*>(element)) {
    groups->push_back(group);
    return;
  }
  if (depth >= TREE_DEPTH_LIMIT) return;
  for (int i = 0; i < element->ChildCount(); ++i)
    if (ZElement* child = element->ChildAt(i)) collectGroups(child, depth + 1, groups);
}

void collectMathObjects(ZElement* element, int depth, std::vector<ZMathObject*>* objects) {
  if (auto* object = dynamic_cast<ZMathObject*>(element)) {
    objects->push_back(object);
    return;
  }
  if (depth >= TREE_DEPTH_LIMIT) return;
  for (int i = 0; i < element->ChildCount(); ++i)
    if (ZElement* child = element->ChildAt(i)) collectMathObjects(child, depth + 1, objects);
}

bool failed(const TestKernelConnection& connection) {
  std::fprintf(stderr, "oxwtool: %s\n", connection.Error().c_str());
  return false;
}

}  // namespace

int oxwExecute(OxwSession& session, char** arguments, int count) {
  if (count > 3) return 2;
  const char* program = count > 2 ? arguments[2] : OXW_KSERVER;
  const char* level = std::getenv("OXW_PRETTYPRINT");
  TestKernelConnection connection(program, OXW_ORVEX_TREE,
                                  level != nullptr && *level != '\0' ? std::atoi(level) : PRETTY_PRINT_LINEAR);
  ZLoadedWorksheet loaded;
  if (!session.Open(arguments[0], &loaded)) return 1;
  auto* document = dynamic_cast<ZSessionDocument*>(loaded.document);
  if (document == nullptr || document->GetLink() == nullptr) {
    std::fprintf(stderr, "oxwtool: the worksheet has no kernel connection\n");
    loaded.Clear();
    return 1;
  }
  ZElement* markElement = loaded.mark != nullptr ? loaded.mark->Element() : nullptr;
  const int markOffset = loaded.mark != nullptr ? loaded.mark->Offset() : 0;
  loaded.mark.reset();
  std::unique_ptr<ZViewOptions> view = std::move(loaded.view);
  OxwShownDocument shown(loaded);
  shown.Format();
  // A document with a caret is one a window shows: the poll starts its server then.
  shown.Caret().Set(markElement != nullptr ? markElement : shown.document->GetRoot(), markOffset);
  if (!connection.RunUntilIdle(document)) return failed(connection), 1;

  std::vector<ZExecGroup*> groups;
  collectGroups(shown.document->GetRoot(), 0, &groups);
  for (ZExecGroup* group : groups) {
    // As the execute broadcast runs a group: the caret stays with it afterwards.
    group->SetReady(0);
    group->Execute(0);
    if (!connection.RunUntilIdle(document)) return failed(connection), 1;
  }
  std::vector<ZMathObject*> objects;
  collectMathObjects(shown.document->GetRoot(), 0, &objects);
  for (ZMathObject* object : objects)
    if (object->Perform(CMD_ENTER, nullptr, nullptr) == 0)
      std::fprintf(stderr, "oxwtool: math object \"%s\" not executed\n", object->Text().Chars());
  if (!objects.empty()) shown.Format();
  return session.Save(shown.document, arguments[1], &shown.Caret(), view.get()) ? 0 : 1;
}
