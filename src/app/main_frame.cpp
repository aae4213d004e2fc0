#include "app/main_frame.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <optional>

#include "app/action_console.h"
#include "app/busy_cursor.h"
#include "app/commands.h"
#include "app/extension_icons.h"
#include "app/frame_file_hooks.h"
#include "app/images.h"
#include "app/left_view.h"
#include "app/message_console.h"
#include "app/qt_text.h"
#include "app/quellwatch_view.h"
#include "app/window_update_ui.h"
#include "update/site_address.h"

namespace qw::app {

namespace {

// The large toolbar's images: big enough to read at a glance, small enough
// to leave room for the views.
constexpr int kLargeButton = 48;
constexpr int kSmallButton = 16;
// How long the window thread keeps taking changes before it serves input.
constexpr int kDispatchSliceMs = 8;
// A category switch over more changes than this may take a noticeable
// time: the wait cursor shows meanwhile.
constexpr size_t kBusyCategorySwitch = 20000;

// The category of an entry of the category box, which lists the four in
// their order. No entry (-1) stands for no category, which the tree shows
// without a root, as it shows any value outside the four.
Category CategoryOfIndex(int index) { return static_cast<Category>(index + 1); }

// Runs `call` on the thread of `target`: at once when already there, else
// queued (the caller never waits for the window).
template <class Call>
void OnThreadOf(QObject* target, Call call) {
  if (QThread::currentThread() == target->thread())
    call();
  else
    QMetaObject::invokeMethod(target, std::move(call), Qt::QueuedConnection);
}

}  // namespace

CMainFrame::CMainFrame(FrameOptions options, QWidget* parent)
    : QMainWindow(parent),
      m_core(std::make_unique<ProgramCore>()),
      m_handOver([this] {
        // One queued call at a time: the handler takes every change that
        // waits while it runs.
        if (!m_dispatchQueued.exchange(true))
          QMetaObject::invokeMethod(
              this, [this] { OnChangeWaiting(); }, Qt::QueuedConnection);
      }),
      m_prompter(options.prompter),
      m_fileDialogs(options.fileDialogs),
      m_trayAvailable(std::move(options.trayAvailable)),
      m_hooks(std::move(options.hooks)),
      m_programFolder(options.programFolder) {
  if (!m_prompter) {
    m_ownPrompter = std::make_unique<MessageBoxPrompter>(this);
    m_prompter = m_ownPrompter.get();
  }
  if (!m_fileDialogs) {
    m_ownFileDialogs = std::make_unique<QtFileDialogs>(this, *m_prompter);
    m_fileDialogs = m_ownFileDialogs.get();
  }
  if (!m_trayAvailable)
    m_trayAvailable = &QSystemTrayIcon::isSystemTrayAvailable;
  InstallDefaultFileHooks(m_hooks);
  if (!m_hooks.checkForUpdates)
    m_hooks.checkForUpdates = [](CMainFrame& frame) {
      RunWindowUpdateCheck(frame);
    };
  if (!m_hooks.openUrl)
    m_hooks.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  if (m_programFolder.isEmpty())
    m_programFolder = QCoreApplication::applicationDirPath();
  EnsureIconTheme();

  setObjectName(QStringLiteral("mainFrame"));
  setWindowTitle(QString::fromLatin1(kAppTitle));
  setWindowIcon(Images::Program());

  // The two views side by side.
  m_splitter = new QSplitter(Qt::Horizontal, this);
  m_tree =
      new CLeftView(m_core->pool, m_core->statistics, m_core->log, m_splitter);
  m_list = new CQuellwatchView(m_core->log, m_splitter);
  m_splitter->addWidget(m_tree);
  m_splitter->addWidget(m_list);
  m_splitter->setStretchFactor(0, 0);
  m_splitter->setStretchFactor(1, 1);
  m_splitter->setSizes({260, 1000});
  m_splitter->setChildrenCollapsible(false);
  setCentralWidget(m_splitter);
  connect(m_tree, &CLeftView::refillRequested, this, &CMainFrame::RefillList);

  BuildActions();
  BuildMenus();
  BuildToolBars();
  BuildCategoryBar();
  BuildTray();

  // The window as the last run left it; the first time maximised, the
  // tree in "Categorize By Change Type".
  m_stateFile = app::WindowStateFile(
      QString::fromLocal8Bit(DefaultConfigFiles().write.c_str()));
  m_startState =
      LoadWindowState(m_stateFile, ChangeListModel::kColumnCount - 1);
  ApplyWindowState(m_startState);
  OnCategorySwitch(m_category->currentIndex());
  connect(m_category, &QComboBox::currentIndexChanged, this,
          &CMainFrame::OnCategorySwitch);

  const auto& advanced = m_core->settings.Advanced;
  m_largeToolBar->setVisible(advanced.ShowMainToolbar != 0);
  m_smallToolBar->setVisible(false);

  // The consoles exist (hidden) before anything can be logged.
  m_messageConsole = new CMessageConsole(m_core->log, this);
  m_actionConsole = new CActionConsole(this);
  m_messageConsole->hide();
  m_actionConsole->hide();
  InstallListeners();

  if (m_hooks.loadConfiguration)
    m_hooks.loadConfiguration(*this, DefaultConfigFiles().read);
  RefreshWatchedFolders();

  ApplyToolbarLayout();
  UpdateCommandUi();

  if (advanced.StartMinimized != 0) {
    hide();
    QMetaObject::invokeMethod(
        this, [this] { MinimizeFromSystem(); }, Qt::QueuedConnection);
  }

  StartDispatch();
}

CMainFrame::~CMainFrame() { Shutdown(); }

config::DefaultConfigurationFiles CMainFrame::DefaultConfigFiles() const {
  return config::DefaultConfigurationPaths(
      std::string(m_programFolder.toLocal8Bit()));
}

QAction* CMainFrame::MakeAction(int commandId, const char* text) {
  auto* action = new QAction(QString::fromLatin1(text), this);
  action->setProperty("commandId", commandId);
  action->setObjectName(QString::fromLatin1(kCommandPrefix) +
                        QString::number(commandId));
  QIcon icon = Images::Command(commandId);
  if (!icon.isNull()) action->setIcon(icon);
  connect(action, &QAction::triggered, this,
          [this, commandId] { RunCommand(commandId); });
  m_actions[commandId] = action;
  return action;
}

QAction* CMainFrame::Action(int commandId) const {
  auto found = m_actions.find(commandId);
  return found == m_actions.end() ? nullptr : found->second;
}

void CMainFrame::BuildActions() {
  MakeAction(ID_FILE_LOAD_REPORT, "&Load Report");
  MakeAction(ID_FILE_SAVE_REPORT, "&Save Report");
  MakeAction(ID_FILE_BACKUP_CONFIGURATION, "&Backup Configuration");
  MakeAction(ID_FILE_RESTORE_CONFIGURATION, "&Restore Configuration");
  MakeAction(ID_APP_EXIT, "E&xit");
  MakeAction(ID_MONITOR_START, "&Start Monitor");
  // Start and Stop share their first letter: Stop takes its second.
  MakeAction(ID_MONITOR_STOP, "S&top Monitor");
  MakeAction(ID_MONITOR_PAUSE, "&Pause Monitor");
  MakeAction(ID_MONITOR_RESET, "&Reset Monitor");
  MakeAction(ID_VIEW_SWITCH_LAYOUT, "Switch &Layout");
  MakeAction(ID_VIEW_MESSAGE_CONSOLE, "&Message Console");
  MakeAction(ID_VIEW_BASIC_OPTIONS, "&Basic Options");
  // "&Actions" keeps the A of the same menu.
  MakeAction(ID_VIEW_ADVANCED_OPTIONS, "A&dvanced Options");
  MakeAction(ID_VIEW_ACTIONS, "&Actions");
  MakeAction(ID_APP_ABOUT, "&About Quellwatch...");
  MakeAction(ID_HELP_ONLINE_HELP, "View &Online Help");
  MakeAction(ID_HELP_RELEASE_NOTES, "View &Release Notes");
  MakeAction(ID_HELP_PRODUCT_WEB_PAGE, "&Product Web Page");
  MakeAction(ID_HELP_CHECK_FOR_UPDATES, "&Check For Updates");
  // Toolbar tips without the mnemonics.
  for (auto& [id, action] : m_actions)
    action->setToolTip(action->text().remove(QLatin1Char('&')));
}

void CMainFrame::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("menu128"));
  auto addMenu = [&](const char* title, std::initializer_list<int> items) {
    QMenu* menu = bar->addMenu(QString::fromLatin1(title));
    for (int id : items) {
      if (id == 0)
        menu->addSeparator();
      else
        menu->addAction(Action(id));
    }
    connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUi);
    return menu;
  };
  addMenu("&File", {ID_FILE_LOAD_REPORT, ID_FILE_SAVE_REPORT, 0,
                    ID_FILE_BACKUP_CONFIGURATION, ID_FILE_RESTORE_CONFIGURATION,
                    0, ID_APP_EXIT});
  addMenu("&Monitor", {ID_MONITOR_START, ID_MONITOR_STOP, ID_MONITOR_PAUSE,
                       ID_MONITOR_RESET});
  addMenu("&View", {ID_VIEW_SWITCH_LAYOUT, ID_VIEW_MESSAGE_CONSOLE, 0,
                    ID_VIEW_BASIC_OPTIONS, ID_VIEW_ADVANCED_OPTIONS, 0,
                    ID_VIEW_ACTIONS});
  addMenu("&Help", {ID_APP_ABOUT, 0, ID_HELP_ONLINE_HELP, ID_HELP_RELEASE_NOTES,
                    ID_HELP_PRODUCT_WEB_PAGE, 0, ID_HELP_CHECK_FOR_UPDATES});

  // Menu 4, the tray icon's menu: the same monitor commands, and its own
  // Exit item (another mnemonic).
  m_trayMenu = new QMenu(this);
  m_trayMenu->setObjectName(QStringLiteral("menu4"));
  for (int id :
       {ID_MONITOR_START, ID_MONITOR_STOP, ID_MONITOR_PAUSE, ID_MONITOR_RESET})
    m_trayMenu->addAction(Action(id));
  m_trayMenu->addSeparator();
  m_trayExit = new QAction(QStringLiteral("&Exit"), this);
  m_trayExit->setProperty("commandId", int(ID_APP_EXIT));
  m_trayExit->setObjectName(QString::fromLatin1(kCommandPrefix) +
                            QString::number(ID_APP_EXIT));
  connect(m_trayExit, &QAction::triggered, this,
          [this] { RunCommand(ID_APP_EXIT); });
  m_trayMenu->addAction(m_trayExit);
  connect(m_trayMenu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUi);
}

void CMainFrame::BuildToolBars() {
  static const int kButtons[] = {ID_MONITOR_START,
                                 ID_MONITOR_PAUSE,
                                 ID_MONITOR_STOP,
                                 ID_MONITOR_RESET,
                                 0,
                                 ID_VIEW_SWITCH_LAYOUT,
                                 ID_VIEW_MESSAGE_CONSOLE,
                                 ID_VIEW_ACTIONS,
                                 0,
                                 ID_FILE_BACKUP_CONFIGURATION,
                                 ID_FILE_RESTORE_CONFIGURATION,
                                 ID_FILE_SAVE_REPORT,
                                 ID_FILE_LOAD_REPORT};
  auto make = [&](const char* name, int resource, int size) {
    auto* bar = new QToolBar(QString::fromLatin1(name), this);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setProperty("resourceId", resource);
    bar->setIconSize(QSize(size, size));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (int id : kButtons) {
      if (id == 0)
        bar->addSeparator();
      else
        bar->addAction(Action(id));
    }
    return bar;
  };
  m_largeToolBar = make("largeToolBar", 32820, kLargeButton);
  m_smallToolBar = make("smallToolBar", 128, kSmallButton);
  addToolBar(Qt::TopToolBarArea, m_largeToolBar);
  addToolBar(Qt::TopToolBarArea, m_smallToolBar);
}

void CMainFrame::BuildCategoryBar() {
  m_categoryBar = new QToolBar(QStringLiteral("categoryBar"), this);
  m_categoryBar->setObjectName(QStringLiteral("categoryBar"));
  m_categoryBar->setProperty("resourceId", 128);

  m_category = new QComboBox(m_categoryBar);
  m_category->setObjectName(QString::number(IDC_CATEGORY));
  m_category->setIconSize(QSize(16, 16));
  // In the order of the categories: the box's index is the category - 1.
  static const struct {
    Category category;
    int image;
  } kItems[] = {{Category::kByExtension, kImageExtension},
                {Category::kByChangeType, kImageChangeType},
                {Category::kByFileSize, kImageFileSize},
                {Category::kByUserName, kImageUser}};
  for (const auto& item : kItems)
    m_category->addItem(Images::Icon(item.image),
                        QString::fromLatin1(CategoryText(item.category)));
  m_category->setMinimumContentsLength(24);
  m_category->setSizeAdjustPolicy(QComboBox::AdjustToContents);

  m_watchedFolders = new QLineEdit(m_categoryBar);
  m_watchedFolders->setObjectName(QString::number(IDC_WATCHED_FOLDERS));
  m_watchedFolders->setReadOnly(true);
  m_watchedFolders->setMinimumWidth(380);
  m_watchedFolders->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

  m_optionsButton =
      new QPushButton(QStringLiteral("&Basic Options "), m_categoryBar);
  m_optionsButton->setObjectName(QString::number(IDC_OPTIONS));
  m_optionsButton->setProperty("commandId", int(IDC_OPTIONS));
  connect(m_optionsButton, &QPushButton::clicked, this,
          [this] { RunCommand(IDC_OPTIONS); });

  m_categoryBar->addWidget(m_category);
  m_categoryBar->addWidget(m_watchedFolders);
  m_categoryBar->addWidget(m_optionsButton);
  addToolBarBreak(Qt::TopToolBarArea);
  addToolBar(Qt::TopToolBarArea, m_categoryBar);
}

void CMainFrame::BuildTray() {
  m_tray = new QSystemTrayIcon(Images::Program(), this);
  m_tray->setObjectName(QStringLiteral("trayIcon"));
  m_tray->setToolTip(QString::fromLatin1(kAppTitle));
  m_tray->setContextMenu(m_trayMenu);
  connect(m_tray, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger ||
                reason == QSystemTrayIcon::DoubleClick)
              RestoreFromTray();
          });
}

void CMainFrame::InstallListeners() {
  CMessageConsole* console = m_messageConsole;
  m_core->log.SetListener([console](const engine::CLogEntry& entry) {
    OnThreadOf(console, [console, entry] { console->AddEntry(entry); });
  });
  // A full store drops every later change: the user is told once how to go
  // on. The log is safe to call from the watcher thread.
  engine::CMessageLog& log = m_core->log;
  m_core->pool.SetFullListener([&log] { log.LogError(kStoreFullMessage); });
  CActionConsole* actions = m_actionConsole;
  m_core->actionResults.SetListener([actions](const rules::ActionResult& row) {
    OnThreadOf(actions, [actions, row] {
      actions->AddActionResult(row.name, row.date, row.time, row.result);
    });
  });
}

void CMainFrame::StartDispatch() {
  m_core->updater.SetUpdateTarget(&m_handOver);
  m_core->updater.StartUpdateThread(m_core->statistics);
}

void CMainFrame::StopDispatch() {
  m_core->updater.StopUpdateThread();
  m_core->updater.SetUpdateTarget(nullptr);
}

void CMainFrame::OnChangeWaiting() {
  m_dispatchQueued = false;
  auto dispatch = [this](const engine::CFileChange& change) {
    DispatchChange(change);
  };
  // Changes that follow closely are taken here without a trip through the
  // event loop, for at most one slice; then input and painting get their
  // turn (a change that arrives meanwhile has queued the next call).
  QElapsedTimer slice;
  slice.start();
  while (m_handOver.HandlePending(dispatch) &&
         slice.elapsed() < kDispatchSliceMs &&
         m_handOver.WaitPending(std::chrono::milliseconds(1))) {
  }
}

void CMainFrame::DispatchChange(const engine::CFileChange& change) {
  m_tree->CountChange(change);
  if (!m_core->pool.IsFilteredOut(change)) m_list->AddChangeRow(change);
  m_core->RunRules(change);
  emit changeDispatched();
}

void CMainFrame::RefillList() {
  m_list->DeleteAllRows();
  m_core->pool.SetReadCursor(0);
  engine::CFileChange change;
  while (m_core->pool.ReadNext(change, true)) m_list->AddChangeRow(change);
  m_list->Model().Publish();
}

Category CMainFrame::CurrentCategory() const {
  return CategoryOfIndex(m_category->currentIndex());
}

void CMainFrame::OnCategorySwitch(int index) {
  std::optional<BusyCursor> busy;
  if (m_core->pool.Count() > kBusyCategorySwitch) busy.emplace();
  m_tree->SwitchCategory(CategoryOfIndex(index));
}

void CMainFrame::RefreshWatchedFolders() {
  const std::string& dirs = m_core->settings.WatchDirs;
  m_watchedFolders->setText(ToQString(dirs));
  m_watchedFolders->setCursorPosition(0);
}

void CMainFrame::UpdateCommandUi() {
  const engine::WatcherState state = m_core->watcher.State();
  Action(ID_MONITOR_START)->setEnabled(state != engine::WatcherState::kRunning);
  Action(ID_MONITOR_STOP)->setEnabled(state != engine::WatcherState::kStopped);
  Action(ID_MONITOR_PAUSE)->setEnabled(state == engine::WatcherState::kRunning);
  Action(ID_MONITOR_RESET)->setEnabled(state != engine::WatcherState::kStopped);
  Action(ID_VIEW_SWITCH_LAYOUT)
      ->setEnabled(m_core->settings.Advanced.ShowMainToolbar != 0);
  // The pages of the update site need one.
  const bool site = update::HasUpdateSite();
  for (int page :
       {ID_HELP_ONLINE_HELP, ID_HELP_RELEASE_NOTES, ID_HELP_PRODUCT_WEB_PAGE})
    Action(page)->setEnabled(site);
}

void CMainFrame::ApplyToolbarLayout() {
  if (m_core->settings.Advanced.ShowMainToolbar != 0) {
    m_layoutFlag = !m_layoutFlag;
    OnSwitchLayout();
  } else {
    m_largeToolBar->hide();
    m_smallToolBar->hide();
  }
  UpdateCommandUi();
}

void CMainFrame::OnSwitchLayout() {
  if (m_core->settings.Advanced.ShowMainToolbar != 0) {
    m_largeToolBar->setVisible(m_layoutFlag);
    m_smallToolBar->setVisible(!m_layoutFlag);
    m_layoutFlag = !m_layoutFlag;
  } else {
    m_largeToolBar->hide();
    m_smallToolBar->hide();
  }
}

bool CMainFrame::TrayAvailable() const {
  return m_trayAvailable && m_trayAvailable();
}

void CMainFrame::MinimizeFromSystem() {
  if (!isVisible()) show();
  if (!m_inTray) m_wasMaximized = isMaximized();
  setWindowState((windowState() & ~Qt::WindowMaximized) | Qt::WindowMinimized);
  // Some platforms (offscreen among them) report no state change for a
  // widget they do not manage; hide into the tray all the same.
  if (!m_inTray && TrayAvailable()) {
    hide();
    m_tray->show();
    m_inTray = true;
  }
}

void CMainFrame::ApplyWindowState(const WindowState& state) {
  // The place the window takes when it is not maximised; the window
  // manager keeps it while the window is maximised.
  setGeometry(state.normalGeometry);
  m_normalPlace = state.normalGeometry;
  m_category->setCurrentIndex(ToInt(state.category) - 1);
  if (!state.columnWidths.isEmpty())
    m_list->SetColumnWidths(state.columnWidths);
}

void CMainFrame::ShowOnStart() {
  if (m_startState.maximized)
    ShowMaximizedOnScreen();
  else
    showNormal();
}

void CMainFrame::ShowMaximizedOnScreen() { showMaximized(); }

void CMainFrame::SaveWindowState() {
  WindowState state;
  const bool maximized = m_inTray ? m_wasMaximized : isMaximized();
  KeepNormalPlace();
  state.normalGeometry = m_normalPlace;
  state.maximized = maximized;
  state.category = CurrentCategory();
  state.columnWidths = m_list->ColumnWidths();
  QString reason;
  if (!app::SaveWindowState(m_stateFile, state, reason))
    m_core->log.LogError("Quellwatch:The window's state cannot be saved! (" +
                         ToBytes(reason) + ")");
}

void CMainFrame::KeepNormalPlace() {
  constexpr Qt::WindowStates kNotNormal =
      Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen;
  if (isVisible() && !(windowState() & kNotNormal)) m_normalPlace = geometry();
}

void CMainFrame::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  KeepNormalPlace();
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  KeepNormalPlace();
}

void CMainFrame::RestoreFromTray() {
  m_tray->hide();
  m_inTray = false;
  // Back as it went: maximised, or at its place.
  if (m_wasMaximized)
    ShowMaximizedOnScreen();
  else
    showNormal();
  raise();
  activateWindow();
}

void CMainFrame::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) {
    auto* change = static_cast<QWindowStateChangeEvent*>(event);
    if ((change->oldState() & Qt::WindowMaximized) &&
        !(windowState() &
          (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) {
      // Un-maximised: where the platform gives back no sane place (a window
      // as large as the screen, its title bar above it), the window takes
      // the place it had before.
      QScreen* where = screen();
      const QRect area = where ? where->availableGeometry() : QRect();
      const QRect now = frameGeometry();
      if (area.isValid() &&
          (!area.contains(now) || now.width() >= area.width() ||
           now.height() >= area.height()))
        setGeometry(m_normalPlace);
    }
    if ((windowState() & Qt::WindowMinimized) && !m_inTray && TrayAvailable()) {
      m_wasMaximized = (change->oldState() & Qt::WindowMaximized) != 0 ||
                       (windowState() & Qt::WindowMaximized) != 0;
      m_inTray = true;
      // Hide once the platform has finished minimising.
      QMetaObject::invokeMethod(
          this,
          [this] {
            if (m_inTray) {
              hide();
              m_tray->show();
            }
          },
          Qt::QueuedConnection);
    }
  }
  // Becoming active leaves the window as the user placed it: one that was
  // un-maximised stays so.
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  if (m_loadProgress) {
    // The load stops at its next batch; the window closes after it.
    m_closeAfterLoad = true;
    m_loadProgress->cancel();
    event->ignore();
    return;
  }
  Shutdown();
  event->accept();
}

void CMainFrame::Shutdown() {
  if (m_shutDown) return;
  m_shutDown = true;
  SaveWindowState();
  m_core->watcher.Stop();
  StopDispatch();
  // Waits for the watcher thread; afterwards no thread but this one logs.
  m_core->watcher.Shutdown();
  m_core->log.SetListener({});
  m_core->actionResults.SetListener({});
  if (m_tray) m_tray->hide();
  m_inTray = false;
  m_messageConsole->hide();
  m_actionConsole->hide();
}

}  // namespace qw::app
