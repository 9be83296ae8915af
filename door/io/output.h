#pragma once
// Door output (mirwaykit/output.h), and the SGR text of an attribute that
// the sysop keys and the chat send when they put a screen back.
#include "mirwaykit/output.h"

namespace kit {

char* attr_to_sgr(int attr, char* buf);

}  // namespace kit
