// Name classes: display texts and fonts of names, by use as a function or as a variable.
#pragma once

#include "formatter/records.h"

constexpr int FMT_USE_FUNCTION = 1;
constexpr int FMT_USE_VARIABLE = 2;

int fmt_init_name_classes();
int fmt_add_name_class(const char* line);
int fmt_name_display(FmtContext* ctx, const char* name, int use, const char** text, int* font_class);
void fmt_free_name_classes();
