// ZBevelButton: a small three-dimensional push button that an element draws inside its own box
// and tracks with the mouse while it is pressed.
#pragma once

#include "worksheet/model/services.h"

class ZElement;
class ZOutputDevice;

class ZBevelButton {
 public:
  ZBevelButton() = default;  // the owner sets the widths and the size before use
  ZBevelButton(int bevelWidth, int inset, int hitMargin, const ZExtent& size)
      : bevelWidth(bevelWidth), inset(inset), hitMargin(hitMargin), size(size) {}
  virtual ~ZBevelButton() = default;

  // The bevel width that suits a face of the height: an eighth of it, at least 2.
  static int BevelWidthFor(int height);

  // Redraws the owner's button with its box at the origin.
  virtual void Repaint(const ZPoint& origin) = 0;

  // Whether the pointer lies inside the box shrunk by the hit margin (strictly), the box at the
  // event's origin.
  int HitTest(const ZMouseEvent& event) const;
  // A press on the button captures the mouse for the owner and redraws the button pressed.
  int MouseButtonDown(ZMouseEvent* event, ZDocumentWindow* window, ZElement* owner);
  // Ends a press: 1 when the release is on the button.
  int MouseButtonUp(ZMouseEvent* event, ZDocumentWindow* window, ZElement* owner);
  void Draw(ZOutputDevice* device, const ZPoint& at) const;
  // The plain focus frame around the button's rectangle.
  static void DrawSelectionFrame(ZOutputDevice* device, const ZRect& rect);

  int bevelWidth = 0;
  int inset = 0;
  int hitMargin = 0;
  ZExtent size;
  int pressed = 0;
};
