#include "translate/commands.h"

#include "translate/translate.h"

namespace aslt {

std::vector<Command> translate_commands() {
  // On a worker: the request may take up to its time limit, and calls may overlap.
  CommandBody translate = [](CommandContext&, const Args& args) {
    TranslateResult result = translate_text(args.text("text"), args.opt_text("targetLang"), translate_base());
    return Reply::ok(translate_result_json(result));
  };
  return {
      {"translate_text", CommandKind::Async, {{"text", ArgKind::Text}, {"targetLang", ArgKind::OptText}}, translate},
  };
}

}  // namespace aslt
