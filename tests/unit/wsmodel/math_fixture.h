// A math region's formatter state in a shown document on the test device: the holder of a parsed
// expression laid out by FormatRegion for a paragraph, with the boxes found by their text.
#pragma once

#include <string>

#include "formatter/run.h"
#include "tests/unit/wsmodel/paragraph_fixture.h"
#include "tests/unit/wsmodel/ws_dag_dump.h"
#include "worksheet/app/input_parse.h"
#include "worksheet/model/worksheet_fmt_device.h"

constexpr int MATH_OUTPUT_STYLE = 20;

struct MathDoc : ParagraphDoc {
  ZParagraph* paragraph = nullptr;
  FmtExpr* holder = nullptr;
  FmtSettings settings{};

  MathDoc() {
    ws_test_storage();
    paragraph = Add(PARA_NORMAL, {{0, "x"}});
    fmt_default_settings(FMT_DEVICE_SCREEN, &settings, nullptr);
  }
  ~MathDoc() { Drop(); }
  void Drop() {
    if (holder == nullptr) return;
    for (FmtContext* ctx = holder->contexts; ctx != nullptr; ctx = ctx->next) CloseFormatState(ctx);
    fmt_expr_free(holder);
    holder = nullptr;
  }
  TestDevice& Device() { return *tree.doc.device; }
  // The status of laying out the statement's expression.
  int Layout(const char* statement, int noLabels = 1) {
    Drop();
    holder = fmt_expr_new(ZInputParser::ParseAll(statement));
    return FormatRegion(holder, &settings, paragraph, MATH_OUTPUT_STYLE, noLabels);
  }
  FmtContext* Context() const { return holder != nullptr ? holder->contexts : nullptr; }
};

// Where a box lies in the root layout.
struct BoxPlace {
  const FmtBox* box = nullptr;
  int x = 0, y = 0;
};

inline bool find_box(const FmtChild& slot, int x, int y, bool (*match)(const FmtBox*, const char*),
                     const char* text, BoxPlace* out, int depth = 0) {
  const FmtBox* box = slot.box;
  if (box == nullptr || depth > 200) return false;
  x += slot.x;
  y += slot.y;
  if (match(box, text)) {
    *out = BoxPlace{box, x, y};
    return true;
  }
  if (box->kind > 128) return false;
  for (int i = 0; i < box->n_parts; ++i)
    if (find_box(box->parts[i], x, y, match, text, out, depth + 1)) return true;
  for (int i = 0; i < box->n_decor; ++i)
    if (find_box(box->decor[i], x, y, match, text, out, depth + 1)) return true;
  return false;
}

inline bool leaf_named(const FmtBox* box, const char* text) {
  return box->kind <= 128 && box->n_parts == 0 && box->text != nullptr && std::string(box->text) == text;
}
