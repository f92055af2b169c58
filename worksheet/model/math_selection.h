// selection_to_text: the part of a laid-out expression inside the formatter context's selection
// rectangle as one line of Orvex text.
#pragma once

#include "formatter/records.h"

// Boxes wholly inside the rectangle give the linear print of the expression they show, partly
// selected ones the text of their selected parts joined by the operator their layout implies.
// A new NUL-terminated string that the caller frees with std::free; null when the memory for it
// cannot be had. Without lines or without a selection the text is empty.
char* selection_to_text(FmtContext* ctx);
