#pragma once

// The table of texts for failed session steps lives in session/, without Qt, so that the command
// line shows the same texts as the windows; the windows include it from here as before.

#include "session/session_messages.h"
