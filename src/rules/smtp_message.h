#pragma once
// The text sent after DATA: header fields, empty line, body, end marker.
#include <string>

namespace qw::rules {

// "From: ", "To: ", "Subject: " and "Date: " and no other field, an empty
// line, the body with every line end (LF, CR LF or a lone CR) made CR LF and
// every line that starts with "." given another one, then the line with a
// single dot. Line breaks in the subject become single spaces.
std::string BuildMailData(const std::string& sender,
                          const std::string& recipient,
                          const std::string& subject, const std::string& date,
                          const std::string& body);

// `text` with every run of CR and LF characters replaced by one space.
std::string FlattenLineBreaks(const std::string& text);

}  // namespace qw::rules
