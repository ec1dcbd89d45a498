#include "SelectionCommandsMeasures.h"

void MeasureCheckedTotals() {}
