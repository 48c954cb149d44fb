// The roads by which links reach the running instance: the start arguments, a second start, a deep-link event.
#include "lib/deep_link.h"

#include <gtest/gtest.h>

#include "fakes/fake_platform.h"

namespace aslt {
namespace {

struct Roads {
  std::vector<std::string> log, dispatched;
  SchemeClaim claim;
  DeepLinks links() {
    return DeepLinks{[this] { return claim; },
                     [this](CommandContext&, const std::string& url) { dispatched.push_back(url); },
                     [this](const std::string& line) { log.push_back(line); }};
  }
};

TEST(DeepLink, StartArgumentsAfterRegistration) {
  CommandContext ctx;
  Roads ok;
  setup_deep_link(ctx, {"nxm://in/mods/1/files/1?key=PROGRAM", "--x", "nxm://a/mods/1/files/2?key=SECRET",
                        "nxm://b/mods/3/files/4"},
                  ok.links());
  EXPECT_EQ(ok.dispatched, std::vector<std::string>{"nxm://a/mods/1/files/2?key=SECRET"});
  EXPECT_EQ(ok.log, (std::vector<std::string>{"[deep-link] nxm:// registered to current exe",
                                              "[deep-link] cold-start argv contained: nxm://a/mods/1/files/2"}));

  // A failed registration is logged and start-up goes on; a scheme in capitals names a link too (scheme names are
  // case-insensitive), "nxm:" without the two slashes none.
  Roads failed;
  failed.claim.written = make_error("disk full");
  setup_deep_link(ctx, {"/bin/asltmm", "nxm:a/mods/1/files/2", "NXM://a/mods/1/files/2?key=K", "nxm://b/mods/3/files/4"},
                  failed.links());
  EXPECT_EQ(failed.log.front(), "[deep-link] nxm:// register FAILED: disk full");
  EXPECT_EQ(failed.dispatched, std::vector<std::string>{"NXM://a/mods/1/files/2?key=K"});
  EXPECT_EQ(failed.log.back(), "[deep-link] cold-start argv contained: NXM://a/mods/1/files/2");

  Roads none;
  setup_deep_link(ctx, {"/bin/asltmm"}, none.links());
  EXPECT_TRUE(none.dispatched.empty());
  EXPECT_EQ(none.log.size(), 1u);

  // Another program holds the scheme: left to it, said so, and links still arrive.
  Roads held;
  held.claim.held_by = "/usr/bin/other-manager %u";
  setup_deep_link(ctx, {"/bin/asltmm", "nxm://a/mods/1/files/2"}, held.links());
  EXPECT_EQ(held.log.front(), "[deep-link] nxm:// is held by another program (/usr/bin/other-manager %u); left as it is");
  EXPECT_EQ(held.dispatched, std::vector<std::string>{"nxm://a/mods/1/files/2"});
}

TEST(DeepLink, ASecondStartRaisesTheWindowAndDispatchesItsFirstLink) {
  fakes::FakeWindow window;
  CommandContext ctx{nullptr, nullptr, nullptr, &window};
  Roads r;
  single_instance_handler(ctx, {"/opt/a b/asltmm", "nxm://a/mods/1/files/2?key=SECRET&expires=1",
                                "nxm://b/mods/3/files/4?key=OTHER"},
                          "/home/player", r.links());
  EXPECT_EQ(window.focused, 1);
  EXPECT_EQ(r.dispatched, std::vector<std::string>{"nxm://a/mods/1/files/2?key=SECRET&expires=1"});
  EXPECT_EQ(r.log, (std::vector<std::string>{
                       "[single-instance] argv: [\"/opt/a b/asltmm\", \"nxm://a/mods/1/files/2\", "
                       "\"nxm://b/mods/3/files/4\"]",
                       "[single-instance] forwarding nxm url: nxm://a/mods/1/files/2"}));

  // The program path counts too; no window, nothing raised; no link, nothing dispatched.
  CommandContext windowless;
  Roads own;
  single_instance_handler(windowless, {"Nxm://c/mods/5/files/6"}, "", own.links());
  EXPECT_EQ(own.dispatched, std::vector<std::string>{"Nxm://c/mods/5/files/6"});
  Roads plain;
  single_instance_handler(ctx, {"/bin/asltmm", "--flag"}, "", plain.links());
  EXPECT_TRUE(plain.dispatched.empty());
  EXPECT_EQ(window.focused, 2);
}

TEST(DeepLink, OpenUrlEventPayloads) {
  CommandContext ctx;
  struct Case {
    const char* payload;
    std::vector<std::string> dispatched;
    size_t lines;
  };
  const Case cases[] = {
      {R"(["nxm://a/mods/1/files/2?key=K", "https://example.org/x?y=1", "NXM://b/mods/3/files/4"])",
       {"nxm://a/mods/1/files/2?key=K", "nxm://b/mods/3/files/4"}, 3},
      {R"([" nxm://a/mods/1/files/2\n"])", {"nxm://a/mods/1/files/2"}, 1},
      {R"([])", {}, 0},
      // Dropped whole, without a line: not an array, an element that is no text or no URL.
      {R"("nxm://a/mods/1/files/2")", {}, 0},
      {R"(["nxm://a/mods/1/files/2", 7])", {}, 0},
      {R"(["nxm://a/mods/1/files/2", "no scheme"])", {}, 0},
      {R"(["nxm://a/mods/1/files/2", "1nxm://x"])", {}, 0},
      {R"(not json)", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    Roads r;
    on_open_url_handler(ctx, c.payload, r.links());
    EXPECT_EQ(r.dispatched, c.dispatched);
    EXPECT_EQ(r.log.size(), c.lines);
    for (const std::string& line : r.log) EXPECT_EQ(line.find('?'), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace aslt
