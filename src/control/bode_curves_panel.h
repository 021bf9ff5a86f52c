#pragma once

#include <QWidget>
#include <vector>

#include "control/reference_curve.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace kelm {

// The Bode window's side panel for what is drawn besides the measured curve: the view (gain and
// phase, or impedance against a reference resistor), the limit mask's file, and the reference
// curves, each listed with its colour, a check box that shows or hides it and a name that can
// be edited, with buttons that keep the curve shown as a new reference and remove the chosen
// one. The panel keeps the reference curves; the window reads files and decides what to draw.
class BodeCurvesPanel : public QWidget {
    Q_OBJECT

public:
    explicit BodeCurvesPanel(QWidget* parent);

    // The view: true for the impedance, with the resistor's value as typed.
    bool impedance_view() const;
    QString reference_resistance_text() const;
    void ShowGainPhaseView();

    // The mask file's name, or none; the mask's verdict on the curve shown, or nothing.
    void ShowMaskName(const QString& name);
    void ShowMaskVerdict(const QString& verdict, bool pass);

    // Adds a visible curve in the first colour no other curve has.
    void AddReference(const QString& name, std::vector<ResponsePoint> points);
    void RemoveReference(int index);
    const std::vector<ReferenceCurve>& references() const { return references_; }

signals:
    void viewChanged();
    void referencesChanged();
    void loadMaskClicked();
    void clearMaskClicked();
    void keepCurveClicked();

private:
    QWidget* BuildViewGroup();
    QWidget* BuildMaskGroup();
    QWidget* BuildReferenceGroup();
    void OnItemChanged(QListWidgetItem* item);

    QComboBox* view_ = nullptr;
    QLineEdit* resistance_ = nullptr;
    QLabel* mask_name_ = nullptr;
    QLabel* mask_verdict_ = nullptr;
    QPushButton* clear_mask_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* remove_ = nullptr;
    std::vector<ReferenceCurve> references_;  // in the list's order
};

}  // namespace kelm
