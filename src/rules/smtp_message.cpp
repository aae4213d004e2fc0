/*
 * Builds the text sent after DATA. FlattenLineBreaks keeps the subject on a single header line.
 */
#include "rules/smtp_message.h"

namespace qw::rules {

std::string FlattenLineBreaks(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  bool inBreak = false;
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      // A whole run of breaks gives one space, so "a\r\n\nb" becomes "a b".
      if (!inBreak) out += ' ';
      inBreak = true;
    } else {
      out += c;
      inBreak = false;
    }
  }
  return out;
}

std::string BuildMailData(const std::string& sender,
                          const std::string& recipient,
                          const std::string& subject, const std::string& date,
                          const std::string& body) {
  std::string data;
  data.reserve(body.size() + body.size() / 16 + 256);
  data += "From: " + sender + "\r\n";
  data += "To: " + recipient + "\r\n";
  data += "Subject: " + FlattenLineBreaks(subject) + "\r\n";
  data += "Date: " + date + "\r\n";
  data += "\r\n";

  bool lineStart = true;
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c == '\r' || c == '\n') {
      // A CR LF pair counts as one break, and a lone CR or LF also becomes CR LF.
      if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n') ++i;
      data += "\r\n";
      lineStart = true;
      continue;
    }
    // A line that starts with a dot gets a second one, so the server never reads a body line as
    // the end marker: ".x" goes out as "..x".
    if (lineStart && c == '.') data += '.';
    data += c;
    lineStart = false;
  }
  // An unterminated last line is ended here so that the final dot stands on a line of its own.
  if (!lineStart) data += "\r\n";
  data += ".\r\n";
  return data;
}

}  // namespace qw::rules
