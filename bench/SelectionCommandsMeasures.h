#pragma once

// The selection commands' figures, one file per group; each prints its BENCH and RATIO lines
// against a baseline measured in the same run. Run after a QApplication exists, with the
// platform installed.

// Thumbnails under a burst of selection changes over large photographs.
void MeasureThumbnailImage();
// The clipboard: copying many selected items, and reading a long file list for a paste.
void MeasureClipboardCommands();
// Checking many folders: how long the window stalls while the live totals arrive.
void MeasureCheckedTotals();
