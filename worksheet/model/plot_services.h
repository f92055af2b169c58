// The worksheet's plot elements as the model reaches them: a registry of readers by file tag,
// which the plot code fills, and a plot element of fixed size for tests and placeholders.
#pragma once

#include <memory>
#include <string>

#include "worksheet/model/leaf.h"

class ZInStream;
using ZPlotReader = std::unique_ptr<ZElement> (*)(ZInStream* stream);

// Registers the reader for a tag; false when the tag already has one or is not a plot tag.
bool registerPlotReader(const char* tag, ZPlotReader reader);
ZPlotReader plotReaderFor(const char* tag);  // null when none is registered
bool isPlotTag(const char* tag);
void clearPlotReadersForTesting();

// What an execution group sets on a plot element it receives: the size saved for the plot.
class ZSizedPlot {
 public:
  virtual ~ZSizedPlot() = default;
  virtual void SetExtent(const ZExtent& extent) = 0;
};

// The slot in which a plot device that the program draws itself leaves the element it made,
// for the execution group receiving the plot output to take.
void setPendingPlotElement(std::unique_ptr<ZElement> element);
std::unique_ptr<ZElement> takePendingPlotElement();

// A plot element that measures as its set extent and draws nothing.
class ZFixedPlotElement : public ZLeafElement, public ZSizedPlot {
 public:
  explicit ZFixedPlotElement(int type = ELEMENT_INLINE_PLOT, ZExtent extent = {200, 150, 150});
  std::unique_ptr<ZElement> Clone() const override;
  int GetType() const override { return type_; }
  int IsPlot() const override { return 1; }
  int GetPopupMenuId() const override;
  int MeasureInLine(ZBox* box, int* flows, int* hasNewline) override;
  void SetExtent(const ZExtent& extent) override { extent_ = extent; }
  int PlotWidth() const { return extent_.width; }
  int PlotHeight() const { return extent_.height; }

 private:
  int type_;
  ZExtent extent_;
};
