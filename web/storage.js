// The player's files live in the browser's IndexedDB: the game's data folders are IDBFS mounts,
// filled from the database before the game starts and written back after every change, so a
// reload (or a closed tab) keeps the progress. The bot's folder is scratch memory only: its
// runs never reach the player's progress, and each load starts it from the first level again.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  FS.mkdir("/bot-data");
  var folders = ["/data"];
  folders.forEach(function (folder) {
    FS.mkdir(folder);
    FS.mount(IDBFS, {}, folder);
  });
  // While the stored files are read in, their writing is not a change to store back: a write-back
  // then would find the files not yet read and remove them from the database.
  var reading = true;
  addRunDependency("fc-storage");
  FS.syncfs(true, function (error) {
    if (error) console.error("freezecatch: the stored progress could not be read: " + error);
    reading = false;
    removeRunDependency("fc-storage");
  });

  // One write-back at a time; a change made while one runs gets one more after it.
  var syncing = false;
  var again = false;
  function flush() {
    if (syncing) {
      again = true;
      return;
    }
    syncing = true;
    FS.syncfs(false, function (error) {
      syncing = false;
      if (error) console.error("freezecatch: the progress could not be stored: " + error);
      if (again) {
        again = false;
        flush();
      } else {
        Module.storageIdle = true;
        if (Module.onStorageIdle) Module.onStorageIdle();
      }
    });
  }
  function inData(path) {
    return typeof path == "string" && folders.some(function (folder) {
      return path === folder || path.indexOf(folder + "/") === 0;
    });
  }
  function changed() {
    if (reading) return;
    Module.storageIdle = false;
    flush();
  }
  // Every change of a stored file ends in one of these: a written file closed, a file renamed
  // over another (the game replaces files that way), a file removed.
  var close = FS.close;
  FS.close = function (stream) {
    var written = (stream.flags & 3) !== 0 && inData(stream.path);
    var result = close.apply(this, arguments);
    if (written) changed();
    return result;
  };
  var rename = FS.rename;
  FS.rename = function (from, to) {
    var result = rename.apply(this, arguments);
    if (inData(from) || inData(to)) changed();
    return result;
  };
  var unlink = FS.unlink;
  FS.unlink = function (path) {
    var result = unlink.apply(this, arguments);
    if (inData(path)) changed();
    return result;
  };
  Module.storageIdle = true;
});
