// Whether a skin's style sheet would hide a window or blow it up. The skin comes from the
// back-end, and a sheet that is valid CSS can still blank every window (`* {opacity:0}`,
// text in a transparent colour) or make one many times the size of the screen
// (`* {min-width:20000px}`, a huge font, margins that add up through the nested boxes).
// A sheet that does any of it is refused whole, like one that reaches outside itself.
//
// The check reads the declarations of the sheet (comments removed, "@define-color" names
// resolved) and refuses:
//   - opacity below kMinSkinOpacity;
//   - a text colour ("color") that is transparent or has an alpha below kMinSkinOpacity;
//   - a font size below kMinSkinFontPx or above kMaxSkinFontPx, and "-gtk-dpi" above
//     kMaxSkinDpi or "-gtk-icon-transform" scaling above kMaxSkinScale;
//   - a minimum width or height above half the screen's;
//   - a margin, padding, border, outline or spacing length above kMaxSkinSpacingPx.
// Lengths are converted to pixels (px, pt, pc, in, cm, mm, em and rem at 16 px, % of 16 px);
// a number without a unit counts as pixels.
//
// Pure function on UTF-8 text; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace seo5 {

inline constexpr double kMinSkinOpacity = 0.5;
inline constexpr double kMinSkinFontPx = 6;
inline constexpr double kMaxSkinFontPx = 72;
inline constexpr double kMaxSkinDpi = 192;
inline constexpr double kMaxSkinScale = 4;
inline constexpr double kMaxSkinSpacingPx = 64;

// Why the sheet would hide or blow up a window on a screen of the given size, or nullopt
// when it would not.
std::optional<std::string> SkinHazard(std::string_view css, int screen_width, int screen_height);

}  // namespace seo5
