// The window's fixed step and its drawing rate on the command line.
#include "app/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Puts the program name first, as in a real argument list, so the options start at index 1. The
// list has no null pointer at its end, so the parser must go by the count.
loom::Options parse(std::vector<const char*> args) {
  args.insert(args.begin(), "tenvra-loom");
  return loom::parseOptions(static_cast<int>(args.size()), args.data());
}

TEST(Options, AFixedStepAndHowOftenItDraws) {
  const loom::Options plain = parse({});
  EXPECT_FALSE(plain.fixedStep);
  EXPECT_EQ(plain.drawEvery, 1);
  const loom::Options stepped = parse({"--fixed-step", "--draw-every", "4"});
  EXPECT_TRUE(stepped.errors.empty());
  EXPECT_TRUE(stepped.fixedStep);
  EXPECT_EQ(stepped.drawEvery, 4);
  struct Case {
    std::vector<const char*> args;
    const char* error;
  };
  // Zero is refused like a word, so the smallest drawing interval is 1, which is also the default.
  // The last case has a valid value but lacks the option it depends on.
  for (const Case& c : std::vector<Case>{
           {{"--fixed-step", "--draw-every", "0"}, "--draw-every needs a whole number"},
           {{"--fixed-step", "--draw-every", "x"}, "--draw-every needs a whole number"},
           {{"--fixed-step", "--draw-every"}, "--draw-every needs a value"},
           {{"--draw-every", "2"}, "--draw-every needs --fixed-step"},
       }) {
    const loom::Options o = parse(c.args);
    ASSERT_FALSE(o.errors.empty()) << c.error;
    // Compares only the start of the first error, which leaves room for details after it.
    EXPECT_EQ(o.errors[0].rfind(c.error, 0), 0u) << o.errors[0];
  }
  for (const char* flag : {"--fixed-step", "--draw-every N"})
    EXPECT_NE(loom::usage().find(flag), std::string::npos) << flag;
}

}  // namespace
