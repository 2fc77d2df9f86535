#include "engine/text_wrap.h"

#include <gtest/gtest.h>

namespace {

// Every code point one unit wide: the lines can be read off the cases.
double units(const std::string& s) {
  double n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

struct WrapCase {
  const char* text;
  double width;
  std::vector<std::string> lines;
};

class Wraps : public testing::TestWithParam<WrapCase> {};

TEST_P(Wraps, AsAReaderExpects) {
  EXPECT_EQ(engine::wrapLines(GetParam().text, GetParam().width, units), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Wraps,
    testing::Values(
        WrapCase{"tap the lane now", 9, {"tap the", "lane now"}},              // at spaces
        WrapCase{"fits", 10, {"fits"}},                                        // nothing to do
        WrapCase{"one\ntwo three", 5, {"one", "two", "three"}},                // given breaks stay
        WrapCase{"supercalifragilistic x", 8, {"supercalifragilistic", "x"}},  // long word alone
        WrapCase{
            "노트가 판정선에 닿으면 터치하세요", 8, {"노트가 판정선에", "닿으면", "터치하세요"}},
        WrapCase{"ノーツをタップします。", 5, {"ノーツを", "タップしま", "す。"}},  // no "。" first
        WrapCase{"（Wi-Fi推奨）です", 6, {"（Wi-Fi", "推奨）です"}}));

}  // namespace
