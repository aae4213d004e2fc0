#pragma once
// The "Actions" page: the live action list, with Add (Define Action) and
// Remove. Changes reach the list at once, whatever the sheet's end.
#include "dialogs/dialog_prompter.h"
#include "dialogs/option_sheet.h"
#include "engine/message_log.h"
#include "rules/action.h"
#include "rules/rule.h"

class QTreeWidget;

namespace qw::dialogs {

class CActionPage : public OptionsPage {
  Q_OBJECT
 public:
  CActionPage(rules::ActionList& actions, const rules::RuleList& rules,
              app::IPrompter& prompter, engine::CMessageLog& log,
              QWidget* parent = nullptr);

  void OnInitDialog() override;

  // Adds an action as Add does after Define Action's OK.
  void AppendAction(std::unique_ptr<rules::CAction> action);
  // Removes the action shown in the row unless a rule uses its name.
  void RemoveRow(int row);

 private:
  void OnAdd();
  void OnRemove();

  rules::ActionList& m_actions;
  const rules::RuleList& m_rules;
  app::IPrompter& m_prompter;
  engine::CMessageLog& m_log;
  QTreeWidget* m_list;
};

// "Email", "Beep" or "Command".
QString ActionKindText(const rules::CAction& action);

}  // namespace qw::dialogs
