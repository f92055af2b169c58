// ZLaunchOutputSink: the output sink of a text that another program launched: the results are
// gathered in a new execution group that lands at the end of the worksheet, before the document
// end, with the caret after the last of them.
#pragma once

#include <memory>

#include "worksheet/model/kernel_output_sink.h"

class ZDocument;
class ZElement;
class ZExecGroup;

// The paragraph styles of launched output by kind, and the text shown when nothing came back.
constexpr int LAUNCH_TEXT_STYLE = 6;
constexpr int LAUNCH_WARNING_STYLE = 7;
constexpr int LAUNCH_ERROR_STYLE = 8;
constexpr int LAUNCH_DIAGNOSTIC_STYLE = 9;
constexpr const char* LAUNCH_NO_OUTPUT = "Error: no output";

class ZLaunchOutputSink : public ZKernelOutputSink {
 public:
  // Made for one launched text; it deletes itself at the end of EndInput.
  explicit ZLaunchOutputSink(ZDocument* document);
  ~ZLaunchOutputSink() override;
  ZLaunchOutputSink(const ZLaunchOutputSink&) = delete;
  ZLaunchOutputSink& operator=(const ZLaunchOutputSink&) = delete;

  void BeginResult() override;
  void EndInput() override;
  void ClearPending() override {}
  void Receive(Dag dag, int kind) override;
  int Finish() override;
  void MarkNotReady() override {}

 private:
  void Append(std::unique_ptr<ZElement> element, int paragraphStyle);

  std::unique_ptr<ZExecGroup> group_;
  ZElement* lastOutput_ = nullptr;
  ZDocument* document_;
};
