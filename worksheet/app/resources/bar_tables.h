// The tables from which the GUI kit builds the worksheet program's menu bars and tool bars.
#pragma once

#include <span>

#include "kit/menu.h"
#include "kit/toolbox.h"

// The table of a menu bar (1020-1025) or a tool bar (1000-1004); empty for an unknown id.
std::span<const kit::MenuEntry> menuBarTable(int id);
std::span<const kit::ToolEntry> toolBarTable(int id);
