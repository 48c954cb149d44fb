#pragma once
// Names in the code pages that Windows tools write when they do not write UTF-8 (old ZIP tools write the system's
// code page without saying which): finding the code page that a set of names was written in, and converting.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace aslt {

// The code pages a name may come in. Korean stands for Windows' code page 949, the superset of EUC-KR that Korean
// Windows writes; Big5 for code page 950, Shift_JIS for 932.
enum class CodePage { Gb18030, Big5, ShiftJis, EucKr, Windows1251, Cp866, Cp437 };

// The code page in which the names, read together, make the most plausible text: every name has to convert, the
// characters have to be the letters of that code page's language (and not its rare characters, symbols or
// private-use characters), and no word may mix two alphabets; ICU's charset detector weighs in where its language
// statistics know the characters. Code page 437 when no reading looks like text.
CodePage detect_code_page(const std::vector<std::string_view>& names);

// Whether a name that is valid UTF-8 reads at least as plausibly in the code page as in UTF-8: a short name in a
// code page may happen to be valid UTF-8 too.
bool reads_at_least_as_well(std::string_view utf8_name, CodePage page);

// The bytes as UTF-8; nothing when they hold a sequence that the code page does not define (437 defines every
// byte).
std::optional<std::string> code_page_to_utf8(std::string_view bytes, CodePage page);

// Code page 437 bytes as UTF-8.
std::string cp437_to_utf8(std::string_view bytes);

// The code page's usual name ("GB18030", "Big5", "Shift_JIS", "EUC-KR", "windows-1251", "CP866", "CP437").
const char* code_page_name(CodePage page);

}  // namespace aslt
