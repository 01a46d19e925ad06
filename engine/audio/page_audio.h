#pragma once

namespace engine {

// In the browser: sound starts with the player's first tap or key (a page may not play before a
// gesture), stops while the page is hidden and goes on when it is shown again. Call once, after
// the OpenAL device is in use. Browser builds only.
void FollowThePageForSound();

}  // namespace engine
