#pragma once

// The bot's parts live in app/bot/; this is its entry for the rest of the app.
#include "app/bot/bot.h"  // IWYU pragma: export
