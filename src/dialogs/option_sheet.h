#pragma once
// A modal sheet of tabbed pages with OK and Cancel, in the manner of a
// property sheet: a page is set up the first time its tab is shown and hands
// its values back when it is left (another tab, or OK while it is shown). A
// page that was never shown keeps its starting values.
#include <QDialog>
#include <QWidget>
#include <vector>

class QTabWidget;
class QPushButton;

namespace qw::dialogs {

class OptionsPage : public QWidget {
  Q_OBJECT
 public:
  explicit OptionsPage(QWidget* parent = nullptr) : QWidget(parent) {}

  // Sets the page up once; called when its tab is first shown.
  void Activate();

  // Fills the controls from the page's values.
  virtual void OnInitDialog() {}
  // Reads the controls back into the page's values.
  virtual void OnKillActive() {}

 private:
  bool m_initialized = false;
};

class OptionsSheet : public QDialog {
  Q_OBJECT
 public:
  explicit OptionsSheet(const QString& title, QWidget* parent = nullptr);

  void AddPage(OptionsPage* page, const QString& caption);
  QTabWidget* Tabs() const { return m_tabs; }
  // Shows the page with the index (setting it up if need be).
  void SetActivePage(int index);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OnTabChanged(int index);
  void OnOk();

  QTabWidget* m_tabs;
  QPushButton* m_ok;
  QPushButton* m_cancel;
  std::vector<OptionsPage*> m_pages;
  int m_current = -1;
  bool m_started = false;  // pages are set up only once the sheet shows
};

}  // namespace qw::dialogs
