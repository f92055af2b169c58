// Line breaking: cuts the laid-out row into lines no wider than the settings' width.
#pragma once

#include "formatter/records.h"

// The line builder of one run (the context's break_state).
struct FmtLineBuilder {
  std::int32_t room;
  std::int32_t indent_unit;
  std::int32_t indent_level;
  std::int32_t base_indent;
  std::int32_t current_indent;
  std::int32_t nesting;  // raised while a procedure or table display is broken
  std::int32_t line_count;
  std::int32_t continuation;
  std::int32_t alignment;
  FmtLine* first;
  FmtLine* current;
};

int fmt_break_run(FmtContext* ctx);
bool fmt_break_box(FmtContext* ctx, FmtChild* slot, int x, int y);
bool fmt_break_children(FmtContext* ctx, FmtChild* parent, int x, int y, int n_parts, int n_decor,
                        FmtChild* parts, FmtChild* decor);
