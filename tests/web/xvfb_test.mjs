// The WebKit suite's Xvfb start (webkit.mjs's startDisplay): a display is taken only from a
// server that this start began and that still holds it. tests/xvfb_test.cpp checks the DOS
// keyboard test's start the same way.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { endGroup, startDisplay } from './webkit.mjs';

const xvfb = process.env.FUNDPOKE_XVFB;

test('a display that another server holds is never taken, and the start is tried again',
     { timeout: 120000 }, async (t) => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'fundpoke-xvfb-'));
  t.after(() => fs.rmSync(work, { recursive: true, force: true }));
  const held = await startDisplay(xvfb, path.join(work, 'held.log'));
  assert.ok(held, 'Xvfb did not start');
  t.after(() => endGroup(held.child));

  // As Xvfb does when it loses a clash: it names the held display on -displayfd, then ends
  // with "server already running". Its second start is a real one.
  const clashed = path.join(work, 'clashed');
  const standIn = path.join(work, 'clashing-xvfb');
  fs.writeFileSync(standIn, `#!/bin/bash
if [ ! -e '${clashed}' ]; then
    : > '${clashed}'
    echo ${held.display.slice(1)} >&$2
    sleep 0.5
    echo 'server already running'
    exit 1
fi
exec '${xvfb}' "$@"
`, { mode: 0o755 });

  const own = await startDisplay(standIn, path.join(work, 'own.log'));
  assert.ok(own, `Xvfb did not start: ${fs.readFileSync(path.join(work, 'own.log'), 'utf8')}`);
  t.after(() => endGroup(own.child));
  assert.notEqual(own.display, held.display);
  assert.ok(fs.existsSync(clashed), 'the clash was never met');
  assert.equal(own.child.exitCode, null, 'its server has ended');
});
