// The writer and reader under both files.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include "config/xml_reading.h"
#include "config/xml_writer.h"

namespace {

using qw::config::ReadDecimal;
using qw::config::XmlWriter;

// ReadDecimal parses as atoi does: it skips leading whitespace, takes one optional sign and reads
// digits up to the first non-digit, and anything else gives 0, so "0x1F" reads as 0. A value past
// the int32 range is clamped to the nearer end, as "2147483648" giving 2147483647, and a null
// pointer reads as 0.
TEST(Xml, DecimalsAreReadAsAtoiReadsThem) {
  const std::pair<const char*, int32_t> cases[] = {
      {"12", 12},
      {" 12abc", 12},
      {"\t\n\v\f\r 7", 7},
      {"-3", -3},
      {"+4", 4},
      {"abc", 0},
      {"", 0},
      {"- 3", 0},
      {"--3", 0},
      {"0x1F", 0},
      {"2147483647", 2147483647},
      {"2147483648", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"-99999999999999999999999", -2147483647 - 1},
      {"99999999999999999999999999999999", 2147483647},
      {"383", 383},
  };
  for (auto [text, value] : cases) EXPECT_EQ(ReadDecimal(text), value) << text;
  EXPECT_EQ(ReadDecimal(nullptr), 0);
}

TEST(Xml, EveryByteValueSurvivesWritingAndReading) {
  std::string all;
  // Bytes 1 to 255, every byte value but NUL. Control bytes come out as hexadecimal character
  // references and quote, ampersand and apostrophe as named entities, and tinyxml2 must read back
  // the same bytes.
  for (int b = 1; b <= 255; ++b) all += static_cast<char>(b);
  XmlWriter out;
  out.Open("Document");
  out.Open("A");
  out.Attribute("Value", all);
  out.Attribute("N", int64_t{-42});
  out.Close();
  out.Close();
  std::string text(out.Text(), out.Size());
  // No raw control byte is left in the text but the line feeds between
  // elements.
  for (char c : text)
    EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n') << int(c);
  EXPECT_NE(text.find("&#x1;&#x2;"), std::string::npos);
  EXPECT_NE(text.find("&#xD;&#xE;"), std::string::npos);
  EXPECT_NE(text.find("&#x1F; !&quot;#$%&amp;&apos;"), std::string::npos);

  tinyxml2::XMLDocument doc;
  ASSERT_EQ(doc.Parse(text.data(), text.size()), tinyxml2::XML_SUCCESS);
  const auto* a = doc.FirstChildElement("Document")->FirstChildElement("A");
  EXPECT_EQ(std::string(a->Attribute("Value")), all);
  EXPECT_EQ(qw::config::ReadDecimal(a->Attribute("N")), -42);
}

TEST(Xml, ANulEndsAValue) {
  XmlWriter out;
  out.Open("A");
  // The value holds a NUL at index 2, so only "ab" is written.
  out.Attribute("V", std::string("ab\0cd", 5));
  out.Close();
  EXPECT_NE(std::string(out.Text()).find("V=\"ab\""), std::string::npos);
}

}  // namespace
