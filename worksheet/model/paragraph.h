// ZParagraph: the composite that holds flowing leaves and lays them out in lines, with its
// prompt, bookmark and output flag, its structural editing and commands, and its PARA record;
// ZParaLine and ZLineItem: the line table of its last layout.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "worksheet/app/zstring.h"
#include "worksheet/model/composite.h"
#include "worksheet/model/leaf.h"
#include "worksheet/model/mark.h"
#include "worksheet/model/owned_containers.h"

class ZInStream;
class ZParaStyle;
class ZParagraph;

// Built-in paragraph styles the paragraph chooses itself.
constexpr std::int16_t PARA_NORMAL = 0;
constexpr std::int16_t PARA_DIAGNOSTIC = 9;  // its text goes into LaTeX unescaped
constexpr std::int16_t PARA_ORVEX_OUTPUT = 11;
constexpr std::int16_t PARA_ORVEX_OUTPUT_LEFT = 12;
constexpr std::int16_t PARA_BULLET_ITEM = 15;
constexpr std::int16_t PARA_DASH_ITEM = 16;
// Character styles of the prompt and the bullet.
constexpr std::int16_t CHAR_PROMPT = 1;
constexpr std::int16_t CHAR_BULLET = 16;

// Style command ids of ApplyStyleCommand (and of the text's character style commands).
constexpr int STYLE_CMD_ITALIC = 1251;
constexpr int STYLE_CMD_BOLD = 1252;
constexpr int STYLE_CMD_UNDERLINE = 1253;
constexpr int STYLE_CMD_PARAGRAPH_STYLE = 1256;
constexpr int STYLE_CMD_CHARACTER_STYLE = 1257;
constexpr int STYLE_CMD_ALIGN_LEFT = 1258;
constexpr int STYLE_CMD_ALIGN_RIGHT = 1259;
constexpr int STYLE_CMD_ALIGN_CENTRE = 1260;
constexpr int STYLE_CMD_BULLET = 1261;
constexpr int STYLE_CMD_FAMILY = 2502;
constexpr int STYLE_CMD_SIZE = 2503;

// Layout constants: the narrowest available width, the 2-D output reduction in points, the
// bullet and dash strings, the paragraph mark shown with invisibles.
constexpr int PARA_MIN_WIDTH = 50;
constexpr int PARA_OUTPUT_INSET_POINTS = 20;
constexpr int PARA_CARET_WIDTH = 2;
constexpr int PARA_EMPTY_CARET_SHIFT = 3;
constexpr int PARA_UNBOUNDED_WIDTH = 1 << 30;
constexpr const char* PARA_BULLET_STRING = "\xB7  ";
constexpr const char* PARA_DASH_STRING = "-  ";
constexpr char PARA_MARK_CHAR = '\xB6';

// The argument of a style command: the id and its value (a name, a size, a style).
struct ZStyleCommand {
  int id = 0;
  const char* name = nullptr;
  int size = 0;
  const void* style = nullptr;  // a ZParaStyle for 1256, a ZCharStyle for 1257
};

struct ZCharStyle;
// The character-style change a character command asks for, from the style in force: 0 for any
// other command or one without its argument. Typeset math is never underlined, so its regions
// take the underline command as no change.
int charStyleChangeFor(const ZStyleCommand& command, const ZCharStyle& resolved, bool takesUnderline,
                       ZCharStyle* change);

// The record of a delete that a child hands up (command 11): the backward flag first, a view
// mark that stays in place in the fifth word.
struct ZDeleteArgs {
  int backward = 0;
  int spare[3] = {0, 0, 0};
  ZViewMark* keepMark = nullptr;
};

// A piece of one child on one line.
struct ZLineItem {
  std::int16_t childIndex = 0;
  std::int16_t runIndex = 0;
  int x = 0;  // the widths of the items before it
  int y = 0;  // top inside the line
  ZBox box;   // box.x: an offset inside the child
};

class ZParaLine {
 public:
  explicit ZParaLine(ZParagraph* paragraph) : paragraph(paragraph) {}
  int AddItem(int childIndex, const ZBox& box, int runIndex);
  // The baseline and height from the items; the first line also counts the prompt and bullet.
  void ComputeMetrics(ZBox* prompt, ZBox* bullet);
  void Align(int alignment, int width);
  // Adjusts one item to a new box in place; false when the line must be laid out again.
  bool UpdateItem(int item, const ZBox& box, bool isLastLine, int availableWidth, int* heightChange,
                  ZBox* prompt, ZBox* bullet);
  void Paint(int x, int y, const ZRect& clip);
  int ItemCount() const { return static_cast<int>(items.size()); }

  ZParagraph* paragraph;
  int x = 0;
  int y = 0;
  int usedWidth = 0;
  int height = 0;
  int ascent = 0;
  int startX = 0;  // the x the line was started with, before alignment and the left margin
  std::vector<ZLineItem> items;
};

class ZParagraph : public ZCompositeElement, public ZLineHost {
 public:
  explicit ZParagraph(int style = PARA_NORMAL, const char* prompt = nullptr);
  ~ZParagraph() override;

  std::unique_ptr<ZElement> Clone() const override;
  int GetType() const override { return ELEMENT_PARAGRAPH; }
  int IsOutput() const override { return output_; }
  void SetOutput(int output) override { output_ = output; }
  int IsEmpty() const override;

  // ---- Identity ----
  const ZParaStyle* GetStyle(ZDocument* document = nullptr);
  std::int16_t StyleNumber() const { return style_; }
  void SetStyleNumber(int style) { style_ = static_cast<std::int16_t>(style); }
  const char* Prompt() const { return prompt_.empty() ? nullptr : prompt_.c_str(); }
  void SetPrompt(const char* prompt);
  const ZString& Bookmark() const { return bookmark_; }
  void SetBookmark(const char* name);
  int IsSectionHeading() const;
  // Puts the paragraph into a new execution group where it stood (a subsection heading leaves a
  // new heading behind); the group, or null without a parent.
  ZElement* WrapInExecGroup();
  int HasLeader() const;

  // ---- Children ----
  int ChildCount() const override { return children_.Count(); }
  ZElement* FirstChild() const override { return children_.At(0); }
  ZElement* LastChild() const override { return children_.At(children_.Count() - 1); }
  ZElement* ChildAfterIndex(int i) const override { return i + 1 < ChildCount() ? children_.At(i + 1) : nullptr; }
  ZElement* ChildBeforeIndex(int i) const override { return i > 0 ? children_.At(i - 1) : nullptr; }
  ZElement* NextChild(const ZElement* child) const override;
  ZElement* PreviousChild(const ZElement* child) const override;
  ZElement* ChildAt(int i) const override { return children_.At(i); }
  int IndexOf(const ZElement* child) const override { return children_.IndexOf(child); }

  // ---- Structure ----
  ZElement* InsertChild(std::unique_ptr<ZElement> child, ZElement* reference, int mode) override;
  void DeleteChild(ZElement* child) override;
  std::unique_ptr<ZElement> ReplaceChild(ZElement* old, std::unique_ptr<ZElement> replacement) override;
  std::unique_ptr<ZElement> DetachChildAt(int i) override;
  ZElement* SplitAt(int index) override;
  int SplitParagraph();
  int JoinAtStart(ZElement* child, int backward);
  int ApplyStyleCommand(const ZStyleCommand& command);
  // A new section after the branch that holds the paragraph: one level deeper inside the
  // enclosing section for a subsection (and at the root), else beside the enclosing section.
  int InsertSection(int subsection);
  int Perform(int code, void* a, void* b) override;

  // ---- Visitors ----
  void Write(ZVisitRecord* record) override;
  void WriteText(ZVisitRecord* record) override;
  void WriteLatex(ZVisitRecord* record) override;
  void WriteHtml(ZVisitRecord* record) override;
  void VisitNormalize(ZVisitRecord* record) override;
  void VisitBookmarks(ZVisitRecord* record) override;
  void VisitMarkStylesInUse(ZVisitRecord* record) override;
  void VisitReplaceStyle(ZVisitRecord* record) override;
  void VisitTranslateStyles(ZVisitRecord* record) override;
  void VisitPaginate(ZVisitRecord* record) override;

  // ---- Layout and drawing ----
  void Measure(ZRect* out, int width) override;
  void Layout(ZRect* out) override;
  void Draw(int x, int y, const ZRect& clip) override;
  int GetChildWidth() const override { return availableWidth_; }
  void NewLine();
  int RemainingWidth() const;
  int ContinuationWidth() const { return availableWidth_ - continuationIndent_; }
  void AddItemToCurrentLine(int childIndex, const ZBox& box, int runIndex, int* line, int* item) override;
  ZRect ItemRect(int line, int item) const override;
  ZParaLine* LineAt(int line) const override;
  ZRect LineRect(int line) const override;
  // The mark's line fields: the line, its index and its rectangle in document coordinates.
  void SetMarkLine(ZViewMark* mark, int line, int item);
  // Adds the line's and the item's position to the point; answers the line.
  ZParaLine* ItemOrigin(int line, int item, ZPoint* point) const;
  ZBox ItemBox(int line, int item) const;
  // The line's right end, bottom and baseline, in paragraph coordinates.
  void LineEnd(int line, int* right, int* bottom, int* baseline) const;
  // After an edit inside one item of a text child: true when the line was updated in place,
  // false when the paragraph was laid out again.
  bool UpdateItem(ZElement* child, int line, int item, const ZBox& box, int newline);
  void FinishLines(int extra, int continuationIndent, int leftMargin);

  // ---- Caret and hit testing ----
  void GetMarkRect(ZViewMark* mark) override;
  void PlaceMarkAtPoint(ZViewMark* mark, int x, int y) override;
  ZElement* ElementAtPoint(int x, int y, ZPoint* offset) override;
  ZParaLine* GetLineAt(ZViewMark* mark) override;
  int MoveMark(ZViewMark* mark, int code, ZElement* child, int index) override;
  int SelectionStateIn(const ZSelection* selection) override;
  int MouseButtonDown(ZMouseEvent* event) override;

  int LineCount() const { return static_cast<int>(lines_.size()); }
  int LineHeight() const { return lineHeight_; }
  int FontAscent() const { return fontAscent_; }
  const ZBox& PromptBox() const { return promptBox_; }
  const ZBox& BulletBox() const { return bulletBox_; }
  int ContinuationIndent() const { return continuationIndent_; }

 private:
  ZDocument* LayoutDocument();
  int LineIndexAtY(int y) const;
  int ItemIndexAtX(const ZParaLine& line, int x) const;
  int ListKind();
  void PlaceLine(ZParaLine& line, int index, int alignment);
  void RecomputeWidth();
  int ParentWidth();
  bool InputParagraph() const;

  std::int16_t style_;
  ZOwnedArray<ZElement> children_{0, 16};
  std::vector<std::unique_ptr<ZParaLine>> lines_;
  int currentLine_ = -1;
  std::string prompt_;
  int lineHeight_ = 0;
  int fontAscent_ = 0;
  int output_ = 0;
  ZString bookmark_;
  int availableWidth_ = 0;
  ZBox promptBox_;
  ZBox bulletBox_;
  int continuationIndent_ = 0;
  int leftMargin_ = 0;
  int outputIndent_ = 0;  // the continuation indent of 2-D output lines
  int alignment_ = 1;
};

// The PARA record's reader.
int readParagraphRecord(ZInStream& in, std::unique_ptr<ZElement>* out, ZElement* context);
