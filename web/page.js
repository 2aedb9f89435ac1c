// The page: the switches, a city picked or dropped, the console, the answer, and the result.
const $ = (id) => document.getElementById(id);
const consoleView = $('console');
const statusView = $('status');
const outcomeView = $('outcome');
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
let shownAt = Infinity; // when the warning of the run went on screen, by events' clock
let download = null;
let refused = null; // the status's refusal of a city picked during the run
let leave = null; // while the page writes in place: stops the write as the page is left

// A name shown in the page's sentences: a long one is cut in the middle, where it is least
// needed to know it (the console shows it whole).
function short(name) {
  const parts = window.Intl?.Segmenter ? [...new Intl.Segmenter().segment(name)].map((s) => s.segment) : [...name];
  return parts.length > 32 ? `${parts.slice(0, 15).join('')}\u2026${parts.slice(-16).join('')}` : name;
}

// A file name inside the page's own sentences, isolated from their direction.
function bdi(name) {
  const element = document.createElement('bdi');
  element.textContent = name;
  return element;
}

// The status line, a tagged template whose values are file names: say`Working on ${name}.`
// An outcome begins with Done or Stopped, and is marked so.
function say(texts, ...names) {
  statusView.replaceChildren(...texts.flatMap((t, i) => (i < names.length ? [t, bdi(short(names[i]))] : [t])));
  outcomeView.className = /^Done/.test(texts[0]) ? 'done' : /^Stopped/.test(texts[0]) ? 'stopped' : '';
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

// Only a key pressed while the program waits, after its warning was shown (a key pressed while
// the page was busy comes late, with its own time), answers it; true when it was taken.
function key(byte, at) {
  if (!keyWaiter || at < shownAt) {
    return false;
  }
  const waiter = keyWaiter;
  keyWaiter = null;
  waiter(byte);
  return true;
}

// The program's text, exactly, in the console: each line isolated, so that a name written in
// another direction turns no other text round (Firefox lets a name turn round the other lines
// of one); a bell is a flash, not a glyph. A line is drawn again as it grows, so that a flag
// and its value, and the warning's word with its marks, are never split by a wrap, whatever
// pieces the program writes it in. The spaced warning is one word to a screen reader.
let line = null;
let lineText = '';
let pieces = null; // what is drawn apart: the bell, the name, the groups that keep together
let names = [];
function drawApart(name) {
  names = name.split(/[\n\x07]/).filter((n) => n !== '');
  const own = names.map((n) => n.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'));
  pieces = new RegExp(`(\x07|${[...own, 'W A R N I N G ! ! !', '\\w+Flag: \\d+'].join('|')})`);
}
function draw(text) {
  // The pieces at odd places are those drawn apart.
  return text.split(pieces).map((t, i) => {
    if (i % 2 === 0) {
      return t;
    }
    const span = document.createElement('span');
    span.className = t === '\x07' ? 'bell' : names.includes(t) ? '' : 'keep';
    span.textContent = t;
    // The spaced letters are hidden from a screen reader, which reads the word the frame gives.
    if (t.startsWith('W A R')) {
      span.className = 'keep warn';
      span.replaceChildren(document.createElement('span'));
      span.firstChild.textContent = t;
      span.firstChild.setAttribute('aria-hidden', 'true');
    }
    return span;
  });
}
function show(text) {
  for (const [j, piece] of text.split('\n').entries()) {
    if (j > 0) {
      consoleView.append('\n');
      line = null;
      lineText = '';
    }
    if (piece !== '') {
      lineText += piece;
      line ??= consoleView.appendChild(document.createElement('span'));
      line.replaceChildren(...draw(lineText));
    }
  }
  if (text.includes('\x07')) {
    consoleView.classList.add('ringing');
  }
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

// A large file is read, compared and digested in slices, each its own task, so that the page
// never stops answering for long; the bytes are compared four at a time.
const kSlice = 8 * 1024 * 1024;
async function* slices(file) {
  for (let at = 0; at < file.size; at += kSlice) {
    const bytes = new Uint8Array(await bounded(file.slice(at, at + kSlice).arrayBuffer()));
    if (bytes.length !== Math.min(kSlice, file.size - at)) {
      throw new RangeError('short read');
    }
    yield [at, bytes];
  }
}
// The next task, with no wait beyond the tasks before it.
const pass = () => new Promise((resolve) => {
  const { port1, port2 } = new MessageChannel();
  port1.onmessage = resolve;
  port2.postMessage(0);
});
const words = (b) => new Int32Array(b.buffer, b.byteOffset, b.length >> 2);
function sameSlice(a, b) {
  const [x, y] = [words(a), words(b)];
  for (let i = 0; i < x.length; i++) {
    if (x[i] !== y[i]) {
      return false;
    }
  }
  return same(a.subarray(x.length * 4), b.subarray(y.length * 4));
}
async function sameWhole(file, kept) {
  if (file.size !== kept.length) {
    return false;
  }
  for await (const [at, bytes] of slices(file)) {
    if (!sameSlice(bytes, kept.subarray(at, at + bytes.length))) {
      return false;
    }
  }
  return true;
}
// A city up to this size (real ones are well under 1 MiB) is kept whole (only the answer waits
// for that read): some browsers keep the pick's size and time and read a
// file saved again as it is now, so only the whole file tells whether it changed, and the copy
// offered is made from the bytes kept. Of a larger one only the ends are kept and compared.
const kWhole = 64 * 1024 * 1024;
async function whole(file, ends) {
  const got = new Uint8Array(file.size);
  for await (const [at, bytes] of slices(file)) {
    got.set(bytes, at);
  }
  return same(got.subarray(0, kHead), ends.head) && got.at(-1) === ends.last[0] ? got : null;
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
    return kept.length === 0 ? (await ends(file)) !== null : sameWhole(file, kept);
  }
  const now = kept === undefined && (await ends(file));
  return !!now && same(now.head, picked.head) && same(now.last, picked.last);
}

// The patched copy, offered now. One made from slices of the file (a city too large to keep)
// is offered only while the file is unchanged (else the browser saves what it holds now, or
// nothing): until that check the link has no download attribute. It is offered once: Firefox
// reads a file saved again since as it is now, with the pick's size and time, and no look at
// less than the whole file would tell; another copy comes from a new pick.
function offer(link, file, picked) {
  const save = () => {
    link.download = file.name;
    link.click();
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
      then('A city this large is not kept by the page: to save another copy, pick it again.');
    } else {
      say`${file.name} changed on disk after it was patched, so no copy of it is offered. Pick the city again.`;
    }
    link.remove();
  });
  link.click();
}

// A city kept whole as a Blob, built a slice at a time, so that no task copies it all.
async function inBlob(kept) {
  let blob = new Blob([]);
  for (let at = 0; at < kept.length; at += kSlice) {
    blob = new Blob([blob, kept.subarray(at, at + kSlice)]);
    await pass();
  }
  return blob;
}

// In place, the page writes the whole city anew into the browser's file beside it, which takes
// the old one's place at the close (over a minute for a city of gigabytes): meanwhile, leaving
// the page asks first, and a page left anyway stops the write. The browser is not asked to copy
// the city itself: a copy it makes inside createWritable goes on after the page is gone, and
// stays beside the city, as does its part of one on a full disk.
addEventListener('beforeunload', (event) => {
  if (leave) {
    event.preventDefault();
    event.returnValue = '';
  }
});
addEventListener('pagehide', () => leave?.());

const refusals = ['NotAllowedError', 'SecurityError', 'AbortError'];
// One run of the program on a city: a File, and for editing in place its FileSystemFileHandle.
async function run(file, handle, dropped = 1) {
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
  line = null;
  lineText = '';
  drawApart(file.name);
  resultView.replaceChildren();
  if (download) {
    URL.revokeObjectURL(download);
    download = null;
  }
  openCity.replaceChildren('City open: ', bdi(file.name));
  if (dropped > 1) {
    openCity.append(` (the first of the ${dropped} files dropped: drop one at a time to choose another)`);
  }
  say`Working on ${file.name}.`;
  const picked = { size: file.size, time: file.lastModified, ...(await bounded(ends(file)).catch(() => null)) };
  // A folder, or anything else whose bytes cannot be read, is no file to open, as on every
  // other system.
  const openable = picked.head !== undefined;
  // The copy kept is read once the warning shows, so that the prompt never waits for it. A read
  // of it that fails is told after the answer, by the look that awaits it.
  // The copy offered is made from it as it is read, in a Blob; in place nothing is offered.
  const keep = () => {
    if (openable && file.size <= kWhole && !picked.kept) {
      picked.kept = file.size ? bounded(whole(file, picked)) : Promise.resolve(picked.head);
      if (!handle) {
        picked.blob = picked.kept.then((kept) => kept && inBlob(kept));
        picked.blob.catch(() => {});
      }
    }
  };
  const decoder = new TextDecoder();
  const writes = [];
  let answer = 0; // the key that ended the wait
  let moved = true; // the city changed or left after the pick, until a second look says not
  let unread = false; // after the answer, a read of the city failed or did not end
  let denied = false; // in place, the browser would not let the city be written
  let failed = false; // in place, the write itself failed
  let left = false; // in place, the page was left while it wrote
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
  // In place, the writes gathered: the city is opened for writing only now that there is
  // something to write, and looked at again once the browser has opened it (its permission
  // prompt may stay open for long). A refusal (no permission, the dialog cancelled), a failed
  // write and a page left meanwhile all leave the city as it was. On a phone the status and its
  // bar come into view.
  const writeInPlace = async () => {
    say`Writing ${file.name}: keep this page open until it says the city is done. The browser may ask for permission to change it, and writes the whole city anew. Leaving now may leave a file named ${file.name + '.crswap'} beside the city.`;
    statusView.append(document.createElement('progress'));
    outcomeView.scrollIntoView({ block: 'nearest' });
    const opening = handle.createWritable();
    leave = () => {
      left = true;
      opening.then((out) => out.abort()).catch(() => {});
    };
    let out = null;
    try {
      out = await opening;
      if (!(await look())) {
        await out.abort();
        return false;
      }
      await out.write(patchedBlob(file, writes));
      await out.close();
      return true;
    } catch (error) {
      denied = !out && refusals.includes(error?.name);
      failed = !denied;
      await out?.abort().catch(() => {});
      return false;
    } finally {
      leave = null;
    }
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
      if (shownAt === Infinity) {
        shownAt = performance.now();
        consoleView.focus({ preventScroll: true });
        outcomeView.scrollIntoView({ block: 'nearest' });
      }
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
      shownAt = Infinity;
      yes.disabled = no.disabled = true;
    },
    open: () => (openable ? 0 : -1),
    async reopen() {
      keep();
      return (await look()) ? 0 : -1;
    },
    // All that the program reads lies in the city's opening bytes (MISC comes within its first KiB),
    // which the look after the answer has just compared: the file itself is not read again.
    readAt: async (f, offset, length) => ((await picked.kept) ?? picked.head).slice(offset, offset + length),
    writeAt(f, offset, bytes) {
      writes.push({ offset, bytes });
      return true;
    },
    // Nothing to write (no offset found, or the switches left nothing) leaves the file as it was.
    close: () => (handle && writes.length ? writeInPlace() : true),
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
    const kept = await picked.blob;
    const link = document.createElement('a');
    link.href = download = URL.createObjectURL(patchedBlob(kept ?? file, writes));
    // The copy kept is in the Blob now: nothing holds it any longer.
    if (kept) {
      picked.kept = picked.blob = null;
    }
    link.append('Save another copy');
    resultView.append(link);
    offer(link, file, kept ? null : picked);
    focus = link;
  }
  const name = file.name;
  if (status === 0 && writes.length === 0) {
    say`Done: the switches left nothing to write, so the city is as it was.`;
  } else if (status === 0 && handle) {
    say`Done: ${name} was patched in place.`;
  } else if (status === 0) {
    say`Done: a patched copy of ${name} is offered as a download.`;
    then("Put it in place of the old city in the game's cities folder.");
  } else if (status < 0) {
    say`Stopped: the page could not run the program, so nothing was changed.`;
  } else if (answer === 0x4e || answer === 0x6e) {
    say`Stopped at your answer: the city was not changed.`;
  } else if (!openable) {
    say`Stopped: ${name} cannot be read as a file, so nothing was changed.`;
    then('Pick the city again.');
  } else if (unread) {
    say`Stopped: ${name} could not be read again after it was picked, so it was not changed.`;
    then('Pick the city again.');
  } else if (left) {
    say`Stopped: the page was left while it wrote ${name}, so the city was not changed.`;
    then('Pick the city again.');
  } else if (denied) {
    say`Stopped: ${name} could not be opened for writing, so it was not changed.`;
    then('Pick the city again, and let the browser change it.');
  } else if (failed) {
    say`Stopped: writing ${name} failed, so it was not changed.`;
    then("Most likely its disk has no room for the browser's copy of the whole city: make room, then pick the city again.");
  } else if (answer !== 0 && moved) {
    say`Stopped: ${name} was renamed, deleted or saved again after it was picked, so it was not changed.`;
    then('Pick the city again.');
  } else {
    say`Stopped: no place for the money was found in ${name}, so it was not changed.`;
    then(flags.includes('-s')
      ? 'Is it a SimCity 2000 city? Neither the ten layouts the program knows nor the figures in the file show its money.'
      : `Is it a SimCity 2000 city? If it is, and you have a backup, tick "${switches.querySelector('span').textContent.split('.')[0]}" in Options and pick it again.`);
  }
  focus.focus({ preventScroll: true });
  outcomeView.scrollIntoView({ block: 'nearest' });
}

$('copy').addEventListener('click', () => (running ? refuse() : picker.click()));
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
  if (key(event.key.charCodeAt(0), event.timeStamp)) {
    event.preventDefault();
  }
});
// A click by a pointer answers only when its press, too, came after the warning: a press begun
// on Y while it was disabled is let go over it once the warning scrolls it back. A click with no
// pointer (Enter, Space, a screen reader's) has its own time.
for (const [button, byte] of [[yes, 0x59], [no, 0x4e]]) {
  let pressedAt = -Infinity;
  button.addEventListener('pointerdown', (event) => { pressedAt = event.timeStamp; });
  button.addEventListener('click', (event) => key(byte, event.detail > 0 ? pressedAt : event.timeStamp));
}
switches.addEventListener('change', () => {
  const on = [...switches.querySelectorAll('input:checked')].map((c) => c.value);
  $('chosen').textContent = on.length ? `: ${on.join(' ')}` : '';
});

document.addEventListener('dragover', (event) => {
  event.preventDefault();
  document.body.classList.add('dropping');
});
document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
document.addEventListener('drop', (event) => {
  event.preventDefault();
  document.body.classList.remove('dropping');
  const { files } = event.dataTransfer;
  if (files.length) {
    run(files[0], null, files.length);
  }
});

if (window.showOpenFilePicker) {
  $('in-place-row').hidden = $('either').hidden = false;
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
        say`The browser did not open its file picker: use Patch a copy.`;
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
