// The plot reader registry and the fixed-size plot element.
#include "worksheet/model/plot_services.h"

#include <cstring>
#include <map>

namespace {
// Connects plot file tags to the functions that read them and holds one finished plot element
// between the code that made it and the code that takes it. The tag list gates registration; a
// lookup then goes by the table alone. Table and slot each live in a function-local static built
// on first use, so code that runs during static initialization can already register a reader.
constexpr const char* kPlotTags[] = {"SMARTPLOT2D",    "SMARTPLOT3D", "NEWSMARTPLOT2D", "NEWSMARTPLOT3D",
                                     "GLPLOT2D",       "GLPLOT3D",    "INLPLOT"};
constexpr int POPUP_PLOT_2D = 23510;
constexpr int POPUP_PLOT_3D = 23520;

std::unique_ptr<ZElement>& pendingPlot() {
  static std::unique_ptr<ZElement> slot;
  return slot;
}

std::map<std::string, ZPlotReader>& readers() {
  static std::map<std::string, ZPlotReader> table;
  return table;
}
}  // namespace

bool isPlotTag(const char* tag) {
  if (tag == nullptr) return false;
  for (const char* known : kPlotTags)
    if (std::strcmp(known, tag) == 0) return true;
  return false;
}

bool registerPlotReader(const char* tag, ZPlotReader reader) {
  if (!isPlotTag(tag) || reader == nullptr) return false;
  return readers().emplace(tag, reader).second;
}

ZPlotReader plotReaderFor(const char* tag) {
  if (tag == nullptr) return nullptr;
  auto it = readers().find(tag);
  return it == readers().end() ? nullptr : it->second;
}

void clearPlotReadersForTesting() { readers().clear(); }

// There is one slot only: an element still waiting in it is destroyed when the next one is set.
void setPendingPlotElement(std::unique_ptr<ZElement> element) { pendingPlot() = std::move(element); }

// Moving out leaves the slot null, so a second take returns null.
std::unique_ptr<ZElement> takePendingPlotElement() { return std::move(pendingPlot()); }

ZFixedPlotElement::ZFixedPlotElement(int type, ZExtent extent) : type_(type), extent_(extent) {}

std::unique_ptr<ZElement> ZFixedPlotElement::Clone() const {
  return std::make_unique<ZFixedPlotElement>(type_, extent_);
}

int ZFixedPlotElement::GetPopupMenuId() const { return type_ == ELEMENT_PLOT_3D ? POPUP_PLOT_3D : POPUP_PLOT_2D; }

int ZFixedPlotElement::MeasureInLine(ZBox* box, int* flows, int* hasNewline) {
  // The base runs first because the extent then replaces its box and sizes; a later SetExtent
  // reaches them only at the next measuring.
  ZLeafElement::MeasureInLine(box, flows, hasNewline);
  *box = ZBox{0, 0, extent_.width, extent_.height, extent_.ascent};
  width_ = extent_.width;
  height_ = extent_.height;
  ascent_ = extent_.ascent;
  return 0;
}
