// Runs inside the game's script before main: keeps the documents and caches in the page's
// IndexedDB, loaded before the game starts and written back after every change and whenever
// the page is hidden or left.
var Module = typeof Module !== 'undefined' ? Module : {};
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  const home = '/home/web_user';
  const kept = [home + '/.local/share/tenvra-loom', home + '/.cache/tenvra-loom'];
  for (const dir of kept) {
    FS.mkdirTree(dir);
    FS.mount(IDBFS, {}, dir);
  }
  let syncing = false;
  let again = false;
  const sync = function () {
    if (syncing) {
      again = true;
      return;
    }
    syncing = true;
    FS.syncfs(false, function (err) {
      syncing = false;
      if (err) console.error('Could not keep the saved files: ' + err);
      if (Module.onPersisted) Module.onPersisted(err);
      if (again) {
        again = false;
        sync();
      }
    });
  };
  Module.loomPersist = sync;
  const onHide = function () {
    if (document.visibilityState === 'hidden') sync();
  };
  document.addEventListener('visibilitychange', onHide);
  window.addEventListener('pagehide', sync);
  addRunDependency('loom-saved-files');
  FS.syncfs(true, function (err) {
    if (err) console.error('Could not load the saved files: ' + err);
    removeRunDependency('loom-saved-files');
  });
});
