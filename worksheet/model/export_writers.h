// What the document drives when it saves and exports: the record stream of a save, the text,
// LaTeX and HTML writers, and the visit records that carry them to the elements. The record
// streams and the writers implement these.
#pragma once

#include "worksheet/model/element.h"

class ZWorksheetOutput {
 public:
  virtual ~ZWorksheetOutput() = default;
  virtual void PutChars(const char* text) = 0;
  virtual void PutInt(int value) = 0;
  virtual void PutQuoted(const char* text) = 0;
};

// A record another part writes into a save: the window's VIEWOPTS record.
class ZWritableRecord {
 public:
  virtual ~ZWritableRecord() = default;
  virtual void Write(ZWorksheetOutput* stream) const = 0;
};

class ZTextExport {
 public:
  virtual ~ZTextExport() = default;
  // Characters of an element's text form, wrapped and prefixed as the writer's lines are.
  virtual void PutChars(const char* data, int length) = 0;
};

class ZLatexExport {
 public:
  virtual ~ZLatexExport() = default;
  virtual void SetPreamble(int on) = 0;
  virtual void Put(const char* text) = 0;
  virtual void NewLine() = 0;  // starts a new line unless at the start of one
  // \name, the argument text when given, and "{"; the command's end closes the brace.
  virtual void BeginCommand(const char* name, const char* text) = 0;
  virtual void EndCommand() = 0;
  // A backslash before every backslash and brace; non-printing characters but newline dropped.
  virtual void PutEscapedBraces(const char* text) = 0;
  // Set while input goes out as typed, so that nothing else rewrites its characters.
  virtual void SetVerbatim(int on) = 0;
  // The named styles in use, sorted by name: paragraph styles answer 1 through isParagraph.
  virtual int UsedStyleCount() = 0;
  virtual const char* UsedStyleName(int i, int* isParagraph) = 0;
  // The plot settings the export switches to "ps" for its pictures and restores afterwards.
  virtual void SavePlotSettings() = 0;
  virtual void RestorePlotSettings() = 0;
};

class ZHtmlExport {
 public:
  virtual ~ZHtmlExport() = default;
  virtual int Frames() = 0;  // the HTML Frames setting
  virtual int OpenMain() = 0;
  virtual int OpenContents() = 0;  // the table of contents
  virtual int OpenContent(int frames) = 0;
  virtual void WriteFrameset() = 0;
  virtual void WriteHead() = 0;
  virtual void WriteTail() = 0;
  virtual void Put(const char* text) = 0;
  virtual void Close() = 0;
};

// The write walk: the stream in the record's fourth word.
struct ZVisitWrite : ZVisitRecord {
  int spare = 0;
  ZWorksheetOutput* stream = nullptr;
};
struct ZVisitTextExport : ZVisitRecord {
  ZTextExport* writer = nullptr;
};
struct ZVisitLatexExport : ZVisitRecord {
  ZLatexExport* writer = nullptr;
  int width = 0;
  int latex2e = 1;
  const char* baseName = nullptr;
  const char* directory = nullptr;
};
struct ZVisitHtmlExport : ZVisitRecord {
  ZHtmlExport* writer = nullptr;
};
