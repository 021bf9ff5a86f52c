/*
 * Builds the Bode window's side panel from three group boxes stacked top to bottom, and turns
 * their widgets' events into the panel's signals. The view combo and the resistance field report
 * through viewChanged. The mask buttons forward their clicks. AddReference, RemoveReference and
 * OnItemChanged keep the reference list widget and references_ in step, index for index, and each
 * of them ends by emitting referencesChanged.
 */
#include "control/bode_curves_panel.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <utility>

namespace kelm {

namespace {

// The reference curves' colours, apart from the measured curve's blue, the fit's orange and the
// mask's red.
const std::array<QColor, 6> kReferenceColors = {
    QColor(110, 110, 110), QColor(0, 150, 70),  QColor(150, 60, 190),
    QColor(0, 150, 160),   QColor(160, 95, 40), QColor(220, 0, 140),
};

// A 14-pixel square filled with the colour. It serves as a list item's icon, so each reference
// name is shown beside its curve's colour.
QIcon Swatch(const QColor& color) {
    QPixmap swatch(14, 14);
    swatch.fill(color);
    return QIcon(swatch);
}

}  // namespace

BodeCurvesPanel::BodeCurvesPanel(QWidget* parent) : QWidget(parent) {
    setObjectName("curvesPanel");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(BuildViewGroup());
    layout->addWidget(BuildMaskGroup());
    layout->addWidget(BuildReferenceGroup(), 1);
    // Maximum lets the panel shrink below its size hint but not grow beyond it, so any spare width
    // goes to the plot.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    // As narrow as its buttons allow, and no narrower than a few words: the plot takes the rest.
    setMaximumWidth(std::max(minimumSizeHint().width(), 14 * fontMetrics().height()));
}

QWidget* BodeCurvesPanel::BuildViewGroup() {
    auto* group = new QGroupBox(tr("表示"), this);
    group->setObjectName("viewGroup");
    auto* layout = new QVBoxLayout(group);
    view_ = new QComboBox(group);
    view_->setObjectName("viewMode");
    view_->addItem(tr("ゲイン・位相"));
    view_->addItem(tr("インピーダンス"));
    layout->addWidget(view_);
    // The known resistor in series with the part; B is measured across the part.
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("基準抵抗 (Ω)"), group));
    // The field starts at 1000 ohms. Its text is handed out unparsed through
    // reference_resistance_text, and nothing here checks it.
    resistance_ = new QLineEdit(QStringLiteral("1000"), group);
    resistance_->setObjectName("referenceResistance");
    row->addWidget(resistance_);
    layout->addLayout(row);
    // Index 1 is the impedance view, as impedance_view reads it. Every index change emits
    // viewChanged.
    connect(view_, &QComboBox::currentIndexChanged, this, &BodeCurvesPanel::viewChanged);
    // A new resistance changes only the impedance view, so finishing an edit in the gain and phase
    // view emits nothing.
    connect(resistance_, &QLineEdit::editingFinished, this, [this] {
        if (impedance_view()) emit viewChanged();
    });
    return group;
}

QWidget* BodeCurvesPanel::BuildMaskGroup() {
    auto* group = new QGroupBox(tr("リミットマスク"), this);
    group->setObjectName("maskGroup");
    auto* layout = new QVBoxLayout(group);
    mask_name_ = new QLabel(group);
    mask_name_->setObjectName("maskFile");
    layout->addWidget(mask_name_);
    mask_verdict_ = new QLabel(group);
    mask_verdict_->setObjectName("maskVerdict");
    layout->addWidget(mask_verdict_);
    auto* load = new QPushButton(tr("マスク読込み"), group);
    load->setObjectName("loadMask");
    clear_mask_ = new QPushButton(tr("解除"), group);
    clear_mask_->setObjectName("clearMask");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(load);
    buttons->addWidget(clear_mask_);
    layout->addLayout(buttons);
    connect(load, &QPushButton::clicked, this, &BodeCurvesPanel::loadMaskClicked);
    connect(clear_mask_, &QPushButton::clicked, this, &BodeCurvesPanel::clearMaskClicked);
    // Starts the label at the no-mask text and disables the clear button. This call has to come
    // after mask_name_ and clear_mask_ are built, since ShowMaskName uses both.
    ShowMaskName({});
    return group;
}

QWidget* BodeCurvesPanel::BuildReferenceGroup() {
    auto* group = new QGroupBox(tr("参照曲線"), this);
    group->setObjectName("referenceGroup");
    auto* layout = new QVBoxLayout(group);
    list_ = new QListWidget(group);
    list_->setObjectName("referenceCurves");
    list_->setToolTip(tr("チェックで表示・非表示、ダブルクリックで名前を変更します。"));
    layout->addWidget(list_, 1);
    auto* keep = new QPushButton(tr("現在の曲線を追加"), group);
    keep->setObjectName("keepCurve");
    remove_ = new QPushButton(tr("削除"), group);
    remove_->setObjectName("removeReference");
    // No row is current at first, so the remove button starts disabled. The currentRowChanged
    // connection below enables it once a row is chosen.
    remove_->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(keep);
    buttons->addWidget(remove_);
    layout->addLayout(buttons);
    connect(keep, &QPushButton::clicked, this, &BodeCurvesPanel::keepCurveClicked);
    // Removes the current row. With no row current, currentRow is -1, which RemoveReference's
    // range check rejects.
    connect(remove_, &QPushButton::clicked, this, [this] { RemoveReference(list_->currentRow()); });
    connect(list_, &QListWidget::currentRowChanged, this,
            [this](int row) { remove_->setEnabled(row >= 0); });
    // Ticking a check box and finishing a name edit both arrive as itemChanged.
    connect(list_, &QListWidget::itemChanged, this, &BodeCurvesPanel::OnItemChanged);
    return group;
}

bool BodeCurvesPanel::impedance_view() const { return view_->currentIndex() == 1; }

QString BodeCurvesPanel::reference_resistance_text() const { return resistance_->text(); }

void BodeCurvesPanel::ShowGainPhaseView() { view_->setCurrentIndex(0); }

void BodeCurvesPanel::ShowMaskName(const QString& name) {
    mask_name_->setText(name.isEmpty() ? tr("なし") : name);
    clear_mask_->setEnabled(!name.isEmpty());
}

void BodeCurvesPanel::ShowMaskVerdict(const QString& verdict, bool pass) {
    mask_verdict_->setText(verdict);
    // An empty verdict clears the colour. Otherwise the text is green for a pass and red for a
    // failure.
    mask_verdict_->setStyleSheet(verdict.isEmpty() ? QString()
                                 : pass            ? QStringLiteral("color: #007a33;")
                                                   : QStringLiteral("color: #c00000;"));
}

void BodeCurvesPanel::AddReference(const QString& name, std::vector<ResponsePoint> points) {
    // The first colour no curve has; with every colour taken, the next in turn.
    QColor color = kReferenceColors[references_.size() % kReferenceColors.size()];
    for (const QColor& candidate : kReferenceColors) {
        if (std::none_of(references_.begin(), references_.end(),
                         [&](const ReferenceCurve& c) { return c.color == candidate; })) {
            color = candidate;
            break;
        }
    }
    // The curve is stored before its item is added, so row i of the list always matches
    // references_[i].
    references_.push_back({name, color, true, std::move(points)});
    auto* item = new QListWidgetItem(Swatch(color), name);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                   Qt::ItemIsEditable);
    item->setCheckState(Qt::Checked);
    {
        // Silences the list while the item is added. The only notice of the new curve is then the
        // referencesChanged emitted below.
        const QSignalBlocker quiet(list_);
        list_->addItem(item);
    }
    emit referencesChanged();
}

void BodeCurvesPanel::RemoveReference(int index) {
    if (index < 0 || index >= static_cast<int>(references_.size())) return;
    references_.erase(references_.begin() + index);
    // takeItem removes the item from the list and leaves it owned by no one, so it is deleted
    // here.
    delete list_->takeItem(index);
    // After the removal the list may make another row current. The button follows whatever row is
    // current now.
    remove_->setEnabled(list_->currentRow() >= 0);
    emit referencesChanged();
}

void BodeCurvesPanel::OnItemChanged(QListWidgetItem* item) {
    // The item's row is its index in references_, because both are kept in the same order. An item
    // the list does not hold gives -1 and is ignored.
    const int index = list_->row(item);
    if (index < 0 || index >= static_cast<int>(references_.size())) return;
    ReferenceCurve& curve = references_[static_cast<std::size_t>(index)];
    // Both the visibility and the name are copied on every change, whichever one the user altered.
    curve.visible = item->checkState() == Qt::Checked;
    curve.name = item->text();
    emit referencesChanged();
}

}  // namespace kelm
