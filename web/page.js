// The page: a city picked or dropped, the switches, the console, the answer, and the result.
const $ = (id) => document.getElementById(id);
const consoleView = $('console');
const statusView = $('status');
const resultView = $('result');
const yes = $('yes');
const no = $('no');
const picker = $('city');
const moduleReady = WebAssembly.compile(Uint8Array.from(atob(kModule), (c) => c.charCodeAt(0)));

let running = false;
let keysOpen = false; // only keys pressed after the warning shows may answer it
let keys = [];
let keyWaiter = null;
let download = null;

function say(text) {
  statusView.textContent = text;
}

function key(byte) {
  if (!keysOpen) {
    return;
  }
  if (keyWaiter) {
    const waiter = keyWaiter;
    keyWaiter = null;
    waiter(byte);
  } else {
    keys.push(byte);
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

// One run of the program on a city: a File, and for editing in place its FileSystemFileHandle.
async function run(file, handle) {
  if (running) {
    say('Answer the question about the city that is open first.');
    return;
  }
  running = true;
  consoleView.textContent = '';
  resultView.textContent = '';
  if (download) {
    URL.revokeObjectURL(download);
    download = null;
  }
  say(`Working on ${file.name}.`);
  const decoder = new TextDecoder();
  const writes = [];
  const switches = [...document.querySelectorAll('input[type=checkbox]:checked')].map((c) => c.value);
  const system = {
    write(bytes) {
      consoleView.textContent += decoder.decode(bytes, { stream: true });
    },
    keysBegin() {
      keys = [];
      keysOpen = true;
      yes.disabled = no.disabled = false;
      say('The program waits for your answer: press Y or N.');
    },
    keyRead() {
      return keys.length > 0 ? keys.shift() : new Promise((resolve) => (keyWaiter = resolve));
    },
    keysEnd() {
      keysOpen = false;
      keys = [];
      yes.disabled = no.disabled = true;
    },
    open: () => 0,
    readAt: async (f, offset, length) =>
      new Uint8Array(await file.slice(offset, offset + length).arrayBuffer()),
    writeAt(f, offset, bytes) {
      writes.push({ offset, bytes });
      return true;
    },
    // In place, the file is opened for writing only now, after a Y, and only to write.
    async close() {
      if (!handle || writes.length === 0) {
        return true;
      }
      try {
        const out = await handle.createWritable({ keepExistingData: true });
        for (const w of writes) {
          await out.write({ type: 'write', position: w.offset, data: w.bytes });
        }
        await out.close();
        return true;
      } catch {
        return false;
      }
    },
  };
  let status = 1;
  try {
    status = await runFundpoke(await moduleReady, ['fundpoke', file.name, ...switches], system);
  } finally {
    running = false;
    system.keysEnd();
  }
  if (status === 0 && writes.length > 0 && !handle) {
    download = URL.createObjectURL(patchedBlob(file, writes));
    const link = document.createElement('a');
    link.href = download;
    link.download = file.name;
    link.textContent = `Download the patched ${file.name}`;
    resultView.append(link, ' and put it in place of the old file.');
    link.click();
  }
  if (status === 0 && writes.length === 0) {
    say('Done: the switches left nothing to write, so the city is as it was.');
  } else if (status === 0) {
    say(handle ? `Done: ${file.name} itself was changed.`
               : `Done: the patched copy of ${file.name} is downloaded.`);
  } else if (consoleView.textContent.endsWith('Make that backup!\n\n')) {
    say('Stopped at your answer: the city was not changed.');
  } else {
    say('Stopped: the program could not patch this city (its message is above), and did not change it.');
  }
}

picker.addEventListener('change', () => {
  const file = picker.files[0];
  picker.value = '';
  if (file) {
    run(file, null);
  }
});

document.addEventListener('keydown', (event) => {
  if (!keysOpen || event.ctrlKey || event.altKey || event.metaKey) {
    return;
  }
  const named = { Enter: 13, Escape: 27, Tab: 9, Backspace: 8 }[event.key];
  const code = event.key.length === 1 ? event.key.charCodeAt(0) : named;
  if (code !== undefined && code < 256) {
    event.preventDefault();
    key(code);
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
      say('Answer the question about the city that is open first.');
      return;
    }
    let handle;
    try {
      [handle] = await window.showOpenFilePicker({
        types: [{ description: 'SimCity 2000 city', accept: { 'application/octet-stream': ['.sc2'] } }],
      });
    } catch {
      return; // the picker was closed
    }
    run(await handle.getFile(), handle);
  });
}
say('Choose a city to begin.');
