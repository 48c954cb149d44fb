#include "util/json.h"

#include <set>

#include "util/json_compact.h"
#include "util/json_reader.h"

namespace aslt {

std::optional<json> parse_json(std::string_view text) {
  json value = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::optional<ojson> parse_ojson(std::string_view text) {
  ojson value = ojson::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::string dump_pretty(const json& value) { return value.dump(2, ' ', false, json::error_handler_t::replace); }
std::string dump_pretty(const ojson& value) { return value.dump(2, ' ', false, ojson::error_handler_t::replace); }
std::string dump_compact(const json& value) {
  std::string text;
  append_json_compact(value, text);
  return text;
}
std::string dump_compact(const ojson& value) {
  std::string text;
  append_json_compact(value, text);
  return text;
}

std::string_view strip_bom(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

}  // namespace aslt

namespace aslt {
namespace {

constexpr size_t kMaxErrorBytes = 200;

// The parser's message names the place and the kind of the fault, and quotes the token it was reading: that token
// is the text's own content (a secret it echoes, or megabytes of a broken reply), so it is left out.
std::string error_without_token(std::string message, const std::string& token) {
  if (!token.empty()) {
    const std::string quoted = "'" + token + "'";
    const std::string lead = "; last read: ";
    size_t at = message.find(lead + quoted);
    if (at != std::string::npos) message.erase(at, lead.size() + quoted.size());
    else if ((at = message.find(quoted)) != std::string::npos) message.replace(at, quoted.size(), "'…'");
  }
  if (message.size() > kMaxErrorBytes) {
    size_t cut = kMaxErrorBytes;
    while (cut > 0 && (static_cast<unsigned char>(message[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    message.resize(cut);
    message += "…";
  }
  return message;
}

// Builds the DOM like the library's own parser and records repeated keys with their JSON Pointer.
class DocumentSax : public nlohmann::detail::json_sax_dom_parser<json> {
  using Base = nlohmann::detail::json_sax_dom_parser<json>;

 public:
  explicit DocumentSax(json& root) : Base(root, false) {}

  std::string error;
  std::vector<std::string> duplicates;

  bool null() { value_starts(); return Base::null(); }
  bool boolean(bool v) { value_starts(); return Base::boolean(v); }
  bool number_integer(json::number_integer_t v) { value_starts(); return Base::number_integer(v); }
  bool number_unsigned(json::number_unsigned_t v) { value_starts(); return Base::number_unsigned(v); }
  bool number_float(json::number_float_t v, const json::string_t& s) { value_starts(); return Base::number_float(v, s); }
  bool string(json::string_t& v) { value_starts(); return Base::string(v); }
  bool binary(json::binary_t& v) { value_starts(); return Base::binary(v); }
  bool start_object(std::size_t n) {
    value_starts();
    if (!enter()) return false;
    frames_.push_back(Frame{false, 0, {}, {}});
    return Base::start_object(n);
  }
  bool key(json::string_t& k) {
    Frame& f = frames_.back();
    f.current = k;
    if (!f.keys.insert(k).second) duplicates.push_back(pointer());
    return Base::key(k);
  }
  bool end_object() {
    frames_.pop_back();
    return Base::end_object();
  }
  bool start_array(std::size_t n) {
    value_starts();
    if (!enter()) return false;
    frames_.push_back(Frame{true, 0, {}, {}});
    return Base::start_array(n);
  }
  bool end_array() {
    frames_.pop_back();
    return Base::end_array();
  }
  template <class Exception>
  bool parse_error(std::size_t, const std::string& last_token, const Exception& ex) {
    error = error_without_token(ex.what(), last_token);
    return false;
  }

 private:
  struct Frame {
    bool is_array;
    size_t next_index;      // arrays: index of the next element
    std::string current;    // objects: the key being read; arrays: the index of the element being read
    std::set<std::string> keys;
  };

  // A value begins inside the innermost container: for an array this fixes the element's index.
  void value_starts() {
    if (!frames_.empty() && frames_.back().is_array) frames_.back().current = std::to_string(frames_.back().next_index++);
  }

  bool enter() {
    if (frames_.size() < kMaxJsonDepth) return true;
    error = "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    return false;
  }

  std::string pointer() const {
    std::string out;
    for (const Frame& f : frames_) {
      out.push_back('/');
      for (char c : f.current) {
        if (c == '~') out += "~0";
        else if (c == '/') out += "~1";
        else out.push_back(c);
      }
    }
    return out;
  }

  std::vector<Frame> frames_;
};

}  // namespace

Result<JsonDocument> parse_json_document(std::string_view text) {
  // The library would skip a byte-order mark on its own; callers that take one drop it themselves, so a text that
  // still starts with one (a second mark) is refused.
  if (text.starts_with("\xEF\xBB\xBF")) return make_error("parse error: byte-order mark before the value");
  JsonDocument doc;
  // Most texts are plain JSON without repeated keys: read quickly. The rest, faults included, take the library's
  // parser, which names the fault and the repeated keys.
  if (std::optional<json> plain = read_plain_json(text)) {
    doc.value = std::move(*plain);
    return doc;
  }
  DocumentSax sax(doc.value);
  bool ok = json::sax_parse(text.begin(), text.end(), &sax, json::input_format_t::json, /*strict=*/true);
  if (!ok || sax.is_errored() || !sax.error.empty()) {
    doc.value = nullptr;
    if (sax.error.empty()) return make_error("malformed JSON");
    return make_error(sax.error);
  }
  doc.duplicate_keys = std::move(sax.duplicates);
  return doc;
}

bool json_depth_within(const json& value, size_t max_depth) {
  // Each container on the stack with the depth it sits at.
  std::vector<std::pair<const json*, size_t>> open;
  if (value.is_structured()) open.emplace_back(&value, 1);
  while (!open.empty()) {
    auto [v, depth] = open.back();
    open.pop_back();
    if (depth > max_depth) return false;
    for (const json& child : *v)
      if (child.is_structured()) open.emplace_back(&child, depth + 1);
  }
  return true;
}

}  // namespace aslt
