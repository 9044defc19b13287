// Fonts by name: the usual PostScript names find a font of their family, weight and slant
// through fontconfig, whether or not the font itself is installed.
#include "gfx/gfx_text.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(GfxFonts, PostScriptNamesFindTheirWeightAndSlant)
{
  const struct {
    const char *name;
    int style;
  } cases[] = {
      {"Times-Roman", 0},
      {"Times-Bold", GFX_TEXT_BOLD},
      {"Times-Italic", GFX_TEXT_ITALIC},
      {"Times-BoldItalic", GFX_TEXT_BOLD | GFX_TEXT_ITALIC},
      {"Helvetica", 0},
      {"Helvetica-Bold", GFX_TEXT_BOLD},
      {"Helvetica-Oblique", GFX_TEXT_ITALIC},
      {"Helvetica-BoldOblique", GFX_TEXT_BOLD | GFX_TEXT_ITALIC},
      {"Courier", GFX_TEXT_FIXED},
      {"Courier-Bold", GFX_TEXT_FIXED | GFX_TEXT_BOLD},
      {"Courier-Oblique", GFX_TEXT_FIXED | GFX_TEXT_ITALIC},
      {"times-bold", GFX_TEXT_BOLD}, // names are compared without case
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(gfx_font_lookup(c.name).empty());
    testing::internal::CaptureStderr();
    EXPECT_EQ(gfx_text_select(c.name, 20), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(gfx_text_style(), c.style);
  }
  // Serif and sans faces are told apart.
  EXPECT_NE(gfx_font_lookup("Times-Bold"), gfx_font_lookup("Helvetica-Bold"));
}

TEST(GfxFonts, OtherNamesAreNotGuessed)
{
  for (const char *name : {"No-Such-Font", "Times-Wobbly", "Helveticaa", ""}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(gfx_font_lookup(name).empty());
  }
}

} // namespace
