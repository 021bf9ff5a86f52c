#include "control/main_window.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QStatusBar>
#include <QToolBar>
#include <utility>

#include "common/busy_cursor.h"
#include "common/messages.h"
#include "common/twips.h"
#include "control/display_window.h"
#include "control/export_dialog.h"
#include "control/settings_dialog.h"
#include "files/settings_store.h"
#include "ui/session_messages.h"

// The pictures are compiled into this static library, whose resource initialiser no program
// would otherwise pull in at link time.
static void InitMainWindowIcons() { Q_INIT_RESOURCE(main_window_icons); }

namespace kelm {
namespace {

constexpr int kToolbarHeight = 420;  // twips; the toolbar covers the top of the client area
constexpr int kClientWidth = 5040;
constexpr int kClientHeight = 1440;

struct ToolbarKey {
    const char* key;
    const char* tooltip;
    const char* picture;
};

// Left to right; a null key stands for a separator.
constexpr ToolbarKey kToolbarKeys[] = {
    {"LOAD", "出力ファイル読込", ":/kelm/control/icons/open_folder.png"},
    {"SAVE", "測定結果の保存", ":/kelm/control/icons/diskette.png"},
    {nullptr, nullptr, nullptr},
    {"GO", "測定開始", ":/kelm/control/icons/right_triangle.png"},
    {"STOP", "測定停止", ":/kelm/control/icons/filled_square.png"},
    {nullptr, nullptr, nullptr},
    {"SET", "設定", ":/kelm/control/icons/clock_face.png"},
};

// The keys that reach the card; without a card they are disabled.
constexpr const char* kCardKeys[] = {"LOAD", "SAVE", "GO", "STOP"};

// The client area below the menu bar. Resizing the window moves nothing in it except the
// toolbar, which keeps the full client width.
class ClientArea : public QWidget {
public:
    explicit ClientArea(QWidget* parent) : QWidget(parent) {}
    void SetToolbar(QToolBar* toolbar) { toolbar_ = toolbar; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (toolbar_ != nullptr)
            toolbar_->setGeometry(0, 0, width(), TwipsToPixels(kToolbarHeight));
    }

private:
    QToolBar* toolbar_ = nullptr;
};

// A message box shown in the middle of a busy command gets the ordinary pointer back while it
// waits for OK; the busy pointer returns when the command goes on.
class MessageBoxOverBusyCursor : public MessageBox {
public:
    explicit MessageBoxOverBusyCursor(MessageBox& box) : box_(box) {}
    void Show(const std::string& message, const std::string& title) override {
        QGuiApplication::restoreOverrideCursor();
        box_.Show(message, title);
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }

private:
    MessageBox& box_;
};

std::string FileName(const QLineEdit* box) { return QFile::encodeName(box->text()).toStdString(); }

}  // namespace

MainWindow::MainWindow(SharedRecords& records, card::PortIo& io, MessageBox& box,
                       FileChooser& chooser, Clock clock, QWidget* parent)
    : QMainWindow(parent),
      records_(records),
      session_(records, io, std::move(clock)),
      box_(box),
      chooser_(chooser),
      common_dialog_(chooser) {
    InitMainWindowIcons();
    setObjectName("Kelm_cotrol");
    setWindowTitle("Kelm Control Program");

    BuildMenus();
    auto* client = new ClientArea(this);
    client->setObjectName("client");
    BuildToolbar(client);
    client->SetToolbar(toolbar_);
    BuildControls(client);
    setCentralWidget(client);

    // Left and top place the outer window; width and height are the client area's.
    move(TwipsToPixels(2205), TwipsToPixels(3480));
    resize(TwipsToPixels(kClientWidth),
           TwipsToPixels(kClientHeight) + menuBar()->sizeHint().height());
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildMenus() {
    // The original entries have no action: choosing one does nothing.
    QMenu* file_menu = menuBar()->addMenu("ファイル");
    file_menu->setObjectName("ffile");
    file_menu->addAction("出力ファイル読込み")->setObjectName("fread");
    file_menu->addAction("測定ファイル書込み")->setObjectName("fsave");
    // Exports of a results file for other tools; the one entry of the menu that acts.
    QAction* export_action = file_menu->addAction("エクスポート");
    export_action->setObjectName("fexport");
    connect(export_action, &QAction::triggered, this, [this] { OpenExportDialog(); });

    QMenu* run_menu = menuBar()->addMenu("実行");
    run_menu->setObjectName("frun");
    run_menu->addAction("測定実行")->setObjectName("frun2");
    run_menu->addAction("停止")->setObjectName("fstop");

    // A top-level entry without a drop-down.
    menuBar()->addAction("設定")->setObjectName("fset");
}

void MainWindow::BuildToolbar(QWidget* client) {
    toolbar_ = new QToolBar(client);
    toolbar_->setObjectName("Toolbar1");
    toolbar_->setMovable(false);
    toolbar_->setIconSize(QSize(16, 16));
    toolbar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolbar_->setGeometry(0, 0, TwipsToPixels(kClientWidth), TwipsToPixels(kToolbarHeight));

    for (const ToolbarKey& entry : kToolbarKeys) {
        if (entry.key == nullptr) {
            toolbar_->addSeparator();
            continue;
        }
        QAction* action = toolbar_->addAction(QIcon(entry.picture), entry.tooltip);
        action->setObjectName(entry.key);
        action->setToolTip(entry.tooltip);
    }
    connect(toolbar_, &QToolBar::actionTriggered, this,
            [this](QAction* action) { Dispatch(action->objectName()); });
}

void MainWindow::BuildControls(QWidget* client) {
    const char* const label_texts[2] = {"入力ファイル", "出力ファイル"};
    const char* const initial_names[2] = {"input.csv", "default.csv"};
    for (int i = 0; i < 2; ++i) {
        const int top = 720 + 360 * i;
        const QString index = QString("(%1)").arg(i);

        auto* label = new QLabel(label_texts[i], client);
        label->setObjectName("Label1" + index);
        label->setGeometry(TwipsRect(120, top, 975, 255));

        auto* name = new QLineEdit(initial_names[i], client);
        name->setObjectName("Text1" + index);
        name->setGeometry(TwipsRect(1200, top, 3255, 270));
        file_names_[i] = name;

        auto* choose = new QPushButton("...", client);
        choose->setObjectName("Command1" + index);
        choose->setGeometry(TwipsRect(4440, top, 375, 255));
        connect(choose, &QPushButton::clicked, this, [this, i] { ChooseFile(i); });
    }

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

void MainWindow::ShowCardLibrary(const std::string& library) {
    if (card_library_ == nullptr) {
        QStatusBar* status = statusBar();
        card_library_ = new QLabel(status);
        card_library_->setObjectName("cardLibrary");
        status->addPermanentWidget(card_library_, 1);
        status->show();  // made after the window was shown, it would otherwise stay hidden
        // The status line comes below the client area, which keeps its size.
        resize(width(), height() + status->sizeHint().height());
        layout()->activate();
    }
    const std::string text =
        library.empty() ? std::string("ポートライブラリ: なし") : "ポートライブラリ: " + library;
    card_library_->setText(QString::fromStdString(text));
}

void MainWindow::DisableCardKeys() {
    for (const char* key : kCardKeys) {
        auto* action = toolbar_->findChild<QAction*>(key, Qt::FindDirectChildrenOnly);
        if (action == nullptr) continue;
        action->setEnabled(false);
        action->setToolTip(action->toolTip() + "（" + messages::kNoCard + "）");
    }
}

void MainWindow::Dispatch(const QString& key) {
    // The card keys are disabled without a card; a programmatic dispatch is refused the same
    // way, so the zero port numbers are never used.
    const bool card = session_.card().detected();
    if (key == QLatin1String("SET")) {
        OpenSettingsDialog();
    } else if (key == QLatin1String("SAVE")) {
        if (card) SaveCommand();
    } else if (key == QLatin1String("GO")) {
        if (card) GoCommand();
    } else if (key == QLatin1String("STOP")) {
        if (card) StopCommand();
    } else if (key == QLatin1String("LOAD")) {
        if (card) LoadCommand();
    }
}

void MainWindow::ChooseFile(int index) {
    // After a cancel the box takes the name last chosen through either button, or empty text.
    file_names_[index]->setText(QString::fromStdString(common_dialog_.Run()));
}

bool MainWindow::Report(const SessionResult& result, MessageBox& box) {
    if (result.ok()) return true;
    const UserMessage message = MessageFor(result.error);
    box.Show(message.text, message.title);
    return false;
}

void MainWindow::LoadCommand() {
    BusyCursor busy;
    MessageBoxOverBusyCursor box(box_);
    Report(session_.Load(FileName(file_names_[0])), box);
}

void MainWindow::SaveCommand() {
    BusyCursor busy;
    MessageBoxOverBusyCursor box(box_);
    Report(session_.Save(FileName(file_names_[1])), box);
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
    settings_dialog_ = SettingsDialog::Open(records_.settings, SettingsFilePath(), box_,
                                            session_.clock(), [] { QCoreApplication::exit(1); });
}

void MainWindow::OpenDisplayWindow() {
    if (display_window_ == nullptr) display_window_ = new DisplayWindow(this, box_, chooser_);
    // Application-modal: while it is open no other window of the program, the settings dialog
    // included, takes input. Shown without a nested event loop; nothing follows the opening.
    display_window_->setWindowModality(Qt::ApplicationModal);
    display_window_->show();
    display_window_->raise();
    display_window_->activateWindow();
}

void MainWindow::OpenExportDialog() {
    // Offers the results file that SAVE writes. Window-modal, shown without a nested event loop;
    // it deletes itself when closed.
    auto* dialog = new ExportDialog(box_, chooser_, file_names_[1]->text(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
}

void MainWindow::GoCommand() { Report(session_.Go(), box_); }

void MainWindow::StopCommand() { Report(session_.Stop(), box_); }

}  // namespace kelm
