// The bot plays its own loop of frames inside the game. To let the browser draw between two of
// them, the page instantiates the game itself: the bot's wait for the next animation frame becomes
// a suspending import and the bot's entry a promising export (WebAssembly stack switching), so the
// bot's stack rests while the browser runs and resumes on the next animation frame.
Module.instantiateWasm = function (imports, receive) {
  var switching =
    typeof WebAssembly.Suspending == "function" && typeof WebAssembly.promising == "function";
  if (switching) {
    if (!imports.env || !imports.env.fc_next_animation_frame) {
      throw new Error("freezecatch.wasm does not import fc_next_animation_frame by that name");
    }
    imports.env.fc_next_animation_frame = new WebAssembly.Suspending(function () {
      return new Promise(function (resolve) {
        requestAnimationFrame(function () {
          resolve();
        });
      });
    });
  }
  var file = Module.locateFile ? Module.locateFile("freezecatch.wasm", "") : "freezecatch.wasm";
  WebAssembly.instantiateStreaming(fetch(file, { credentials: "same-origin" }), imports)
    .then(function (result) {
      var exports = result.instance.exports;
      if (!switching) {
        receive(result.instance, result.module);
        return;
      }
      var wrapped = {};
      Object.keys(exports).forEach(function (name) {
        wrapped[name] = exports[name];
      });
      wrapped.fc_run_bot = WebAssembly.promising(exports.fc_run_bot);
      Module.fcStartBot = function () {
        wrapped.fc_run_bot().catch(function (error) {
          console.error("freezecatch: the bot stopped: " + (error && error.stack ? error.stack : error));
          if (typeof fcShowProblem == "function") fcShowProblem("failure", "");
        });
      };
      receive({ exports: wrapped }, result.module);
    })
    .catch(function (error) {
      console.error("freezecatch: the game could not be loaded: " + error);
      if (typeof fcShowProblem == "function") fcShowProblem("failure", "The game could not be loaded.");
    });
  return {};
};
