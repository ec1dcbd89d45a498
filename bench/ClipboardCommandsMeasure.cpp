#include "SelectionCommandsMeasures.h"

void MeasureClipboardCommands() {}
