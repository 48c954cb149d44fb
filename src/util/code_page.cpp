#include "util/code_page.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>

#include "util/utf8.h"

namespace aslt {

namespace {

// The order in which a tie between two readings goes: Chinese first, the program's main audience. A lone accented
// letter reads as well in CP437 as a lone Cyrillic one in CP866; the Latin one is the likelier.
constexpr CodePage kCodePages[] = {CodePage::Gb18030,     CodePage::Big5,  CodePage::ShiftJis, CodePage::EucKr,
                                   CodePage::Windows1251, CodePage::Cp437, CodePage::Cp866};

// The upper half of code page 437.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// ICU's converters for the code pages (437 is the table above).
const char* converter_name(CodePage page) {
  switch (page) {
    case CodePage::Gb18030:
      return "GB18030";
    case CodePage::Big5:
      return "windows-950";
    case CodePage::ShiftJis:
      return "windows-932";
    case CodePage::EucKr:
      return "windows-949";
    case CodePage::Windows1251:
      return "windows-1251";
    case CodePage::Cp866:
      return "ibm-866";
    case CodePage::Cp437:
      break;
  }
  return nullptr;
}

using Converter = std::unique_ptr<UConverter, decltype(&ucnv_close)>;

// A converter that stops at the first byte sequence it does not define.
Converter open_strict(const char* name) {
  UErrorCode status = U_ZERO_ERROR;
  Converter cnv(ucnv_open(name, &status), &ucnv_close);
  if (U_FAILURE(status)) return Converter(nullptr, &ucnv_close);
  ucnv_setToUCallBack(cnv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  ucnv_setFromUCallBack(cnv.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return Converter(nullptr, &ucnv_close);
  return cnv;
}

// One character of a reading and the bytes it was read from.
struct ReadChar {
  char32_t cp = 0;
  uint8_t lead = 0;
  uint8_t trail = 0;  // the second byte, 0 for a one-byte character
  size_t length = 1;
};

using Reading = std::vector<ReadChar>;

// The bytes read in the code page, character by character; nothing when they do not convert.
std::optional<Reading> read_bytes(std::string_view bytes, CodePage page, UConverter* cnv) {
  Reading out;
  if (page == CodePage::Cp437) {
    for (char c : bytes) {
      auto u = static_cast<unsigned char>(c);
      out.push_back({u < 0x80 ? char32_t(u) : char32_t(kCp437High[u - 0x80]), u, 0, 1});
    }
    return out;
  }
  if (cnv == nullptr) return std::nullopt;
  ucnv_reset(cnv);
  std::vector<UChar> units(bytes.size() + 1);
  std::vector<int32_t> offsets(units.size());
  UErrorCode status = U_ZERO_ERROR;
  const char* source = bytes.data();
  UChar* target = units.data();
  ucnv_toUnicode(cnv, &target, units.data() + units.size(), &source, bytes.data() + bytes.size(), offsets.data(), true,
                 &status);
  if (U_FAILURE(status)) return std::nullopt;
  size_t count = static_cast<size_t>(target - units.data());
  for (size_t i = 0; i < count;) {
    char32_t cp = units[i];
    size_t next = i + 1;
    if (U16_IS_LEAD(units[i]) && next < count && U16_IS_TRAIL(units[next]))
      cp = U16_GET_SUPPLEMENTARY(units[i], units[next++]);
    auto from = static_cast<size_t>(offsets[i]);
    size_t to = next < count ? static_cast<size_t>(offsets[next]) : bytes.size();
    ReadChar c{cp, static_cast<uint8_t>(bytes[from]), 0, to > from ? to - from : 1};
    if (c.length > 1) c.trail = static_cast<uint8_t>(bytes[from + 1]);
    out.push_back(c);
    i = next;
  }
  return out;
}

bool between(unsigned v, unsigned low, unsigned high) { return v >= low && v <= high; }

UScriptCode script_of(char32_t cp) {
  UErrorCode status = U_ZERO_ERROR;
  UScriptCode script = uscript_getScript(static_cast<UChar32>(cp), &status);
  return U_FAILURE(status) ? USCRIPT_INVALID_CODE : script;
}

// The detector's statistics add at most this much to a mean weight: enough to settle readings that are equally
// plausible letter by letter (Korean syllables and Chinese characters share their bytes), too little to overrule a
// reading with fewer misread characters.
constexpr double kDetectorWeight = 0.4;

// Names are weighed up to this many bytes together, and the detector is asked about this many distinct characters
// at most; more tell nothing new.
constexpr size_t kWeighedBytes = 64 * 1024;
constexpr size_t kProbedChars = 512;

bool is_letter(char32_t cp) { return u_isalpha(static_cast<UChar32>(cp)); }

bool is_multi_byte(CodePage page) {
  return page == CodePage::Gb18030 || page == CodePage::Big5 || page == CodePage::ShiftJis || page == CodePage::EucKr;
}

// How much a character read in `page` is what text in that code page consists of: 2 for the common letters of its
// language, 1 for its rarer ones, 0 for symbols, punctuation and letters of other languages, -2 for what a name
// holds only when it was read in the wrong code page (controls, private-use and unassigned characters, box
// drawing, code points that only GB18030's four-byte form reaches). Without a page: UTF-8, whose letters all count.
int char_weight(const ReadChar& c, std::optional<CodePage> page) {
  int8_t type = u_charType(static_cast<UChar32>(c.cp));
  if (type == U_CONTROL_CHAR || type == U_PRIVATE_USE_CHAR || type == U_UNASSIGNED || type == U_SURROGATE ||
      c.cp == 0xFFFD || between(c.cp, 0x2500, 0x259F))
    return -2;
  if (!is_letter(c.cp) && !u_isdigit(static_cast<UChar32>(c.cp))) return 0;
  if (!page) return 2;
  UScriptCode script = script_of(c.cp);
  // Full-width letters and digits, and the iteration mark, are written in every East Asian code page.
  if (is_multi_byte(*page) && (between(c.cp, 0xFF10, 0xFF5A) || c.cp == 0x3005)) return 2;
  bool two_bytes = c.length == 2;
  switch (*page) {
    case CodePage::Gb18030:
      if (c.length == 4) return -2;
      if (script != USCRIPT_HAN || !two_bytes || c.trail < 0xA1) return 0;
      return between(c.lead, 0xB0, 0xD7) ? 2 : between(c.lead, 0xD8, 0xF7) ? 1 : 0;  // GB2312's two levels
    case CodePage::Big5:
      if (script != USCRIPT_HAN) return 0;
      return between(c.lead, 0xA4, 0xC6) ? 2 : between(c.lead, 0xC9, 0xF9) ? 1 : 0;  // frequent, less frequent
    case CodePage::ShiftJis:
      if (between(c.cp, 0x3040, 0x30FF) && two_bytes) return 2;  // kana, the long vowel mark among them
      if (script != USCRIPT_HAN) return 0;
      return between(c.lead, 0x88, 0x98) ? 2 : 1;  // JIS level 1, then level 2 and the extensions
    case CodePage::EucKr:
      if (script != USCRIPT_HANGUL) return 0;
      return between(c.lead, 0xB0, 0xC8) && c.trail >= 0xA1 ? 2 : 1;  // KS X 1001, then Windows' additions
    case CodePage::Windows1251:
    case CodePage::Cp866:
      if (script != USCRIPT_CYRILLIC) return 0;
      return between(c.cp, 0x0410, 0x044F) || c.cp == 0x0401 || c.cp == 0x0451 ? 2 : 1;  // Russian, then the rest
    case CodePage::Cp437:
      return script == USCRIPT_LATIN ? 2 : 0;
  }
  return 0;
}

struct Tally {
  double sum = 0;
  size_t chars = 0;
  double mean() const { return chars == 0 ? 0 : sum / static_cast<double>(chars); }
};

bool is_ascii_letter(const Reading& r, size_t i) {
  return i < r.size() && r[i].cp < 0x80 && is_letter(r[i].cp);  // i - 1 wraps around at the start
}

// Adds the weights of a reading's characters beyond ASCII. Two signs of a misreading overrule them: a letter next
// to a letter of another alphabet, and a character of two bytes whose second byte is an ASCII letter next to an
// ASCII letter (likely one word of ASCII letters and an accented one).
void tally(const Reading& r, std::optional<CodePage> page, Tally& t) {
  auto alphabet = [&](size_t i) {
    if (i >= r.size() || !is_letter(r[i].cp)) return USCRIPT_INVALID_CODE;
    UScriptCode s = script_of(r[i].cp);
    return s == USCRIPT_LATIN || s == USCRIPT_CYRILLIC || s == USCRIPT_GREEK ? s : USCRIPT_INVALID_CODE;
  };
  for (size_t i = 0; i < r.size(); ++i) {
    if (r[i].cp < 0x80) continue;
    int weight = char_weight(r[i], page);
    if (UScriptCode mine = alphabet(i); mine != USCRIPT_INVALID_CODE) {
      for (size_t j : {i - 1, i + 1})
        if (UScriptCode theirs = alphabet(j); theirs != USCRIPT_INVALID_CODE && theirs != mine) weight = -2;
    }
    if (r[i].length == 2 && r[i].trail < 0x80 && is_letter(r[i].trail) &&
        (is_ascii_letter(r, i - 1) || is_ascii_letter(r, i + 1)))
      weight = std::min(weight, 0);
    t.sum += weight;
    ++t.chars;
  }
}

using Detector = std::unique_ptr<UCharsetDetector, decltype(&ucsdet_close)>;

Detector open_detector() {
  UErrorCode status = U_ZERO_ERROR;
  Detector detector(ucsdet_open(&status), &ucsdet_close);
  if (U_FAILURE(status)) return Detector(nullptr, &ucsdet_close);
  return detector;
}

// The detector's confidence (0 to 100) that the bytes are text in the code page.
int detector_confidence(UCharsetDetector* detector, const std::string& bytes, CodePage page) {
  // The detector names the code pages it knows as code_page_name does; it has no statistics of CP866 and CP437.
  if (detector == nullptr || page == CodePage::Cp866 || page == CodePage::Cp437 || bytes.empty()) return 0;
  const char* wanted = code_page_name(page);
  UErrorCode status = U_ZERO_ERROR;
  ucsdet_setText(detector, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  int32_t count = 0;
  const UCharsetMatch** matches = ucsdet_detectAll(detector, &count, &status);
  if (U_FAILURE(status)) return 0;
  for (int32_t i = 0; i < count; ++i) {
    UErrorCode s = U_ZERO_ERROR;
    const char* name = ucsdet_getName(matches[i], &s);
    if (U_SUCCESS(s) && name && std::string_view(name) == wanted) return ucsdet_getConfidence(matches[i], &s);
  }
  return 0;
}

// How much of the reading the detector's language statistics know: for the East Asian code pages, the share of
// the two-byte characters that are among the most common of their language (the detector weighs frequency only
// from eleven two-byte characters on, so each is shown to it twelve times); for the Cyrillic ones, its confidence in
// the text's letter sequences (CP866 shown as windows-1251, whose Russian statistics the detector has).
double known_share(UCharsetDetector* detector, const std::vector<Reading>& readings, const std::string& joined,
                   CodePage page) {
  if (page == CodePage::Windows1251) return detector_confidence(detector, joined, page) / 100.0;
  if (page == CodePage::Cp866) {
    std::string shown;
    for (const Reading& r : readings) {
      for (const ReadChar& c : r) append_utf8(shown, c.cp);
      shown.push_back('\n');
    }
    UErrorCode status = U_ZERO_ERROR;
    std::string bytes(shown.size() + 1, '\0');
    int32_t n = ucnv_convert("windows-1251", "UTF-8", bytes.data(), static_cast<int32_t>(bytes.size()), shown.data(),
                             static_cast<int32_t>(shown.size()), &status);
    if (U_FAILURE(status)) return 0;
    bytes.resize(static_cast<size_t>(n));
    return detector_confidence(detector, bytes, CodePage::Windows1251) / 100.0;
  }
  if (!is_multi_byte(page)) return 0;
  std::map<std::pair<uint8_t, uint8_t>, bool> common;
  size_t two_byte = 0, known = 0;
  for (const Reading& r : readings) {
    for (const ReadChar& c : r) {
      if (c.length != 2) continue;
      ++two_byte;
      auto key = std::make_pair(c.lead, c.trail);
      auto it = common.find(key);
      if (it == common.end()) {
        bool is_common = false;
        if (common.size() < kProbedChars) {
          std::string shown;
          for (int i = 0; i < 12; ++i) shown += {static_cast<char>(c.lead), static_cast<char>(c.trail)};
          is_common = detector_confidence(detector, shown, page) > 10;
        }
        it = common.emplace(key, is_common).first;
      }
      known += it->second;
    }
  }
  return two_byte == 0 ? 0 : static_cast<double>(known) / static_cast<double>(two_byte);
}

}  // namespace

const char* code_page_name(CodePage page) {
  switch (page) {
    case CodePage::Gb18030:
      return "GB18030";
    case CodePage::Big5:
      return "Big5";
    case CodePage::ShiftJis:
      return "Shift_JIS";
    case CodePage::EucKr:
      return "EUC-KR";
    case CodePage::Windows1251:
      return "windows-1251";
    case CodePage::Cp866:
      return "CP866";
    case CodePage::Cp437:
      return "CP437";
  }
  return "";
}

std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    auto u = static_cast<unsigned char>(c);
    append_utf8(out, u < 0x80 ? char32_t(u) : char32_t(kCp437High[u - 0x80]));
  }
  return out;
}

std::optional<std::string> code_page_to_utf8(std::string_view bytes, CodePage page) {
  if (page == CodePage::Cp437) return cp437_to_utf8(bytes);
  Converter cnv = open_strict(converter_name(page));
  std::optional<Reading> read = read_bytes(bytes, page, cnv.get());
  if (!read) return std::nullopt;
  std::string out;
  for (const ReadChar& c : *read) append_utf8(out, c.cp);
  return out;
}

CodePage detect_code_page(const std::vector<std::string_view>& names) {
  std::vector<std::string_view> weighed;
  std::string joined;
  for (std::string_view name : names) {
    if (joined.size() + name.size() > kWeighedBytes) break;
    weighed.push_back(name);
    joined.append(name);
    joined.push_back('\n');
  }
  Detector detector = open_detector();
  std::optional<CodePage> best;
  double best_score = 0, best_mean = 0;
  for (CodePage page : kCodePages) {
    Converter cnv = open_strict(converter_name(page));
    std::vector<Reading> readings;
    Tally t;
    for (std::string_view name : weighed) {
      std::optional<Reading> read = read_bytes(name, page, cnv.get());
      if (!read) break;
      tally(*read, page, t);
      readings.push_back(std::move(*read));
    }
    if (readings.size() != weighed.size()) continue;  // a name that does not convert
    double score = t.mean() + kDetectorWeight * known_share(detector.get(), readings, joined, page);
    if (!best || score > best_score) {
      best = page;
      best_score = score;
      best_mean = t.mean();
    }
  }
  return best && best_mean > 0 ? *best : CodePage::Cp437;
}

bool reads_at_least_as_well(std::string_view utf8_name, CodePage page) {
  Converter cnv = open_strict(converter_name(page));
  std::optional<Reading> read = read_bytes(utf8_name, page, cnv.get());
  if (!read) return false;
  Tally in_page, in_utf8;
  tally(*read, page, in_page);
  Reading as_utf8;
  for (char32_t cp : utf8_chars(utf8_name)) as_utf8.push_back({cp, 0, 0, 1});
  tally(as_utf8, std::nullopt, in_utf8);
  return in_page.mean() >= in_utf8.mean();
}

}  // namespace aslt
