// ZMathObject: a math region of the fifth release's worksheets that keeps the text the user wrote
// beside the expression the kernel answered for it; executing it asks the kernel synchronously.
// Its R5MATHOBJ record, and the older MATHOBJ record read into the same class.
#pragma once

#include <memory>

#include "worksheet/app/zstring.h"
#include "worksheet/model/math_output.h"

// The main window's bar that shows a math object's text.
constexpr int MATH_OBJECT_CONTEXT_BAR = 5;

class ZMathObject : public ZMathOutput {
 public:
  // No expression yet.
  explicit ZMathObject(const char* text);
  // The text is the expression's linear form.
  explicit ZMathObject(Dag expression);
  ZMathObject(const ZMathObject& other);
  ~ZMathObject() override;

  std::unique_ptr<ZElement> Clone() const override;
  int GetType() const override { return ELEMENT_MATH_OBJECT; }
  int IsEmpty() const override;

  void Write(ZVisitRecord* record) override;
  // Executing a document leaves math objects alone.
  void VisitExecute(ZVisitRecord*) override {}
  void UpdateContextBar() override;
  // Code 0 sends the text to the kernel and shows its answer: 0 without a kernel link, while
  // the kernel is busy or without an answer; 1 for an empty text (nothing changes) or a shown
  // answer.
  int Perform(int code, void* a, void* b) override;

  void SetText(const char* text) { text_.Assign(text); }
  void GetText(ZString& out) const { out.Assign(text_); }
  const ZString& Text() const { return text_; }

 private:
  ZString text_;
};

// The R5MATHOBJ record's reader.
int readMathObjectRecord(ZInStream& in, std::unique_ptr<ZElement>* out, ZElement* context);
// The MATHOBJ record's reader: every '%' of its text stands for '~'.
int readOldMathObjectRecord(ZInStream& in, std::unique_ptr<ZElement>* out, ZElement* context);
