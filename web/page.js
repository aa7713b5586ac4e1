// The page around the editor: each run of hzedit is a new instance of the
// module (createHzedit), given the text file in its memory file system and
// the page as its display (`Module.page`, which the browser display and the
// page's spooler call). When a run ends the page keeps what it left (a saved
// file goes to the user, kept text to the browser's storage) and starts the
// next one on the same file.
//
// Storage: XDG_STATE_HOME is /state, an IDBFS folder, so the editor's
// recovery folder is in the browser's IndexedDB. As the page goes away the
// editor keeps its unsaved text there (hzPageGoesAway); IndexedDB may not
// finish before the page is gone, so what was kept is also put in
// localStorage at once and moved into the folder on the next visit, where
// the page offers it.
(function () {
  'use strict';

  const stateFolder = '/state';
  const recoveryFolder = stateFolder + '/hz/recovery';
  const textFolder = '/home/web_user';
  const untitled = 'untitled.txt';
  const keptPrefix = 'hz-recovery/';          // localStorage keys of kept texts on their way to IDBFS
  const keptName = /^(.*)-\d{8}-\d{6}(-\d+)?$/;  // NAME-YYYYMMDD-HHMMSS, as the editor names them
  const noText = ['Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'CapsLock', 'NumLock', 'ScrollLock',
                  'Dead', 'Process', 'Unidentified', 'Compose', 'OS'];
  const eventKey = 1, eventText = 2, eventMove = 3, eventButton = 4;

  const $ = (id) => document.getElementById(id);
  const canvas = $('screen'), typing = $('typing'), composition = $('composition'), box = $('screen-box');
  const context = canvas.getContext('2d');

  const run = {
    module: null,       // the editor's instance now running; null between runs
    name: untitled,     // the text's file name
    handle: null,       // its File System Access handle, when it was opened through one
    before: null,       // its bytes as the run started; null: no file
    image: null,        // the canvas's pixels
    cursor: {x: 0, y: 0, w: 8, h: 16},
    events: [],         // input for the editor, oldest first
    wake: null,         // resolves the editor's wait for input
    messages: [],       // what this run said on standard error
    opened: false,      // this run reached its screen
    sheets: [],         // the pages of the print being read
    print: null,        // the printer's bytes of the last print
  };

  // ---- the display (platform/graphics/display_browser.cpp) ----

  function queue(event) {
    const last = run.events[run.events.length - 1];
    // Moves are merged while the buttons stay as they are.
    if (event.type === eventMove && last && last.type === eventMove && last.buttons === event.buttons)
      run.events[run.events.length - 1] = event;
    else run.events.push(event);
    document.documentElement.dataset.hzedit = 'busy';
    if (run.wake) {
      const wake = run.wake;
      run.wake = null;
      wake();
    }
  }

  // Whole steps of the screen's size that fit the window, at least 1; the
  // picture is 4:3 whatever the adapter, as the window shows it.
  function fit() {
    const room = Math.max(1, Math.min((window.innerWidth - 16) / 640, (window.innerHeight - 90) / 480));
    const scale = Math.max(1, Math.floor(room));
    box.style.width = 640 * scale + 'px';
    box.style.height = 480 * scale + 'px';
    placeTyping();
  }

  // The text field (and the input method's window with it) stands on the
  // text cursor's cell; the composition is shown there.
  function placeTyping() {
    const sx = box.clientWidth / canvas.width, sy = box.clientHeight / canvas.height;
    const c = run.cursor;
    typing.style.left = c.x * sx + 'px';
    typing.style.top = c.y * sy + 'px';
    composition.style.left = c.x * sx + 'px';
    composition.style.top = c.y * sy + 'px';
    composition.style.fontSize = composition.style.lineHeight = Math.round(16 * sy) + 'px';
  }

  const page = {
    openScreen(width, height) {
      run.opened = true;
      canvas.width = width;
      canvas.height = height;
      run.image = context.createImageData(width, height);
      fit();
      return true;
    },
    closeScreen() {},
    present(rgba, top, bottom) {
      run.image.data.set(rgba, top * canvas.width * 4);
      context.putImageData(run.image, 0, 0, 0, top, canvas.width, bottom - top);
    },
    title(text) { document.title = text; },
    cursor(x, y, w, h) {
      run.cursor = {x, y, w, h};
      placeTyping();
    },
    pointer(shown) { canvas.style.cursor = shown ? 'default' : 'none'; },
    takeEvent() { return run.events.shift() || null; },
    // The page's state says whether the editor waits with nothing to do (so
    // that a test, or a user's script, can tell the screen is up to date).
    nextEvent() {
      if (run.events.length) return Promise.resolve();
      document.documentElement.dataset.hzedit = 'waiting';
      return new Promise((resolve) => { run.wake = resolve; });
    },
    printed(bytes) {
      run.print = bytes;
      setTimeout(showPrint, 0);
    },
    printedSheet(sheet) { run.sheets.push(sheet); },
  };

  // ---- input ----

  // The text field holds one selected placeholder between inputs: typing
  // replaces it, and a field with a selection shows no caret, whose
  // blinking would wake the page twice a second while it is idle.
  const placeholder = '\u200b';
  function resetTyping() {
    typing.value = placeholder;
    typing.select();
  }
  typing.addEventListener('focus', resetTyping);

  typing.addEventListener('keydown', (e) => {
    if (e.isComposing || e.keyCode === 229) return;
    const named = e.key.length > 1 && !noText.includes(e.key);
    if (!named && !(e.ctrlKey && !e.altKey)) return;  // text: it comes through the field
    if (noText.includes(e.key)) return;
    e.preventDefault();
    queue({type: eventKey, text: e.key, ctrl: e.ctrlKey, alt: e.altKey});
  });
  typing.addEventListener('compositionstart', () => { composition.style.display = 'block'; });
  typing.addEventListener('compositionupdate', (e) => { composition.textContent = e.data; });
  typing.addEventListener('compositionend', (e) => {
    composition.textContent = '';
    composition.style.display = 'none';
    resetTyping();
    if (e.data) queueText(e.data);
  });
  typing.addEventListener('input', (e) => {
    if (e.isComposing) return;
    const text = typing.value.split(placeholder).join('');
    resetTyping();
    if (text) queueText(text);
  });

  // Typed text in pieces the display's buffer holds whole (4096 bytes, so
  // 1000 characters of at most 4), cut between characters.
  function queueText(text) {
    const characters = Array.from(text);
    for (let i = 0; i < characters.length; i += 1000)
      queue({type: eventText, text: characters.slice(i, i + 1000).join('')});
  }

  function screenPoint(e) {
    const r = canvas.getBoundingClientRect();
    const x = Math.floor((e.clientX - r.left) * canvas.width / r.width);
    const y = Math.floor((e.clientY - r.top) * canvas.height / r.height);
    return {x: Math.min(Math.max(x, 0), canvas.width - 1), y: Math.min(Math.max(y, 0), canvas.height - 1)};
  }
  function pointerEvent(type) {
    return (e) => {
      const p = screenPoint(e);
      queue({type, x: p.x, y: p.y, buttons: e.buttons & 7});
    };
  }
  canvas.addEventListener('pointerdown', (e) => {
    e.preventDefault();
    typing.focus();
    canvas.setPointerCapture(e.pointerId);
    pointerEvent(eventButton)(e);
  });
  canvas.addEventListener('pointerup', pointerEvent(eventButton));
  canvas.addEventListener('pointermove', pointerEvent(eventMove));
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());
  window.addEventListener('resize', fit);

  // ---- runs of the editor ----

  function say(text) { $('message').textContent = text; }

  function fileBytes(module, path) {
    try { return module.FS.readFile(path); } catch (e) { return null; }
  }

  function sameBytes(a, b) {
    if (!a || !b || a.length !== b.length) return false;
    for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
    return true;
  }

  function persist(module) {
    return new Promise((resolve) => module.FS.syncfs(false, () => resolve()));
  }

  // Texts kept as the page went away last time, into the recovery folder.
  function adoptKeptTexts(FS) {
    for (const key of Object.keys(localStorage)) {
      if (!key.startsWith(keptPrefix)) continue;
      const path = recoveryFolder + '/' + key.slice(keptPrefix.length);
      try { FS.stat(path); } catch (e) {
        const bytes = Uint8Array.from(atob(localStorage.getItem(key)), (c) => c.charCodeAt(0));
        FS.writeFile(path, bytes, {encoding: 'binary'});
        FS.chmod(path, 0o600);
      }
    }
  }

  function makeFolders(FS, path) {
    let at = '';
    for (const part of path.split('/').filter(Boolean)) {
      at += '/' + part;
      try { FS.mkdir(at, 0o700); } catch (e) { /* there already */ }
    }
  }

  function keptTexts(FS) {
    try {
      return FS.readdir(recoveryFolder).filter((n) => n !== '.' && n !== '..').sort();
    } catch (e) { return []; }
  }

  // Starts the editor on `name` with `bytes` (null: no file yet). `forget`
  // is a kept text to take out of the recovery folder once it is open.
  function start(name, bytes, handle, forget) {
    run.name = name;
    run.handle = handle;
    run.before = bytes;
    run.events = [];
    run.wake = null;
    run.messages = [];
    run.opened = false;
    document.documentElement.dataset.hzedit = 'starting';
    const config = {
      page,
      arguments: [name],
      print: () => {},
      // The editor's own messages are the user's; the runtime's go to the console.
      printErr: (line) => {
        if (!line.startsWith('hzedit: ')) {
          console.warn(line);
          return;
        }
        run.messages.push(line.slice('hzedit: '.length));
        say(run.messages.join('\n'));
      },
      preRun: [() => {
        const FS = config.FS;
        config.ENV.XDG_STATE_HOME = stateFolder;
        FS.mkdir(stateFolder);
        FS.mount(FS.filesystems.IDBFS, {}, stateFolder);
        FS.chdir(textFolder);
        if (bytes) FS.writeFile(textFolder + '/' + name, bytes, {encoding: 'binary'});
        config.addRunDependency('state');
        FS.syncfs(true, () => {
          makeFolders(FS, recoveryFolder);
          adoptKeptTexts(FS);
          if (forget) {
            try { FS.unlink(recoveryFolder + '/' + forget); } catch (e) { /* gone already */ }
            localStorage.removeItem(keptPrefix + forget);
          }
          // Once IndexedDB holds them, localStorage lets them go.
          FS.syncfs(false, (err) => {
            if (err) return;
            for (const key of Object.keys(localStorage))
              if (key.startsWith(keptPrefix)) localStorage.removeItem(key);
          });
          offerKeptText(keptTexts(FS));
          config.removeRunDependency('state');
        });
      }],
      onExit: () => setTimeout(() => ended(config), 0),
    };
    run.module = config;
    createHzedit(config);
    typing.focus();
  }

  // A run ended: a saved text goes to the user, kept text to storage, and
  // the editor starts again on the file as it is now.
  async function ended(module) {
    if (run.module !== module) return;
    run.module = null;
    const path = textFolder + '/' + run.name;
    const after = fileBytes(module, path);
    await persist(module);
    if (after && !sameBytes(after, run.before)) await deliver(run.name, after, run.handle);
    // A file the editor refused before its screen is not tried again: its
    // message stays, and an empty text takes its place.
    if (!run.opened) {
      if (run.name !== untitled || run.before) setTimeout(() => start(untitled, null, null, null), 0);
      return;
    }
    setTimeout(() => start(run.name, after, run.handle, null), 0);
  }

  async function deliver(name, bytes, handle) {
    if (handle && handle.createWritable) {
      try {
        const writable = await handle.createWritable();
        await writable.write(bytes);
        await writable.close();
        say(name + ' saved');
        return;
      } catch (e) { /* not allowed: it is downloaded instead */ }
    }
    download(name, bytes);
    say(name + ' saved (downloaded)');
  }

  function download(name, bytes) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 60000);
  }

  // The page goes away, or another text takes its place: the editor keeps
  // its unsaved text, at once and in localStorage too.
  function leaveRun() {
    const module = run.module;
    if (!module) return;
    run.module = null;
    const before = new Set(keptTexts(module.FS));
    module._hzPageGoesAway();
    for (const name of keptTexts(module.FS).filter((n) => !before.has(n))) {
      const bytes = module.FS.readFile(recoveryFolder + '/' + name);
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      try { localStorage.setItem(keptPrefix + name, btoa(text)); } catch (e) { /* full: IndexedDB may still take it */ }
    }
    module.FS.syncfs(false, () => {});
  }
  window.addEventListener('pagehide', leaveRun);
  // A run's end unwinds the editor's awaited wait with the runtime's
  // ExitStatus, which then reaches no one: it is no error of the page.
  window.addEventListener('unhandledrejection', (e) => {
    if (e.reason && e.reason.name === 'ExitStatus') e.preventDefault();
  });

  // ---- opening ----

  async function open(file, handle) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    leaveRun();
    say('');
    start(file.name.replace(/[\/\0]/g, '_') || untitled, bytes, handle, null);
  }

  $('open-button').addEventListener('click', async () => {
    if (window.showOpenFilePicker) {
      try {
        const [handle] = await window.showOpenFilePicker();
        await open(await handle.getFile(), handle);
      } catch (e) { /* nothing chosen */ }
      return;
    }
    $('open-file').click();
  });
  $('open-file').addEventListener('change', (e) => {
    if (e.target.files.length) open(e.target.files[0], null);
    e.target.value = '';
  });
  document.addEventListener('dragover', (e) => {
    e.preventDefault();
    document.body.classList.add('dropping');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
  document.addEventListener('drop', async (e) => {
    e.preventDefault();
    document.body.classList.remove('dropping');
    // The drop's data is there only until the first await.
    const file = e.dataTransfer.files[0];
    const item = e.dataTransfer.items && e.dataTransfer.items[0];
    const asking = item && item.getAsFileSystemHandle ? item.getAsFileSystemHandle() : null;
    if (!file) return;
    let handle = null;
    try { handle = asking ? await asking : null; } catch (err) { handle = null; }
    open(file, handle && handle.kind === 'file' ? handle : null);
  });

  // ---- text kept from an earlier visit ----

  let offered = false;
  function offerKeptText(names) {
    if (offered || !names.length) return;
    offered = true;
    const name = names[names.length - 1];
    const match = keptName.exec(name);
    $('recovery-text').textContent = 'Unsaved text from an earlier visit: ' + name;
    $('recovery').hidden = false;
    $('recovery-open').onclick = () => {
      const bytes = fileBytes(run.module, recoveryFolder + '/' + name);
      $('recovery').hidden = true;
      leaveRun();
      start(match ? match[1] : name, bytes, null, name);
    };
    $('recovery-discard').onclick = () => {
      $('recovery').hidden = true;
      if (!run.module) return;
      try { run.module.FS.unlink(recoveryFolder + '/' + name); } catch (e) { /* gone already */ }
      persist(run.module);
    };
  }

  // ---- printing ----

  function showPrint() {
    const module = run.module;
    const bytes = run.print;
    if (!module || !bytes) return;
    const region = (navigator.language.split('-')[1] || '').toUpperCase();
    const a4 = !['US', 'CA', 'MX', 'PH', 'CL', 'CO', 'VE'].includes(region);
    run.sheets = [];
    const at = module._malloc(bytes.length || 1);
    module.HEAPU8.set(bytes, at);
    const fault = module.UTF8ToString(module._hzReadPrint(at, bytes.length, a4 ? 1 : 0));
    module._free(at);
    const sheets = $('sheets');
    sheets.textContent = '';
    for (const s of run.sheets) sheets.appendChild(sheetImage(s));
    $('print-fault').textContent = fault;
    const link = $('print-bytes');
    if (link.href.startsWith('blob:')) URL.revokeObjectURL(link.href);
    link.href = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
    link.download = run.name.replace(/\.[^.]*$/, '') + '.prn';
    $('print-view').hidden = false;
  }

  function sheetImage(s) {
    const c = document.createElement('canvas');
    c.width = s.width;
    c.height = s.height;
    const g = c.getContext('2d');
    const image = g.createImageData(s.width, s.height);
    const px = new Uint32Array(image.data.buffer);
    px.fill(0xFFFFFFFF);
    for (let y = 0; y < s.height; ++y) {
      const row = y * s.stride;
      for (let x = 0; x < s.width; ++x)
        if ((s.dots[row + (x >> 3)] >> (7 - (x & 7))) & 1) px[y * s.width + x] = 0xFF000000;
    }
    g.putImageData(image, 0, 0);
    const img = document.createElement('img');
    img.className = 'sheet';
    img.alt = 'page ' + s.number;
    img.src = c.toDataURL('image/png');
    img.style.width = s.width / s.dpiAcross + 'in';
    img.style.height = s.height / s.dpiDown + 'in';
    return img;
  }

  $('print-now').addEventListener('click', () => window.print());
  $('print-close').addEventListener('click', () => {
    $('print-view').hidden = true;
    typing.focus();
  });

  fit();
  start(untitled, null, null, null);
})();
