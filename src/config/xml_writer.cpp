/*
 * Builds an XML text in memory through tinyxml2's printer and saves it by replacing the target
 * file. Attribute writes each value itself instead of through the printer: it escapes the five
 * markup characters as named entities and control bytes as hexadecimal references, and stops at a
 * NUL. SaveTo hands the finished text and its size to platform::ReplaceFileContent.
 */
#include "config/xml_writer.h"

#include "platform/file_replace.h"

namespace qw::config {

// With a null file the printer collects the text in its own buffer; false turns compact mode off,
// so elements get line breaks and indentation.
XmlWriter::XmlWriter() : tinyxml2::XMLPrinter(nullptr, false) {
  PushDeclaration(kXmlDeclaration);
}

void XmlWriter::Attribute(const char* name, const std::string& value) {
  Putc(' ');
  Write(name);
  Write("=\"");
  // Runs of plain bytes go out in one piece.
  const char* run = value.c_str();
  const char* end = run + value.size();
  for (const char* p = run; p < end; ++p) {
    const char* entity = nullptr;
    char reference[8];
    unsigned char byte = static_cast<unsigned char>(*p);
    switch (byte) {
      case '&':
        entity = "&amp;";
        break;
      case '<':
        entity = "&lt;";
        break;
      case '>':
        entity = "&gt;";
        break;
      case '"':
        entity = "&quot;";
        break;
      case '\'':
        entity = "&apos;";
        break;
      default:
        if (byte < 0x20) {
          // NUL cannot be written at all; it ends the value as it ends the
          // program's texts.
          if (byte == 0) {
            // Setting end to p stops the loop at the check below, so the last write stops at the
            // byte before the NUL.
            end = p;
            break;
          }
          static const char kHex[] = "0123456789ABCDEF";
          int n = 0;
          reference[n++] = '&';
          reference[n++] = '#';
          reference[n++] = 'x';
          // Example: 0x1B becomes "&#x1B;", while 0x09 becomes "&#x9;", with no leading zero.
          if (byte >= 0x10) reference[n++] = kHex[byte >> 4];
          reference[n++] = kHex[byte & 0xF];
          reference[n++] = ';';
          reference[n] = '\0';
          entity = reference;
        }
    }
    if (p == end) break;
    if (entity) {
      if (p > run) Write(run, static_cast<size_t>(p - run));
      Write(entity);
      run = p + 1;
    }
  }
  if (end > run) Write(run, static_cast<size_t>(end - run));
  Putc('"');
}

void XmlWriter::Attribute(const char* name, int64_t value) {
  Attribute(name, std::to_string(value));
}

bool XmlWriter::SaveTo(const std::string& path, bool sync,
                       std::string* reason) const {
  return platform::ReplaceFileContent(path, Text(), Size(), sync, reason);
}

}  // namespace qw::config
