// One Redraw of the wave display window, the chart's drawing included, at N points per set.

#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <optional>
#include <string>

#include <QApplication>
#include <QTemporaryDir>

#include "control/display_window.h"
#include "control/wave_chart.h"

namespace {

class SilentMessageBox : public kelm::MessageBox {
public:
    void Show(const std::string&, const std::string&) override {}
    bool Ask(const std::string&, const std::string&) override { return true; }
};

class FixedChooser : public kelm::FileChooser {
public:
    explicit FixedChooser(std::string path) : path_(std::move(path)) {}
    std::optional<std::string> Choose(const std::string&) override { return path_; }

private:
    std::string path_;
};

void BM_Redraw(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("sine.txt").toStdString();
    {
        // A full list of 8193 samples of a sine, so every trace has slopes to draw.
        std::ofstream out(path, std::ios::binary);
        out << "8193\r\n";
        for (int i = 0; i < 8193; ++i) {
            out << static_cast<int>(std::lround(20000.0 * std::sin(i * 0.01))) << "\r\n";
        }
    }
    SilentMessageBox box;
    FixedChooser chooser(path);
    kelm::DisplayWindow window(nullptr, box, chooser);
    window.show();
    QApplication::processEvents();
    window.LoadSampleList();
    auto* chart = window.findChild<kelm::WaveChart*>("Graph1");
    chart->SetPointsPerSet(static_cast<int16_t>(state.range(0)));

    for (auto _ : state) {
        window.Redraw();
        // Let the drawn buffer reach the window, as it does while a scroll bar is dragged.
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * 3 * state.range(0));
}
BENCHMARK(BM_Redraw)->Arg(100)->Arg(1000)->Arg(8193)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
