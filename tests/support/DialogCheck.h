// How a dialog on the screen reads to a person: whether every control's text fits its rectangle,
// measured with the font the dialog manager makes from the template, and whether the title bar
// shows the title drawn in glyphs. Works on a dialog of another process, from this one, so both
// must run under the same locale (the same fonts).
#pragma once

#include "tests/support/DialogTemplate.h"
#include "tests/support/Screenshot.h"

#include <windows.h>

#include <string>
#include <vector>

namespace testing_support
{
// One line per control whose text does not fit (UTF-8); empty when every text fits. Also says so
// when the template's font does not give the dialog its size, since the measure would be wrong.
std::vector<std::string> CutTexts(HWND dialog, const DialogTemplate& dialogTemplate);

// Empty when the title bar (one without buttons) shows the window's title as wide as the caption
// font draws it and not as a row of identical boxes (characters the font lacks); else why not.
std::string TitleProblem(HWND dialog, const Screenshot& shot);
} // namespace testing_support
