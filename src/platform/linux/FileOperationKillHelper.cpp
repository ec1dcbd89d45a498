// Copies files into a folder with the file operation engine, replacing what is there; the kill
// test runs it and kills it at random moments. Arguments: options, target folder, source files.
// Options: "--move" moves them instead (a test watches its system calls); "--slow" reads the
// sources in 4 KiB chunks a millisecond apart, as from a slow network share or a failing stick.
#include "FileCopy.h"
#include "LinuxFileOperation.h"
#include "core/platform/FileNames.h"

#include <QCoreApplication>

#include <chrono>
#include <string_view>
#include <thread>

int main(int argc, char** argv)
{
    using namespace kiv::pf;
    QCoreApplication app(argc, argv);
    bool move = false;
    auto faults = std::make_shared<lnx::TFileOpFaults>();
    int first = 1;
    for (; first < argc && std::string_view(argv[first]).starts_with("--"); ++first) {
        if (std::string_view(argv[first]) == "--move") {
            move = true;
        } else if (std::string_view(argv[first]) == "--slow") {
            faults->ChunkSize = 4096;
            faults->BeforeChunk = [](const std::string&, const std::string&, std::uint64_t) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return lnx::TInjectedFault{};
            };
        }
    }
    if (argc < first + 2)
        return 2;
    const IFileOperationPtr op = lnx::CreateLinuxFileOperation(faults);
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
