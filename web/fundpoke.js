// Runs FUNDPOKE's WebAssembly module once: a fresh instance, the command line, and the system
// that it talks to. Shared by the page and by the test runner under Node.
//
// system: {
//   write(bytes)                   the program's output, a Uint8Array
//   keysBegin(), keysEnd()         the prompt starts and stops waiting for keys
//   keyRead()                      a byte 0..255, or -1 at the end of input; or a promise of one
//   open(name)                     a handle >= 0, or -1
//   reopen(file)                   after the answer: file while it is still the city that was
//                                  opened, else -1; or a promise of that
//   readAt(file, offset, length)   a Uint8Array (shorter at the end), or null; or a promise of one
//   writeAt(file, offset, bytes)   true when all were taken
//   close(file)                    true when all went well; or a promise of that
// }
// A call that throws, or a promise that rejects, answers as a failure (-1, null, false): a
// browser's error reaches the program as a system call's error does elsewhere, so the run still
// ends with its message and status. Resolves to the run's exit status.
export async function runFundpoke(module, args, system) {
  let exports = null;
  let pending = null; // the promise a paused import waits for
  let pendingFailure = 0; // what that import answers when the promise rejects
  let resuming = false;
  let resumeValue = 0;
  let pauseData = 0;
  const memory = () => new Uint8Array(exports.memory.buffer);

  // An import that answers failure when the system throws.
  const total = (failure, f) => (...a) => {
    try {
      return f(...a);
    } catch {
      return failure;
    }
  };
  // An import that may wait: when its answer is a promise, the run is unwound (Asyncify) and
  // rewound once the promise settles, and the import then returns what it settled to.
  const mayWait = (failure, f) => (...a) => {
    if (resuming) {
      resuming = false;
      exports.asyncify_stop_rewind();
      return resumeValue;
    }
    const answer = total(failure, f)(...a);
    if (!(answer instanceof Promise)) {
      return answer;
    }
    pending = answer;
    pendingFailure = failure;
    exports.asyncify_start_unwind(pauseData);
    return 0;
  };
  const put = (data, at) => {
    if (!data) {
      return -1;
    }
    memory().set(data, at);
    return data.length;
  };
  const text = (at) => {
    const m = memory();
    let end = at;
    while (m[end] !== 0) {
      end++;
    }
    return new TextDecoder().decode(m.subarray(at, end));
  };
  // A system's answer, or the promise of one, as the import returns it.
  const then = (answer, f) => (answer instanceof Promise ? answer.then(f) : f(answer));
  const env = {
    console_write: total(undefined, (at, length) => system.write(memory().slice(at, at + length))),
    keys_begin: total(undefined, () => system.keysBegin()),
    key_read: mayWait(-1, () => system.keyRead()),
    keys_end: total(undefined, () => system.keysEnd()),
    file_open: total(-1, (at) => system.open(text(at))),
    file_reopen: mayWait(-1, (file) => system.reopen(file)),
    file_read_at: mayWait(-1, (file, offset, at, length) =>
      then(system.readAt(file, offset >>> 0, length >>> 0), (d) => put(d, at))),
    file_write_at: total(0, (file, offset, at, length) =>
      system.writeAt(file, offset >>> 0, memory().slice(at, at + length)) ? 1 : 0),
    file_close: mayWait(0, (file) => then(system.close(file), (c) => (c ? 1 : 0))),
  };
  const instance = await WebAssembly.instantiate(module, { env });
  exports = instance.exports;

  // The words, each ending in a NUL, as the module's run() reads them.
  const room = exports.argument_room();
  const roomSize = exports.argument_room_size();
  const encoder = new TextEncoder();
  let used = 0;
  let argc = 0;
  for (const word of args) {
    const bytes = encoder.encode(word);
    if (used + bytes.length + 1 > roomSize) {
      break;
    }
    memory().set(bytes, room + used);
    memory()[room + used + bytes.length] = 0;
    used += bytes.length + 1;
    argc++;
  }
  pauseData = exports.pause_room();
  new Int32Array(exports.memory.buffer, pauseData, 2).set([
    pauseData + 8,
    pauseData + exports.pause_room_size(),
  ]);

  let status = exports.run(argc);
  while (pending !== null) {
    exports.asyncify_stop_unwind();
    const waitingFor = pending;
    pending = null;
    try {
      resumeValue = await waitingFor;
    } catch {
      resumeValue = pendingFailure;
    }
    resuming = true;
    exports.asyncify_start_rewind(pauseData);
    status = exports.run(argc);
  }
  return status;
}
