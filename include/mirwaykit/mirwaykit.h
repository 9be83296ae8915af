#pragma once
// The door kit: everything a door uses, in one include.
#include "mirwaykit/colors.h"
#include "mirwaykit/display.h"
#include "mirwaykit/door.h"
#include "mirwaykit/files.h"
#include "mirwaykit/keys.h"
#include "mirwaykit/output.h"
#include "mirwaykit/run.h"
#include "mirwaykit/runtime.h"
#include "mirwaykit/serial.h"
#include "mirwaykit/session.h"
