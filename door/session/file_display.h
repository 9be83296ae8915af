#pragma once
// Showing a text or ANSI file to the caller and locally, with a more prompt
// (mirwaykit/display.h).
#include "mirwaykit/display.h"
