#pragma once

// The pictures of the bot's run live in app/bot/screens.*; this is their entry for the rest of
// the app.
#include "app/bot/screens.h"  // IWYU pragma: export
