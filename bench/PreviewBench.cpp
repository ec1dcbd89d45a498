// The file preview: loading what the selection points at (a large log, a camera-sized picture, a
// file whose read never answers) and the text work of its search hits.
#include "PreviewMeasures.h"

#include <QApplication>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The loads first: their memory figure is read before the text work has grown the heap.
    MeasurePreviewLoads();
    MeasurePreviewDeadStream();
    MeasurePreviewText();
    return 0;
}
