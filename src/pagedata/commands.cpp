/*
 * Registers four synchronous commands that hand the profiles and translations files to
 * load_page_data and save_page_data.
 */
#include "pagedata/commands.h"

#include "pagedata/page_data.h"

namespace aslt {

namespace {

// A failed save still gives an ok reply, {"success": false, "error": text}, so the page reads the
// outcome from the object.
Reply save_reply(const Status& saved) {
  ojson reply = ojson::object();
  reply["success"] = saved.ok();
  if (!saved.ok()) reply["error"] = saved.error();
  return Reply::ok(std::move(reply));
}

}  // namespace

std::vector<Command> page_data_commands() {
  using K = ArgKind;
  const CommandKind S = CommandKind::Sync;
  return {
      {"profiles_load", S, {}, [](CommandContext&, const Args&) { return Reply::ok(load_page_data(profiles_path())); }},
      {"profiles_save", S, {{"profiles", K::AnyJson}},
       [](CommandContext&, const Args& a) { return save_reply(save_page_data(profiles_path(), a.value("profiles"))); }},
      {"translations_load", S, {},
       [](CommandContext&, const Args&) { return Reply::ok(load_page_data(translations_path())); }},
      {"translations_save", S, {{"data", K::AnyJson}},
       [](CommandContext&, const Args& a) { return save_reply(save_page_data(translations_path(), a.value("data"))); }},
  };
}

}  // namespace aslt
