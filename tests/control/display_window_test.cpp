/*
 * Drives the wave display window through its widgets only, with a scripted chooser answering the
 * "..." open dialog and a recording message box collecting every error shown. A loaded sample list
 * fills three stored rows: the value, its negation, and the value plus 10000, as the cases'
 * expected rows show. The scroll bars set the vertical offset V and the first position H, the
 * range buttons scale the top T, and the arrow buttons halve or double the points per set N. Each
 * check reads both what the chart holds and what QCustomPlot was last given to draw, so the model
 * and the drawing are compared. The tests cover the layout, loads that fail part way, 16-bit
 * saturation, and state that survives a close and reopen.
 */
#include "control/display_window.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <qcustomplot.h>
#include <sys/stat.h>
#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>

#include "control/wave_chart.h"
#include "support/recording_message_box.h"
#include "support/text_fit.h"

namespace kelm {
namespace {

// Answers the file-open dialog from a script: a path, or nothing for a cancel.
class ScriptedChooser : public FileChooser {
public:
    // Records every initial name the window offers, then pops the next scripted answer; an empty
    // script behaves as a cancel, the same as a scripted nullopt.
    std::optional<std::string> Choose(const std::string& initial_name) override {
        offered.push_back(initial_name);
        if (script.empty()) return std::nullopt;
        auto next = script.front();
        script.pop_front();
        return next;
    }
    std::deque<std::optional<std::string>> script;
    std::vector<std::string> offered;
};

using Shown = testing::RecordingMessageBox::Shown;

// The read-failure message with the line and reason on a line of its own.
Shown ReadFailed(const std::string& detail) {
    // The pair is the message text followed by the title, in the order the recording box stores
    // them, so whole messages can be compared with operator==.
    return {"データファイルの読込に失敗しました。\n" + detail, "ファイル読込エラー"};
}
// A missing file is reported with the C library's own text for ENOENT on the detail line.
const Shown kNoSuchFile = ReadFailed(std::strerror(ENOENT));

class DisplayWindowTest : public ::testing::Test {
protected:
    // Waits until the window is exposed so that geometry and the first drawing are settled before
    // any test reads them.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        window_ = std::make_unique<DisplayWindow>(nullptr, box_, chooser_);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    // A missing name fails the test through EXPECT and returns null, so later checks on that
    // widget fail instead of passing silently.
    template <typename T = QWidget>
    T* Find(const char* name) {
        T* found = window_->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString Text(const char* name) { return Find<QLineEdit>(name)->text(); }
    WaveChart& Chart() { return *Find<WaveChart>("Graph1"); }
    QScrollBar& Bar(const char* name) { return *Find<QScrollBar>(name); }
    // Clicks at the widget's centre with the left button, which is enough to trigger the push
    // buttons and range buttons looked up by object name.
    void Click(const char* name) { QTest::mouseClick(Find(name), Qt::LeftButton); }

    // Binary mode keeps "\r\n" exactly as written; writing to the same name overwrites the earlier
    // content.
    std::string Write(const std::string& name, const std::string& content) {
        const std::string path = dir_.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // Chooses a file holding content and clicks "...".
    void Load(const std::string& content, const std::string& name = "list.txt") {
        // The path is queued before the click because the "..." button opens the chooser and then
        // loads whatever it returns.
        chooser_.script.push_back(Write(name, content));
        Click("Command1(0)");
    }
    // Builds a count line followed by one line per value, each ending in CRLF; for example,
    // List({7, 8}) gives "2\r\n7\r\n8\r\n".
    static std::string List(const std::vector<int>& values) {
        std::string text = std::to_string(values.size()) + "\r\n";
        for (int v : values) text += std::to_string(v) + "\r\n";
        return text;
    }
    // What the chart holds for a set and what QCustomPlot was last given to draw for it.
    std::vector<double> Held(int set) {
        std::vector<double> held;
        for (int p = 1; p <= Chart().PointsPerSet(); ++p) held.push_back(Chart().Value(set, p));
        return held;
    }
    std::vector<double> Drawn(int set) {
        std::vector<double> drawn;
        auto data = Chart().plot().graph(set - 1)->data();
        for (auto it = data->constBegin(); it != data->constEnd(); ++it) {
            drawn.push_back(it->value);
        }
        return drawn;
    }
    // Rows and positions are 0-based here, unlike the chart's 1-based points.
    int16_t Wave(int row, int position) {
        return window_->display_wave()
            .rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(position)];
    }

    QTemporaryDir dir_;
    testing::RecordingMessageBox box_;
    ScriptedChooser chooser_;
    std::unique_ptr<DisplayWindow> window_;
};

// Checks the fresh window's layout, colours, scroll bar settings and empty chart before anything
// is loaded.
TEST_F(DisplayWindowTest, FreshWindowHasItsLayoutAndDrawsNothing) {
    EXPECT_EQ(window_->objectName(), "Kelm_disp");
    EXPECT_EQ(window_->windowTitle(), "Kelm Wave Display");
    EXPECT_EQ(window_->size(), QSize(644, 457));

    struct Place {
        const char* name;
        const char* parent;
        int left, top, width, height;  // twips
    };
    const Place places[] = {
        {"Text1(0)", "Kelm_disp", 1680, 120, 3255, 270},
        {"Command1(0)", "Kelm_disp", 4920, 120, 375, 255},
        {"Picture1", "Kelm_disp", 360, 480, 7575, 5895},
        {"Graph1", "Picture1", 0, 120, 7215, 5415},
        {"Text2(2)", "Picture1", 240, 5400, 615, 270},
        {"Text2(3)", "Picture1", 6360, 5400, 615, 270},
        {"Text2(0)", "Kelm_disp", 7200, 840, 615, 270},
        {"Text2(1)", "Kelm_disp", 7200, 5760, 615, 270},
        {"VScroll1", "Kelm_disp", 7920, 480, 255, 5895},
        {"HScroll1", "Kelm_disp", 360, 6360, 7575, 255},
        {"Command2(1)", "Kelm_disp", 8400, 840, 495, 615},
        {"Command2(0)", "Kelm_disp", 9000, 840, 495, 615},
        {"Frame1(0)", "Kelm_disp", 8400, 1800, 975, 1575},
        {"SSCommand1(0)", "Frame1(0)", 120, 240, 735, 615},
        {"SSCommand1(1)", "Frame1(0)", 120, 840, 735, 615},
    };
    for (const Place& p : places) {
        QWidget* w = Find(p.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->parentWidget()->objectName(), p.parent) << p.name;
        // Twips convert to pixels at 15 per pixel with integer division; for example, Text1(0)'s
        // left of 1680 becomes 112 and its top of 120 becomes 8.
        const QRect place(p.left / 15, p.top / 15, p.width / 15, p.height / 15);
        // These two boxes are checked on their right edge, top and height only, and must be at
        // least as wide as the placed width.
        if (p.name == std::string("Text2(0)") || p.name == std::string("Text2(1)")) {
            // The range boxes may grow to the left, away from the scroll bar, to show their
            // widest values.
            const QRect g = w->geometry();
            EXPECT_EQ(g.right(), place.right()) << p.name;
            EXPECT_EQ(g.top(), place.top()) << p.name;
            EXPECT_EQ(g.height(), place.height()) << p.name;
            EXPECT_GE(g.width(), place.width()) << p.name;
        } else {
            EXPECT_EQ(w->geometry(), place) << p.name;
        }
    }

    EXPECT_EQ(Text("Text1(0)"), "input.csv");
    EXPECT_EQ(Find<QPushButton>("Command1(0)")->text(), "...");
    EXPECT_EQ(Find<QPushButton>("Command2(1)")->text(), "←");
    EXPECT_EQ(Find<QPushButton>("Command2(0)")->text(), "→");
    EXPECT_EQ(Find<QGroupBox>("Frame1(0)")->title(), "RANGE");
    for (const char* box : {"Text2(0)", "Text2(1)", "Text2(2)", "Text2(3)"}) {
        EXPECT_EQ(Text(box), "20000") << box;
        EXPECT_EQ(Find(box)->palette().color(QPalette::Text), QColor(0, 255, 0)) << box;
        EXPECT_EQ(Find(box)->palette().color(QPalette::Base), QColor(0, 0, 0)) << box;
    }
    EXPECT_EQ(Find("Picture1")->palette().color(QPalette::Window), QColor(0, 0, 0));

    QScrollBar& v = Bar("VScroll1");
    EXPECT_EQ(v.orientation(), Qt::Vertical);
    // The vertical bar is not inverted, so its minimum of -20000 sits at the top end.
    EXPECT_FALSE(v.invertedAppearance());  // the minimum at the top end
    EXPECT_EQ(std::vector<int>({v.minimum(), v.maximum(), v.pageStep(), v.singleStep(), v.value()}),
              std::vector<int>({-20000, 20000, 2000, 1, 0}));
    QScrollBar& h = Bar("HScroll1");
    EXPECT_EQ(std::vector<int>({h.minimum(), h.maximum(), h.pageStep(), h.singleStep(), h.value()}),
              std::vector<int>({0, 8192, 10, 1, 0}));

    // A fresh chart shows 100 points per set with an asymmetric range from 30000 down to -20000.
    EXPECT_EQ(Chart().PointsPerSet(), 100);
    EXPECT_EQ(Chart().Top(), 30000.0f);
    EXPECT_EQ(Chart().Bottom(), -20000.0f);
    QCustomPlot& plot = Chart().plot();
    ASSERT_EQ(plot.graphCount(), 3);
    // Green, a light blue that stands out on black, and yellow.
    const QColor colours[] = {QColor(0, 255, 0), QColor(64, 160, 255), QColor(255, 255, 0)};
    for (int set = 1; set <= 3; ++set) {
        EXPECT_EQ(plot.graph(set - 1)->pen().color(), colours[set - 1]);
        EXPECT_TRUE(Drawn(set).empty()) << "opening draws nothing";
    }
    // The empty axes already stand on the window's range, not the chart's default.
    EXPECT_EQ(plot.yAxis->range().lower, -20000.0);
    EXPECT_EQ(plot.yAxis->range().upper, 30000.0);
    EXPECT_EQ(plot.xAxis->range().lower, 1.0);
    EXPECT_EQ(plot.xAxis->range().upper, 100.0);
    EXPECT_EQ(plot.xAxis->basePen().color(), QColor(0, 255, 0));
    EXPECT_EQ(plot.xAxis->tickLabelColor(), QColor(0, 255, 0));
    EXPECT_TRUE(box_.shown.empty());
}

// Each case loads over a list of six 7s, so kept positions show as 7, -7 and 10007. How lines
// read as numbers is the sample-list reader's (tests/files); here, what the window stores and
// says.
struct LoadCase {
    const char* name;
    std::string content;
    const char* detail;  // the message's second line; null: no message
    // Expected first six positions of each row after the case's load; positions the load never
    // reached keep the earlier 7, -7 and 10007.
    std::array<int16_t, 6> row0, row1, row2;
};

TEST_F(DisplayWindowTest, LoadSampleListStoresWhatItReadsBeforeAnyFailure) {
    const std::array<int16_t, 6> k7{7, 7, 7, 7, 7, 7}, km7{-7, -7, -7, -7, -7, -7},
        k10007{10007, 10007, 10007, 10007, 10007, 10007};
    // Where a value fits its own row but not a derived one, only the rows it fits are written.
    // With 22768 the sum 32768 leaves row 2 at 10007, and with -32768 the negation leaves rows 1
    // and 2 untouched. A value or count that does not fit in 16 bits stores nothing. A count of 0
    // stores nothing and shows no message.
    const LoadCase cases[] = {
        {"four lines",
         "3\r\n100\r\n-5\r\n0\r\n",
         nullptr,
         {100, -5, 0, 7, 7, 7},
         {-100, 5, 0, -7, -7, -7},
         {10100, 9995, 10000, 10007, 10007, 10007}},
        {"22768 at position 5",
         "7\r\n1\r\n2\r\n3\r\n4\r\n5\r\n22768\r\n6\r\n",
         "7 行目: 22768 は 22767 を超えています（10000 を足すと16ビットに入りません）",
         {1, 2, 3, 4, 5, 22768},
         {-1, -2, -3, -4, -5, -22768},
         {10001, 10002, 10003, 10004, 10005, 10007}},
        {"-32768 at position 1",
         "2\r\n9\r\n-32768\r\n",
         "3 行目: -32768 は符号を反転すると16ビットに入りません",
         {9, -32768, 7, 7, 7, 7},
         {-9, -7, -7, -7, -7, -7},
         {10009, 10007, 10007, 10007, 10007, 10007}},
        {"count 10 with 4 lines",
         "10\r\n1\r\n2\r\n3\r\n4\r\n",
         "line 6: the file ends before the section's last value line",
         {1, 2, 3, 4, 7, 7},
         {-1, -2, -3, -4, -7, -7},
         {10001, 10002, 10003, 10004, 10007, 10007}},
        {"value beyond 16 bits", "2\r\n1e6\r\n5\r\n",
         "line 2: \"1e6\": the value does not fit in -32768 to 32767", k7, km7, k10007},
        {"count beyond 16 bits", "40000\r\n1\r\n",
         "line 1: \"40000\": the value does not fit in -32768 to 32767", k7, km7, k10007},
        {"empty file", "", "line 1: the file ends before the section's last value line", k7, km7,
         k10007},
        {"LF line ends",
         "3\n100\n-5\n0\n",
         nullptr,
         {100, -5, 0, 7, 7, 7},
         {-100, 5, 0, -7, -7, -7},
         {10100, 9995, 10000, 10007, 10007, 10007}},
        {"section file",
         "Kelm Output file \r\nCreated:06-23-1999 15:26:10 \r\n[SampleRate]\r\n"
         " 49\r\n[Data]\r\n 120\r\n",
         nullptr, k7, km7, k10007},
        {"count 0", "0\r\n5\r\n", nullptr, k7, km7, k10007},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Loading six 7s before every case makes positions the case leaves unwritten visible,
        // since an all-zero wave would hide them.
        Load(List({7, 7, 7, 7, 7, 7}), "sevens.txt");
        box_.shown.clear();
        Load(c.content);
        EXPECT_EQ(box_.shown,
                  c.detail != nullptr ? std::vector{ReadFailed(c.detail)} : std::vector<Shown>{});
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(Wave(0, i), c.row0[static_cast<std::size_t>(i)]) << "position " << i;
            EXPECT_EQ(Wave(1, i), c.row1[static_cast<std::size_t>(i)]) << "position " << i;
            EXPECT_EQ(Wave(2, i), c.row2[static_cast<std::size_t>(i)]) << "position " << i;
        }
        // Position 6 was never written by either load and keeps the window's initial 0.
        EXPECT_EQ(Wave(0, 6), 0);
    }
}

TEST_F(DisplayWindowTest, CountAbove8193StoresEveryPositionThenFails) {
    Load(List(std::vector<int>(8194, 3)));
    EXPECT_EQ(box_.shown, std::vector{ReadFailed("8195 行目: 表示できるのは 8193 点までです")});
    EXPECT_EQ(Wave(0, 8192), 3);
    EXPECT_EQ(Wave(2, 8192), 10003);
}

TEST_F(DisplayWindowTest, AFifoOrAFolderAsTheListFailsAtOnce) {
    // Opening a FIFO that no one writes to read it would wait for a writer for ever.
    const std::string fifo = dir_.filePath("list.fifo").toStdString();
    // The FIFO has no writer, so the window's open must not block on it; the test would hang there
    // otherwise.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // 42 is loaded first so that both refused paths can be seen to leave the stored wave
    // untouched.
    Load(List({42}));
    for (const std::string& path : {fifo, dir_.path().toStdString()}) {
        box_.shown.clear();
        chooser_.script.push_back(path);
        Click("Command1(0)");
        EXPECT_EQ(box_.shown,
                  std::vector{ReadFailed(std::strerror(path == fifo ? EINVAL : EISDIR))})
            << path;
        EXPECT_EQ(Wave(0, 0), 42) << path;
    }
}

TEST_F(DisplayWindowTest, FileNameComesFromTheDialogEvenWhenCancelled) {
    // The dialog's remembered name starts empty: a cancel empties Text1(0) and the load fails.
    chooser_.script.push_back(std::nullopt);
    Click("Command1(0)");
    EXPECT_EQ(Text("Text1(0)"), "");
    EXPECT_EQ(box_.shown, std::vector{kNoSuchFile});

    const std::string path = Write("list.txt", List({42}));
    // The first click loads the path; the second answer is a cancel used by the later click.
    chooser_.script = {path, std::nullopt};
    Click("Command1(0)");
    EXPECT_EQ(Wave(0, 0), 42);
    // Rewriting the file with 43 makes a reload of the remembered name visible in the stored wave.
    Write("list.txt", List({43}));
    // The typed name is ignored: after a cancel the window loads the dialog's remembered name, not
    // the contents of Text1(0).
    Find<QLineEdit>("Text1(0)")->setText("typed.txt");
    Click("Command1(0)");  // cancelled: the remembered name is loaded again
    // Offered names: empty for the first click, empty again after that cancel, then the path
    // chosen by the second click.
    EXPECT_EQ(chooser_.offered, (std::vector<std::string>{"", "", path}));
    EXPECT_EQ(Text("Text1(0)"), QString::fromStdString(path));
    EXPECT_EQ(Wave(0, 0), 43);

    box_.shown.clear();
    // A path that does not exist fails with the missing-file message and keeps the 43 from the
    // earlier load.
    chooser_.script.push_back(path + ".missing");
    Click("Command1(0)");
    EXPECT_EQ(box_.shown, std::vector{kNoSuchFile});
    EXPECT_EQ(Wave(0, 0), 43);
}

// The offset is set before the load, and the load draws at once, already offset: 100 + 1 gives
// 101.
TEST_F(DisplayWindowTest, LoadingDrawsTheListAtOnce) {
    Bar("VScroll1").setValue(1);
    Load(List({100, 200}));
    EXPECT_EQ(Held(1)[0], 101.0);
    EXPECT_EQ(Drawn(1)[0], 101.0);
}

TEST_F(DisplayWindowTest, VerticalOffsetShowsInTextsAndEveryValueFed) {
    Load("3\r\n100\r\n-5\r\n0\r\n");
    Bar("VScroll1").setValue(2000);
    // Text2(0) shows the top plus V, 30000 + 2000 = 32000, and Text2(1) the bottom plus V, -20000
    // + 2000 = -18000.
    EXPECT_EQ(Text("Text2(0)"), "32000");
    EXPECT_EQ(Text("Text2(1)"), "-18000");
    // Positions 3 onward hold 0 in every row, drawn at the offset.
    std::array<std::vector<double>, 3> want;
    for (auto& set : want) set.assign(100, 2000.0);
    // Row 0: 100 + 2000 = 2100 and -5 + 2000 = 1995. Row 1 holds the negations. Row 2 also adds
    // 10000: 100 + 10000 + 2000 = 12100.
    want[0][0] = 2100, want[0][1] = 1995;
    want[1][0] = 1900, want[1][1] = 2005;
    want[2][0] = 12100, want[2][1] = 11995, want[2][2] = 12000;
    for (int set = 1; set <= 3; ++set) {
        EXPECT_EQ(Held(set), want[static_cast<std::size_t>(set - 1)]) << "set " << set;
        EXPECT_EQ(Drawn(set), want[static_cast<std::size_t>(set - 1)]) << "set " << set;
    }
    // The offset is added to the values, so the y axis range itself does not move.
    EXPECT_EQ(Chart().plot().yAxis->range().lower, -20000.0);
    EXPECT_EQ(Chart().plot().yAxis->range().upper, 30000.0);
}

TEST_F(DisplayWindowTest, AxesAreLabelledInSamplePositionsAndSampleValuesAsDrawn) {
    // One sample of 10000 at position 220, seen from H = 210 with V = 2000 and T = 15000.
    std::vector<int> values(221, 0);
    values[220] = 10000;
    Load(List(values));
    // One click on SSCommand1(1) halves T from 30000 to 15000, as the assertion below confirms.
    Click("SSCommand1(1)");
    Bar("VScroll1").setValue(2000);
    Bar("HScroll1").setValue(210);
    ASSERT_EQ(Chart().Top(), 15000.0f);

    // Where the sample was drawn: its point and its height on the drawing.
    auto data = Chart().plot().graph(0)->data();
    // Every other point of set 1 is 0 + V = 2000, so the first value different from that is the
    // sample.
    const auto drawn = std::find_if(data->constBegin(), data->constEnd(),
                                    [](const QCPGraphData& d) { return d.value != 2000.0; });
    ASSERT_NE(drawn, data->constEnd());
    EXPECT_EQ(drawn->value, 12000.0) << "the drawing rule stays: value + V";
    // With H = 210, position 220 is the eleventh shown position, since positions 210 to 309 map to
    // keys 1 to 100.
    EXPECT_EQ(drawn->key, 11.0) << "the eleventh point from H";

    // The label that reads a number stands where that number was drawn.
    auto coordinate_of = [](const QCPAxis* axis, const QString& label) -> std::optional<double> {
        const QVector<QString> labels = axis->tickVectorLabels();
        const QVector<double> ticks = axis->tickVector();
        for (int i = 0; i < labels.size(); ++i) {
            if (labels[i] == label) return ticks[i];
        }
        return std::nullopt;
    };
    QCustomPlot& plot = Chart().plot();
    // The label "10000" stands at the drawn height 12000 and the label "0" at 2000, so the labels
    // read sample values, shifted by V from the drawn coordinates.
    EXPECT_EQ(coordinate_of(plot.yAxis, "10000"), std::optional<double>(drawn->value));
    EXPECT_EQ(coordinate_of(plot.yAxis, "0"), std::optional<double>(2000.0));
    EXPECT_EQ(coordinate_of(plot.xAxis, "220"), std::optional<double>(drawn->key));
    // The horizontal labels run over H .. H + N - 1 only: no point number 1..N is left.
    for (const QString& label : plot.xAxis->tickVectorLabels()) {
        // With N = 100 the labels stay within 210 to 309, H to H + N - 1.
        EXPECT_GE(label.toInt(), 210) << label.toStdString();
        EXPECT_LE(label.toInt(), 309) << label.toStdString();
    }
    // A fresh window's axis starts at position 0.
    DisplayWindow fresh(nullptr, box_, chooser_);
    fresh.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
    QCustomPlot& fresh_plot = fresh.findChild<WaveChart*>("Graph1")->plot();
    EXPECT_EQ(coordinate_of(fresh_plot.xAxis, "0"), std::optional<double>(1.0));
}

TEST_F(DisplayWindowTest, RangeBoxesShowSignedAndHalvedBoundsWhole) {
    struct Step {
        std::function<void()> act;
        const char* top;
        const char* bottom;
    };
    // Halving gives ±15000. At V = -17768 these read 15000 - 17768 = -2768 and -15000 - 17768 =
    // -32768. Seven more halvings give 15000 / 128 = 117.1875.
    const Step steps[] = {
        {[this] { Click("SSCommand1(1)"); }, "15000", "-15000"},
        {[this] { Bar("VScroll1").setValue(-17768); }, "-2768", "-32768"},
        {[this] { Bar("VScroll1").setValue(0); }, "15000", "-15000"},
        {[this] {
             for (int i = 0; i < 7; ++i) Click("SSCommand1(1)");
         },
         "117.1875", "-117.1875"},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(Text("Text2(0)"), step.top);
        EXPECT_EQ(Text("Text2(1)"), step.bottom);
        testing::ExpectWhole(Find<QLineEdit>("Text2(0)"));
        testing::ExpectWhole(Find<QLineEdit>("Text2(1)"));
    }
    // Grown to the left, they stay clear of the scroll bar.
    EXPECT_LT(Find("Text2(0)")->geometry().right(), Find("VScroll1")->geometry().left());
}

TEST_F(DisplayWindowTest, FirstPageStepMovesTenThenPagesFollowN) {
    std::vector<int> values;
    // Each sample is 3 times its position, so any drawn value tells which position it came from.
    for (int i = 0; i < 300; ++i) values.push_back(3 * i);
    Load(List(values));
    QScrollBar& h = Bar("HScroll1");
    // The first page step moves by the initial 10. The texts then show H = 10 and H + N = 110.
    h.triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(h.value(), 10);
    EXPECT_EQ(Text("Text2(2)"), "10");
    EXPECT_EQ(Text("Text2(3)"), "110");
    ASSERT_EQ(Held(1).size(), 100u);
    for (int p = 1; p <= 100; ++p) {
        // Point p shows position 9 + p; for example, p = 1 is position 10, holding 30.
        const double sample = 3.0 * (9 + p);  // samples 10 to 109
        EXPECT_EQ(Chart().Value(1, p), sample) << p;
        EXPECT_EQ(Chart().Value(2, p), -sample) << p;
        EXPECT_EQ(Chart().Value(3, p), sample + 10000) << p;
    }
    // The second page step moves by N = 100, to 110, where the sample is 3 * 110 = 330.
    h.triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(h.value(), 110);
    EXPECT_EQ(Chart().Value(1, 1), 330.0);
}

TEST_F(DisplayWindowTest, HalvingNRoundsHalvesToEvenAndNeverReachesZero) {
    struct Case {
        int16_t from, to;
    };
    // Halving rounds halves to even: 3 gives 1.5 then 2, 5 gives 2.5 then 2, 7 gives 3.5 then 4,
    // and 8193 gives 4096.5 then 4096. 1 stays at 1 rather than reaching 0.
    for (const Case c : {Case{1, 1}, {3, 2}, {5, 2}, {7, 4}, {8, 4}, {100, 50}, {8193, 4096}}) {
        Chart().SetPointsPerSet(c.from);
        Click("Command2(1)");
        EXPECT_EQ(Chart().PointsPerSet(), c.to) << "from " << c.from;
        EXPECT_EQ(Text("Text2(3)"), QString::number(c.to)) << "from " << c.from;
        // The drawn data of every set shrinks to the new N, not only the held values.
        EXPECT_EQ(Drawn(3).size(), static_cast<std::size_t>(c.to)) << "from " << c.from;
    }
}

TEST_F(DisplayWindowTest, DoublingNStopsAt8193AndPageStepFollowsOnlyAtNextScroll) {
    // Doubling from 100 gives 200. H stays 0, so the texts read 0 and 200.
    Click("Command2(0)");
    EXPECT_EQ(Chart().PointsPerSet(), 200);
    EXPECT_EQ(Text("Text2(2)"), "0");
    EXPECT_EQ(Text("Text2(3)"), "200");
    QScrollBar& h = Bar("HScroll1");
    // The page step keeps its old 10 after doubling and only takes N at the next scroll action,
    // here a single step.
    EXPECT_EQ(h.pageStep(), 10);
    h.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(h.pageStep(), 200);

    std::vector<int> seen;
    for (int i = 0; i < 8; ++i) {
        Click("Command2(0)");
        seen.push_back(Chart().PointsPerSet());
    }
    // Doubling is capped at 8193: 6400 * 2 = 12800 is clamped, and further clicks stay at 8193.
    EXPECT_EQ(seen, (std::vector<int>{400, 800, 1600, 3200, 6400, 8193, 8193, 8193}));
}

TEST_F(DisplayWindowTest, PointsPastTheLastSampleAreFedZero) {
    // A count of 0 reads nothing, so every stored sample stays 0.
    Load("0\r\n");  // nothing read: every sample is 0
    Chart().SetPointsPerSet(8193);
    Bar("VScroll1").setValue(-100);
    Bar("HScroll1").setValue(8192);
    // Text2(3) shows H + N = 8192 + 8193 = 16385.
    EXPECT_EQ(Text("Text2(3)"), "16385");
    for (int set = 1; set <= 3; ++set) {
        const std::vector<double> held = Held(set);
        ASSERT_EQ(held.size(), 8193u);
        // Only point 1 maps to a stored position (8192) and gets V = -100; the 8192 points past
        // the end are fed 0 without the offset.
        EXPECT_EQ(held[0], -100.0) << "sample 8192 with the offset";
        EXPECT_EQ(std::count(held.begin() + 1, held.end(), 0.0), 8192) << "set " << set;
    }
}

TEST_F(DisplayWindowTest, SumsSaturateTo16Bits) {
    Load("2\r\n22767\r\n-22767\r\n");
    Bar("VScroll1").setValue(20000);
    // 22767 + 20000 = 42767 saturates to 32767. In row 1, -22767 + 20000 = -2767, and 22767 +
    // 20000 saturates again. Row 2's 32767 + 20000 also saturates.
    EXPECT_EQ(Chart().Value(1, 1), 32767.0);
    EXPECT_EQ(Chart().Value(2, 1), -2767.0);
    EXPECT_EQ(Chart().Value(2, 2), 32767.0);
    EXPECT_EQ(Chart().Value(3, 1), 32767.0);
    Bar("VScroll1").setValue(-20000);
    // At V = -20000, -22767 - 20000 saturates to -32768. Row 2 holds -12767, and -12767 - 20000 =
    // -32767 still fits.
    EXPECT_EQ(Chart().Value(1, 2), -32768.0);
    EXPECT_EQ(Chart().Value(2, 1), -32768.0);
    EXPECT_EQ(Chart().Value(3, 2), -32767.0);
}

TEST_F(DisplayWindowTest, RangeButtonsMakeASymmetricRange) {
    struct Case {
        const char* clicks;  // '0' doubles T, '1' halves it
        int offset;
        const char* top_text;
        const char* bottom_text;
    };
    // The texts show T + V and -T + V. Ten doublings give 30000 * 1024 = 30720000, and five
    // halvings give 937.5. Ten halvings give 29.296875, shown as 29.29688, so the texts are
    // rounded to seven significant digits.
    const Case cases[] = {
        {"1", 0, "15000", "-15000"},
        {"0", 0, "60000", "-60000"},
        {"11111", 0, "937.5", "-937.5"},
        {"1111111111", 0, "29.29688", "-29.29688"},
        {"1", 2000, "17000", "-13000"},
        {"0000000000", 0, "30720000", "-30720000"},
        {"11111111111111111111", 0, "0.02861023", "-0.02861023"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clicks);
        // A fresh window for each case makes the clicks start from the initial 30000 top and a
        // zero offset.
        window_ = std::make_unique<DisplayWindow>(nullptr, box_, chooser_);
        window_->show();
        Bar("VScroll1").setValue(c.offset);
        for (const char* k = c.clicks; *k; ++k) {
            Click(*k == '0' ? "SSCommand1(0)" : "SSCommand1(1)");
        }
        EXPECT_EQ(Text("Text2(0)"), c.top_text);
        EXPECT_EQ(Text("Text2(1)"), c.bottom_text);
        // Any range button makes the bottom -T, replacing the initial asymmetric -20000, and the y
        // axis follows both bounds.
        EXPECT_EQ(Chart().Bottom(), -Chart().Top());
        EXPECT_EQ(Chart().plot().yAxis->range().upper, Chart().Top());
        EXPECT_EQ(Chart().plot().yAxis->range().lower, Chart().Bottom());
    }
}

TEST_F(DisplayWindowTest, RangeStaysFiniteAndOpenUnderManyClicks) {
    // 300 doublings must stay finite: the top ends above 1e38 without overflowing to infinity.
    for (int i = 0; i < 300; ++i) Click("SSCommand1(0)");
    EXPECT_TRUE(std::isfinite(Chart().Top()));
    EXPECT_GT(Chart().Top(), 1e38f);
    // 600 halvings from there must neither reach 0 nor lose the symmetry of the range.
    for (int i = 0; i < 600; ++i) Click("SSCommand1(1)");
    EXPECT_GT(Chart().Top(), 0.0f);
    EXPECT_EQ(Chart().Bottom(), -Chart().Top());
}

TEST_F(DisplayWindowTest, ClosingAndReopeningKeepsEverything) {
    Load(List({5, 6}));
    Click("Command2(1)");
    Click("SSCommand1(1)");
    Bar("HScroll1").setValue(1);
    window_->close();
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    // After the reopen, N has gone from 100 to 50, T is 15000, and with H = 1 point 1 shows
    // position 1's 6; Text2(3) reads H + N = 51.
    EXPECT_EQ(Wave(0, 1), 6);
    EXPECT_EQ(Chart().PointsPerSet(), 50);
    EXPECT_EQ(Chart().Top(), 15000.0f);
    EXPECT_EQ(Chart().Value(1, 1), 6.0);
    EXPECT_EQ(Drawn(1)[0], 6.0);
    EXPECT_EQ(Text("Text2(2)"), "1");
    EXPECT_EQ(Text("Text2(3)"), "51");
    EXPECT_EQ(Text("Text2(0)"), "15000");
}

}  // namespace
}  // namespace kelm
