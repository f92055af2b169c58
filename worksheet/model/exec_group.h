// ZExecGroup: the execution group, a run of input paragraphs and the output the kernel returned
// for them, and ZSessionExecGroup, the group of the start-up request of a kernel connection.
#pragma once

#include <cstdio>
#include <deque>
#include <memory>

#include "kernel/core/dag.h"
#include "worksheet/model/group.h"
#include "worksheet/model/kernel_output_sink.h"

class ZInStream;
struct InterfaceSettings;

// The paragraph styles of kernel output.
constexpr int OUTPUT_STYLE_TEXT = 2;
constexpr int OUTPUT_STYLE_TEXT_RECORD = 6;
constexpr int OUTPUT_STYLE_WARNING = 7;
constexpr int OUTPUT_STYLE_ERROR = 8;
constexpr int OUTPUT_STYLE_DIAGNOSTIC = 9;
constexpr int OUTPUT_STYLE_MATH = 11;
constexpr int OUTPUT_STYLE_PLOT = 13;
// The character styles of output text and of 2-D math output.
constexpr int OUTPUT_TEXT_CHAR_STYLE = -1;
constexpr int OUTPUT_MATH_CHAR_STYLE = 20;

constexpr const char* EXEC_DEFAULT_PROMPT = "> ";
constexpr const char* EXEC_DEBUGGER_PROMPT = "DBG> ";
constexpr const char* EXEC_UNDO_NAME = "result";
constexpr const char* EXEC_WARNING_PREFIX = "Warning, ";
constexpr const char* EXEC_PLOT_ERROR_PREFIX = "Plotting error, ";
constexpr const char* EXEC_PLOT_OPERATION = "plot";

class ZExecGroup : public ZGroup, public ZKernelOutputSink {
 public:
  struct PlotSize {
    int width = 0;
    int height = 0;
  };

  // An empty group (the file reader fills it).
  ZExecGroup();
  // One paragraph of style 0 with the prompt (null: the default at layout) holding one empty,
  // active input region.
  explicit ZExecGroup(const char* prompt);
  // A group whose only child is the element (no child when null).
  explicit ZExecGroup(std::unique_ptr<ZElement> child);
  // An empty group: Clone copies the children into it.
  ZExecGroup(const ZExecGroup& other);
  ~ZExecGroup() override;

  std::unique_ptr<ZElement> Clone() const override;
  int GetType() const override { return ELEMENT_EXEC_GROUP; }
  int Perform(int code, void* a, void* b) override;
  // The EXCHG record: the child records in order.
  void Write(ZVisitRecord* record) override;
  void WriteLatex(ZVisitRecord* record) override;
  ZElement* SplitAt(int index) override;
  void VisitExecute(ZVisitRecord* record) override;
  void VisitRemoveOutput(ZVisitRecord* record) override;
  void VisitCollectGroups(ZVisitRecord* record) override;

  // The sink.
  void BeginResult() override;
  void EndInput() override;
  void ClearPending() override;
  void Receive(Dag dag, int kind) override;
  int Finish() override;
  void MarkNotReady() override { SetReady(0); }

  void Execute(int force);
  int EchoWanted();
  void GetInputText(ZString& text);
  // 0 when the input ends inside a statement; 1 when it parses or has a syntax error.
  int CheckInputParses();
  void AddOutput(std::unique_ptr<ZElement> element, int scroll);
  void PlaceOutput(Dag dag, int kind);
  void RemoveOutput();
  void AdvanceCaret();
  void AnswerReadLine(ZDocument* document);
  void ShowOutputError(const char* text);
  void SetReady(int ready) { ready_ = ready; }
  int IsReady() const { return ready_; }
  int IsPending() const { return pending_; }
  const std::deque<PlotSize>& SavedPlotSizes() const { return plotSizes_; }

  // The EXCHG record reader.
  static int ReadRecord(ZInStream& in, std::unique_ptr<ZElement>* out, ZElement* context);

  ZExecGroup* nextInCollection = nullptr;

 protected:
  // The 2-D math output region of a typeset result, marked as a fresh result; null while the
  // worksheet has no such region, and the result is then laid out in character cells.
  virtual std::unique_ptr<ZElement> MakeMathOutput(Dag dag);

 private:
  InterfaceSettings* Settings();
  std::FILE* RedirectFile();
  // The expression in character cells, as kind 2 prints it without typesetting.
  std::string CharacterCells(Dag dag, int style);
  // The plot's paragraph and element; null paragraph when nothing is to be placed.
  std::unique_ptr<ZElement> PlotOutput(Dag dag, int kind, int* style, int* scroll);
  // The paragraph of the group a typeset result goes into: an output paragraph the last removal
  // cleared, or a new one.
  ZParagraph* MathParagraph();
  void PutCaretOnInput(ZElement* group);
  ZElement* InsertNewGroupAfter(ZElement* after);

  int pending_ = 0;
  int ready_ = 1;
  std::deque<PlotSize> plotSizes_;
};

// The group of the start-up request: outside its document's tree until its first output.
class ZSessionExecGroup : public ZExecGroup {
 public:
  explicit ZSessionExecGroup(ZDocument* owner);

  void BeginResult() override {}
  void Receive(Dag dag, int kind) override;
  void EndInput() override;

  ZDocument* Owner() const { return owner_; }

 private:
  ZDocument* owner_;
};
