#pragma once
// The parts of the main window that tests look at, found as any Qt tool
// finds them: by type and object name. A lookup that finds nothing fails
// the running test at the caller's line, naming the part, and answers null.
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QToolBar>
#include <source_location>

#include "app/action_console.h"
#include "app/commands.h"
#include "app/main_frame.h"
#include "app/message_console.h"

namespace qw::test {

// The object of type T named `name` below `parent`, as `options` says;
// null, with the test failed, when there is none.
template <class T>
T* FramePart(const QObject* parent, const QString& name,
             Qt::FindChildOptions options, const std::source_location& where) {
  T* part = parent->findChild<T*>(name, options);
  if (part == nullptr)
    QTest::qFail(
        qPrintable(
            QStringLiteral("the window has no %1 named \"%2\"")
                .arg(QLatin1String(T::staticMetaObject.className()), name)),
        where.file_name(), static_cast<int>(where.line()));
  return part;
}

// One of the window's own parts (a direct child of the frame).
template <class T>
T* OwnPart(const app::CMainFrame& frame, const char* name,
           const std::source_location& where) {
  return FramePart<T>(&frame, QString::fromLatin1(name),
                      Qt::FindDirectChildrenOnly, where);
}

inline QToolBar* SmallToolBar(
    const app::CMainFrame& frame,
    const std::source_location& where = std::source_location::current()) {
  return OwnPart<QToolBar>(frame, "smallToolBar", where);
}

inline QToolBar* LargeToolBar(
    const app::CMainFrame& frame,
    const std::source_location& where = std::source_location::current()) {
  return OwnPart<QToolBar>(frame, "largeToolBar", where);
}

// The bar with the category box, the watched folders and the options
// button.
inline QToolBar* CategoryBar(
    const app::CMainFrame& frame,
    const std::source_location& where = std::source_location::current()) {
  return OwnPart<QToolBar>(frame, "categoryBar", where);
}

// A control of the category bar, named by its control id.
template <class T>
T* CategoryBarControl(const app::CMainFrame& frame, int id,
                      const std::source_location& where) {
  const QToolBar* bar = CategoryBar(frame, where);
  if (bar == nullptr) return nullptr;
  return FramePart<T>(bar, QString::number(id), Qt::FindChildrenRecursively,
                      where);
}

inline QComboBox* CategoryBox(
    const app::CMainFrame& frame,
    const std::source_location& where = std::source_location::current()) {
  return CategoryBarControl<QComboBox>(frame, app::IDC_CATEGORY, where);
}

inline QLineEdit* WatchedFoldersBox(
    const app::CMainFrame& frame,
    const std::source_location& where = std::source_location::current()) {
  return CategoryBarControl<QLineEdit>(frame, app::IDC_WATCHED_FOLDERS, where);
}

inline QPushButton* OptionsButton(
    const app::CMainFrame& frame,
    const std::source_location& where = std::source_location::current()) {
  return CategoryBarControl<QPushButton>(frame, app::IDC_OPTIONS, where);
}

// The tray icon's menu (menu 4).
inline QMenu* TrayMenu(
    const app::CMainFrame& frame,
    const std::source_location& where = std::source_location::current()) {
  return OwnPart<QMenu>(frame, "menu4", where);
}

inline QSystemTrayIcon* TrayIcon(
    const app::CMainFrame& frame,
    const std::source_location& where = std::source_location::current()) {
  return OwnPart<QSystemTrayIcon>(frame, "trayIcon", where);
}

inline app::CMessageConsole* MessageConsole(
    const app::CMainFrame& frame,
    const std::source_location& where = std::source_location::current()) {
  return OwnPart<app::CMessageConsole>(frame, "messageConsole", where);
}

inline app::CActionConsole* ActionConsole(
    const app::CMainFrame& frame,
    const std::source_location& where = std::source_location::current()) {
  return OwnPart<app::CActionConsole>(frame, "actionConsole", where);
}

}  // namespace qw::test
