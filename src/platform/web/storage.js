// The browser's storage for the settings file: mounted at /save and read back before the game
// starts, so that settings saved on an earlier visit are there when it reads them.
Module["preRun"] = Module["preRun"] || [];
Module["preRun"].push(function () {
    FS.mkdir("/save");
    FS.mount(IDBFS, {}, "/save");
    addRunDependency("mancala-storage");
    FS.syncfs(true, function (error) {
        if (error) console.warn("the saved settings could not be read: " + error);
        removeRunDependency("mancala-storage");
    });
});
