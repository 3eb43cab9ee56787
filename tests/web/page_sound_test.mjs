// The page's sound in headless Chromium, with a tap on what its audio thread plays: the samples
// played are the native samples in order, with none repeated or skipped by the page; the
// pictures are shown when their sound is heard; with fast-forward the music starts where the
// show is, and after a seek (Page Down) where the seek went; at the end the music is heard to
// its last sample before the output closes. What the
// machine does to the page (late refreshes, sound that ran out, long tasks) is measured and
// reported, not judged: the machine may be slow and busy.
//   node page_sound_test.mjs URL NATIVE_BUILD_DIR WORK_DIR
// NPM_DIR names the folder holding node_modules/puppeteer-core; WEB_SOUND_SECONDS (default 42)
// how long the first run plays; WEB_BROWSER=firefox runs it in Firefox (FIREFOX names the
// program, /usr/bin/firefox-esr by default; it needs a sound server, a null sink will do).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { check, closeBrowser, failed, launchBrowser } from './support.mjs';

const [url, nativeDir, workDir] = process.argv.slice(2);
const playSeconds = Number(process.env.WEB_SOUND_SECONDS || 42);
const rate = 44100;
const fastForwardFrame = 3000;

// --- the native side --------------------------------------------------------------------------
const rawFile = path.join(workDir, 'native-sound.s16');
execFileSync(path.join(nativeDir, 'vexaline-sound-hash'), [String(playSeconds + 10), rawFile],
             { cwd: nativeDir, stdio: ['ignore', 'ignore', 'inherit'] });
const raw = fs.readFileSync(rawFile);
const native = new Int16Array(raw.buffer, raw.byteOffset, raw.length / 2);
// The music's first moment, from how much of it the seconds asked for hold.
const musicStart = ((playSeconds + 10) - native.length / 2 / rate) * 1e6;
const trace = fs.readFileSync(path.join(workDir, 'native-trace.csv'), 'utf8').trim().split('\n').slice(1)
  .map((line) => line.split(',').map(Number));
const lastFrame = trace[trace.length - 1][0];
const microsecondsOfFrame = (frame) => trace[frame - 1][1];

// The first stereo frame at which `played` (from its frame `from`) and the native samples from
// `nativeFrom` differ, or -1.
function firstDifference(played, from, nativeFrom, count) {
  for (let i = 0; i < count; i++) {
    const p = 2 * (from + i), n = 2 * (nativeFrom + i);
    if (n + 1 >= native.length) return -1;
    if (played[p] !== native[n] || played[p + 1] !== native[n + 1]) return i;
  }
  return -1;
}
// What a difference looks like: played frames that equal native ones earlier (a repeat) or
// later (a skip).
function describe(played, at) {
  for (let shift = 1; shift < rate; shift++) {
    for (const sign of [-1, 1]) {
      const n = at + sign * shift;
      if (n < 0) continue;
      if (firstDifference(played, at, n, 256) === -1) return (sign < 0 ? 'a repeat of ' : 'a skip of ') + shift + ' frames';
    }
  }
  return 'not the native sound';
}

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))] : NaN;
};

// --- the browser ------------------------------------------------------------------------------
const firefox = process.env.WEB_BROWSER === 'firefox';
const { browser, pid: browserPid } = await launchBrowser(firefox);
console.log('     in ' + await browser.version());
console.log('browser pid ' + browserPid);

// A fresh page on `query`, started by a click; `prepare` may set the page up before it loads.
async function open(query, prepare) {
  // Firefox, after a page that played sound was closed, may never start the next page's output
  // (its main thread then stops answering): there each page has a browser of its own.
  let page;
  if (firefox) {
    const own = await launchBrowser(true);
    console.log('browser pid ' + own.pid);
    page = await own.browser.newPage();
    page.close = () => closeBrowser(own.browser, own.pid);
  } else {
    page = await browser.newPage();
  }
  if (prepare) await prepare(page);
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(e.message));
  // Every long task of the page's main thread, from its start.
  await page.evaluateOnNewDocument(() => {
    window.longTasks = (PerformanceObserver.supportedEntryTypes || []).includes('longtask') ? [] : null;
    window.inputAt = {};
    for (const type of ['pointerdown', 'click']) {
      window.addEventListener(type, (e) => { window.inputAt[type] = e.timeStamp; }, { capture: true, once: true });
    }
    // Not every browser has them (Firefox has not): none are seen there.
    if (!window.longTasks) return;
    new PerformanceObserver((list) => {
      const scene = window.vexalineState ? window.vexalineState.scene : '';
      for (const e of list.getEntries()) {
        // The task an input event came in (its event time falls inside it), else the scene.
        const input = Object.keys(window.inputAt).find((k) => window.inputAt[k] >= e.startTime - 1 &&
                                                              window.inputAt[k] <= e.startTime + e.duration);
        window.longTasks.push([e.startTime, e.duration, input ? 'the ' + input : scene]);
      }
    }).observe({ type: 'longtask', buffered: true });
  });
  await page.setViewport({ width: 800, height: 600 });
  await page.goto(url + query);
  await page.waitForFunction(() => document.getElementById('hint').textContent.startsWith('Click'), { timeout: 60000 });
  // Pressed and let go as a person does, not both at once: the press and the click are then
  // tasks of their own, as they are for a viewer.
  await page.click('#start', { delay: 100 });
  return { page, errors };
}
async function waitFor(page, predicate, arg, timeout = 180000) {
  await page.waitForFunction(predicate, { timeout, polling: 100 }, arg);
}
// The tap's record, with the samples moved as base64 (a few MB).
async function tap(page) {
  const t = await page.evaluate(async () => {
    const m = await window.vexalineSound.tap();
    const bytes = new Uint8Array(m.samples.buffer, m.samples.byteOffset, m.samples.byteLength);
    let text = '';
    for (let i = 0; i < bytes.length; i += 32768) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 32768));
    m.samples = btoa(text);
    return m;
  });
  const b = Buffer.from(t.samples, 'base64');
  t.samples = new Int16Array(b.buffer, b.byteOffset, b.length / 2);
  return t;
}

// The show's moment (microseconds) of the stereo frame heard at context frame `heard`: the
// audio thread's runs say which sample it played there, the page's blocks that sample's moment.
function heardMoment(t, heard) {
  let run = null;
  for (const r of t.runs) if (r[0] <= heard) run = r;
  if (!run) return null;
  const index = run[1] + (heard - run[0]);
  const next = t.runs[t.runs.indexOf(run) + 1];
  if (next && index >= next[1]) return null;  // silence after the run ran out
  let block = null;
  for (const b of t.blocks) if (b[0] <= index) block = b;
  if (!block) return null;
  return block[1] + (index - block[0]) * 1e6 / rate;
}

try {
  // The first seconds: logo, the first flight, the wormhole's start.
  {
    const { page, errors } = await open('?sound-tap');
    // Ten seconds in, the tab is hidden for four behind another one: the page then has no
    // frame callbacks, and must neither lose its sound nor its step when it comes back.
    await waitFor(page, (frames) => window.vexalineSound.heard() >= frames, 10 * rate);
    const other = await page.browser().newPage();
    await other.bringToFront();
    const hidden = await page.evaluate(() => document.hidden);
    await new Promise((r) => setTimeout(r, 4000));
    await page.bringToFront();
    await other.close();
    const back = await page.evaluate(() => performance.now());
    await waitFor(page, (frames) => window.vexalineSound.heard() >= frames, playSeconds * rate);
    // Read before the tap, whose moving of the samples is a long task of the test's own.
    const longTasks = await page.evaluate(() => window.longTasks);
    const t = await tap(page);
    const played = t.samples.length / 2;
    const first = t.blocks.length ? t.blocks[0][1] : NaN;
    const differ = firstDifference(t.samples, 0, 0, played);
    check(played >= (playSeconds - 1) * rate && differ < 0,
          'the audio thread played ' + (played / rate).toFixed(1) + ' s, the native samples in order' +
          (differ >= 0 ? ': from ' + (differ / rate).toFixed(3) + ' s ' + describe(t.samples, differ) : ''));
    console.log('     the music starts at ' + (first / 1000).toFixed(1) + ' ms of the show; the audio thread started ' +
                t.runs.length + ' run(s), ' + t.late + ' of them late' +
                (t.passedOver ? ', ' + (t.passedOver / rate * 1000).toFixed(0) + ' ms passed over as too late' : '') +
                t.runs.filter((r) => r[2] > 128).map((r) => (r === t.runs[0] ? ', the first' : ', at ' + (r[1] / rate).toFixed(1) + ' s') +
                                                            ' by ' + (r[2] / rate * 1000).toFixed(0) + ' ms').join(''));
    // Where what is heard is against the picture on the canvas, at each picture.
    for (const [what, from, to] of [['before the tab was hidden', 0, back - 4000], ['after it came back', back, Infinity]]) {
      const offsets = [];
      for (const [when, at, heard] of t.shown) {
        const moment = when >= from && when < to ? heardMoment(t, heard) : null;
        if (moment !== null) offsets.push((moment - at) / 1000);
      }
      const median = percentile(offsets, 0.5);
      check(offsets.length > 0 && Math.abs(median) <= 20,
            'sound and picture in step ' + what + ': heard minus shown ' + median.toFixed(1) + ' ms at the median, ' +
            percentile(offsets, 0.05).toFixed(1) + ' to ' + percentile(offsets, 0.95).toFixed(1) + ' ms (5 to 95 %), ' +
            Math.min(...offsets).toFixed(1) + ' to ' + Math.max(...offsets).toFixed(1) + ' ms at most, over ' +
            offsets.length + ' pictures');
    }
    console.log('     ' + (hidden ? 'the tab was hidden for 4 s' : 'the tab could not be hidden (the browser kept it visible)'));
    const longest = (longTasks || []).reduce((m, x) => Math.max(m, x[1]), 0);
    if (!longTasks) console.log('     long tasks: not measured (the browser does not report them)');
    else console.log('     long tasks: ' + longTasks.length + ', the longest ' + longest.toFixed(0) + ' ms' +
                (longTasks.length ? ' (' + longTasks.map((x) => x[1].toFixed(0) + ' ms in ' + (x[2] || 'the start')).join(', ') + ')' : ''));
    check(errors.length === 0, 'no console error' + (errors.length ? ': ' + errors.join(' | ') : ''));
    await page.close();
  }

  // Fast-forward, and a seek from there: the music starts where the show is, in step with the
  // native samples.
  {
    const { page } = await open('?sound-tap&fast-forward-to=' + fastForwardFrame);
    const startsThere = async (frame, what) => {
      await waitFor(page, (frames) => window.vexalineSound.heard() >= frames, 3 * rate);
      const t = await tap(page);
      const start = microsecondsOfFrame(frame);
      const first = t.blocks[0][1];
      // Where in the native sound the first sample played is: near its moment.
      let at = -1;
      const guess = Math.round((first - musicStart) * rate / 1e6);
      for (let k = Math.max(0, guess - 2000); k < guess + 2000 && at < 0; k++) {
        if (firstDifference(t.samples, 0, k, 64) === -1 && firstDifference(t.samples, 0, k, t.samples.length / 2) === -1) at = k;
      }
      // All the samples played, across any pause, are the native ones from there in order.
      check(Math.abs(first - start) < 50000 && at >= 0,
            what + ' the music starts ' + ((first - start) / 1000).toFixed(1) + ' ms from the show\'s place, and plays ' +
            (t.samples.length / 2 / rate).toFixed(1) + ' s of the native samples from there' + (at < 0 ? ' (it does not)' : ''));
      return at;
    };
    const from = await startsThere(fastForwardFrame, 'with fast-forward to frame ' + fastForwardFrame);
    // Pause holds picture and sound for a second; they go on together, the samples with no gap.
    await page.keyboard.press('Pause');
    const held = await page.evaluate(() => new Promise((resolve) => {
      const pictures = window.vexalineState.pictures;
      setTimeout(() => resolve({ pictures: window.vexalineState.pictures - pictures, state: window.vexalineSound.context.state }), 1000);
    }));
    const resumedAt = await page.evaluate(() => performance.now());
    await page.keyboard.press('Pause');
    await waitFor(page, (frames) => window.vexalineSound.heard() >= frames, 5 * rate);
    const t = await tap(page);
    const offsets = [];
    for (const [when, at, heard] of t.shown) {
      const moment = when > resumedAt + 200 ? heardMoment(t, heard) : null;
      if (moment !== null) offsets.push((moment - at) / 1000);
    }
    const median = percentile(offsets, 0.5);
    const differ = from < 0 ? 0 : firstDifference(t.samples, 0, from, t.samples.length / 2);
    check(held.pictures === 0 && held.state === 'suspended' && offsets.length > 0 && Math.abs(median) <= 20 && differ < 0,
          'paused for a second: ' + held.pictures + ' pictures, the output ' + held.state + '; after it the samples go on with ' +
          (differ < 0 ? 'none' : 'a difference at ' + (differ / rate).toFixed(3) + ' s') + ' missed or repeated, and sound and picture are in step: ' +
          'heard minus shown ' + median.toFixed(1) + ' ms at the median over ' + offsets.length + ' pictures');
    // Page Down: the next chapter, with a sound of its own from its first frame.
    const scenes = fs.readFileSync(path.join(workDir, 'native-trace.csv'), 'utf8').trim().split('\n').slice(1).map((l) => l.split(',')[3]);
    const next = trace[scenes.findIndex((name, i) => i >= fastForwardFrame && name !== scenes[fastForwardFrame - 1])];
    const runs = await page.evaluate(() => window.vexalineState.runs);
    await page.keyboard.press('PageDown');
    await waitFor(page, (n) => window.vexalineState.runs > n && window.vexalineState.firstShown > 0, runs);
    const landed = await page.evaluate(() => window.vexalineState.firstShown);
    await startsThere(next[0], 'after a seek to the next chapter (frame ' + landed + ', the trace\'s ' + next[0] + ')');
    await page.close();
  }

  // An output that comes up late (here: the audio thread's script 4 s late, beyond what the show
  // waits): the show starts without it, and once it plays, sound and picture are in step.
  if (!firefox) {
    const { page, errors } = await open('?sound-tap', async (p) => {
      await p.setRequestInterception(true);
      p.on('request', (r) => {
        if (r.url().endsWith('/sound-worklet.js')) setTimeout(() => r.continue(), 4000);
        else r.continue();
      });
    });
    await waitFor(page, (frames) => window.vexalineSound.heard() >= frames, 7 * rate);
    const t = await tap(page);
    const offsets = [];
    for (const [, at, heard] of t.shown) {
      const moment = heardMoment(t, heard);
      if (moment !== null) offsets.push((moment - at) / 1000);
    }
    const median = percentile(offsets, 0.5);
    check(offsets.length > 0 && Math.abs(median) <= 20,
          'with the output 4 s late sound and picture are in step once it plays: heard minus shown ' +
          median.toFixed(1) + ' ms at the median, over ' + offsets.length + ' pictures (' +
          (t.passedOver / rate).toFixed(1) + ' s of music passed over as too late)');
    check(errors.length === 0, 'no console error with the output late' + (errors.length ? ': ' + errors.join(' | ') : ''));
    await page.close();
  }

  // The end: the music is heard to its last sample before the output closes.
  {
    const { page } = await open('?sound-tap&fast-forward-to=' + (lastFrame - 30));
    await waitFor(page, () => window.vexalineState.ended);
    const end = await page.evaluate(() => window.vexalineSound.closing);
    check(end && end.handed > 0 && end.played === end.handed && end.heard >= end.end,
          'at the end all ' + (end ? end.handed : 0) + ' frames handed over were played and heard before the output closed');
    await page.close();
  }
} catch (e) {
  check(false, 'the sound test ran to its end: ' + (e && e.stack || e));
} finally {
  await closeBrowser(browser, browserPid);
}
process.exit(failed());
