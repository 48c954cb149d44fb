// A desktop entry, mimeapps.list or mimeinfo.cache that another program wrote, and the Exec line inside an entry.
#include "fuzz_check.h"
#include "nexus/desktop_entry.h"
#include "util/utf8.h"

using namespace aslt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz_text(data, size);
  // When the text parses as a key file, any groups present must include the first group exactly
  // once, and every key must be non-empty valid UTF-8 with a valid UTF-8 value.
  if (std::optional<KeyFile> file = parse_key_file(text)) {
    FUZZ_CHECK(file->groups.empty() || file->groups.count(file->first_group) == 1);
    for (const auto& [group, keys] : file->groups) {
      for (const auto& [key, value] : keys) {
        FUZZ_CHECK(!key.empty() && is_valid_utf8(key) && is_valid_utf8(value));
        // The items list() splits from a value may never be empty.
        for (const std::string& item : file->list(group, key)) FUZZ_CHECK(!item.empty());
        // Every value is also tried as an Exec line; when shell_words accepts it, it must give at
        // least one word.
        if (std::optional<std::vector<std::string>> words = shell_words(*file->text(group, key)))
          FUZZ_CHECK(!words->empty());
      }
    }
  }
  // The whole input is also read as one Exec line.
  if (std::optional<std::vector<std::string>> words = shell_words(text)) FUZZ_CHECK(!words->empty());
  return 0;
}
