// kit_demo's frames section: MDI frames, menus, a tool box, a status bar, a splitter, a popup.
#pragma once

int RunFrames(int argc, char** argv);
