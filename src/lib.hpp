// Start-up of the launcher: the entry's switches and the windowed program.
#pragma once

namespace tarnwick {

int programm(int argc, char** argv);

}  // namespace tarnwick
