/*
 * Checks the number parser and formatter against tables of text and value. The parser must refuse
 * the whole text when any of it does not fit, and the formatter's output must parse back to the
 * same double. Neither may follow the C library's locale.
 */
#include "base/number_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

namespace {

TEST(NumberText, ReadsWholeDecimalsOnly) {
  struct Case {
    const char* text;
    std::optional<double> want;
  };
  const Case cases[] = {
      {"0", 0.0},  {"-12.5", -12.5}, {".5", 0.5}, {"3e-2", 0.03}, {"120.", 120.0}, {"", {}},
      {"+1", {}},  {" 1", {}},       {"1 ", {}},  {"1.2.3", {}},  {"0x10", {}},    {"inf", {}},
      {"nan", {}}, {"-", {}},        {"1e", {}},  {"12abc", {}},
  };
  for (const Case& c : cases) {
    const auto got = base::parseDecimal(c.text);
    // Asserted first, so that the optionals are read only when both hold a value.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
    if (got) {
      EXPECT_DOUBLE_EQ(*got, *c.want) << c.text;
    }
  }
}

TEST(NumberText, ShortestFixedReadsBackExactly) {
  struct Case {
    double value;
    const char* want;
  };
  const Case cases[] = {{0.1, "0.1"},
                        {2.5, "2.5"},
                        {-0.75, "-0.75"},
                        {1e20, "100000000000000000000"},
                        {1.0 / 3, "0.3333333333333333"},
                        {123.456, "123.456"}};
  for (const Case& c : cases) {
    EXPECT_EQ(base::shortestFixed(c.value), c.want);
    EXPECT_EQ(*base::parseDecimal(base::shortestFixed(c.value)), c.value);
  }
}

// A host that switched the C library to a comma locale still reads and writes the game's dots.
TEST(NumberText, IgnoresACommaLocale) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // setlocale may reuse the buffer behind its result on the next call, so the name is copied
  // before the locale changes. The setting is process-wide and is put back at the end.
  const std::string saved = previous ? previous : "C";
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
    GTEST_SKIP() << "no comma locale installed";
  EXPECT_EQ(base::parseDecimal("2.5"), 2.5);
  EXPECT_EQ(base::parseDecimal("2,5"), std::nullopt);
  EXPECT_EQ(base::shortestFixed(2.5), "2.5");
  std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
