#pragma once

// The shell of the tillkeep editor: the main menu with its title box, and the
// closing banner.

#include <string>
#include <string_view>
#include <vector>

namespace console {
class Console;
}

namespace editor {

// The lines of the closing banner.
std::vector<std::string> BannerLines();

// The credits line, in the title box at (20, 4) and in the closing banner; in
// the box it must end by column 69.
inline constexpr std::string_view kCreditsLine = "Linux edition, byte for byte with the door";
static_assert(kCreditsLine.size() <= 69 - 20 + 1);

// The menu cycles until Quit: each clears the screen, draws the title and the
// menu, moves the bar and calls the chosen screen. After Quit the screen is
// cleared in light gray on black, whatever the scheme; the banner is the
// caller's, written after the full-screen view is closed.
void MainMenu(console::Console& con);

}  // namespace editor
