// ZButton: the element of type 8 (file tag BTN), a labelled push button in a paragraph line. A
// press and release on it sounds the bell; it has no other action.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "worksheet/model/bevel_button.h"
#include "worksheet/model/leaf.h"

class ZInStream;
class ZButton;

// The button's face: its Repaint draws the whole button element.
class ZButtonFace : public ZBevelButton {
 public:
  explicit ZButtonFace(ZButton* owner) : owner_(owner) {}
  void Repaint(const ZPoint& origin) override;

 private:
  ZButton* owner_;
};

class ZButton : public ZLeafElement {
 public:
  ZButton(const char* label, int charStyle);
  ZButton(const ZButton& other);  // label, style and label margin; the face starts anew
  ZButton& operator=(const ZButton&) = delete;

  std::unique_ptr<ZElement> Clone() const override;
  int GetType() const override { return ELEMENT_BUTTON; }
  void Write(ZVisitRecord* record) override;
  void DrawCaret(ZViewMark* mark) override;  // the plain selection frame
  void UpdateContextBar() override;
  int MouseButtonDown(ZMouseEvent* event) override;
  int MouseButtonUp(ZMouseEvent* event) override;
  int MouseMove(ZMouseEvent*) override { return 0; }
  using ZLeafElement::Draw;
  void Draw(int x, int y, const ZRect& clip) override;
  int MeasureInLine(ZBox* box, int* flows, int* hasNewline) override;

  const std::string& Label() const { return label_; }
  int CharStyle() const { return charStyle_; }
  int LabelMargin() const { return labelMargin_; }
  const ZBevelButton& Face() const { return face_; }

 private:
  void SelectLabelFont(ZOutputDevice* device);

  ZButtonFace face_;
  std::string label_;
  std::int16_t charStyle_;
  int labelMargin_ = 0;
};

// The BTN record's reader of the tag registry.
int readButtonRecord(ZInStream& in, std::unique_ptr<ZElement>* out, ZElement* context);
