#pragma once
// The lines the headless face prints: one per change on standard output, one
// per action result or log entry on standard error, as tab-separated text or
// as one JSON object per line.
#include <string>
#include <string_view>

#include "engine/file_change.h"
#include "engine/message_log.h"
#include "rules/action_results.h"

namespace qw::app {

enum class OutputFormat { Text, Json };

// Makes a text safe for one tab-separated line and for a terminal: tab, line
// feed, carriage return and backslash become \t, \n, \r and \\; every other
// control byte (C0 and DEL), every byte that is not part of well-formed
// UTF-8, and both bytes of a UTF-8 C1 control (U+0080 to U+009F) become
// \xHH (two lower-case hex digits). Everything else stays as it is, so the
// original bytes can be had back by undoing these escapes.
std::string EscapeField(std::string_view text);

// A JSON string literal (with its quotes) for `text`. Well-formed UTF-8 is
// kept, with the escapes JSON requires and \u00XX for every control
// character (C0, DEL and C1). A byte that is not part of well-formed UTF-8
// becomes the lone surrogate \udcXX, XX being the byte (0x80 to 0xFF): the
// "surrogateescape" of Python, so that
// json.loads(line)["path"].encode("utf-8", "surrogateescape") gives the
// original bytes back. Valid text never produces such a surrogate.
std::string JsonString(std::string_view text);

// The line for one dispatched change (without the line feed). Text: date,
// time, operation word, path, owner and size. JSON: an object with "type"
// "change" and the record's date, time, operation, path, owner, size,
// attributes and its three times (seconds since 1970, UTC; 0 when the file
// was not found).
std::string ChangeLine(const engine::CFileChange& change, OutputFormat format);
// "Action<TAB>name<TAB>date<TAB>time<TAB>result", or an object with "type"
// "action".
std::string ActionLine(const rules::ActionResult& row, OutputFormat format);
// "Error<TAB>text", or an object with "type" "log" and the entry's "level"
// ("error" or "message").
std::string LogLine(const engine::CLogEntry& entry, OutputFormat format);

}  // namespace qw::app
