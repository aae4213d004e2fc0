#pragma once
// The "Rules" page: the live rule list, with Add (Define Rule) and Remove.
// Changes reach the list at once, whatever the sheet's end.
#include "dialogs/dialog_prompter.h"
#include "dialogs/option_sheet.h"
#include "rules/action.h"
#include "rules/rule.h"

class QTreeWidget;

namespace qw::dialogs {

class CRulesPage : public OptionsPage {
  Q_OBJECT
 public:
  CRulesPage(rules::RuleList& rules, const rules::ActionList& actions,
             app::IPrompter& prompter, QWidget* parent = nullptr);

  void OnInitDialog() override;

 private:
  void OnAdd();
  void OnRemove();
  void AppendRow(const rules::CRule& rule);

  rules::RuleList& m_rules;
  const rules::ActionList& m_actions;
  app::IPrompter& m_prompter;
  QTreeWidget* m_list;
};

}  // namespace qw::dialogs
