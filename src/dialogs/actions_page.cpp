/*
 * Shows the action list in a two-column tree (name and kind word) and edits that list in place.
 * Add runs CActionDlg with pointers to the current actions and appends whatever MakeAction builds.
 * Remove deletes the selected row unless a rule points at an action with the same name. Tree rows
 * and m_actions are kept in the same order, so a row number is also an index into the list, and
 * each change updates both together.
 */
#include "dialogs/actions_page.h"

#include <QGridLayout>
#include <QPushButton>
#include <QTreeWidget>

#include "app/qt_text.h"
#include "dialogs/action_dlg.h"
#include "dialogs/control_ids.h"
#include "dialogs/control_lookup.h"
#include "dialogs/list_page_parts.h"
#include "dialogs/page_icons.h"

namespace qw::dialogs {

namespace {
namespace id = ids::actions_page;
}  // namespace

// OnInitDialog treats an empty result as an action kind it does not recognise.
QString ActionKindText(const rules::CAction& action) {
  return QString::fromLatin1(rules::ActionKindWord(action.Kind()));
}

CActionPage::CActionPage(rules::ActionList& actions,
                         const rules::RuleList& rules, app::IPrompter& prompter,
                         engine::CMessageLog& log, QWidget* parent)
    : OptionsPage(parent),
      m_actions(actions),
      m_rules(rules),
      m_prompter(prompter),
      m_log(log) {
  m_list = WithControlId(
      MakeRowList(this, QStringLiteral("Name"), QStringLiteral("Action Type")),
      id::kList, "actionList");
  // Returns the Add and Remove buttons the layout created, which are wired up below.
  auto [add, remove] = LayOutListPage(this, m_list, id::kAdd, id::kRemove);

  connect(add, &QPushButton::clicked, this, &CActionPage::OnAdd);
  connect(remove, &QPushButton::clicked, this, &CActionPage::OnRemove);
}

void CActionPage::OnInitDialog() {
  // Clearing first lets the page be initialised again without duplicating rows.
  m_list->clear();
  for (const auto& action : m_actions) {
    auto* row = new QTreeWidgetItem(m_list);
    row->setText(0, app::ToQString(action->Name));
    const QString kind = ActionKindText(*action);
    // The row is still added with an empty kind, so rows stay aligned with m_actions.
    if (kind.isEmpty()) m_log.LogError("Action Page:Action type is wrong!");
    row->setText(1, kind);
  }
  FitColumns(m_list, 50, 100);
}

void CActionPage::AppendAction(std::unique_ptr<rules::CAction> action) {
  // The row texts are read from the action before std::move hands it to the list, after which the
  // local pointer is empty.
  auto* row = new QTreeWidgetItem(m_list);
  row->setText(0, app::ToQString(action->Name));
  row->setText(1, ActionKindText(*action));
  m_actions.push_back(std::move(action));
  FitColumns(m_list, 50, 100);
}

void CActionPage::OnAdd() {
  CActionDlg dialog(m_prompter, m_log, this);
  // These pointers point into m_actions, which stays unchanged while the dialog runs modally.
  for (const auto& action : m_actions)
    dialog.ExistingActions.push_back(action.get());
  // Cancel leaves the list and the tree untouched.
  if (dialog.exec() != QDialog::Accepted) return;
  auto action = dialog.MakeAction();
  if (!action) {
    m_log.LogError("Add Action:Action type is wrong!");
    return;
  }
  AppendAction(std::move(action));
}

void CActionPage::RemoveRow(int row) {
  // A negative or past-the-end index returns without any change.
  if (row < 0 || row >= static_cast<int>(m_actions.size())) return;
  const std::string& name = m_actions[row]->Name;
  // Bound by name: an action cannot go while any rule uses its name.
  for (const rules::CRule& rule : m_rules) {
    // A rule with no action is skipped; only a rule whose action has the same name blocks removal.
    if (rule.Action != nullptr && rule.Action->Name == name) {
      Ask(m_prompter,
          "The action to be deleted is used by a rule, cannot be deleted!",
          PromptIcon::Error, PromptButtons::Ok);
      return;
    }
  }
  // The list entry and the tree row share the index, so both are removed to keep them aligned;
  // takeTopLevelItem hands the row over, so it is deleted here.
  m_actions.erase(m_actions.begin() + row);
  delete m_list->takeTopLevelItem(row);
}

void CActionPage::OnRemove() { RemoveRow(FirstSelectedRow(m_list)); }

}  // namespace qw::dialogs
