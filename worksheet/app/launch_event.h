// Text that another program launches ("BM_LAUNCH_TEXT"): whether a worksheet can take it, and
// its submission with the launch sink that gathers the results in a new execution group.
#pragma once

class ZSessionDocument;

inline constexpr const char* LAUNCH_TEXT_EVENT = "BM_LAUNCH_TEXT";

// A worksheet (not a help page) whose kernel is idle.
bool acceptsLaunchedText(ZSessionDocument* document);
// Submits the text as the document's kernel input; the sink it makes owns itself.
void launchText(ZSessionDocument* document, const char* text);
