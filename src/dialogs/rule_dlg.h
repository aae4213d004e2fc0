#pragma once
// "Define Rule": collects one new rule: its name, the property of the
// changed file it tests, the operator, the value and the action to run.
#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/dialog_prompter.h"
#include "rules/action.h"

class QComboBox;
class QLineEdit;

namespace qw::dialogs {

class CRuleDlg : public QDialog {
  Q_OBJECT
 public:
  // `actions`: the actions already defined, in list order.
  CRuleDlg(app::IPrompter& prompter, std::vector<rules::CAction*> actions,
           QWidget* parent = nullptr);

  // Read from the controls by OK.
  std::string Name;
  std::string Value;
  int32_t Object = 0;
  int32_t Operator = 0;
  rules::CAction* Action = nullptr;

 private:
  void OnOk();

  app::IPrompter& m_prompter;
  std::vector<rules::CAction*> m_actions;
  QLineEdit* m_name;
  QComboBox* m_object;
  QComboBox* m_operator;
  QLineEdit* m_value;
  QComboBox* m_action;
};

}  // namespace qw::dialogs
