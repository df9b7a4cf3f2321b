#pragma once

namespace vedolan {

// "vedolan --set-password": asks twice for the new start-up password without showing it and
// stores its hash; an empty password removes it. Returns the exit code.
int setPasswordFromTerminal();

} // namespace vedolan
