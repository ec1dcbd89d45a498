// The text preview's view with 5 MiB of text, against QPlainTextEdit::setPlainText in the same run:
//   textview_prepare_<file>   ms to make the view's content (decode, line breaks, line index) on
//                             a worker, as the previewer's Initialize does on the handler thread
//   textview_stall_<file>     ms, the longest stall of the user-interface thread (1 ms timer
//                             probe) from handing the content to the view to its first paint
//   plaintextedit_stall_<file> the same for setPlainText on a shown QPlainTextEdit
// on two files of 5 MiB: 400,000 short lines and 80,000 long ones, written to a private folder and
// read back as a preview reads them. Stalls are the best of a few rounds, each with a new widget.
//   RATIO textview_5mb_short_lines / textview_5mb_long_lines   our stall / setPlainText's
//   RATIO textview_stall   our longest stall / the 16 ms a frame may take
#include "KivBench.h"
#include "KivEventLoop.h"
#include "KivStallMeter.h"
#include "ui/controls/HighlightableRichEdit.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using kiv::bench::TLoopClock;

constexpr int kRounds = 3;
constexpr double kFrameMs = 16;

// 400,000 lines of 13 bytes: a log of counters, about 5 MiB.
QByteArray ShortLines()
{
    QByteArray bytes;
    for (int i = 0; i < 400000; ++i)
        bytes += "line " + QByteArray::number(i).rightJustified(7, '0') + '\n';
    return bytes;
}

// 80,000 lines of 65 bytes: prose-like source lines, about 5 MiB, CR LF as such files often have.
QByteArray LongLines()
{
    QByteArray bytes;
    for (int i = 0; i < 80000; ++i)
        bytes += QByteArray::number(i).rightJustified(6, '0') +
                 " the quick brown fox jumps over the lazy dog, again and again\r\n";
    return bytes;
}

// Whether pWidget was painted since Arm: the first paint after a hand-over ends a measurement.
class TPaintWatch final : public QObject
{
public:
    explicit TPaintWatch(QWidget& pWidget) { pWidget.installEventFilter(this); }
    void Arm() { fPainted = false; }
    bool Painted() const { return fPainted; }

protected:
    bool eventFilter(QObject* /*pWatched*/, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::Paint)
            fPainted = true;
        return false;
    }

private:
    bool fPainted = false;
};

// The longest stall of pHandOver on pWidget (already shown) up to its first paint, with a little
// serving after it so that work the widget defers is counted too.
double StallToFirstPaint(QAbstractScrollArea& pWidget, const std::function<void()>& pHandOver)
{
    TPaintWatch watch(*pWidget.viewport());
    kiv::bench::TStallMeter stalls;
    kiv::bench::RunInLoop([&] {
        stalls.Start();
        watch.Arm();
        pHandOver();
    });
    if (!kiv::bench::WaitUntil([&] { return watch.Painted(); }, 60s))
        std::fprintf(stderr, "no paint after the hand-over\n");
    kiv::bench::Serve(50ms);
    return stalls.Stop();
}

template <typename W> double BestStall(const std::function<void(W&)>& pHandOver)
{
    double best = std::numeric_limits<double>::max();
    for (int round = 0; round < kRounds; ++round) {
        W widget;
        widget.resize(800, 600);
        widget.show();
        kiv::bench::Serve(50ms);
        best = std::min(best, StallToFirstPaint(widget, [&] { pHandOver(widget); }));
    }
    return best;
}

// Milliseconds to decode pBytes and prepare the view's content on a worker thread; the content
// comes back in pContent.
double PrepareOnWorker(const QByteArray& pBytes, kiv::THighlightableTextPtr& pContent)
{
    double best = std::numeric_limits<double>::max();
    for (int round = 0; round < kRounds; ++round) {
        std::thread([&] {
            const auto start = TLoopClock::now();
            pContent = kiv::THighlightableText::Create(QString::fromUtf8(pBytes));
            best = std::min(best, kiv::bench::Millis(TLoopClock::now() - start));
        }).join();
    }
    return best;
}

// Figures for one file; returns our stall in ms (negative when the file could not be made).
double MeasureFile(const QTemporaryDir& pDir, const char* pLabel, const QByteArray& pBytes)
{
    const QString path = pDir.filePath(QString::fromLatin1(pLabel));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pBytes) != pBytes.size())
        return -1;
    file.close();
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray read = file.readAll();

    kiv::THighlightableTextPtr content;
    const std::string label(pLabel);
    kiv::bench::Bench(("textview_prepare_" + label).c_str(), PrepareOnWorker(read, content), "ms");

    const double ours = BestStall<kiv::THighlightableRichEdit>(
        [&](kiv::THighlightableRichEdit& pView) { pView.SetContent(content); });
    // setPlainText is given the decoded text, as the previewer had it before.
    const QString text = QString::fromUtf8(read);
    const double baseline = BestStall<QPlainTextEdit>([&](QPlainTextEdit& pEdit) {
        pEdit.setReadOnly(true);
        pEdit.setPlainText(text);
    });
    kiv::bench::Bench(("textview_stall_" + label).c_str(), ours, "ms");
    kiv::bench::Bench(("plaintextedit_stall_" + label).c_str(), baseline, "ms");
    kiv::bench::Ratio(("textview_" + label).c_str(), ours, baseline);
    return ours;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const double shortLines = MeasureFile(dir, "5mb_short_lines", ShortLines());
    const double longLines = MeasureFile(dir, "5mb_long_lines", LongLines());
    if (shortLines < 0 || longLines < 0)
        return 1;
    kiv::bench::Ratio("textview_stall", std::max(shortLines, longLines), kFrameMs);
    return 0;
}
