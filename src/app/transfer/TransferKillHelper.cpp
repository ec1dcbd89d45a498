// Runs one drop-area transfer to its end; the kill test runs it and kills it at random moments.
// Arguments: the mode (CopyNew, CopyUwa, MoveNew, MoveUwa), the root folder, the dropped paths.
#include "DropTransfer.h"
#include "platform/linux/LinuxFileOperation.h"
#include "platform/linux/LinuxFileSystem.h"

#include <QCoreApplication>

#include <map>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::map<std::string, TTransferMode> modes{{"CopyNew", TTransferMode::CopyNew},
                                                     {"CopyUwa", TTransferMode::CopyUwa},
                                                     {"MoveNew", TTransferMode::MoveNew},
                                                     {"MoveUwa", TTransferMode::MoveUwa}};
    if (argc < 4 || !modes.contains(argv[1]))
        return 2;
    QStringList dropped;
    for (int i = 3; i < argc; ++i)
        dropped << QString::fromLocal8Bit(argv[i]);
    kiv::pf::lnx::TLinuxFileSystem fileSystem;
    TDropTransfer transfer(modes.at(argv[1]), dropped, QString::fromLocal8Bit(argv[2]));
    transfer.SetFileSystem(&fileSystem);
    transfer.SetOperationFactory([] { return kiv::pf::lnx::CreateLinuxFileOperation(); });
    // Small runs, so that a kill also lands between runs.
    transfer.SetRunSize(16);
    int code = 1;
    transfer.OnFinished = [&](const TTransferSummary& pSummary) {
        code = pSummary.Problems.empty() && !pSummary.Cancelled ? 0 : 1;
        app.quit();
    };
    transfer.Start();
    app.exec();
    return code;
}
