/*
 * Checks the embedded text table, where a row, a language and a code page select a text: fixed
 * English rows, the choice of column and the row limit are each tested apart.
 */
#include "Base/rtl/ConstTxtEmbApi.h"

#include "Base/rtl/UrlApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ConstTxtEmb, EnglishRows) {
  struct Case {
    uint32_t row;
    const char* text;
  };
  const Case cases[] = {
      {0, "Harrowmere is currently installed at this location:"},
      {13, "OK"},
      {25, "Please insert disc %u."},
      {40, "The location you've chosen to install Harrowmere is on a disk that doesn't have enough "
           "free space.\n    Required:  %u MB\n    Available: %u MB\n\nPlease choose an alternate "
           "location or free additional disk space to proceed with installation."},
      {71, "&View results"},
  };
  for (const Case& c : cases) EXPECT_STREQ(ConstGetEmbeddedText(c.row, 0, 1252), c.text) << c.row;
  // The apostrophe of row 57 is the code page's own byte.
  EXPECT_NE(std::string(ConstGetEmbeddedText(57, 0, 1252)).find("System\x92s"), std::string::npos);
  // The two addresses come from the one site table.
  EXPECT_EQ(ConstGetEmbeddedText(38, 0, 1252), UrlGetSettings().productSite);
  EXPECT_EQ(ConstGetEmbeddedText(39, 0, 1252), UrlGetSettings().supportPage);
}

TEST(ConstTxtEmb, ColumnFollowsTheCodePage) {
  struct Case {
    int language;
    uint32_t codePage;
    uint32_t column;
  };
  // A language gets its own column only together with its code page: 8 with 932 gives column 8,
  // but 8 with 1252 falls back to column 0. Languages -1 and 11 fall back too.
  const Case cases[] = {
      {3, 1252, 3}, {1, 949, 1},   {6, 950, 6},    {7, 936, 7}, {8, 932, 8},  {9, 1250, 9},
      {10, 1251, 10}, {3, 932, 0}, {8, 1252, 0},   {0, 949, 0}, {11, 1252, 0}, {-1, 1252, 0},
      {1, 437, 0},  // an unknown code page
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConstEmbeddedColumn(c.language, c.codePage), c.column) << c.language << " " << c.codePage;
    // Until translations exist every column answers English.
    EXPECT_STREQ(ConstGetEmbeddedText(13, c.language, c.codePage), "OK");
  }
}

TEST(ConstTxtEmb, RowOutOfRangeIsAnAssertion) {
  // The count is the first row past the end, as rows start at 0.
  EXPECT_XQ_ASSERT(ConstGetEmbeddedText(CONST_EMBEDDED_TEXT_COUNT, 0, 1252), "row out of range");
}

}  // namespace
