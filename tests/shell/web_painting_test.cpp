#include "shell/web_painting.h"

#include <gtest/gtest.h>

namespace aslt {
namespace {

// The CPU paints where no GPU can be reached or Mesa is told to render in software, unless the environment already
// chose for WebKit.
TEST(WebPainting, CpuWhereOnlySoftwareGlIsThere) {
  struct Case {
    std::optional<std::string> cpu_rendering;
    std::optional<std::string> always_software;
    bool node;
    bool cpu;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, false, true},
      {std::nullopt, std::nullopt, true, false},
      {std::nullopt, "1", true, true},
      {std::nullopt, "TRUE", true, true},
      {std::nullopt, "yes", true, true},
      {std::nullopt, "0", true, false},
      {std::nullopt, "", true, false},
      {std::nullopt, "0", false, true},
      {"0", std::nullopt, false, false},
      {"1", "1", false, false},
  };
  for (const Case& c : cases) {
    PaintingFacts facts{c.cpu_rendering, c.always_software, c.node};
    EXPECT_EQ(paint_with_cpu(facts), c.cpu) << c.cpu_rendering.value_or("-") << " " << c.always_software.value_or("-")
                                            << " " << c.node;
  }
}

// The choice reaches the environment the web process inherits, and a value already there is kept.
TEST(WebPainting, ChoiceGoesIntoTheEnvironment) {
  unsetenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  choose_web_painting();
  ASSERT_NE(std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), nullptr);
  EXPECT_STREQ(std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), "1");

  setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "0", 1);
  choose_web_painting();
  EXPECT_STREQ(std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), "0");
  unsetenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
  unsetenv("LIBGL_ALWAYS_SOFTWARE");
}

}  // namespace
}  // namespace aslt
