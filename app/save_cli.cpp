#include "app/save_cli.h"

#include <CLI/CLI.hpp>

namespace app {

void AddSaveCommands(CLI::App& root) { (void)root; }

}  // namespace app
