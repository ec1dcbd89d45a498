// The main window's selection commands: thumbnails under quick selection changes, the clipboard
// with many items, and live totals of checked folders.
#include "SelectionCommandsMeasures.h"

#include "core/platform/IPlatform.h"
#include "platform/linux/LinuxPlatform.h"

#include <QApplication>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const kiv::pf::TScopedPlatform platform(kiv::pf::lnx::CreateLinuxPlatform());
    MeasureThumbnailImage();
    MeasureClipboardCommands();
    MeasureCheckedTotals();
    return 0;
}
