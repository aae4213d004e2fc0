#pragma once
// The developer trace in the window: the Qt logging category
// "quellwatch.trace". Switching on its debug messages (QT_LOGGING_RULES=
// "quellwatch.trace.debug=true") or setting QUELLWATCH_TRACE switches the
// trace on; its lines then go through Qt's message handler.
#include <QLoggingCategory>

namespace qw::app {

Q_DECLARE_LOGGING_CATEGORY(lcTrace)

// Routes the trace through the category. Call once the application exists.
void InstallTraceCategory();

}  // namespace qw::app
