#pragma once

// Runs the explorer: initialises the application, creates and shows the main window and runs the
// event loop until it closes. Returns the process exit code.
//
//   tovaline [--screenshot FILE.png]
//
// --screenshot waits until the main window has been shown and painted, saves it as a PNG and
// quits: how the program is looked at on a machine without a display.
int RunTovaline(int argc, char** argv);

// Lets Qt find the desktop's icon theme for the window's buttons: without a desktop session Qt
// knows neither the folders icon themes live in nor which theme to use. Adds the freedesktop
// folders to the search paths and, when Qt has no theme of its own, takes the one the file
// icons come from ($KIV_ICON_THEME, else Adwaita), falling back to hicolor.
void UseDesktopIconTheme();
