/*
 * Defines the trace logging category and, once the application exists, sends the platform trace's
 * lines to it when its debug messages are on.
 */
#include "app/trace_category.h"

#include "platform/trace.h"

namespace qw::app {

Q_LOGGING_CATEGORY(lcTrace, "quellwatch.trace", QtInfoMsg)

void InstallTraceCategory() {
  if (platform::TraceOn())
    QLoggingCategory::setFilterRules(
        QStringLiteral("quellwatch.trace.debug=true"));
  // The category's own check decides, so debug messages enabled through Qt's logging rules switch
  // the trace on just as the platform flag does.
  if (!lcTrace().isDebugEnabled()) return;
  platform::SetTraceSink(
      [](const std::string& line) { qCDebug(lcTrace, "%s", line.c_str()); });
  platform::SetTraceOn(true);
}

}  // namespace qw::app
