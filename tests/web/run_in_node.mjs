// The web build's module as a command-line program, for the scenario table: the city from disk,
// the keys from standard input, the output to standard output, the run's status as the exit
// status. It gives the module what a page gives it. Node's file calls throw on an error: the
// runner turns each into the answer of a failure, as it does for a browser's.
//   node run_in_node.mjs FUNDPOKE.JS FUNDPOKE.WASM [ARGUMENT...]
import fs from 'node:fs';
import { pathToFileURL } from 'node:url';

const [runnerPath, modulePath, ...args] = process.argv.slice(2);
const { runFundpoke } = await import(pathToFileURL(runnerPath).href);
const module = await WebAssembly.compile(fs.readFileSync(modulePath));

const files = new Map();
let next = 0;
const system = {
  write(bytes) {
    try {
      fs.writeSync(1, bytes);
    } catch {
      // nowhere left to say anything
    }
  },
  keysBegin() {},
  keysEnd() {},
  // A promise, as a page's key is: the run waits in it as it does in a browser.
  keyRead() {
    const byte = Buffer.alloc(1);
    return new Promise((resolve) => {
      fs.read(0, byte, 0, 1, null, (error, got) => resolve(!error && got === 1 ? byte[0] : -1));
    });
  },
  // As a page would, the runner hands over only a regular file.
  open(name) {
    if (!fs.statSync(name).isFile()) {
      return -1;
    }
    files.set(next, { fd: fs.openSync(name, 'r+'), name });
    return next++;
  },
  // After the answer, as a page does: only the very file that was opened, still under its name.
  reopen(file) {
    const { fd, name } = files.get(file);
    const now = fs.statSync(name);
    const held = fs.fstatSync(fd);
    return now.ino === held.ino && now.dev === held.dev ? file : -1;
  },
  readAt(file, offset, length) {
    const buffer = Buffer.alloc(length);
    return new Promise((resolve) => {
      fs.read(files.get(file).fd, buffer, 0, length, offset, (error, got) =>
        resolve(error ? null : buffer.subarray(0, got)),
      );
    });
  },
  writeAt(file, offset, bytes) {
    return fs.writeSync(files.get(file).fd, bytes, 0, bytes.length, offset) === bytes.length;
  },
  close(file) {
    fs.closeSync(files.get(file).fd);
    files.delete(file);
    return true;
  },
};

process.exitCode = await runFundpoke(module, ['fundpoke', ...args], system);
