#pragma once
// Every control of the option dialogs carries its numeric id (the property
// "controlId") and a readable object name, so that it can be found by tests
// and by anything that scripts the dialogs.
#include <QList>
#include <QVariant>
#include <QWidget>

namespace qw::dialogs {

inline constexpr char kControlIdProperty[] = "controlId";

// Sets the id and the object name of a control; answers the control.
template <class W>
W* WithControlId(W* widget, int id, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setProperty(kControlIdProperty, id);
  return widget;
}

// The first control below `parent` with the id, or null.
template <class W = QWidget>
W* FindControl(const QWidget* parent, int id) {
  const auto children = parent->findChildren<W*>();
  for (W* child : children) {
    const QVariant value = child->property(kControlIdProperty);
    if (value.isValid() && value.toInt() == id) return child;
  }
  return nullptr;
}

}  // namespace qw::dialogs
