// ZDocument: one open worksheet in memory: the owner of the element tree and its undo list,
// alive as long as an output device shows it, which broadcasts operations over the tree,
// formats and draws it through a device and reaches its window through the view context.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "worksheet/app/zstring.h"
#include "worksheet/files/output_device.h"
#include "worksheet/files/style_table.h"
#include "worksheet/model/bookmark_list.h"
#include "worksheet/model/element.h"
#include "worksheet/model/owned_containers.h"
#include "worksheet/model/undo.h"

#include "worksheet/model/export_writers.h"

class ZViewContext;
class ZDocumentStyleUndo;
struct FmtLabelList;
class ZExecSession;

constexpr int DOCUMENT_PLAIN = 0;
constexpr int DOCUMENT_SESSION = 1;
constexpr int DOCUMENT_HELP = 2;
constexpr int CHARACTER_COUNTERS = 256;
constexpr int DEFAULT_UNDO_LIMIT = 15;

struct ZVisitReplaceStyle : ZVisitRecord {
  int paragraph = 0;
  int from = 0;
  int to = 0;
};
struct ZVisitCollectGroups : ZVisitRecord {
  int linkAll = 0;
  ZElement* first = nullptr;
  ZElement* last = nullptr;  // for linking: the group found last
};
struct ZVisitCharacters : ZVisitRecord {
  int* counters = nullptr;  // CHARACTER_COUNTERS of them
};

class ZDocument : public ZStyleDocument {
 public:
  ZDocument();  // the undo list takes its limit from UndoBufferLength
  ~ZDocument() override;
  ZDocument(const ZDocument&) = delete;
  ZDocument& operator=(const ZDocument&) = delete;

  virtual int GetDocumentKind() const { return DOCUMENT_PLAIN; }
  virtual const char* GetTitleExtra() const { return ""; }
  virtual void LocateMark(ZViewMark* mark, int x, int y);
  // Kinds 6 to 11 of the caret-movement codes; 0 for any other.
  virtual int MoveMarkByPage(ZViewMark* mark, int kind);
  virtual void PlaceMarkAtSelection(ZViewMark* mark, int end);
  virtual int HasSelectionOrObjectCaret();
  virtual int AcceptsPoint(int x, int y);
  virtual void SetCurrentElement(ZElement* element) { currentElement_ = element; }
  virtual ZElement* GetCurrentElement() const { return currentElement_; }
  virtual ZElement* GetCurrentParagraph() const;
  virtual void Format(ZOutputDevice* device, int width, ZRect* extent);
  virtual void DrawRange(ZOutputDevice* device, const ZRect& rect);
  virtual ZElement* ElementAtPoint(int x, int y, ZPoint* offset);
  virtual int IsKernelIdle() { return 0; }
  // The next equation label number of a worksheet with a kernel connection (the counter grows);
  // -1 for a document that numbers nothing.
  virtual int TakeLabelNumber() { return -1; }
  // Whether a kernel link serves the document; only then are labelled results registered.
  virtual int HasKernelLink() const { return 0; }
  // The document's table from label number to the labelled expression.
  virtual void PutLabel(int, Dag) {}
  virtual void RemoveLabel(int) {}
  // Where the formatter reports the %-labels of the latest fresh result, and the region it was.
  virtual FmtLabelList* GetLabelReport() { return nullptr; }
  virtual void SetLabelReportOwner(ZElement*) {}
  virtual void* GetInterfaceVariables() { return nullptr; }
  // The kernel session execution groups submit to; null for a document without one.
  virtual ZExecSession* GetExecSession() { return nullptr; }
  virtual int WriteWorksheet(ZWorksheetOutput* stream, const ZMark* mark,
                             const ZWritableRecord* viewOptions, int full);
  // Empties the array without deleting its items; no element class adds any.
  virtual void CollectElements(ZOwnedArray<ZElement>* array) { array->Forget(); }
  virtual int ExportText(ZTextWriter* writer);
  virtual int ExportLatex(ZLatexWriter* writer, int width, int latex2e, const char* directory,
                          const char* baseName);
  // The pages of the export path with their pictures; 0 with the reason in errorText.
  virtual int ExportHtml(const char* path, std::string* errorText);
  virtual void MarkStylesInUse(ZElement* subtree);
  virtual void ScanWords(WordScanner* scanner);
  virtual ZElement* CollectExecGroups(int linkAll, int selectedOnly);
  virtual void CountElementsByType(int* counts, ZElement* subtree);
  virtual void CountCharacters(int* counts);
  virtual void ReplaceStyle(int paragraph, int from, int to, ZElement* subtree);
  virtual void PlaceForeignWindows();
  virtual void ZoomChanged(int oldNumerator, int oldDenominator, int newNumerator, int newDenominator);
  virtual void ForwardToForeignObjects(void* value);
  virtual void UpdateSources();
  virtual int FindSectionByHeading(const char* pattern, ZElement** section);
  virtual int JoinSelected(int type);

  // The tree.
  ZElement* GetRoot() const { return root_.get(); }
  // A root section holds the document from then on.
  void SetRoot(std::unique_ptr<ZElement> root);
  // The document-end element as the root's last child, without an undo record.
  void AppendDocumentEnd();

  // Names and flags.
  const char* GetFileName() const { return fileName_.empty() ? nullptr : fileName_.c_str(); }
  void SetFileName(const char* name);  // every device hears of it
  const char* GetTitle() const { return title_.Chars(); }
  void SetTitle(const char* title) { title_.Assign(title); }
  int IsModified() const { return modified_; }
  void SetModified(int modified) { modified_ = modified; }
  int IsInterrupted() const { return interrupted_; }
  void SetInterrupted(int interrupted) { interrupted_ = interrupted; }
  void SetClosePending(int pending) { closePending_ = pending; }
  // The VERSION of the file the document was read from (the current one for a new document).
  void SetFileVersion(int major, int minor) {
    fileMajor_ = major;
    fileMinor_ = minor;
  }
  int FileMajor() const { return fileMajor_; }
  int FileMinor() const { return fileMinor_; }
  int IsClosePending() const { return closePending_; }

  // Undo.
  ZUndoList* GetUndoList() const { return undo_.get(); }
  ZBookmarkList* GetBookmarkList() const { return bookmarks_.get(); }
  int IsUndoGroupOpen() const { return undo_ != nullptr && undo_->GetOpenGroup() != nullptr ? 1 : 0; }

  // Devices: the document lives while one is registered; the last RemoveView deletes it.
  void AddView(ZOutputDevice* device);
  int RemoveView(ZOutputDevice* device);  // 0 when the document is gone
  int HasView(const ZOutputDevice* device) const;
  int ViewCount() const { return viewCount_; }
  int CanDraw() const { return currentDevice_ != nullptr && holds_ == 0 ? 1 : 0; }
  ZOutputDevice* GetCurrentDevice() const { return currentDevice_; }
  ZDocumentWindow* GetDocumentWindow() const;
  ZPlotWindow* GetPlotWindow() const;
  ZViewContext* GetView() const;
  ZCaret* GetCaret() const;

  // Updates: holds nest; the last release lays the tree out again.
  void HoldUpdates(int release);
  void Update();
  int HoldCount() const { return holds_; }

  // Broadcasts over the tree (no root given: the whole tree).
  void ClearCachedState();
  void ClearMathFlags(ZElement* root);
  void NormalizeParagraphs(ZElement* root);
  int CountSelectedLeaves(ZElement* root);
  void NotifyShown();
  void BroadcastOp57();
  int HitTest(int x, int y);

  // The devices that show the document.
  void NotifyViewsModified(ZElement* change);
  void ForgetFontInViews(const ZFontKey& key);
  void FlushFontsInViews(int paraStyle);

  // The style table and its accessors.
  ZStyleTable* GetStyleTable() const { return styleTable_.get(); }
  // Puts a table in place of the current one (undo and redo of a style change).
  void InstallStyleTable(std::unique_ptr<ZStyleTable> table);
  ZCharStyle* GetCharStyle(int number) const { return styleTable_->GetCharStyle(number); }
  ZParaStyle* GetParaStyle(int number) const { return styleTable_->GetParaStyle(number); }
  const ZParaStyle* GetResolvedParaStyle(int number) { return styleTable_->ResolveParaStyle(number); }
  const ZCharStyle* ResolveCharStyle(int character, int paragraph, int override_style) {
    return styleTable_->ResolveCharStyle(character, paragraph, override_style);
  }
  const ZCharStyle* ResolveFontKey(const ZFontKey& key) {
    return styleTable_->ResolveCharStyle(key.charStyle, key.paraStyle, key.overrideStyle);
  }

  // What the style table asks of its document.
  void ReplaceStyleNumber(int kind, std::int16_t number, std::int16_t replacement) override;
  void DropParagraphFonts(std::int16_t paragraph) override { FlushFontsInViews(paragraph); }
  void DropCharacterFont(const ZStyleKey& key) override;
  bool IsHelpDocument() const override { return GetDocumentKind() == DOCUMENT_HELP; }

 private:
  std::unique_ptr<ZDocumentStyleUndo> styleUndo_;  // before the table, which keeps a pointer to it
  std::unique_ptr<ZStyleTable> styleTable_;
  std::unique_ptr<ZElement> root_;
  ZOutputDevice* currentDevice_ = nullptr;
  std::unique_ptr<ZBookmarkList> bookmarks_;
  int interrupted_ = 0;
  std::string fileName_;
  ZString title_;
  int closePending_ = 0;
  int modified_ = 0;
  int fileMajor_ = 3;
  int fileMinor_ = 0;
  std::unique_ptr<ZUndoList> undo_;
  int holds_ = 0;
  int viewCount_ = 0;
  ZElement* currentElement_ = nullptr;
  std::vector<ZOutputDevice*> views_;  // in registration order
};

// Holds the document's updates for a scope.
class ZHoldUpdates {
 public:
  explicit ZHoldUpdates(ZDocument* document) : document_(document) {
    if (document_ != nullptr) document_->HoldUpdates(0);
  }
  ~ZHoldUpdates() {
    if (document_ != nullptr) document_->HoldUpdates(1);
  }
  ZHoldUpdates(const ZHoldUpdates&) = delete;
  ZHoldUpdates& operator=(const ZHoldUpdates&) = delete;

 private:
  ZDocument* document_;
};
