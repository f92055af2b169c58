// ZLatexWriter: the text writer of the LaTeX export, which escapes LaTeX's special characters
// and keeps a stack of the open environments, groups and commands so that each closes in order.
#pragma once

#include "worksheet/app/zstring.h"
#include "worksheet/files/text_writer.h"

// Stack entry kinds.
constexpr int LATEX_ENVIRONMENT = 0;
constexpr int LATEX_GROUP = 1;
constexpr int LATEX_COMMAND = 2;
constexpr int LATEX_STACK_LIMIT = 32;
// Character attributes (the command keys 0 to 5) and the key of a plain command.
constexpr int LATEX_ITALIC = 0;
constexpr int LATEX_BOLD = 1;
constexpr int LATEX_UNDERLINE = 2;
constexpr int LATEX_LARGE = 3;
constexpr int LATEX_SMALL = 4;
constexpr int LATEX_NAMED_STYLE = 5;
constexpr int LATEX_PLAIN_COMMAND = 6;
// The environment whose contents are verbatim: no escaping inside.
constexpr const char* LATEX_TTY_OUTPUT = "orvexttyout";

class ZLatexWriter : public ZTextWriter {
 public:
  ZLatexWriter(std::FILE* stream, int width);
  ZLatexWriter(ZTextSink callback, void* userData, int width);

  void Reset();

  // Text with LaTeX's special characters escaped.
  void PutText(const char* text);
  void PutTextChar(char c);
  // A style name as LaTeX may take it inside a name: the characters that would end or break it
  // are left out.
  void PutStyleName(const char* name);

  void BeginEnvironment(const char* name, const char* text);
  void EndEnvironment(const char* name);
  void BeginGroup(const char* name);
  void EndGroup();
  void BeginCommand(const char* name, const char* text);
  void EndCommand() { CloseCommand(); }
  // 1 when the attribute changed; style names the named style of attribute 5.
  int SetCharAttribute(int type, int on, const char* style);

  const char* CurrentEnvironment() const;
  int InTtyOutput() const;
  void CloseTop();
  void CloseUntil(int kind);
  int FindOpenCommand(int key) const;
  void OpenCommand(int key, const char* name, const char* text, int newLineFirst, int braced);
  void CloseCommand();
  int Depth() const { return depth_; }

  void SetPreamble(int flag) { preamble_ = flag; }
  int InPreamble() const { return preamble_; }

  // What an execution group tells its output paragraphs: whether it is open, and how many of
  // its results have been written.
  void SetInGroup(int inGroup) { inGroup_ = inGroup; }
  int InGroup() const { return inGroup_; }
  void SetGroupItemCount(int count) { groupItemCount_ = count; }
  int GroupItemCount() const { return groupItemCount_; }

 private:
  struct Entry {
    int kind = LATEX_ENVIRONMENT;
    int merged = 0;
    int key = 0;  // commands
    ZString name;  // environments and groups
  };
  bool Push(int kind, int key, const char* name, int merged);

  Entry stack_[LATEX_STACK_LIMIT];
  int depth_ = -1;
  int preamble_ = 0;
  int inGroup_ = 0;
  int groupItemCount_ = 0;
};

// The characters of a style name that LaTeX takes inside a name.
ZString latexStyleName(const char* name);
