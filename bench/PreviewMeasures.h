#pragma once

// The file preview's figures, one file per group; each prints its BENCH and RATIO lines against a
// baseline measured in the same run. Run after a QApplication exists; each group installs the
// platform it works on and removes it when done.

// The text work on 5 MiB: search hits, decoding, patterns that backtrack without end.
void MeasurePreviewText();
// A selected 50 MB log and a 30-megapixel photograph, from the link's selection to the painted
// preview over the Linux platform and the built-in previewers: time, stalls, memory.
void MeasurePreviewLoads();
// A file whose read never answers, selected, passed over, hidden and dropped with its control:
// the longest stall of the user-interface thread.
void MeasurePreviewDeadStream();
