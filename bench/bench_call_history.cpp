// Rebuilding the call-history list of 51 calls, as after every recorded
// call, on Qt's offscreen platform: the panel open and laid out beside a
// main window, the list rebuilt, laid out again and (in the second case)
// painted.
#include "untImageList.h"
#include "untSkin.h"
#include "untSlideForm.h"
#include "untUtil.h"
#include "untVariables.h"

#include <QApplication>
#include <QDateTime>
#include <QScrollArea>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

// Entry k starts k hours before entry 0, so the list runs from newest to oldest. The remainder k %
// 3 picks the kind: 0 outgoing, 1 answered incoming, 2 missed with zero duration. Even entries
// have no name, so rows with and without one are both built. Entry 4, for example, is an answered
// call without a name, duration 148.
void FillHistory()
{
    const double dStart = DateTimeToDays(QDateTime(QDate(2026, 3, 7), QTime(9, 5, 3)));
    for (int k = 0; k < CALL_HISTORY_SIZE; ++k) {
        TCallHistoryInfo &entry = MyVaxSIPInfo.tCallHistory[static_cast<std::size_t>(k)];
        entry.tCallDirection = k % 3 == 0 ? CALL_OUTGOING : CALL_INCOMING;
        entry.bMissedCall = k % 3 == 2;
        entry.sName = k % 2 ? QStringLiteral("Central de Atendimento %1").arg(k) : QString();
        entry.sNumber = QStringLiteral("(011) 98765-%1").arg(4000 + k);
        entry.tCallStartTime = dStart - k / 24.0;
        entry.nDuration = entry.bMissedCall ? 0 : 37 * k;
    }
}

// Every rebuild follows a new call: the entries move one place down.
void NextCall()
{
    auto &vHistory = MyVaxSIPInfo.tCallHistory;
    // Rotating through reverse iterators moves the last entry to the front: A B C becomes C A B.
    // The list stays full, and 51 calls bring back the first order.
    std::rotate(vHistory.rbegin(), vHistory.rbegin() + 1, vHistory.rend());
}

struct TPanelBench {
    TPanelBench()
    {
        FillHistory();
        owner.setGeometry(400, 100, 310, 587);
        owner.show();
        panel = std::make_unique<TfrmSlideFormLeft>(&owner, lists.imlImages60x60, lists.imlImages16x16,
                                                    [](const QString &) {});
        panel->setGeometry(170, 136, 230, 514);
        panel->show();
        panel->SetWindowLanguage();
        // This first build happens before the timed loop, so the loops measure rebuilding a list
        // that already exists.
        panel->RebuildCallHistory();
        QCoreApplication::processEvents();
    }
    TImageLists lists;
    QWidget owner;
    // Declared last so that it is destroyed first, while the owner and image lists it was built
    // with still exist.
    std::unique_ptr<TfrmSlideFormLeft> panel;
};

void BM_RebuildCallHistory51(benchmark::State &state)
{
    TPanelBench bench;
    for (auto _ : state) {
        NextCall();
        benchmark::DoNotOptimize(bench.panel->RebuildCallHistory());
        // Delivers the posted layout requests now; otherwise they would wait for an event loop and
        // their cost would be missed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
}
BENCHMARK(BM_RebuildCallHistory51)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

void BM_RebuildAndPaintCallHistory51(benchmark::State &state)
{
    TPanelBench bench;
    for (auto _ : state) {
        NextCall();
        benchmark::DoNotOptimize(bench.panel->RebuildCallHistory());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // repaint() paints before it returns, whereas update() would only post a request and leave
        // the painting outside the measurement.
        bench.panel->repaint();
    }
}
BENCHMARK(BM_RebuildAndPaintCallHistory51)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

// The first build after start-up, when the item controls are made.
void BM_FirstBuildCallHistory51(benchmark::State &state)
{
    FillHistory();
    TImageLists lists;
    QWidget owner;
    owner.setGeometry(400, 100, 310, 587);
    for (auto _ : state) {
        auto panel = std::make_unique<TfrmSlideFormLeft>(&owner, lists.imlImages60x60, lists.imlImages16x16,
                                                         [](const QString &) {});
        panel->setGeometry(170, 136, 230, 514);
        panel->SetWindowLanguage();
        benchmark::DoNotOptimize(panel->RebuildCallHistory());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Destroying the panel is kept out of the time, and each iteration starts without one.
        state.PauseTiming();
        panel.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstBuildCallHistory51)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char *argv[])
{
    // Must come before QApplication, which picks its platform plugin when constructed. A platform
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ActivateSkin(QStringLiteral(QEL_BUILD_DIR "/Lib/"), QStringLiteral("SkinQel"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
