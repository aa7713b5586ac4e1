// fsync in the page: the data is in the file system's memory at once, and
// the page copies the storage folder to IndexedDB itself (after each run and
// as it goes away). The library's own fsync would start that copy and await
// it, so a file kept as the page goes away, or the editor's whole-or-absent
// writes, would wait on IndexedDB in the middle of a call the page makes.
mergeInto(LibraryManager.library, {
  fd_sync__deps: ['$SYSCALLS'],
  fd_sync: function (fd) {
    try {
      SYSCALLS.getStreamFromFD(fd);
      return 0;
    } catch (e) {
      if (typeof FS == 'undefined' || !(e instanceof FS.ErrnoError)) throw e;
      return e.errno;
    }
  },
});
