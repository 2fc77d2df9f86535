/*
 * Checks the JSON helpers that report trouble by an absent value instead of an exception. parse()
 * and dump() turn text into values and back, and setAt() and at() treat an array as a list counted
 * from 1, where gaps are stored as null and read as absent.
 */
#include "engine/io/json_util.h"

#include <gtest/gtest.h>

#include <string>

namespace engine::json {
namespace {

TEST(JsonUtil, ParseGivesAbsentInsteadOfThrowing) {
  struct Case {
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {R"({"a":1,"b":[true,null]})", true},
      {"[]", true},
      {"  42 ", true},
      {"", false},
      {"{\"a\":", false},
      {"{\"a\":1} trailing", false},
      {std::string("\x8f\x00\xff{", 4), false},
      {"\"\xff\xfe\"", false},  // invalid UTF-8 inside a string
  };
  for (const Case& c : cases) {
    std::optional<Json> v;
    EXPECT_NO_THROW(v = parse(c.text)) << c.text;
    EXPECT_EQ(v.has_value(), c.ok) << c.text;
  }
}

TEST(JsonUtil, DumpReplacesInvalidTextInsteadOfThrowing) {
  Json v = {{"name", std::string("ab\xff")}};
  std::string text;
  EXPECT_NO_THROW(text = dump(v));
  // The damaged text must have been repaired well enough to parse again.
  ASSERT_TRUE(parse(text));
  EXPECT_EQ(dump(Json{{"k", 1}}), R"({"k":1})");
}

TEST(JsonUtil, ListWithGapsKeepsPositionsThroughText) {
  // Starts as null; the first setAt turns it into an array. Writing position 3 fills 1 and 2 with
  // null, and position 0 is ignored.
  Json list;
  setAt(list, 3, "third");
  setAt(list, 1, 1);
  setAt(list, 0, "ignored");
  EXPECT_EQ(dump(list), R"([1,null,"third"])");

  auto back = parse(dump(list));
  ASSERT_TRUE(back);
  EXPECT_EQ(at(*back, 1), Json(1));
  // A null gap, a position past the end, position 0 and a value that is no list all read as
  // absent.
  EXPECT_FALSE(at(*back, 2));
  EXPECT_EQ(at(*back, 3), Json("third"));
  EXPECT_FALSE(at(*back, 4));
  EXPECT_FALSE(at(*back, 0));
  EXPECT_FALSE(at(Json{{"a", 1}}, 1));

  Json notList = 5;
  // The number 5 is discarded for a new array.
  setAt(notList, 2, true);
  EXPECT_EQ(dump(notList), "[null,true]");
}

TEST(JsonUtil, TablesAreObjectsAndArrays) {
  EXPECT_TRUE(isTable(Json::object()));
  EXPECT_TRUE(isTable(Json::array()));
  EXPECT_FALSE(isTable(Json(3)));
  EXPECT_FALSE(isTable(Json("x")));
  EXPECT_FALSE(isNonEmptyTable(Json::object()));
  EXPECT_TRUE(isNonEmptyTable(Json{{"a", 1}}));
  EXPECT_TRUE(isNonEmptyTable(Json::array({1})));
}

}  // namespace
}  // namespace engine::json
