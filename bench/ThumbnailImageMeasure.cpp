#include "SelectionCommandsMeasures.h"

void MeasureThumbnailImage() {}
