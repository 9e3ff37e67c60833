#include "switch/common/StageClock.h"

// Alone in its object file: a program that brings its own StageMark (the benchmark build) never
// pulls this one from the library, so every other program links it without a second definition.
void StageMark(Stage) {}
