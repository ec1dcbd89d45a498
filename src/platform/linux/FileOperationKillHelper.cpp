// Copies files into a folder with the file operation engine, replacing what is there; the kill
// test runs it and kills it at random moments. Arguments: target folder, source files; with
// "--move" first, moves them instead (a test watches its system calls).
#include "LinuxFileOperation.h"
#include "core/platform/FileNames.h"

#include <QCoreApplication>

#include <string_view>

int main(int argc, char** argv)
{
    using namespace kiv::pf;
    QCoreApplication app(argc, argv);
    const bool move = argc > 1 && std::string_view(argv[1]) == "--move";
    const int first = move ? 2 : 1;
    if (argc < first + 2)
        return 2;
    const IFileOperationPtr op = lnx::CreateLinuxFileOperation();
    op->SetOperationFlags(fof::FOF_NOCONFIRMATION | fof::FOF_SILENT);
    QStringList sources;
    for (int i = first + 1; i < argc; ++i)
        sources << DecodeFileName(argv[i]);
    if (move)
        op->MoveItems(sources, DecodeFileName(argv[first]));
    else
        op->CopyItems(sources, DecodeFileName(argv[first]));
    return op->PerformOperations() == S_OK ? 0 : 1;
}
