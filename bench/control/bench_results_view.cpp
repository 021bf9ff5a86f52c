// Redraws of the results viewer's time view with three channels of 8192 points each: the whole
// record, and a pan step while zoomed in, as a drag or a wheel step causes them.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <qcustomplot.h>
#include <QApplication>
#include <QTemporaryDir>

#include "control/results_window.h"
#include "files/section_writer.h"

namespace {

class SilentMessageBox : public kelm::MessageBox {
public:
    void Show(const std::string&, const std::string&) override {}
    bool Ask(const std::string&, const std::string&) override { return true; }
};

class NoChooser : public kelm::FileChooser {
public:
    std::optional<std::string> Choose(const std::string&) override { return std::nullopt; }
};

// A results file of a swept tone, so that every trace has slopes to draw across the view.
std::string WriteResults(const QTemporaryDir& dir) {
    std::vector<int16_t> output(8192), a(8192), b(8192);
    for (int i = 0; i < 8192; ++i) {
        const double phase = 2.0 * std::numbers::pi * (0.01 * i + 2e-6 * i * i);
        output[i] = static_cast<int16_t>(std::lround(20000.0 * std::sin(phase)));
        a[i] = static_cast<int16_t>(output[i] / 4);
        b[i] = static_cast<int16_t>(std::lround(3000.0 * std::sin(phase - 0.5)));
    }
    const std::string path = dir.filePath("default.csv").toStdString();
    const std::span<const int16_t> rows[] = {output, a, b};
    kelm::WriteSectionFile(path, {0x31, 1, 0, 8, 1, 1}, rows, kelm::LocalClockNow);
    return path;
}

void BM_ResultsRedraw(benchmark::State& state) {
    QTemporaryDir dir;
    SilentMessageBox box;
    NoChooser chooser;
    kelm::ResultsWindow window(nullptr, box, chooser);
    window.show();
    QApplication::processEvents();
    if (!window.OpenFile(WriteResults(dir))) {
        state.SkipWithError("results file not read");
        return;
    }
    const bool zoomed = state.range(0) != 0;
    QCPAxis& time = *window.time_plot().xAxis;
    if (zoomed) time.setRange(200.0, 300.0);  // 1024 samples of each channel in view
    double shift = 0.1;
    for (auto _ : state) {
        if (zoomed) {
            time.moveRange(shift);
            shift = -shift;
        }
        window.ReplotTime();
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * 3 * 8192);
    state.SetLabel(zoomed ? "pan step, 1024 of 8192 samples in view" : "whole record");
}
BENCHMARK(BM_ResultsRedraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
