// Message boxes of the GUI kit: errors, information and questions, modal over a window.
#pragma once

#include <string>

#include "kit/dialog.h"

namespace kit {

enum class BoxButtons { kOk, kYesNo, kYesNoCancel };

// Each box is traced "box KIND: TEXT" (KIND error, info or query) before it waits, and is
// answered by its buttons or by keys: Return presses the default button (OK, or Yes), Escape
// Cancel (No in a Yes/No box). A null owner is the application's main window. A newline in the
// text starts a new line.
void ShowErrorBox(Window* owner, const std::string& text);
void ShowInfoBox(Window* owner, const std::string& text);
// Answers answer::kOk, kYes, kNo or kCancel. An empty title gives the kit's own.
int AskQueryBox(Window* owner, const std::string& text, BoxButtons buttons,
                const std::string& title = {});

}  // namespace kit
