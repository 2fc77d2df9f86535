// Breaks a text into lines that fit a width, the way a reader expects in each script: at spaces
// where words are spaced, between characters in Japanese and Chinese (never putting closing
// punctuation at the start of a line), keeping the breaks the text already has.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace engine {

using MeasureText = std::function<double(const std::string&)>;

std::vector<std::string> wrapLines(const std::string& text, double maxWidth,
                                   const MeasureText& width);

// The same lines joined with "\n".
std::string wrapText(const std::string& text, double maxWidth, const MeasureText& width);

// Width of `text` in `font` at `size` as the text renderer draws it (one line).
double textWidth(const std::string& font, double size, const std::string& text);

}  // namespace engine
