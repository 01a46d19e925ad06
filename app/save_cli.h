#pragma once

namespace CLI {
class App;
}

namespace app {

// Adds the `save` developer commands (dump, set) under the root command line. A failing command
// prints its error to stderr and throws CLI::RuntimeError with a non-zero exit code.
void AddSaveCommands(CLI::App& root);

}  // namespace app
