/*
 * Shows the rule list passed in by reference as a two-column tree of rule name and action name,
 * and edits that list directly. OnInitDialog rebuilds the rows from the list. Add runs CRuleDlg
 * over the current actions and appends the result to both the list and the tree. Remove erases the
 * same index from both, so a row index is also a list index.
 */
#include "dialogs/rules_page.h"

#include <QGridLayout>
#include <QPushButton>
#include <QTreeWidget>

#include "app/qt_text.h"
#include "dialogs/control_ids.h"
#include "dialogs/control_lookup.h"
#include "dialogs/list_page_parts.h"
#include "dialogs/page_icons.h"
#include "dialogs/rule_dlg.h"

namespace qw::dialogs {

namespace {
namespace id = ids::rules_page;
}  // namespace

CRulesPage::CRulesPage(rules::RuleList& rules, const rules::ActionList& actions,
                       app::IPrompter& prompter, QWidget* parent)
    : OptionsPage(parent),
      m_rules(rules),
      m_actions(actions),
      m_prompter(prompter) {
  m_list = WithControlId(MakeRowList(this, QStringLiteral("Rule Name"),
                                     QStringLiteral("Action Name")),
                         id::kList, "ruleList");
  auto [add, remove] = LayOutListPage(this, m_list, id::kAdd, id::kRemove);

  connect(add, &QPushButton::clicked, this, &CRulesPage::OnAdd);
  connect(remove, &QPushButton::clicked, this, &CRulesPage::OnRemove);
}

void CRulesPage::AppendRow(const rules::CRule& rule) {
  auto* row = new QTreeWidgetItem(m_list);
  row->setText(0, app::ToQString(rule.Name));
  // A rule read from a file may name no existing action: it shows none.
  if (rule.Action != nullptr)
    row->setText(1, app::ToQString(rule.Action->Name));
}

void CRulesPage::OnInitDialog() {
  m_list->clear();
  for (const rules::CRule& rule : m_rules) AppendRow(rule);
  FitColumns(m_list, 100, 100);
}

void CRulesPage::OnAdd() {
  // Without any action the rule dialog has nothing to choose, so Add stops here with a warning.
  if (m_actions.empty()) {
    Ask(m_prompter, "Action has not been define.Please Define Action first!",
        PromptIcon::Warning, PromptButtons::Ok);
    return;
  }
  std::vector<rules::CAction*> actions;
  // The dialog gets plain pointers taken from the action list's elements, which stay owned by that
  // list.
  for (const auto& action : m_actions) actions.push_back(action.get());
  CRuleDlg dialog(m_prompter, std::move(actions), this);
  if (dialog.exec() != QDialog::Accepted) return;
  rules::CRule rule;
  rule.Object = dialog.Object;
  rule.Operator = dialog.Operator;
  rule.Value = dialog.Value;
  rule.Action = dialog.Action;
  rule.Name = dialog.Name;
  m_rules.push_back(rule);
  AppendRow(m_rules.back());
  FitColumns(m_list, 100, 100);
}

void CRulesPage::OnRemove() {
  const int row = FirstSelectedRow(m_list);
  // No selection gives a negative row; a row past the end of the list is ignored as well.
  if (row < 0 || row >= static_cast<int>(m_rules.size())) return;
  m_rules.erase(m_rules.begin() + row);
  // takeTopLevelItem only detaches the row from the tree, so it is deleted here.
  delete m_list->takeTopLevelItem(row);
}

}  // namespace qw::dialogs
