#pragma once
// Unicode text helpers: characters are Unicode scalar values, texts are UTF-8.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace aslt {

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The length of the well-formed character that starts at byte `at`; 0 when the bytes there are not one.
size_t utf8_sequence_length(std::string_view text, size_t at);

// The characters of a text; an invalid sequence counts as one U+FFFD.
std::vector<char32_t> utf8_chars(std::string_view text);

// Appends one character as UTF-8.
void append_utf8(std::string& out, char32_t c);
std::string utf8_text(const std::vector<char32_t>& chars);

// The first `count` characters of the text (all of it when shorter).
std::string take_chars(std::string_view text, size_t count);

// A value quoted in a message: its first `max_chars` characters, with "…" in place of the rest, so that a bad
// value of any size gives a short text.
inline constexpr size_t kExcerptChars = 100;
std::string excerpt(std::string_view text, size_t max_chars = kExcerptChars);

// Unicode White_Space.
bool is_unicode_space(char32_t c);

// The text without Unicode white space at either end.
std::string trim_unicode(std::string_view text);

// The words of a text: the runs between Unicode white space, none of them empty.
std::vector<std::string> split_unicode_words(std::string_view text);

// The text as one line of output may show it: line feed, carriage return and tab written as \n, \r and \t, every
// other control character (C0, DEL and C1) as \u{..}, an invalid sequence as U+FFFD. Such a text can neither start
// a line of its own nor send a terminal a command.
std::string printable_text(std::string_view text);

// At most max_bytes bytes of the text, cut back so that no character of well-formed UTF-8 is split.
std::string_view utf8_prefix(std::string_view text, size_t max_bytes);

}  // namespace aslt
