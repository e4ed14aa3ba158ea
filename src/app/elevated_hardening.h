// What the elevated copy turns on for itself before it touches anything.
#pragma once

namespace tarvolin {

// Asks the system to refuse, in this process, every link (junction, mount
// point) that a user without administrator rights made, wherever a path is
// followed: the redirection-trust mitigation. The entry point is looked up at
// run time, since older systems lack it; a system that lacks it or refuses it
// leaves the process as it was, and the held folders (install/held_folder.h)
// still refuse links on the paths the copy acts on. True when the system
// accepted the policy.
bool HardenElevatedProcess();

}  // namespace tarvolin
