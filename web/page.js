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
// Firefox gives a reloaded page's buttons the state they had: none answers before the program asks.
yes.disabled = no.disabled = true;
const moduleReady = WebAssembly.compile(Uint8Array.from(atob(kModule), (c) => c.charCodeAt(0)));

let running = false;
let keyWaiter = null; // set only while the program waits for a key
let download = null;
let refused = null; // the status's refusal of a city picked during the run

// A file name inside the page's own sentences, isolated from their direction.
function bdi(name) {
  const element = document.createElement('bdi');
  element.textContent = name;
  return element;
}

// The status line, a tagged template whose values are file names: say`Working on ${name}.`
function say(texts, ...names) {
  statusView.replaceChildren(...texts.flatMap((t, i) => (i < names.length ? [t, bdi(names[i])] : [t])));
  if (refused) {
    statusView.append(refused);
  }
}

// A city picked during a run is not opened; the run's own sentence stays beside the refusal.
function refuse() {
  if (keyWaiter) {
    say`Answer the question about the city that is open first.`;
    return;
  }
  refused ??= document.createTextNode(' No other city is opened until this run has ended: pick it again then.');
  statusView.append(refused);
}
// What the player does next, plain, under the status.
function then(text) {
  const line = document.createElement('span');
  line.textContent = text;
  // The refusal of a city picked meanwhile stays last, beside the pick it answers.
  if (refused?.parentNode === statusView) {
    refused.before(' ', line);
  } else {
    statusView.append(' ', line);
  }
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

// The city's opening bytes, which hold all the program looks at, and its last byte; null where
// they cannot be read. Of a File of 0 bytes only the first piece is read: WebKit hands over a
// folder as one, which cannot be read, and a device as one has bytes (no end of them for
// /dev/zero) that are not a city's: neither is a file to open.
const kHead = 4096;
async function ends(file) {
  if (file.size === 0) {
    const reader = file.stream().getReader();
    const { done } = await reader.read();
    reader.cancel().catch(() => {});
    return done ? { head: new Uint8Array(0), last: new Uint8Array(0) } : null;
  }
  const head = new Uint8Array(await file.slice(0, kHead).arrayBuffer());
  const last = new Uint8Array(await file.slice(file.size - 1).arrayBuffer());
  return head.length === Math.min(kHead, file.size) && last.length === 1 ? { head, last } : null;
}

function same(a, b) {
  for (let i = 0; i < a.length; i++) {
    if (a[i] !== b[i]) {
      return false;
    }
  }
  return a.length === b.length;
}

// A city up to this size (real ones are well under 1 MiB) is kept whole (only the answer waits
// for that read): some browsers keep the pick's size and time and read a
// file saved again as it is now, so only the whole file tells whether it changed, and the copy
// offered is made from the bytes kept. Of a larger one only the ends are kept and compared.
const kWhole = 64 * 1024 * 1024;
async function whole(file, ends) {
  const got = new Uint8Array(await file.arrayBuffer());
  return got.length === file.size && same(got.subarray(0, kHead), ends.head) && got.at(-1) === ends.last[0] ? got : null;
}

// A read of the city that does not answer in half a minute (Firefox's of a FIFO or a device
// never does) fails, so that the run still ends. A test may shorten the wait.
function bounded(reading) {
  let timer;
  const late = new Promise((resolve, reject) => { timer = setTimeout(reject, window.fundpokeReadBound ?? 30_000); });
  return Promise.race([reading, late]).finally(() => clearTimeout(timer));
}

// Whether a File is still the city picked. Of a large city only the ends are compared: a change
// between them that keeps the size and time goes unseen. Chromium and WebKit refuse to read a
// file whose time changed; Firefox keeps the pick's size and time and reads it as it is now, so
// there such a change goes unseen even when it moves the time on.
async function unchanged(file, picked) {
  if (file.size !== picked.size || file.lastModified !== picked.time) {
    return false;
  }
  const kept = await picked.kept;
  if (kept) {
    return kept.length === 0 ? (await ends(file)) !== null : same((await whole(file, picked)) ?? [], kept);
  }
  const now = kept === undefined && (await ends(file));
  return !!now && same(now.head, picked.head) && same(now.last, picked.last);
}

// The patched copy, offered now and at each click. One made from slices of the file is offered
// only while the file is unchanged (else the browser saves what it holds now, or nothing): until
// that check the link has no download attribute.
function offer(link, file, picked) {
  const save = () => {
    link.download = file.name;
    link.click();
    if (picked) {
      link.removeAttribute('download');
    }
  };
  if (!picked) {
    save();
    return;
  }
  link.addEventListener('click', async (event) => {
    if (link.download) {
      return;
    }
    event.preventDefault();
    if (await unchanged(file, picked).catch(() => false)) {
      save();
    } else if (link.isConnected) {
      link.remove();
      URL.revokeObjectURL(link.href);
      say`${file.name} changed on disk after it was patched, so no copy of it is offered. Pick the city again.`;
    }
  });
  link.click();
}

// One run of the program on a city: a File, and for editing in place its FileSystemFileHandle.
async function run(file, handle) {
  if (running) {
    refuse();
    return;
  }
  running = true;
  refused = null;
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
  const picked = { size: file.size, time: file.lastModified, ...(await bounded(ends(file)).catch(() => null)) };
  // A folder, or anything else whose bytes cannot be read, is no file to open, as on every
  // other system.
  const openable = picked.head !== undefined;
  // The copy kept is read once the warning shows, so that the prompt never waits for it. A read
  // of it that fails is told after the answer, by the look that awaits it.
  const keep = () => {
    if (openable && file.size <= kWhole && !picked.kept) {
      picked.kept = file.size ? bounded(whole(file, picked)) : Promise.resolve(picked.head);
      picked.kept.catch(() => {});
    }
  };
  const decoder = new TextDecoder();
  const writes = [];
  let answer = 0; // the key that ended the wait
  let moved = true; // the city changed or left after the pick, until a second look says not
  let unread = false; // after the answer, a read of the city failed or did not end
  let out = null; // in place, the file opened for writing
  let denied = false; // in place, the city could not be opened for writing
  // Whether the city is still the one picked. Each read is bounded as those at the pick are:
  // one that fails or does not end leaves the city alone, as a change does. Only a city that is
  // not found (Chromium's answer for one renamed or deleted) is known to have moved.
  const look = async () => {
    try {
      if (handle) {
        file = await bounded(handle.getFile());
      }
      moved = !(await bounded(unchanged(file, picked)));
    } catch (error) {
      moved = true;
      unread = error?.name !== 'NotFoundError';
    }
    return !moved;
  };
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
      keep();
      return new Promise((resolve) => {
        keyWaiter = (byte) => resolve((answer = byte));
      });
    },
    keysEnd() {
      if (running) {
        say`Finishing the run on ${file.name}.`;
      }
      keyWaiter = null;
      yes.disabled = no.disabled = true;
    },
    open: () => (openable ? 0 : -1),
    async reopen() {
      keep();
      if (!(await look())) {
        return -1;
      }
      // In place, opened for writing only after a Y, and only with something to write: a
      // refusal (no permission, the browser's dialog cancelled) is a file that cannot be opened.
      // The browser writes a copy of the whole file, which takes the old one's place at the
      // close: over a minute for a city of gigabytes.
      if (handle && !(flags.includes('-d') && flags.includes('-m'))) {
        say`Writing ${file.name}: the browser may ask for permission to change it, and copies the whole file while it writes it.`;
        out = await handle.createWritable({ keepExistingData: true }).catch(() => null);
        denied = !out;
        // The browser's permission prompt may stay open for long: a city saved again meanwhile
        // is left alone too.
        if (out && !(await look())) {
          await out.abort().catch(() => {});
          out = null;
          return -1;
        }
      }
      return denied ? -1 : 0;
    },
    // All that the program reads lies in the city's opening bytes (MISC comes within its first KiB),
    // which the look after the answer has just compared: the file itself is not read again.
    readAt: async (f, offset, length) => ((await picked.kept) ?? picked.head).slice(offset, offset + length),
    writeAt(f, offset, bytes) {
      writes.push({ offset, bytes });
      return true;
    },
    // Nothing to write (no offset found) leaves the file as it was; a write that fails is
    // aborted, so that the browser's copy of the city being written is not left beside it.
    async close() {
      try {
        for (const w of out ? writes : []) {
          await out.write({ type: 'write', position: w.offset, data: w.bytes });
        }
        await (writes.length ? out?.close() : out?.abort());
        return true;
      } catch {
        await out.abort().catch(() => {});
        return false;
      }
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
    const kept = await picked.kept;
    const link = document.createElement('a');
    link.href = download = URL.createObjectURL(patchedBlob(kept ? new Blob([kept]) : file, writes));
    link.append('Save another copy of the patched ', bdi(file.name));
    resultView.append(link);
    offer(link, file, kept ? null : picked);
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
  } else if (unread) {
    say`Stopped: ${file.name} could not be read again after it was picked, so it was not changed.`;
    then('Pick the city again.');
  } else if (denied) {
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
  // Only Y and N do anything at the prompt; every other key keeps its usual job. A key held
  // from before the warning repeats: it answers nothing, as an Enter or a Space held does not.
  if (event.repeat || event.ctrlKey || event.altKey || event.metaKey || !/^[ynYN]$/.test(event.key)) {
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
  let choosing = false; // the page's file picker is open
  $('in-place').addEventListener('click', async () => {
    if (running) {
      refuse();
      return;
    }
    // A second click (a double-click) while the picker is open would be refused by the browser.
    if (choosing) {
      return;
    }
    let handle;
    try {
      choosing = true;
      [handle] = await window.showOpenFilePicker({
        types: [{ description: 'SimCity 2000 city', accept: { 'application/octet-stream': ['.sc2'] } }],
      });
    } catch (error) {
      // Closed without a choice: the page stays as it was.
      if (error.name !== 'AbortError') {
        say`The browser did not open its file picker: use the file button.`;
      }
      return;
    } finally {
      choosing = false;
    }
    // A file the browser does not hand over (a symbolic link), or not in time, runs as one that
    // cannot be read.
    run(await bounded(handle.getFile()).catch((e) => {
      const f = new File([], handle.name);
      f.stream = f.arrayBuffer = f.slice = () => { throw e; };
      return f;
    }), handle);
  });
}
say`Choose a city to begin.`;
