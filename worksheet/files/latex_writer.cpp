// The LaTeX writer: escaping, the stack of open constructs and the character attribute commands.
#include "worksheet/files/latex_writer.h"

#include <cstring>

namespace {

// The commands of attributes 0 to 4; the braced ones take the form {\large ...}.
const char* const ATTRIBUTE_COMMANDS[] = {"textit", "textbf", "underline", "large ", "small "};

}  // namespace

// A null name gives an empty result, and so does one made up wholly of dropped characters, so
// callers that need a name must test the length.
ZString latexStyleName(const char* name) {
  ZString kept;
  if (name == nullptr) return kept;
  for (; *name != '\0'; ++name)
    if (isPrintableText(*name) && std::strchr("#$%&~_^\\{}<>", *name) == nullptr) kept.AppendChar(*name);
  return kept;
}

ZLatexWriter::ZLatexWriter(std::FILE* stream, int width) : ZTextWriter(stream, width) { Reset(); }

ZLatexWriter::ZLatexWriter(ZTextSink callback, void* userData, int width)
    : ZTextWriter(callback, userData, width) {
  Reset();
}

// Depth -1 stands for an empty stack. Entries that are open at this point are forgotten without
// their closing text being written.
void ZLatexWriter::Reset() {
  for (int kind = 0; kind < TEXT_PREFIX_KINDS; ++kind) SetPrefix(kind, "");
  for (Entry& entry : stack_) entry.name.Clear();
  depth_ = -1;
  preamble_ = 0;
  inGroup_ = 0;
  groupItemCount_ = 0;
}

void ZLatexWriter::PutText(const char* text) {
  if (text == nullptr) return;
  for (; *text != '\0'; ++text) PutTextChar(*text);
}

// Newlines pass although they are not printable text; other unprintable characters are dropped
// before any escaping.
void ZLatexWriter::PutTextChar(char c) {
  if (c != '\n' && !isPrintableText(c)) return;
  if (InTtyOutput()) {
    PutChar(c, 0, 1);
    return;
  }
  switch (c) {
    case '#': case '$': case '%': case '&': case '_': case '{': case '}':
      PutChar('\\', 0, 1);
      PutChar(c, 0, 1);
      return;
    case '<': case '>':
      PutString("\\TEXTsymbol{", 0, 1);
      PutChar(c, 0, 1);
      PutChar('}', 0, 1);
      return;
    case '\\':
      PutString("\\TEXTsymbol{\\backslash}", 0, 1);
      return;
    // A backslash before ^ or ~ would make an accent command in LaTeX, so these two are written by
    // their character codes, 94 and 126.
    case '^':
      PutString("\\symbol{94}", 0, 1);
      return;
    case '~':
      PutString("\\symbol{126}", 0, 1);
      return;
    default:
      PutChar(c, 0, 1);
  }
}

void ZLatexWriter::PutStyleName(const char* name) { PutString(latexStyleName(name).Chars()); }

// With a limit of 32 the last usable index is 31. A refusal leaves the depth as it was, and the
// caller must then write no opening text.
bool ZLatexWriter::Push(int kind, int key, const char* name, int merged) {
  // Deeper nesting than the stack holds opens nothing, so that what is written stays balanced.
  if (depth_ + 1 >= LATEX_STACK_LIMIT) return false;
  Entry& entry = stack_[++depth_];
  entry.kind = kind;
  entry.key = key;
  entry.merged = merged;
  entry.name.Assign(name);
  return true;
}

// An environment already open at some depth is not opened twice. The inner one is pushed as merged
// and writes neither its begin line nor text, but still needs its own EndEnvironment to pop it.
void ZLatexWriter::BeginEnvironment(const char* name, const char* text) {
  if (name == nullptr) return;
  int merged = 0;
  for (int i = 0; i <= depth_ && !merged; ++i)
    if (stack_[i].kind == LATEX_ENVIRONMENT && stack_[i].name.Equals(name)) merged = 1;
  if (!Push(LATEX_ENVIRONMENT, 0, name, merged) || merged) return;
  StartLine("\\begin{");
  PutString(name);
  PutString("}");
  PutString(text);
  PutChar('\n');
}

// Groups and commands above the environment are closed on the way down. If the name is null or
// matches no open environment, the loop empties the whole stack.
void ZLatexWriter::EndEnvironment(const char* name) {
  for (;;) {
    CloseUntil(LATEX_ENVIRONMENT);
    if (depth_ < 0) return;
    if (name != nullptr && stack_[depth_].name.Equals(name)) break;
    // Another environment inside the one asked for ends first.
    Entry& inner = stack_[depth_];
    // A merged entry pops silently, because the end line belongs to the outer entry that wrote the
    // begin line.
    if (!inner.merged) {
      StartLine("\\end{");
      PutString(inner.name.Chars());
      PutString("}\n");
    }
    --depth_;
  }
  if (!stack_[depth_].merged) {
    StartLine("\\end{");
    PutString(name);
    PutString("}\n");
  }
  --depth_;
}

void ZLatexWriter::BeginGroup(const char* name) {
  const ZString kept = latexStyleName(name);
  // The pointer refers into kept, which has to live until the last PutString. A null or fully
  // stripped name makes an unnamed group: it takes a stack entry but writes nothing.
  const char* group = name != nullptr && kept.Length() > 0 ? kept.Chars() : nullptr;
  if (!Push(LATEX_GROUP, 0, group, 0) || group == nullptr) return;
  StartLine("\\begin{");
  PutString(group);
  PutString("}\n");
}

// Whatever was opened inside the group is closed first, environments included. The blank line
// follows even when no group was open.
void ZLatexWriter::EndGroup() {
  CloseUntil(LATEX_GROUP);
  if (depth_ >= 0) {
    if (stack_[depth_].name.Length() > 0) {
      StartLine("\\end{");
      PutString(stack_[depth_].name.Chars());
      PutString("}\n");
    }
    --depth_;
  }
  BlankLine();
}

void ZLatexWriter::BeginCommand(const char* name, const char* text) {
  OpenCommand(LATEX_PLAIN_COMMAND, name, text, 1, 0);
}

// The entry is pushed before anything is written, so a full stack produces no stray opening brace.
// The braced form gives {\large with its trailing space, the other form \textbf{ with text, if
// given, between name and brace.
void ZLatexWriter::OpenCommand(int key, const char* name, const char* text, int newLineFirst, int braced) {
  if (!Push(LATEX_COMMAND, key, nullptr, 0)) return;
  if (newLineFirst) StartLine(nullptr);
  if (braced) {
    PutString("{\\");
    PutString(name);
    return;
  }
  PutChar('\\');
  PutString(name);
  PutString(text);
  PutChar('{');
}

// One closing brace ends both forms of command. Nothing happens unless a command is on top, so an
// environment or group is never popped here.
void ZLatexWriter::CloseCommand() {
  if (depth_ < 0 || stack_[depth_].kind != LATEX_COMMAND) return;
  PutChar('}');
  --depth_;
}

void ZLatexWriter::CloseTop() {
  if (depth_ < 0) return;
  const Entry& top = stack_[depth_];
  if (top.kind == LATEX_ENVIRONMENT) {
    // EndEnvironment works on the stack itself, so it is given a copy of the name. The name
    // matches the top entry at once, and exactly one entry is popped.
    const ZString name = top.name;
    EndEnvironment(name.Chars());
  } else if (top.kind == LATEX_GROUP) {
    if (top.name.Length() > 0) {
      StartLine("\\end{");
      PutString(top.name.Chars());
      PutString("}\n");
    }
    --depth_;
  } else {
    CloseCommand();
  }
}

// Stops with the entry of the wanted kind still open on top, or with an empty stack if there is
// none.
void ZLatexWriter::CloseUntil(int kind) {
  while (depth_ >= 0 && stack_[depth_].kind != kind) CloseTop();
}

int ZLatexWriter::FindOpenCommand(int key) const {
  for (int i = depth_; i >= 0; --i)
    if (stack_[i].kind == LATEX_COMMAND && stack_[i].key == key) return i;
  return -1;
}

int ZLatexWriter::SetCharAttribute(int type, int on, const char* style) {
  // Switching off closes everything opened after the attribute too. With bold at index 2 and
  // italic at 3, ending bold also ends italic, and a caller that still wants italic must switch it
  // on again.
  const int open = FindOpenCommand(type);
  if (open >= 0) {
    if (on) return 0;
    while (depth_ >= open) CloseTop();
    return 1;
  }
  if (!on) return 0;
  // OpenCommand reports nothing, so comparing depths afterwards shows whether the stack had room.
  const int before = depth_;
  if (type >= LATEX_ITALIC && type <= LATEX_UNDERLINE) {
    OpenCommand(type, ATTRIBUTE_COMMANDS[type], nullptr, 0, 0);
  } else if (type == LATEX_LARGE || type == LATEX_SMALL) {
    OpenCommand(type, ATTRIBUTE_COMMANDS[type], nullptr, 0, 1);
  } else if (type == LATEX_NAMED_STYLE) {
    // The style becomes a first argument: a style Note opens as \QTR{Note}{ and the text follows
    // in the second brace.
    ZString argument("{");
    argument.Append(latexStyleName(style));
    argument.Append("}");
    OpenCommand(type, "QTR", argument.Chars(), 0, 0);
  } else {
    const ZString name = latexStyleName(style);
    // Without a name the output would be \{, which LaTeX reads as a literal brace rather than the
    // start of an argument.
    if (name.Length() == 0) return 0;
    OpenCommand(type, name.Chars(), nullptr, 0, 0);
  }
  return depth_ > before ? 1 : 0;
}

// Looks at the top entry alone, so an open command or group hides the environment around it.
// Merged entries keep their name and count as well.
const char* ZLatexWriter::CurrentEnvironment() const {
  if (depth_ < 0 || stack_[depth_].kind != LATEX_ENVIRONMENT) return nullptr;
  return stack_[depth_].name.Chars();
}

// Because it relies on the top entry, escaping applies again while a command is open inside the
// verbatim environment.
int ZLatexWriter::InTtyOutput() const {
  const char* name = CurrentEnvironment();
  return name != nullptr && std::strcmp(name, LATEX_TTY_OUTPUT) == 0 ? 1 : 0;
}
