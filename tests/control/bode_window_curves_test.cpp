// The Bode window's curves besides the measured one, on the simulated card: a limit mask drawn
// and judged (and refused with its line when faulty), the impedance view, the Nyquist view and
// several named reference curves.

#include <gtest/gtest.h>

#include <qcustomplot.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <cmath>
#include <complex>
#include <fstream>
#include <numbers>
#include <string>

#include "bode_window_test_fixture.h"
#include "common/messages.h"
#include "control/nyquist_plot.h"
#include "files/response_csv.h"

namespace kelm {
namespace {

class BodeWindowCurvesTest : public BodeWindowTest {
protected:
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = Path(name.c_str());
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    void ClickWithAnswer(const char* button, const std::string& answer) {
        chooser.answers = {answer};
        QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton);
    }
    QString Summary() { return Find<QLabel>("summary")->text(); }
};

TEST_F(BodeWindowCurvesTest, AMaskIsDrawnItsFailingPointsMarkedAndItsVerdictSummedUp) {
    RunToTheEnd();
    const auto& points = window.response().points;
    ASSERT_EQ(points.size(), 40u);
    // Flat bounds of ±0.5 dB from 100 Hz to 2 kHz: the RC low-pass at 1 kHz leaves them on its
    // way down. The points that break them, counted from the curve itself.
    std::vector<double> expected_failures;
    int judged = 0;
    for (const auto& p : points) {
        if (p.frequency_hz < 100 || p.frequency_hz > 2000) continue;
        ++judged;
        if (std::abs(p.gain_db) > 0.5) expected_failures.push_back(p.frequency_hz);
    }
    ASSERT_GT(expected_failures.size(), 3u);
    ClickWithAnswer("loadMask", Write("tight.csv",
                                      "frequency_hz,min_db,max_db\r\n100,-0.5,0.5\r\n"
                                      "2000,-0.5,0.5\r\n"));
    EXPECT_TRUE(box.shown.empty());
    EXPECT_EQ(Find<QLabel>("maskFile")->text(), "tight.csv");
    ASSERT_TRUE(window.mask_verdict().has_value());
    EXPECT_FALSE(window.mask_verdict()->pass);
    ASSERT_EQ(Gain().failures->dataCount(), static_cast<int>(expected_failures.size()));
    for (std::size_t i = 0; i < expected_failures.size(); ++i) {
        EXPECT_DOUBLE_EQ(Gain().failures->data()->at(static_cast<int>(i))->key,
                         expected_failures[i]);
    }
    EXPECT_EQ(Gain().mask_min->dataCount(), 2);
    EXPECT_EQ(Gain().mask_max->dataCount(), 2);
    EXPECT_TRUE(Plot()->gain_legend()->hasItemWithPlottable(Gain().mask_min));
    EXPECT_TRUE(Plot()->gain_legend()->hasItemWithPlottable(Gain().failures));
    EXPECT_EQ(window.mask_verdict()->judged, judged);
    const QString verdict = QString("マスク: 不合格 (%1点が範囲外)").arg(expected_failures.size());
    EXPECT_TRUE(Summary().contains(verdict)) << Summary().toStdString();
    EXPECT_EQ(Find<QLabel>("maskVerdict")->text(), verdict);

    // A bound left empty on a row breaks its line there; a mask the curve keeps passes.
    ClickWithAnswer("loadMask", Write("wide.csv", "20,-30,1\n1000,,1\n4000,-30,1\n"));
    EXPECT_TRUE(window.mask_verdict()->pass);
    EXPECT_EQ(Gain().failures->dataCount(), 0);
    ASSERT_EQ(Gain().mask_min->dataCount(), 3);
    EXPECT_TRUE(std::isnan(Gain().mask_min->data()->at(1)->value));
    EXPECT_DOUBLE_EQ(Gain().mask_max->data()->at(1)->value, 1.0);
    EXPECT_EQ(window.mask_verdict()->judged, 40);
    EXPECT_TRUE(Summary().contains("マスク: 合格")) << Summary().toStdString();

    QTest::mouseClick(Find<QPushButton>("clearMask"), Qt::LeftButton);
    EXPECT_FALSE(window.mask_verdict().has_value());
    EXPECT_EQ(Gain().mask_min->dataCount(), 0);
    EXPECT_FALSE(Summary().contains("マスク"));
    EXPECT_TRUE(Find<QLabel>("maskVerdict")->text().isEmpty());
    EXPECT_FALSE(Find<QPushButton>("clearMask")->isEnabled());
}

TEST_F(BodeWindowCurvesTest, AFaultyMaskIsRefusedWithItsLineAndTheMaskShownStays) {
    RunToTheEnd();
    ClickWithAnswer("loadMask", Write("good.csv", "20,-30,1\n4000,-30,1\n"));
    ASSERT_TRUE(window.mask_verdict().has_value());
    struct Case {
        std::string path;
        const char* reason;  // the start of the line after the path
    };
    const Case cases[] = {
        {Write("header_only.csv", "frequency_hz,min_db,max_db\n"), "the mask has no rows"},
        {Write("not_a_number.csv", "20,-1,1\n100,abc,1\n"), "line 2: "},
        {Write("falling.csv", "100,-1,1\n50,-1,1\n"), "line 2: the frequency does not rise"},
        {Write("min_above_max.csv", "frequency_hz,min_db,max_db\n20,3,1\n"),
         "line 2: min_db is above max_db"},
        {Path("missing.csv"), "No such file"},
        {dir.path().toStdString(), "Is a directory"},
        {"/dev/zero", "the file is larger than"},
    };
    for (const Case& c : cases) {
        box.shown.clear();
        ClickWithAnswer("loadMask", c.path);
        ASSERT_EQ(box.shown.size(), 1u) << c.path;
        EXPECT_EQ(box.shown[0].title, Message(MessageId::DataFileRead).title);
        EXPECT_EQ(box.shown[0].message.rfind(std::string(Message(MessageId::LimitMaskRead).text) +
                                                 "\n" + c.path + "\n" + c.reason,
                                             0),
                  0u)
            << box.shown[0].message;
        EXPECT_EQ(Find<QLabel>("maskFile")->text(), "good.csv") << c.path;
        EXPECT_EQ(Gain().mask_min->dataCount(), 2) << c.path;
    }
}

TEST_F(BodeWindowCurvesTest, TheImpedanceViewShowsZOfThePartAndRefusesAnUnfitResistor) {
    RunToTheEnd();
    auto* view = Find<QComboBox>("viewMode");
    auto* resistance = Find<QLineEdit>("referenceResistance");
    resistance->setText("470");
    view->setCurrentIndex(1);
    EXPECT_TRUE(box.shown.empty());
    // Z = R H / (1 - H) at every point, H = B / A as measured.
    const auto& points = window.response().points;
    ASSERT_EQ(Gain().line->dataCount(), static_cast<int>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::complex<double> h = points[i].response;
        const std::complex<double> z = 470.0 * h / (1.0 - h);
        const int at = static_cast<int>(i);
        EXPECT_NEAR(Gain().line->data()->at(at)->value, std::abs(z), 1e-9 * std::abs(z));
        EXPECT_NEAR(Phase().line->data()->at(at)->value, std::arg(z) * 180 / std::numbers::pi,
                    1e-9);
    }
    QCPAxis* z_axis = Gain().line->valueAxis();
    EXPECT_EQ(z_axis->scaleType(), QCPAxis::stLogarithmic);
    EXPECT_EQ(z_axis->label(), "|Z| (Ω)");
    // The low-pass's fit and marks are about the gain: not in this view.
    EXPECT_EQ(Gain().fit->dataCount(), 0);
    EXPECT_FALSE(Gain().minus_3db->visible());
    EXPECT_TRUE(window.ReadoutAt(1000).contains("|Z| ")) << window.ReadoutAt(1000).toStdString();

    // An unfit value typed in the impedance view, or present when it is chosen, is refused and
    // the gain shown again.
    for (const char* unfit : {"0", "-5", "abc", "1,5", "inf"}) {
        resistance->setText("470");
        view->setCurrentIndex(1);
        box.shown.clear();
        resistance->setText(unfit);
        emit resistance->editingFinished();
        ASSERT_EQ(box.shown.size(), 1u) << unfit;
        EXPECT_EQ(box.shown[0].message, Message(MessageId::BadReferenceResistance).text);
        EXPECT_EQ(view->currentIndex(), 0) << unfit;
        EXPECT_DOUBLE_EQ(Gain().line->data()->at(0)->value, points[0].gain_db);
        EXPECT_EQ(z_axis->scaleType(), QCPAxis::stLinear);
        view->setCurrentIndex(1);
        ASSERT_EQ(box.shown.size(), 2u) << unfit;
        EXPECT_EQ(view->currentIndex(), 0);
    }
}

TEST_F(BodeWindowCurvesTest, ReferenceCurvesAreNamedColouredSwitchableAndRemovable) {
    RunToTheEnd();
    const std::string first = Write("first_run.csv", FormatResponseCsv(window.response().points));
    ClickWithAnswer("loadReference", first);
    QTest::mouseClick(Find<QPushButton>("keepCurve"), Qt::LeftButton);  // the run itself
    ASSERT_EQ(window.references().size(), 2u);
    EXPECT_EQ(window.references()[0].name, "first_run");
    EXPECT_TRUE(window.references()[1].name.startsWith("測定 "));
    EXPECT_EQ(window.references()[1].points.size(), 40u);
    EXPECT_NE(window.references()[0].color, window.references()[1].color);

    // Each drawn in its colour in both panes and the Nyquist view, each in the legend.
    ASSERT_EQ(Gain().references.size(), 2u);
    ASSERT_EQ(Phase().references.size(), 2u);
    auto* nyquist = Find<NyquistPlot>("nyquistPlot");
    ASSERT_EQ(nyquist->reference_curves().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(Gain().references[i]->pen().color(), window.references()[i].color);
        EXPECT_EQ(Gain().references[i]->name(), window.references()[i].name);
        EXPECT_TRUE(Plot()->gain_legend()->hasItemWithPlottable(Gain().references[i]));
        EXPECT_EQ(nyquist->reference_curves()[i]->pen().color(), window.references()[i].color);
    }

    // Hidden with its check box, renamed in place, removed with the button.
    auto* list = Find<QListWidget>("referenceCurves");
    ASSERT_EQ(list->count(), 2);
    list->item(0)->setCheckState(Qt::Unchecked);
    ASSERT_EQ(Gain().references.size(), 1u);
    EXPECT_EQ(Gain().references[0]->name(), window.references()[1].name);
    EXPECT_EQ(nyquist->reference_curves().size(), 1u);
    list->item(1)->setText("before the change");
    EXPECT_EQ(window.references()[1].name, "before the change");
    EXPECT_EQ(Gain().references[0]->name(), "before the change");
    list->setCurrentRow(0);
    QTest::mouseClick(Find<QPushButton>("removeReference"), Qt::LeftButton);
    ASSERT_EQ(window.references().size(), 1u);
    EXPECT_EQ(window.references()[0].name, "before the change");
    EXPECT_EQ(list->count(), 1);
    EXPECT_EQ(Gain().references.size(), 1u);
}

TEST_F(BodeWindowCurvesTest, TheNyquistViewDrawsImAgainstReOfH) {
    RunToTheEnd();
    auto* nyquist = Find<NyquistPlot>("nyquistPlot");
    Find<QTabWidget>("plotViews")->setCurrentWidget(nyquist);
    nyquist->replot();
    const auto& points = window.response().points;
    QCPCurve* curve = nyquist->measured_curve();
    ASSERT_EQ(curve->dataCount(), static_cast<int>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto d = curve->data()->at(static_cast<int>(i));
        EXPECT_DOUBLE_EQ(d->key, points[i].response.real());
        EXPECT_DOUBLE_EQ(d->value, points[i].response.imag());
    }
    // One scale on both axes, and the whole curve in view.
    const double per_pixel_x = nyquist->xAxis->range().size() / nyquist->axisRect()->width();
    const double per_pixel_y = nyquist->yAxis->range().size() / nyquist->axisRect()->height();
    EXPECT_NEAR(per_pixel_x / per_pixel_y, 1.0, 1e-6);
    for (const QCPCurveData& d : *curve->data()) {
        EXPECT_TRUE(nyquist->xAxis->range().contains(d.key));
        EXPECT_TRUE(nyquist->yAxis->range().contains(d.value));
    }
}

}  // namespace
}  // namespace kelm
