/*
 * Builds the Define Rule form and, on OK, checks it and copies its values into public fields that
 * the caller reads after exec. The object and operator lists come from the rule-code ranges
 * through their text functions. The action list comes from the actions passed in, and each item
 * keeps the action's name as its data. OnOk maps the chosen item back to an action pointer by that
 * name.
 */
#include "dialogs/rule_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/qt_text.h"
#include "dialogs/control_ids.h"
#include "dialogs/control_lookup.h"
#include "dialogs/ok_cancel_buttons.h"
#include "rules/rule.h"

namespace qw::dialogs {

namespace {
namespace id = ids::rule_dlg;
}  // namespace

CRuleDlg::CRuleDlg(app::IPrompter& prompter,
                   std::vector<rules::CAction*> actions, QWidget* parent)
    : QDialog(parent), m_prompter(prompter), m_actions(std::move(actions)) {
  setWindowTitle(QStringLiteral("Define Rule"));

  m_name = WithControlId(new QLineEdit(this), id::kName, "name");
  m_object = WithControlId(new QComboBox(this), id::kObject, "object");
  m_operator = WithControlId(new QComboBox(this), id::kOperator, "operator");
  m_value = WithControlId(new QLineEdit(this), id::kValue, "value");
  m_action = WithControlId(new QComboBox(this), id::kAction, "action");

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Rule &Name:"), m_name);
  form->addRow(QStringLiteral("Rule O&bject:"), m_object);
  form->addRow(QStringLiteral("Rule O&perator:"), m_operator);
  form->addRow(QStringLiteral("Rule &Value:"), m_value);
  form->addRow(QStringLiteral("Ac&tion to do:"), m_action);
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

  auto* buttons = MakeOkCancelButtons(this);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetMinimumSize);
  // The name field is at least 36 average character widths wide, and SetMinimumSize keeps the
  // dialog from shrinking below that.
  m_name->setMinimumWidth(fontMetrics().averageCharWidth() * 36);

  for (int32_t code = rules::kObjectFileName; code <= rules::kObjectExtension;
       ++code)
    m_object->addItem(QString::fromLatin1(rules::RuleObjectText(code)));
  m_object->setCurrentIndex(0);
  for (int32_t code = rules::kOperatorMatch; code <= rules::kOperatorLessThan;
       ++code)
    m_operator->addItem(QString::fromLatin1(rules::RuleOperatorText(code)));
  m_operator->setCurrentIndex(0);
  for (const rules::CAction* action : m_actions) {
    // The action's name is stored as item data, and OnOk matches it back against m_actions.
    m_action->addItem(app::ToQString(action->Name),
                      QByteArray::fromStdString(action->Name));
  }
  if (m_action->count() > 0) m_action->setCurrentIndex(0);

  // OK goes through OnOk, which accepts only after both text checks pass, while Cancel rejects at
  // once.
  connect(buttons, &QDialogButtonBox::accepted, this, &CRuleDlg::OnOk);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CRuleDlg::OnOk() {
  const std::string name = app::ToBytes(m_name->text());
  if (name.empty()) {
    m_name->setFocus();
    Ask(m_prompter, "Rule name must be inputed!", PromptIcon::Error,
        PromptButtons::Ok);
    return;
  }
  // Object and Operator are stored before the value is checked, so a refused OK can already have
  // changed them; an index of -1 leaves them as they were.
  if (m_object->currentIndex() >= 0) Object = m_object->currentIndex();
  if (m_operator->currentIndex() >= 0) Operator = m_operator->currentIndex();
  const std::string value = app::ToBytes(m_value->text());
  if (value.empty()) {
    m_value->setFocus();
    Ask(m_prompter, "Rule value must be inputed!", PromptIcon::Error,
        PromptButtons::Ok);
    return;
  }
  Name = name;
  Value = value;
  // Bound by name: when several actions share it, the last one is chosen.
  if (m_action->currentIndex() >= 0) {
    const std::string chosen =
        m_action->currentData().toByteArray().toStdString();
    for (rules::CAction* action : m_actions)
      if (action->Name == chosen) Action = action;
  }
  accept();
}

}  // namespace qw::dialogs
