/*
 * Splits text at its own newlines, cuts each piece into units that must stay whole, and packs the
 * units greedily onto lines while the measured width fits. Widths come from the caller's function,
 * so the wrapping knows no font; textWidth gets them from the engine's assets. Trailing spaces
 * count neither in the measure nor in the result.
 */
#include "engine/text_wrap.h"

#include <cstring>

#include "engine/assets.h"

namespace engine {
namespace {

// UTF-8 code points of `s`, each as its own string.
std::vector<std::string> codePoints(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length: 0xE3 >> 4 is 14, so three bytes. A stray
    // continuation byte counts as one, and the next line shortens a sequence cut off by the end of
    // the string.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    n = std::min(n, s.size() - i);
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

// Judged by byte count, so a two-byte letter such as é stays inside its word.
bool isWide(const std::string& cp) {
  return cp.size() >= 3;  // kana, kanji, hangul and full-width punctuation
}

bool closes(const std::string& cp) {
  static const char* const kClosing[] = {"、", "。", "，", "．", "）", "」", "』", "！", "？",
                                         "ー", "ッ", "っ", "ゃ", "ゅ", "ょ", "ャ", "ュ", "ョ",
                                         "・", "：", ")",  ".",  ",",  "!",  "?",  ":",  ";"};
  for (const char* c : kClosing)
    if (cp == c) return true;
  return false;
}

bool opens(const std::string& cp) {
  return cp == "（" || cp == "「" || cp == "『" || cp == "(";
}

// Units that must not be split: a word with its trailing space, or one wide character.
std::vector<std::string> units(const std::string& line) {
  std::vector<std::string> out;
  std::string word;
  for (const std::string& cp : codePoints(line)) {
    // Korean puts spaces between words, so hangul is gathered into words as Latin letters are.
    const bool hangul = cp.size() == 3 && static_cast<unsigned char>(cp[0]) >= 0xEA &&
                        static_cast<unsigned char>(cp[0]) <= 0xED;
    if (isWide(cp) && !hangul) {
      if (closes(cp) && !out.empty() && word.empty()) {
        out.back() += cp;  // stays with the character before it
        continue;
      }
      if (!word.empty() && !opens(word)) out.push_back(word), word.clear();
      word += cp;
      // An opener waits in `word` for the character after it: 「あ」い becomes 「あ」 and い.
      if (!opens(cp)) out.push_back(word), word.clear();
      continue;
    }
    word += cp;
    if (cp == " ") out.push_back(word), word.clear();
  }
  if (!word.empty()) out.push_back(word);
  return out;
}

std::string trimEnd(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

std::vector<std::string> wrapLines(const std::string& text, double maxWidth,
                                   const MeasureText& width) {
  std::vector<std::string> lines;
  size_t from = 0;
  // With <=, an empty text still gives one empty line, and "a\n" gives "a" and "".
  while (from <= text.size()) {
    size_t nl = text.find('\n', from);
    const std::string given = text.substr(from, nl == std::string::npos ? nl : nl - from);
    std::string line;
    for (const std::string& u : units(given)) {
      // A unit wider than maxWidth gets a line to itself and overflows. At width 1 per character
      // and maxWidth 5, "ab cd ef" gives "ab cd" and "ef".
      if (!line.empty() && width(trimEnd(line + u)) > maxWidth) {
        lines.push_back(trimEnd(line));
        line.clear();
      }
      line += u;
    }
    lines.push_back(trimEnd(line));
    if (nl == std::string::npos) break;
    from = nl + 1;
  }
  return lines;
}

std::string wrapText(const std::string& text, double maxWidth, const MeasureText& width) {
  std::string out;
  for (const std::string& l : wrapLines(text, maxWidth, width))
    out += (out.empty() ? "" : "\n") + l;
  return out;
}

double textWidth(const std::string& font, double size, const std::string& text) {
  return assets().textWidth(font, size, text);
}

}  // namespace engine
