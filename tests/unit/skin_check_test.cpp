// Skins that would hide a window or blow it up are refused; ordinary colouring passes.
#include "app/skin_check.h"

#include <gtest/gtest.h>

namespace seo5 {
namespace {

// Every SkinHazard call below judges the sheet against this screen size, which matters for the
// minimum-size declarations; the last test shows the same declaration passing or failing as the
// size changes.
constexpr int kWidth = 1280;
constexpr int kHeight = 800;

// The hostile sheets reach the same few hazards by different routes: opacity as a number, a
// percentage or with !important; a see-through colour written as transparent, rgba, hsla, alpha()
// or through a chain of @define-color names; sizes in px, in, em and pt; fonts at zero or near
// zero; dpi and icon scaling; and upper-case names, so matching must ignore case.
TEST(SkinHazard, HostileSheetsAreRefused) {
  const char* hostile[] = {
      "* {opacity:0}",
      "window { opacity: 0.2 !important; }",
      "window { opacity: 10%; }",
      "/* harmless */ label { color: transparent; }",
      "* { color: rgba(0, 0, 0, 0); }",
      "* { color: hsla(0, 0%, 0%, 0.1); }",
      "* { color: alpha(currentColor, 0.05); }",
      "@define-color fg rgba(1,2,3,0);\nlabel { color: @fg; }",
      "@define-color a transparent; @define-color b @a; * { color: @b; }",
      "* {min-width:20000px; min-height:20000px}",
      "window { min-width: 1000px; }",
      "window { min-height: 10in; }",
      "* { padding: 500px; }",
      "* { margin: 0 0 0 2000px; }",
      "* { margin-left: -9000px; }",
      "* { border-width: 300px; }",
      "* { border: 200px solid red; }",
      "* { font-size: 2000px; }",
      "* { font-size: 100em; }",
      "* { font: bold 500pt Sans; }",
      "* { font-size: 0; }",
      "* { font-size: 0.1px; }",
      "* { -gtk-dpi: 9600; }",
      "* { -gtk-icon-transform: scale(100); }",
      "* { letter-spacing: 900px; }",
      "WINDOW { OPACITY: 0 }",
  };
  // A returned reason string makes the optional true; no reason means the sheet is accepted.
  for (const char* css : hostile) EXPECT_TRUE(SkinHazard(css, kWidth, kHeight)) << css;
}

TEST(SkinHazard, OrdinarySkinsPass) {
  const char* fine[] = {
      "",
      "window { background-color: #2b5797; color: white; }",
      "button { border: 1px solid rgba(0,0,0,0.6); border-radius: 999px; padding: 4px 8px; }",
      "label { font: bold 12px/1.5 Sans; color: #1a2b3c; }",
      "@define-color base_bg #eeeeee; window { background-color: @base_bg; }",
      "entry { min-height: 24px; min-width: 120px; margin: 2px; opacity: 1; }",
      "button:hover { background-color: transparent; color: gray50; }",
      "* { font-size: 10pt; -gtk-icon-transform: scale(1.5); }",
      "window { opacity: 0.9; }",
  };
  for (const char* css : fine) EXPECT_EQ(SkinHazard(css, kWidth, kHeight), std::nullopt) << css;
}

// 600px of minimum width is accepted on a 1920 by 1080 screen but refused on 1024 by 768, so the
// limit follows the screen passed in.
TEST(SkinHazard, TheScreenSetsTheMinimumSizeLimit) {
  EXPECT_EQ(SkinHazard("window { min-width: 600px; }", 1920, 1080), std::nullopt);
  EXPECT_TRUE(SkinHazard("window { min-width: 600px; }", 1024, 768));
}

// The reason must name both the property and the word transparent, so the user can find the
// declaration that was refused.
TEST(SkinHazard, TheReasonNamesTheDeclaration) {
  std::optional<std::string> why = SkinHazard("* {opacity:0}", kWidth, kHeight);
  ASSERT_TRUE(why);
  EXPECT_NE(why->find("opacity"), std::string::npos) << *why;
  EXPECT_NE(why->find("transparent"), std::string::npos) << *why;
}

}  // namespace
}  // namespace seo5
