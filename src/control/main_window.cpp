#include "control/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "common/messages.h"
#include "common/sample_buffers.h"
#include "control/bode_window.h"
#include "control/display_window.h"
#include "control/export_dialog.h"
#include "control/results_window.h"
#include "control/settings_dialog.h"
#include "files/sample_rate_table.h"
#include "files/settings_store.h"
#include "session/session_messages.h"
#include "ui/busy_cursor.h"
#include "ui/elided_label.h"
#include "ui/readable_texts.h"
#include "ui/twips.h"
#include "ui/window_placement.h"

// The pictures are compiled into this static library, whose resource initialiser no program
// would otherwise pull in at link time.
static void InitMainWindowIcons() { Q_INIT_RESOURCE(main_window_icons); }

namespace kelm {
namespace {

constexpr int kToolbarHeight = 420;  // twips; the toolbar covers the top of the client area
constexpr int kClientWidth = 5040;
constexpr int kClientHeight = 1440;
// A card command that has taken this long gets a progress line.
constexpr int kProgressDelayMs = 500;

// The client area below the menu bar. Resizing the window moves nothing in it except the
// toolbar, which keeps the full client width.
class ClientArea : public QWidget {
public:
    explicit ClientArea(QWidget* parent) : QWidget(parent) {}
    void SetToolbar(QToolBar* toolbar) { toolbar_ = toolbar; }
    void SetResized(std::function<void()> resized) { resized_ = std::move(resized); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (toolbar_ != nullptr)
            toolbar_->setGeometry(0, 0, width(), TwipsToPixels(kToolbarHeight));
        if (resized_) resized_();
    }

private:
    QToolBar* toolbar_ = nullptr;
    std::function<void()> resized_;
};

std::string FileName(const QLineEdit* box) { return QFile::encodeName(box->text()).toStdString(); }

// The file's name as the user wrote it, without its folder.
QString BaseName(const QLineEdit* box) { return QFileInfo(box->text()).fileName(); }

// How long the card records with these settings, in ms: the samples of the blocks, each loop,
// at the rate; nothing when the rate code is no rate or nothing would be recorded.
std::optional<double> RecordingMs(const AcquisitionSettings& settings) {
    const SampleRateEntry* rate = SampleRateByCode(settings.SampleRateCode);
    const double samples =
        static_cast<double>(settings.MemoryBlockEnd - settings.MemoryBlockStart) * 1024.0 *
        settings.LoopCount;
    if (rate == nullptr || samples <= 0.0) return std::nullopt;
    return samples * 1000.0 / rate->hertz;
}

// "10.24 kHz, ループ 2 回, ブロック 0〜8": what a settings record asks of the card.
QString SettingsSummary(const AcquisitionSettings& settings) {
    const SampleRateEntry* rate = SampleRateByCode(settings.SampleRateCode);
    return MainWindow::tr("%1, ループ %2 回, ブロック %3〜%4")
        .arg(rate != nullptr
                 ? QString::fromUtf8(rate->text.data(), static_cast<qsizetype>(rate->text.size())) +
                       QStringLiteral(" kHz")
                 : MainWindow::tr("サンプルレート未設定"))
        .arg(settings.LoopCount)
        .arg(settings.MemoryBlockStart)
        .arg(settings.MemoryBlockEnd);
}

}  // namespace

const MainWindow::ToolbarKey MainWindow::kToolbarKeys[] = {
    {"LOAD", ":/kelm/control/icons/open_folder.png",
     QT_TRANSLATE_NOOP("kelm::MainWindow", "出力ファイル読込"), true, &MainWindow::LoadCommand,
     "fread", "Ctrl+L"},
    {"SAVE", ":/kelm/control/icons/diskette.png",
     QT_TRANSLATE_NOOP("kelm::MainWindow", "測定結果の保存"), true, &MainWindow::SaveCommand,
     "fsave", "Ctrl+S"},
    {nullptr, nullptr, nullptr, false, nullptr, nullptr, nullptr},
    {"GO", ":/kelm/control/icons/right_triangle.png",
     QT_TRANSLATE_NOOP("kelm::MainWindow", "測定開始"), true, &MainWindow::GoCommand, "frun2",
     "F5"},
    {"STOP", ":/kelm/control/icons/filled_square.png",
     QT_TRANSLATE_NOOP("kelm::MainWindow", "測定停止"), true, &MainWindow::StopCommand, "fstop",
     "Shift+F5"},
    {nullptr, nullptr, nullptr, false, nullptr, nullptr, nullptr},
    {"SET", ":/kelm/control/icons/clock_face.png", QT_TRANSLATE_NOOP("kelm::MainWindow", "設定"),
     false, &MainWindow::OpenSettingsDialog, "fset", "Ctrl+E"},
};

MainWindow::MainWindow(SharedRecords& records, card::PortIo& io, MessageBox& box,
                       FileChooser& chooser, Clock clock, QWidget* parent)
    : QMainWindow(parent),
      records_(records),
      session_(records, io, std::move(clock)),
      box_(box),
      own_box_(box, this),
      chooser_(chooser),
      file_dialog_(chooser),
      worker_(this) {
    InitMainWindowIcons();
    setObjectName("Kelm_cotrol");
    setWindowTitle("Kelm Control Program");

    BuildMenus();
    ConnectMenuEntries();
    auto* client = new ClientArea(this);
    client->setObjectName("client");
    BuildToolbar(client);
    client->SetToolbar(toolbar_);
    BuildControls(client);
    GrowToTexts(*client);
    setCentralWidget(client);
    client->SetResized([this] { KeepFocusOnVisibleControls(); });

    // The status line: the port library that answered, and the progress of a long command.
    port_library_line_ = new ElidedLabel(statusBar());
    port_library_line_->setObjectName("cardLibrary");
    statusBar()->addPermanentWidget(port_library_line_, 1);

    // Left and top place the outer window; width and height are the client area's, below the
    // menu bar and above the status line.
    move(TwipsToPixels(2205), TwipsToPixels(3480));
    resize(TwipsToPixels(kClientWidth), TwipsToPixels(kClientHeight) +
                                            menuBar()->sizeHint().height() +
                                            statusBar()->sizeHint().height());
}

MainWindow::~MainWindow() {
    // A frequency-response run borrows session_, which goes before the child windows would: end
    // the run (the window joins its thread) while the session is still there.
    delete bode_window_;
}

void MainWindow::BuildMenus() {
    // The entries named after a command run it as its toolbar key does (ConnectMenuEntries).
    QMenu* file_menu = menuBar()->addMenu(tr("ファイル"));
    file_menu->setObjectName("ffile");
    file_menu->addAction(tr("出力ファイル読込み"))->setObjectName("fread");
    file_menu->addAction(tr("測定ファイル書込み"))->setObjectName("fsave");
    // Exports of a results file for other tools.
    QAction* export_action = file_menu->addAction(tr("エクスポート"));
    export_action->setObjectName("fexport");
    export_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    connect(export_action, &QAction::triggered, this, [this] { OpenExportDialog(); });
    // The results viewer: the recorded channels, their spectrum and measurements.
    QAction* view_action = file_menu->addAction(tr("測定結果を表示"));
    view_action->setObjectName("ViewResults");
    view_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
    connect(view_action, &QAction::triggered, this, [this] { OpenResultsWindow(); });
    // The wave display, also reached through Command3 once the window is tall enough.
    QAction* display_action = file_menu->addAction(tr("波形表示"));
    display_action->setObjectName("ShowWaveDisplay");
    display_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+D")));
    connect(display_action, &QAction::triggered, this, [this] { OpenDisplayWindow(); });

    QMenu* run_menu = menuBar()->addMenu(tr("実行"));
    run_menu->setObjectName("frun");
    run_menu->addAction(tr("測定実行"))->setObjectName("frun2");
    run_menu->addAction(tr("停止"))->setObjectName("fstop");
    // The frequency-response window.
    QAction* bode = run_menu->addAction(tr("周波数応答"));
    bode->setObjectName("frequencyResponse");
    bode->setShortcut(QKeySequence(QStringLiteral("Ctrl+B")));
    connect(bode, &QAction::triggered, this, [this] { OpenBodeWindow(); });

    // A top-level entry without a drop-down.
    menuBar()->addAction(tr("設定"))->setObjectName("fset");
    AddMenuMnemonics();
}

void MainWindow::AddMenuMnemonics() {
    // Alt and a letter open a menu (or run 設定) as a mnemonic would. The captions stay the
    // original's: a "(&F)" in them would show as part of the text.
    const struct {
        const char* keys;
        const char* entry;  // the menu's or the top-level entry's objectName
    } kMnemonics[] = {{"Alt+F", "ffile"}, {"Alt+R", "frun"}, {"Alt+S", "fset"}};
    for (const auto& mnemonic : kMnemonics) {
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(mnemonic.keys)), this);
        const QString entry = QString::fromLatin1(mnemonic.entry);
        connect(shortcut, &QShortcut::activated, this, [this, entry] {
            for (QAction* top : menuBar()->actions()) {
                if (top->menu() != nullptr && top->menu()->objectName() == entry) {
                    menuBar()->setActiveAction(top);
                } else if (top->menu() == nullptr && top->objectName() == entry) {
                    top->trigger();
                }
            }
        });
    }
}

void MainWindow::ConnectMenuEntries() {
    for (const ToolbarKey& row : kToolbarKeys) {
        if (row.key == nullptr) continue;
        auto* entry = menuBar()->findChild<QAction*>(row.menu_entry);
        if (entry == nullptr) continue;
        entry->setShortcut(QKeySequence(QString::fromLatin1(row.shortcut)));
        const QString key = QString::fromLatin1(row.key);
        connect(entry, &QAction::triggered, this, [this, key] { Dispatch(key); });
    }
}

void MainWindow::KeepFocusOnVisibleControls() {
    QWidget* client = centralWidget();
    if (client == nullptr) return;
    for (QWidget* control : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control == toolbar_) continue;
        // The policy the control was made with, kept for when it comes into view again.
        QVariant own = control->property("ownFocusPolicy");
        if (!own.isValid()) {
            own = static_cast<int>(control->focusPolicy());
            control->setProperty("ownFocusPolicy", own);
        }
        const bool seen = client->rect().intersects(control->geometry());
        control->setFocusPolicy(seen ? static_cast<Qt::FocusPolicy>(own.toInt()) : Qt::NoFocus);
    }
}

void MainWindow::BuildToolbar(QWidget* client) {
    toolbar_ = new QToolBar(client);
    toolbar_->setObjectName("Toolbar1");
    toolbar_->setMovable(false);
    toolbar_->setIconSize(QSize(16, 16));
    toolbar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolbar_->setGeometry(0, 0, TwipsToPixels(kClientWidth), TwipsToPixels(kToolbarHeight));

    for (const ToolbarKey& row : kToolbarKeys) {
        if (row.key == nullptr) {
            toolbar_->addSeparator();
            continue;
        }
        QAction* action = toolbar_->addAction(QIcon(row.icon), tr(row.tooltip));
        action->setObjectName(row.key);
        action->setToolTip(tr(row.tooltip));
    }
    connect(toolbar_, &QToolBar::actionTriggered, this,
            [this](QAction* action) { Dispatch(action->objectName()); });
}

void MainWindow::BuildControls(QWidget* client) {
    // One row per file: Label1(i), its name box Text1(i) and its "..." button Command1(i).
    auto file_row = [this, client](int i, const char* label_text, const char* initial_name) {
        const int top = 720 + 360 * i;
        const QString index = QString("(%1)").arg(i);

        auto* label = new QLabel(tr(label_text), client);
        label->setObjectName("Label1" + index);
        label->setGeometry(TwipsRect(120, top, 975, 255));

        auto* name = new QLineEdit(initial_name, client);
        name->setObjectName("Text1" + index);
        name->setGeometry(TwipsRect(1200, top, 3255, 270));

        auto* choose = new QPushButton("...", client);
        choose->setObjectName("Command1" + index);
        choose->setGeometry(TwipsRect(4440, top, 375, 255));
        connect(choose, &QPushButton::clicked, this, [this, name] { OnChooseFile(name); });
        return name;
    };
    waveform_file_box_ = file_row(0, QT_TR_NOOP("入力ファイル"), "input.csv");
    results_file_box_ = file_row(1, QT_TR_NOOP("出力ファイル"), "default.csv");

    // These three lie below the client area at the first window size; the first two do nothing.
    auto* command2 = new QPushButton("Command2", client);
    command2->setObjectName("Command2");
    command2->setGeometry(TwipsRect(840, 1560, 1335, 375));

    auto* text2 = new QLineEdit("Text2", client);
    text2->setObjectName("Text2");
    text2->setGeometry(TwipsRect(2640, 1680, 1215, 270));

    auto* command3 = new QPushButton("Command3", client);
    command3->setObjectName("Command3");
    command3->setGeometry(TwipsRect(4080, 1560, 735, 495));
    connect(command3, &QPushButton::clicked, this, [this] { OpenDisplayWindow(); });
}

void MainWindow::StartUp(const std::function<std::string()>& load_problem) {
    // Detection runs once per program; a second call only shows the window.
    if (!started_) {
        started_ = true;
        if (!session_.DetectCard().ok()) {
            DisableCardKeys();
            std::string message = MessageFor(SessionError::NoCard).text;
            const std::string problem = load_problem ? load_problem() : std::string();
            if (!problem.empty()) message += "\n" + problem;
            box_.Show(message, MessageFor(SessionError::NoCard).title);
        }
    }
    show();
}

void MainWindow::ReadSettingsAtStartUp(const std::string& path) {
    // Under the home folder the path is written from "~", as the user knows it.
    QString shown = QString::fromStdString(path);
    const QString home = QDir::homePath();
    if (shown.startsWith(home + QLatin1Char('/')))
        shown = QLatin1Char('~') + shown.mid(home.size());
    const bool put = PutFirstSettingsFile(path, session_.clock()) == FirstSettingsFile::Put;
    if (!session_.LoadSettings(path).ok()) {
        ShowOutcome(
            tr("設定ファイル %1 を読み込めませんでした。測定条件は空のままです。").arg(shown));
        return;
    }
    ShowOutcome((put ? tr("初めての設定ファイルを %1 に作成しました（%2）。")
                     : tr("設定ファイル %1 を読み込みました（%2）。"))
                    .arg(shown, SettingsSummary(records_.settings)));
}

void MainWindow::ShowCardLibrary(const std::string& library) {
    port_library_line_->SetFullText(
        library.empty() ? tr("ポートライブラリ: なし")
                        : tr("ポートライブラリ: %1").arg(QString::fromStdString(library)));
}

void MainWindow::DisableCardKeys() {
    for (const ToolbarKey& row : kToolbarKeys) {
        if (row.key == nullptr || !row.needs_card) continue;
        if (auto* entry = menuBar()->findChild<QAction*>(row.menu_entry)) entry->setEnabled(false);
        auto* action = toolbar_->findChild<QAction*>(row.key, Qt::FindDirectChildrenOnly);
        if (action == nullptr) continue;
        action->setEnabled(false);
        // One whole text, so that a translation may order the two parts its own way.
        action->setToolTip(
            tr("%1（%2）", "a card key's tooltip, then why the key is off")
                .arg(action->toolTip(), QString::fromStdString(Message(MessageId::NoCard).text)));
    }
}

void MainWindow::Dispatch(const QString& key) {
    // The card keys are disabled without a card; a programmatic dispatch is refused the same
    // way, so the zero port numbers are never used.
    if (command_running_) return;
    for (const ToolbarKey& row : kToolbarKeys) {
        if (row.key == nullptr || key != QLatin1String(row.key)) continue;
        if (!row.needs_card || session_.card().detected()) (this->*row.command)();
        return;
    }
}

void MainWindow::OnChooseFile(QLineEdit* box) {
    // After a cancel the box takes the name last chosen through either button, or empty text.
    box->setText(QString::fromStdString(file_dialog_.Run()));
}

bool MainWindow::Report(const SessionResult& result, MessageBox& box) {
    if (result.ok()) return true;
    const UserMessage message = MessageFor(result.error);
    if (message.text == nullptr) return false;
    // The port library's own word says what happened to the card ("the card was removed").
    std::string text = message.text;
    if (result.error == SessionError::CardFailed && !result.reason.empty())
        text += "\n" + result.reason;
    box.Show(text, message.title);
    return false;
}

void MainWindow::LoadCommand() {
    const std::string path = FileName(waveform_file_box_);
    const bool done = Finish(RunCardCommand("LOAD", [this, path] { return session_.Load(path); }));
    ShowOutcome(done ? tr("%1 をカードへ転送しました（%2 点）。")
                           .arg(BaseName(waveform_file_box_))
                           .arg(kTransferSamples)
                     : QString());
}

void MainWindow::SaveCommand() {
    const std::string path = FileName(results_file_box_);
    if (Finish(RunCardCommand("SAVE", [this, path] { return session_.Save(path); }))) {
        OfferSavedResults(path);
    } else {
        ShowOutcome(QString());
    }
}

SessionResult MainWindow::RunCardCommand(const QString& key,
                                         const std::function<SessionResult()>& step) {
    BusyCursor busy;
    command_running_ = true;
    // The other commands wait: the menus, the toolbar, the buttons and an open settings dialog
    // (which writes the settings a SAVE reads) take no input until the step has ended.
    std::vector<QPointer<QWidget>> blocked;
    auto block = [&blocked](QWidget* widget) {
        if (widget == nullptr || !widget->isEnabled()) return;
        widget->setEnabled(false);
        blocked.emplace_back(widget);
    };
    block(menuBar());
    block(toolbar_);
    for (QPushButton* button : centralWidget()->findChildren<QPushButton*>()) block(button);
    block(settings_dialog_);

    QTimer progress;
    progress.setSingleShot(true);
    connect(&progress, &QTimer::timeout, this,
            [this, key] { statusBar()->showMessage(tr("%1 実行中…").arg(key)); });
    progress.start(kProgressDelayMs);

    // The window's own event loop goes on here, as under a modal dialog, while the step runs.
    SessionResult result;
    worker_.RunAndWait([&result, &step] { result = step(); });

    progress.stop();
    statusBar()->clearMessage();
    for (const QPointer<QWidget>& widget : blocked) {
        if (widget != nullptr) widget->setEnabled(true);
    }
    command_running_ = false;
    return result;
}

bool MainWindow::Finish(const SessionResult& result) {
    if (close_pending_) {
        close_pending_ = false;
        close();
        return false;
    }
    return Report(result, own_box_);
}

bool MainWindow::AskToCloseDuringCommand() {
    if (confirm_close_) return confirm_close_();
    return QMessageBox::question(this, windowTitle(),
                                 tr("カードの処理中です。処理が終わりしだい終了しますか？")) ==
           QMessageBox::Yes;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (command_running_) {
        // The card is never left half way through a transfer: the window closes after it.
        event->ignore();
        if (!close_pending_) close_pending_ = AskToCloseDuringCommand();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::OpenResultsWindow(const std::string& path) {
    if (results_window_ == nullptr) results_window_ = new ResultsWindow(this, box_, chooser_);
    results_window_->setWindowState(results_window_->windowState() & ~Qt::WindowMinimized);
    results_window_->show();
    results_window_->raise();
    results_window_->activateWindow();
    if (!path.empty()) {
        results_window_->OpenFile(path);
    } else if (!results_window_->has_data()) {
        const std::string results = FileName(results_file_box_);
        if (QFileInfo(QString::fromStdString(results)).isFile()) {
            results_window_->OpenFile(results);
        } else {
            results_window_->ChooseAndOpen();
        }
    }
}

void MainWindow::OfferSavedResults(const std::string& path) {
    if (results_window_ != nullptr) results_window_->FileSaved(path);
    offered_path_ = QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString();
    ShowOutcome(tr("%1 に保存しました。").arg(BaseName(results_file_box_)), true);
}

void MainWindow::ShowOutcome(const QString& line, bool offer_saved) {
    if (outcome_line_ == nullptr) {
        QStatusBar* status = statusBar();
        outcome_line_ = new QLabel(status);
        outcome_line_->setObjectName("ShowSavedResults");
        outcome_line_->setTextFormat(Qt::RichText);
        connect(outcome_line_, &QLabel::linkActivated, this,
                [this] { OpenResultsWindow(offered_path_); });
        status->addWidget(outcome_line_);
    }
    QString text = line.toHtmlEscaped();
    if (offer_saved) text += QStringLiteral(" <a href=\"show\">%1</a>").arg(tr("表示"));
    outcome_line_->setText(text);
    ShowWholeOutcome();
}

void MainWindow::ShowWholeOutcome() {
    // The sentence is never cut: the window grows wider, within its screen's available area, as
    // far as the line needs; the port library's line gives up its room first, shortened.
    if (!isVisible()) return;
    if (QLayout* line_layout = statusBar()->layout()) line_layout->activate();
    const int shortfall = outcome_line_->sizeHint().width() - outcome_line_->width();
    if (shortfall <= 0) return;
    const int room = screen() != nullptr ? screen()->availableGeometry().right() - x() : width();
    resize(std::min(width() + shortfall, std::max(room, width())), height());
}

void MainWindow::OpenSettingsDialog() {
    // A second SET only brings the open dialog forward: it keeps its edits and does not read
    // the settings file again.
    if (settings_dialog_ != nullptr) {
        // A minimised dialog comes back as it was; a maximised one keeps its size.
        settings_dialog_->setWindowState(settings_dialog_->windowState() & ~Qt::WindowMinimized);
        settings_dialog_->show();
        settings_dialog_->raise();
        settings_dialog_->activateWindow();
        return;
    }
    // An unreadable settings file ends the program after its message.
    settings_dialog_ = SettingsDialog::Open(records_.settings, SettingsFilePath(), own_box_,
                                            session_.clock(), [] { QCoreApplication::exit(1); });
    if (settings_dialog_ == nullptr) return;
    // What 設定完了 did, on the status line: the next GO sends these settings.
    connect(settings_dialog_, &SettingsDialog::confirmed, this, [this](bool file_written) {
        const QString summary = SettingsSummary(records_.settings);
        ShowOutcome(file_written
                        ? tr("設定を保存しました（%1）。次の測定開始で送ります。").arg(summary)
                        : tr("設定を変更しました（%1）が、設定ファイルには書き込めませんでした。")
                              .arg(summary));
    });
}

void MainWindow::OpenDisplayWindow() {
    if (display_window_ == nullptr) display_window_ = new DisplayWindow(this, box_, chooser_);
    // Application-modal: while it is open no other window of the program, the settings dialog
    // included, takes input. Shown without a nested event loop; nothing follows the opening.
    display_window_->setWindowModality(Qt::ApplicationModal);
    display_window_->show();
    // Its place and size come from the original layout; a small screen still shows it whole.
    WindowPlacement::KeepInside(*display_window_);
    display_window_->raise();
    display_window_->activateWindow();
}

void MainWindow::OpenBodeWindow() {
    if (bode_window_ == nullptr) {
        bode_window_ = new BodeWindow(session_, box_, chooser_, this);
        // While it measures, the card belongs to its run: no LOAD, GO, STOP or SAVE meanwhile.
        connect(bode_window_, &BodeWindow::busyChanged, this,
                [this](bool busy) { toolbar_->setEnabled(!busy); });
    }
    bode_window_->show();
    bode_window_->raise();
    bode_window_->activateWindow();
}

void MainWindow::OpenExportDialog() {
    // Offers the results file that SAVE writes. Window-modal, shown without a nested event loop;
    // it deletes itself when closed.
    auto* dialog = new ExportDialog(box_, chooser_, results_file_box_->text(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        ShowOutcome(
            tr("%1 にエクスポートしました。").arg(QFileInfo(dialog->export_file()).fileName()));
    });
    dialog->show();
}

void MainWindow::GoCommand() {
    const bool done = Finish(RunCardCommand("GO", [this] { return session_.Go(); }));
    if (recording_timer_ != nullptr) recording_timer_->stop();
    if (!done) {
        ShowOutcome(QString());
        return;
    }
    AnnounceRecording();
}

void MainWindow::AnnounceRecording() {
    const std::optional<double> ms = RecordingMs(records_.settings);
    if (!ms) {
        ShowOutcome(tr("測定を開始しました。設定に記録時間がないため、終わる時刻は分かりません。"));
        return;
    }
    const QTime end = QTime::currentTime().addMSecs(static_cast<int>(std::ceil(*ms)));
    ShowOutcome(tr("測定を開始しました（%1）。記録は %2 に終わります（%3 秒）。")
                    .arg(SettingsSummary(records_.settings), end.toString("HH:mm:ss"),
                         QString::number(*ms / 1000.0, 'f', 1)));
    if (recording_timer_ == nullptr) {
        recording_timer_ = new QTimer(this);
        recording_timer_->setSingleShot(true);
        connect(recording_timer_, &QTimer::timeout, this, [this] {
            ShowOutcome(tr("記録が終わりました（%1）。SAVE で結果を保存できます。")
                            .arg(QTime::currentTime().toString("HH:mm:ss")));
        });
    }
    recording_timer_->start(static_cast<int>(std::ceil(*ms)));
}

void MainWindow::StopCommand() {
    if (recording_timer_ != nullptr) recording_timer_->stop();
    const bool done = Finish(RunCardCommand("STOP", [this] { return session_.Stop(); }));
    ShowOutcome(done ? tr("測定を停止しました。") : QString());
}

}  // namespace kelm
