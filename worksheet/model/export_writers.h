// What the document drives when it saves and exports: the record stream of a save, the text,
// LaTeX and HTML writers, and the visit records that carry them to the elements. The record
// streams implement the interfaces here.
#pragma once

#include "kernel/core/dag.h"
#include "worksheet/files/html_writer.h"
#include "worksheet/files/latex_writer.h"
#include "worksheet/files/text_writer.h"
#include "worksheet/model/element.h"

struct InterfaceSettings;

class ZWorksheetOutput {
 public:
  virtual ~ZWorksheetOutput() = default;
  virtual void PutChars(const char* text) = 0;
  virtual void PutInt(int value) = 0;
  virtual void PutQuoted(const char* text) = 0;
  // A double field (streams without the codec write it empty); an expression as .m text in a
  // quoted field, which every stream must write: an expression written empty is lost.
  virtual void PutDouble(double value);
  virtual void PutExpr(Dag expression) = 0;
};

// A record another part writes into a save: the window's VIEWOPTS record.
class ZWritableRecord {
 public:
  virtual ~ZWritableRecord() = default;
  virtual void Write(ZWorksheetOutput* stream) const = 0;
};


// The write walk: the stream in the record's fourth word.
struct ZVisitWrite : ZVisitRecord {
  int spare = 0;
  ZWorksheetOutput* stream = nullptr;
};
struct ZVisitTextExport : ZVisitRecord {
  ZTextWriter* writer = nullptr;
};
struct ZVisitLatexExport : ZVisitRecord {
  ZLatexWriter* writer = nullptr;
  int width = 0;  // the typeset page width in points
  int latex2e = 1;
  // The plot device and the plot-file naming of the worksheet's interface; null without a kernel.
  InterfaceSettings* settings = nullptr;
  const char* baseName = nullptr;
  const char* directory = nullptr;
};
struct ZVisitHtmlExport : ZVisitRecord {
  ZHtmlWriter* writer = nullptr;
};
