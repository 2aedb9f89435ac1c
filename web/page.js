// The page: the switches, a city picked or dropped, the console, the answer, and the result.
const $ = (id) => document.getElementById(id);
const consoleView = $('console');
const spoken = $('spoken');
const statusView = $('status');
const resultView = $('result');
const openCity = $('open-city');
const switches = $('switches');
const yes = $('yes');
const no = $('no');
const picker = $('city');
const moduleReady = WebAssembly.compile(Uint8Array.from(atob(kModule), (c) => c.charCodeAt(0)));

let running = false;
let keyWaiter = null; // set only while the program waits for a key
let download = null;

// A file name inside the page's own sentences, isolated from their direction.
function bdi(name) {
  const element = document.createElement('bdi');
  element.textContent = name;
  return element;
}

// The status line, a tagged template whose values are file names: say`Working on ${name}.`
function say(texts, ...names) {
  statusView.replaceChildren(...texts.flatMap((t, i) => (i < names.length ? [t, bdi(names[i])] : [t])));
}
// What the player does next, plain, under the status.
function then(text) {
  const line = document.createElement('span');
  line.textContent = text;
  statusView.append(' ', line);
}

// Only a key pressed while the program waits answers it; true when it was taken.
function key(byte) {
  if (!keyWaiter) {
    return false;
  }
  const waiter = keyWaiter;
  keyWaiter = null;
  waiter(byte);
  return true;
}

// The program's text, exactly, in the console: each piece isolated, so that a name written in
// another direction turns no other text round; a bell is a flash, not a glyph. A screen reader
// hears only the text that is new, once each time the program stops to wait or ends.
let unspoken = '';
function show(text) {
  for (const [i, piece] of text.split('\x07').entries()) {
    if (i > 0) {
      const bell = document.createElement('span');
      bell.className = 'bell';
      bell.textContent = '\x07';
      consoleView.append(bell);
      consoleView.classList.add('ringing');
    }
    // Each line its own isolate: Firefox lets a name turn round the other lines of one.
    for (const [j, line] of piece.split('\n').entries()) {
      if (j > 0) {
        consoleView.append('\n');
      }
      if (line !== '') {
        const span = document.createElement('span');
        span.textContent = line;
        consoleView.append(span);
      }
    }
  }
  if (unspoken === '') {
    queueMicrotask(() => {
      const words = document.createElement('p');
      words.textContent = unspoken;
      spoken.append(words);
      unspoken = '';
    });
  }
  unspoken += text.replaceAll('\x07', '');
}

// The city's bytes as the program wrote them: the original's slices around the new bytes, so
// that even a city of gigabytes is never read whole.
function patchedBlob(file, writes) {
  const parts = [];
  let at = 0;
  for (const w of [...writes].sort((a, b) => a.offset - b.offset)) {
    parts.push(file.slice(at, w.offset), w.bytes);
    at = w.offset + w.bytes.length;
  }
  parts.push(file.slice(at));
  return new Blob(parts, { type: 'application/octet-stream' });
}

// The city's opening bytes, which hold everything the program looks at; null where they cannot
// be read.
const kHead = 4096;
async function head(file) {
  const got = new Uint8Array(await file.slice(0, kHead).arrayBuffer());
  return got.length === Math.min(kHead, file.size) ? got : null;
}

// A city up to this size (real ones are well under 1 MiB) is kept whole from the pick: some
// browsers keep the size and time of the pick and read a file saved again as it is now, cut to
// the old size, so only the whole file tells whether it changed, and the download is made from
// the bytes that were picked. A larger one is never read whole: its opening and last bytes are
// compared instead, and its download is made from slices of the file.
const kWhole = 64 * 1024 * 1024;
// A File of 0 bytes is read only as far as its first piece: WebKit hands over a folder as one,
// which cannot be read, and a device or a /proc file may come as one too, whose bytes (no end of
// them for /dev/zero) are not a city's: neither is a file to open.
async function whole(file) {
  if (file.size === 0) {
    const reader = file.stream().getReader();
    const { done } = await reader.read();
    reader.cancel().catch(() => {});
    return done ? new Uint8Array(0) : null;
  }
  const got = new Uint8Array(await file.arrayBuffer());
  return got.length === file.size ? got : null;
}

// A read at the pick that does not answer within half a minute fails: Firefox hands over a FIFO
// or a device as a File whose read never ends, and the run must still end with an outcome.
function bounded(reading) {
  let timer;
  const late = new Promise((resolve, reject) => { timer = setTimeout(reject, 30_000); });
  return Promise.race([reading, late]).finally(() => clearTimeout(timer));
}

// Whether a picked File is still the city it was at the pick. Some browsers look at the file
// again for its size and time, and refuse to read it once it was saved again; others keep the
// size and time of the pick, fail to read a renamed or deleted file, and read a file saved
// again as it is now.
async function unchanged(file, picked) {
  if (file.size !== picked.size || file.lastModified !== picked.time) {
    return false;
  }
  if (picked.whole) {
    const now = await whole(file);
    return now !== null && now.length === picked.whole.length && now.every((b, i) => b === picked.whole[i]);
  }
  const now = await head(file);
  const last = await file.slice(Math.max(0, file.size - 1)).arrayBuffer();
  return now !== null && now.every((b, i) => b === picked.head[i]) &&
         last.byteLength === Math.min(1, file.size);
}

// One run of the program on a city: a File, and for editing in place its FileSystemFileHandle.
async function run(file, handle) {
  if (running) {
    say`Answer the question about the city that is open first.`;
    return;
  }
  running = true;
  switches.disabled = true;
  const flags = [...switches.querySelectorAll('input:checked')].map((c) => c.value);
  consoleView.replaceChildren();
  consoleView.classList.remove('ringing');
  spoken.replaceChildren();
  resultView.replaceChildren();
  if (download) {
    URL.revokeObjectURL(download);
    download = null;
  }
  openCity.replaceChildren('City open: ', bdi(file.name));
  say`Working on ${file.name}.`;
  const picked = { size: file.size, time: file.lastModified, head: null, whole: null };
  if (file.size <= kWhole) {
    picked.whole = await bounded(whole(file)).catch(() => null);
    picked.head = picked.whole?.subarray(0, kHead) ?? null;
  } else {
    picked.head = await bounded(head(file)).catch(() => null);
  }
  // What the program reads and the download is made of: the bytes picked, where they are kept.
  let source = picked.whole ? new Blob([picked.whole]) : file;
  // A folder, or anything else whose bytes cannot be read, is no file to open, as on every
  // other system.
  const openable = picked.head !== null;
  const decoder = new TextDecoder();
  const writes = [];
  let answer = 0; // the key that ended the wait
  let moved = true; // the city changed or left after the pick, until a second look says not
  let out = null; // in place, the file opened for writing
  let refused = false;
  const system = {
    write(bytes) {
      show(decoder.decode(bytes, { stream: true }));
    },
    keysBegin() {
      yes.disabled = no.disabled = false;
      say`The program waits for your answer: press Y or N.`;
    },
    keyRead() {
      // The warning is written by now: it and the buttons come into view. The console takes the
      // focus, not Y: an Enter or a Space held from before the warning (a file dialog closed with
      // Enter) must not press a button; the player tabs to one.
      consoleView.focus({ preventScroll: true });
      $('outcome').scrollIntoView({ block: 'nearest' });
      return new Promise((resolve) => {
        keyWaiter = (byte) => resolve((answer = byte));
      });
    },
    keysEnd() {
      if (running) {
        say`Working on ${file.name}.`;
      }
      keyWaiter = null;
      yes.disabled = no.disabled = true;
    },
    open: () => (openable ? 0 : -1),
    async reopen() {
      if (handle) {
        file = await handle.getFile();
        source = picked.whole ? source : file;
      }
      moved = !(await unchanged(file, picked));
      if (moved) {
        return -1;
      }
      // In place, opened for writing only after a Y, and only with something to write: a
      // refusal (no permission, the browser's dialog cancelled) is a file that cannot be opened.
      // The browser writes a copy of the whole file: seconds for a city of gigabytes.
      if (handle && !(flags.includes('-d') && flags.includes('-m'))) {
        say`Writing ${file.name}: the browser may ask for permission to change it, and copies the whole file while it writes it.`;
        out = await handle.createWritable({ keepExistingData: true }).catch(() => null);
        refused = !out;
      }
      return refused ? -1 : 0;
    },
    readAt: async (f, offset, length) =>
      new Uint8Array(await source.slice(offset, offset + length).arrayBuffer()),
    writeAt(f, offset, bytes) {
      writes.push({ offset, bytes });
      return true;
    },
    // Nothing to write (no offset found) leaves the file as it was.
    async close() {
      if (!out) {
        return true;
      }
      if (writes.length === 0) {
        await out.abort();
        return true;
      }
      for (const w of writes) {
        await out.write({ type: 'write', position: w.offset, data: w.bytes });
      }
      await out.close();
      return true;
    },
  };
  let status = -1; // until the program ends: -1 if the module itself fails
  try {
    status = await runFundpoke(await moduleReady, ['fundpoke', file.name, ...flags], system);
  } catch {}
  running = false;
  switches.disabled = false;
  system.keysEnd();

  let focus = consoleView;
  if (status === 0 && writes.length > 0 && !handle) {
    download = URL.createObjectURL(patchedBlob(source, writes));
    const link = document.createElement('a');
    link.href = download;
    link.download = file.name;
    link.append('Save another copy of the patched ', bdi(file.name));
    resultView.append(link);
    link.click();
    focus = link;
  }
  if (status === 0 && writes.length === 0) {
    say`Done: the switches left nothing to write, so the city is as it was.`;
  } else if (status === 0 && handle) {
    say`Done: ${file.name} was patched in place.`;
  } else if (status === 0) {
    say`Done: a patched copy of ${file.name} is offered as a download.`;
    then("Put it in place of the old city in the game's cities folder.");
  } else if (status < 0) {
    say`Stopped: the page could not run the program, so nothing was changed.`;
  } else if (answer === 0x4e || answer === 0x6e) {
    say`Stopped at your answer: the city was not changed.`;
  } else if (!openable) {
    say`Stopped: ${file.name} cannot be read as a file, so nothing was changed.`;
    then('Pick the city again.');
  } else if (refused) {
    say`Stopped: ${file.name} could not be opened for writing, so it was not changed.`;
    then('Pick the city again, and let the browser change it.');
  } else if (answer !== 0 && moved) {
    say`Stopped: ${file.name} was renamed, deleted or saved again after it was picked, so it was not changed.`;
    then('Pick the city again.');
  } else {
    say`Stopped: ${file.name} was not patched: the program says why above.`;
  }
  focus.focus({ preventScroll: true });
  $('outcome').scrollIntoView({ block: 'nearest' });
}

picker.addEventListener('change', () => {
  const file = picker.files[0];
  picker.value = '';
  if (file) {
    run(file, null);
  }
});

document.addEventListener('keydown', (event) => {
  // Only Y and N do anything at the prompt; every other key keeps its usual job.
  if (event.ctrlKey || event.altKey || event.metaKey || !/^[ynYN]$/.test(event.key)) {
    return;
  }
  if (key(event.key.charCodeAt(0))) {
    event.preventDefault();
  }
});
yes.addEventListener('click', () => key(0x59));
no.addEventListener('click', () => key(0x4e));

document.addEventListener('dragover', (event) => {
  event.preventDefault();
  document.body.classList.add('dropping');
});
document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
document.addEventListener('drop', (event) => {
  event.preventDefault();
  document.body.classList.remove('dropping');
  const file = event.dataTransfer.files[0];
  if (file) {
    run(file, null);
  }
});

if (window.showOpenFilePicker) {
  $('in-place-row').hidden = false;
  $('in-place').addEventListener('click', async () => {
    if (running) {
      say`Answer the question about the city that is open first.`;
      return;
    }
    let handle;
    try {
      [handle] = await window.showOpenFilePicker({
        types: [{ description: 'SimCity 2000 city', accept: { 'application/octet-stream': ['.sc2'] } }],
      });
    } catch (error) {
      // Closed without a choice: the page stays as it was.
      if (error.name !== 'AbortError') {
        say`The browser did not open its file picker: use the file button.`;
      }
      return;
    }
    // A file the browser does not hand over (a symbolic link) runs as one that cannot be read.
    run(await handle.getFile().catch((e) => {
      const f = new File([], handle.name);
      f.stream = f.arrayBuffer = f.slice = () => { throw e; };
      return f;
    }), handle);
  });
}
say`Choose a city to begin.`;
