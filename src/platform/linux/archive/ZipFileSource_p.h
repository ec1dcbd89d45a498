#pragma once

// The files an archive gets, read when libzip writes them: one deflate state for the small
// ones, each file's descriptor held from when it was added. Private to this folder.

#include "platform/linux/Handles.h"

#include <string>
#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

namespace kiv::pf {
struct TArchiveProgress;
} // namespace kiv::pf

namespace kiv::pf::lnx::zip {

// One deflate state for all the small files of an archive. libzip sets up zlib anew for every
// entry it compresses (some 300 KB allocated, the hash table cleared); for an archive of many
// small files that set-up cost more than the compression, and how much depended on how the
// allocator happened to hand that memory back and forth. Reset between files instead, the
// state costs nothing per entry. The settings are libzip's own (raw deflate, 32 KB window,
// memory level 9), so the archive holds the same bytes either way.
class TDeflater
{
public:
    explicit TDeflater(int pLevel)
    {
        fReady = deflateInit2(&fStream, pLevel, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL,
                              Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~TDeflater()
    {
        if (fReady)
            deflateEnd(&fStream);
    }
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;

    // pOut gets pIn compressed; false when zlib cannot (the caller lets libzip compress).
    bool Compress(const std::string& pIn, std::string& pOut)
    {
        if (!fReady || deflateReset(&fStream) != Z_OK)
            return false;
        pOut.resize(deflateBound(&fStream, static_cast<uLong>(pIn.size())));
        fStream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(pIn.data()));
        fStream.avail_in = static_cast<uInt>(pIn.size());
        fStream.next_out = reinterpret_cast<Bytef*>(pOut.data());
        fStream.avail_out = static_cast<uInt>(pOut.size());
        if (deflate(&fStream, Z_FINISH) != Z_STREAM_END)
            return false;
        pOut.resize(fStream.total_out);
        return true;
    }

private:
    z_stream fStream{};
    bool fReady = false;
};

// Opens pPath for reading when it is a regular file: never through a link, never waiting for
// a writer of a pipe put in its place. pStatus: the open file's. 0 or an errno value (ENOTSUP:
// no longer a regular file; devices, pipes and sockets have no content to keep).
int OpenFileToAdd(const std::string& pPath, TFd& pFile, struct stat& pStatus);

// The content of one file as libzip reads it when the archive is written. The file was opened
// when it was added, so what the listing found is what goes in and a file that cannot be read
// was reported then; each read is reported and each a point where a stop request ends the
// writing (libzip then removes its temporary file and the old archive stays). Past
// HeldFileLimit() a file is opened again when it is written (an archive of very many files
// holds no more).
// Null when libzip cannot make the source (the archive has the error).
zip_source_t* CreateFileSource(zip_t* pArchive, std::string pPath, const struct stat& pStatus,
                               TFd pFile, const TArchiveProgress* pProgress, TDeflater* pDeflater);

} // namespace kiv::pf::lnx::zip
