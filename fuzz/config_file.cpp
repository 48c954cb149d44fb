// config.json: what the reader takes from a file is what the writer puts back.
#include "config/config.h"
#include "fuzz_check.h"

using namespace aslt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<Config> config = parse_config_text(fuzz_text(data, size));
  if (!config) return 0;
  // A domain the reader accepts must already pass the domain check, so no invalid domain is handed
  // on to the writer.
  if (config->nexus_game_domain) FUZZ_CHECK(is_valid_domain(*config->nexus_game_domain));
  // The writer's text must parse again, and each field compared below must come back unchanged; a
  // value the writer cannot express or the reader alters aborts the run.
  std::optional<Config> again = parse_config_text(config_file_text(*config));
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(again->game_path == config->game_path);
  FUZZ_CHECK(again->legacy_api_key == config->legacy_api_key);
  FUZZ_CHECK(again->nexus_game_domain == config->nexus_game_domain);
  FUZZ_CHECK(again->language == config->language);
  FUZZ_CHECK(again->nexus_max_concurrent_downloads == config->nexus_max_concurrent_downloads);
  return 0;
}
