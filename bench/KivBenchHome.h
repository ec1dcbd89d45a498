#pragma once

// A private HOME for a benchmark's lifetime: lists and trees read and write their settings
// under HOME, and the user's stay untouched.

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

namespace kiv::bench {

class TScopedBenchHome
{
public:
    TScopedBenchHome()
    {
        qputenv("HOME", QFile::encodeName(fHome.path()));
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DATA_HOME");
    }

private:
    QTemporaryDir fHome;
};

} // namespace kiv::bench
