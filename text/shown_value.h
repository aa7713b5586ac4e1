// A value from outside (a setting, a word of a script) as a message may show
// it: printable ASCII as it is, every other byte (and " and \) as \xNN, cut
// after 40 bytes with "...". So a hostile value can neither move the
// terminal's cursor, nor colour it, nor fill the screen.
#pragma once

#include <string>
#include <string_view>

std::string shownValue(std::string_view value);
