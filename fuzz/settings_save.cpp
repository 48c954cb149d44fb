// The game's settings.save: parse, change a Workshop item's state or drop its modFiles entries, write, parse again:
// the file read back is the changed value.
#include "fuzz_check.h"
#include "mods/settings_save.h"

using namespace aslt;

namespace {

// The id of the first mod-list entry when it has one (so the edit meets an existing entry), else one of our own.
std::string some_mod_id(const json& settings) {
  if (settings.is_object()) {
    auto ms = settings.find("mod_settings");
    if (ms != settings.end() && ms->is_object()) {
      auto list = ms->find("mod_list");
      if (list != ms->end() && list->is_array() && !list->empty() && (*list)[0].is_object()) {
        auto id = (*list)[0].find("id");
        if (id != (*list)[0].end() && id->is_string()) return id->get<std::string>();
      }
    }
  }
  return "fuzz.mod";
}

json read_back(const json& written) {
  GameSettingsSave again = GameSettingsSave::from_text(settings_save_text(written));
  FUZZ_CHECK(again.state == GameSettingsSave::State::Read);
  return again.value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool enabled = data[0] & 1;
  GameSettingsSave save = GameSettingsSave::from_text(fuzz_text(data + 1, size - 1));
  if (save.state != GameSettingsSave::State::Read) return 0;
  const std::string id = some_mod_id(save.value);
  (void)workshop_item_enabled(save.value, id);

  json edited = save.value;
  if (set_workshop_item_enabled(edited, id, enabled)) {
    // A mod list that is not an array is left as it is (the toggle still succeeds): only a list takes the state.
    const bool takes_state = edited["mod_settings"]["mod_list"].is_array();
    if (takes_state) FUZZ_CHECK(workshop_item_enabled(edited, id) == enabled);
    json back = read_back(edited);
    FUZZ_CHECK(back == edited);
    if (takes_state) FUZZ_CHECK(workshop_item_enabled(back, id) == enabled);
  } else {
    FUZZ_CHECK(edited == save.value);
  }

  json removed = save.value;
  if (remove_workshop_mod_files(removed, id)) {
    for (const json& entry : removed["modFiles"]) FUZZ_CHECK(!is_workshop_entry(entry, id));
    FUZZ_CHECK(read_back(removed) == removed);
  }
  return 0;
}
