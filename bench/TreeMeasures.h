#pragma once

// The folder tree's figures kept in files of their own; each prints its BENCH and RATIO lines
// against a baseline measured in the same run. Run after a QApplication exists, with the
// platform installed.

#include <QString>

// Until the helper pools have nothing queued or running (icons, has-sub-folder questions, check
// states) and what they posted has run.
void DrainWorkers();

// Checking and unchecking in a folder of 10,000 loaded sub-folders (in pBase); false when the
// states did not come.
bool MeasureTreeChecks(const QString& pBase);
