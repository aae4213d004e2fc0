/*
 * Formats changes, action results and log entries as one line each, as either tab-separated text
 * or a JSON object. Both forms pass their text through Escaped. It walks the bytes as UTF-8 and
 * writes tabs, line breaks, backslashes and controls as escapes. Bytes that are not valid UTF-8
 * get a hex escape whose prefix differs between the two forms.
 */
#include "app/headless_output.h"

#include <cstdint>

namespace qw::app {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendHexByte(std::string& out, const char* prefix, unsigned char byte) {
  out += prefix;
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

// The length of the well-formed UTF-8 sequence at the start of `text` (no
// overlong forms, no surrogates, nothing above U+10FFFF), or 0 when the
// first byte starts none. `codePoint` is set for a sequence.
size_t Utf8Sequence(std::string_view text, uint32_t& codePoint) {
  // The text must not be empty, since byte(0) is read unchecked; Escaped calls this only while the
  // text has bytes left.
  const auto byte = [&](size_t i) {
    return static_cast<unsigned char>(text[i]);
  };
  const unsigned char lead = byte(0);
  size_t length;
  uint32_t low, high;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    // 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms.
    length = 2, low = 0x80, high = 0x7FF, codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, low = 0x800, high = 0xFFFF, codePoint = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, low = 0x10000, high = 0x10FFFF, codePoint = lead & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as a stray lead byte.
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (byte(i) & 0x3F);
  }
  // C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, inside 0x80 to 0x7FF, so the length is 2; E0 80 80
  // gives 0, below 0x800, and is rejected as overlong.
  if (codePoint < low || codePoint > high) return 0;
  if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return 0;
  return length;
}

bool IsControl(uint32_t codePoint) {
  // Covers the C0 controls, DEL and the C1 range U+0080 to U+009F.
  return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}

void AppendJsonNumber(std::string& out, const char* name, int64_t value) {
  out += ",\"";
  out += name;
  out += "\":";
  out += std::to_string(value);
}

void AppendJsonText(std::string& out, const char* name, std::string_view text,
                    bool first = false) {
  // Each field but the first gets a leading comma; the line builders write the type field
  // themselves, so their calls leave first as false.
  if (!first) out += ',';
  out += '"';
  out += name;
  out += "\":";
  out += JsonString(text);
}

// How one of the two forms writes what it cannot write as it is.
struct EscapeStyle {
  const char* invalidByte;  // before the two hex digits of a stray byte
  bool escapeQuote;         // a double quote becomes \"
  bool controlBytes;        // a control: each byte \xHH (else \u00HH)
};

std::string Escaped(std::string_view text, const EscapeStyle& style) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    uint32_t codePoint = 0;
    const size_t length = Utf8Sequence(text, codePoint);
    // An invalid byte is escaped alone and the scan resumes at the next byte, so one bad byte does
    // not hide the valid text after it.
    if (length == 0) {
      AppendHexByte(out, style.invalidByte,
                    static_cast<unsigned char>(text[0]));
      text.remove_prefix(1);
      continue;
    }
    if (codePoint == '\t') {
      out += "\\t";
    } else if (codePoint == '\n') {
      out += "\\n";
    } else if (codePoint == '\r') {
      out += "\\r";
    } else if (codePoint == '\\') {
      out += "\\\\";
    } else if (codePoint == '"' && style.escapeQuote) {
      out += "\\\"";
    } else if (IsControl(codePoint) && style.controlBytes) {
      for (size_t i = 0; i < length; ++i)
        AppendHexByte(out, "\\x", static_cast<unsigned char>(text[i]));
    } else if (IsControl(codePoint)) {
      AppendHexByte(out, "\\u00", static_cast<unsigned char>(codePoint));
    } else {
      out.append(text.data(), length);
    }
    text.remove_prefix(length);
  }
  return out;
}

}  // namespace

std::string EscapeField(std::string_view text) {
  // Text form: double quotes stay as they are, and a stray byte 0xFF becomes \xff.
  return Escaped(text, {"\\x", false, true});
}

std::string JsonString(std::string_view text) {
  return '"' + Escaped(text, {"\\udc", true, false}) + '"';
}

std::string ChangeLine(const engine::CFileChange& change, OutputFormat format) {
  if (format == OutputFormat::Text) {
    // Date and time go out as they are; path and owner are escaped, so a tab inside them cannot
    // split the fields.
    return change.date + '\t' + change.time + '\t' +
           engine::ChangeTypeWord(change.type) + '\t' +
           EscapeField(change.path) + '\t' + EscapeField(change.owner) + '\t' +
           std::to_string(change.size);
  }
  std::string out = "{\"type\":\"change\"";
  AppendJsonText(out, "date", change.date);
  AppendJsonText(out, "time", change.time);
  AppendJsonText(out, "operation", engine::ChangeTypeWord(change.type));
  AppendJsonText(out, "path", change.path);
  AppendJsonText(out, "owner", change.owner);
  AppendJsonNumber(out, "size", static_cast<int64_t>(change.size));
  AppendJsonNumber(out, "attributes", change.attributes);
  AppendJsonNumber(out, "creationTime", change.creationTime);
  AppendJsonNumber(out, "lastAccessTime", change.lastAccessTime);
  AppendJsonNumber(out, "lastWriteTime", change.lastWriteTime);
  out += '}';
  return out;
}

std::string ActionLine(const rules::ActionResult& row, OutputFormat format) {
  if (format == OutputFormat::Text) {
    return "Action\t" + EscapeField(row.name) + '\t' + row.date + '\t' +
           row.time + '\t' + row.result;
  }
  std::string out = "{\"type\":\"action\"";
  AppendJsonText(out, "name", row.name);
  AppendJsonText(out, "date", row.date);
  AppendJsonText(out, "time", row.time);
  AppendJsonText(out, "result", row.result);
  out += '}';
  return out;
}

std::string LogLine(const engine::CLogEntry& entry, OutputFormat format) {
  if (format == OutputFormat::Text) return "Error\t" + EscapeField(entry.text);
  std::string out = "{\"type\":\"log\"";
  AppendJsonText(
      out, "level",
      entry.kind == engine::CLogEntry::Message ? "message" : "error");
  AppendJsonText(out, "text", entry.text);
  out += '}';
  return out;
}

}  // namespace qw::app
