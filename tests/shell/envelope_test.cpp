#include "shell/envelope.h"

#include <gtest/gtest.h>

#include "util/json.h"

namespace aslt {
namespace {

// The envelope is written around the value's text; it must be the very bytes of the envelope object's dump,
// invalid UTF-8 replaced the same way.
TEST(Envelope, IsTheDumpOfTheEnvelopeObject) {
  ojson list = ojson::array();
  list.push_back(ojson{{"name", "Mod \xff one"}, {"size", 12}, {"files", ojson::array({"a.json", "b.dll"})}});
  list.push_back(ojson{{"name", "模组"}, {"nested", ojson{{"q", "\"quoted\"\n"}}}});
  const Reply replies[] = {Reply::ok(list), Reply::ok(ojson()), Reply::ok(ojson("text")), Reply::reject_text("bad \xc3"),
                           Reply::reject(ojson{{"message", "no"}})};
  for (const Reply& r : replies) {
    ojson e = r.resolved ? ojson{{"ok", true}, {"value", r.value}} : ojson{{"ok", false}, {"error", r.value}};
    EXPECT_EQ(reply_envelope(r), dump_compact(e));
  }
}

}  // namespace
}  // namespace aslt
